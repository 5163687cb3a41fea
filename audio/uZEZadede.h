#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "player/ZEZadedeAbi.h"

namespace platform {
class TNotifyWindow;
}

// Plays the song for listening through the player library, tracks the library's state and exposes
// position and duration. Holds a null object when the library is missing: every operation is then
// a harmless no-op and no notification ever comes. Main thread only.
class TZEZadede {
public:
    TZEZadede();
    ~TZEZadede();
    TZEZadede(const TZEZadede&) = delete;
    TZEZadede& operator=(const TZEZadede&) = delete;

    // The outcome comes later as state 4 (opened) or 6 (open failed). The program passes 0, 0.
    void Open(const QString& fileName, uint32_t startMs = 0, uint32_t endMs = 0);
    void Play();
    void Pause();
    // Fraction of Format.Duration; nothing while the duration is unknown.
    void Seek(double fraction);
    // Seconds; 0 without player object.
    double Position() const;
    // Position / Duration, or 0 while the duration is unknown.
    double PositionFraction() const;
    void SetVolume(int level);
    void SetOption(int a, int b);

    QString FileName; // the file last opened; empty when none or after state 6 or 9
    // The song FileName led to once it is opened (a playlist's entry, a sheet's audio file); else
    // FileName.
    QString SongFile() const;
    TStreamFormat Format{}; // zeroed by Open, filled by the first "opened" notification after it
    uint8_t State = 0;      // last state the library reported
    std::function<void(TZEZadede* sender, uint8_t newState)> OnStateChange;

private:
    void WndProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    std::unique_ptr<platform::TNotifyWindow> window_;
    ZNotifyTarget target_{};
    ZPlayer* player_ = nullptr;
    // An Open whose outcome has not come yet: notices before it are about the file before.
    bool opening_ = false;
};

// Bit rate of a song in kbit/s as the main window shows it: the decoder's bit rate, or, when that
// is negative, the PCM rate SampleRate x BitsPerSample x Channels / 1000 rounded (halves to even).
// 0 when the song does not open.
int SongBitRateKbps(const QString& fileName);

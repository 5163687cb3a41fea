#pragma once
// Listening to the song in the main window: the play timer, the LED time, the play thumb, and the
// listen preview that stops at the end of the marked section.
#include <QString>

class QTimer;
class TQelLedTimer;
class TQelSectionTrackBar;
class TZEZadede;

class TRingPlayback {
public:
    TZEZadede* Player = nullptr;
    TQelSectionTrackBar* Bar = nullptr;
    TQelLedTimer* Led = nullptr;
    QTimer* Timer = nullptr;
    // True while the listen preview plays the marked section.
    bool Listening = false;

    double Duration() const;
    // Seeks to a share of the song, limited to 0..1.
    void Seek(double fraction);
    void StopListening();
    // The play timer: time, play thumb, and the preview's end.
    void Tick();
    // The play thumb dragged, and released.
    void PositionChanging();
    void PositionChanged();
    // Plays or pauses; after a stop or the end the song is opened again.
    void PlayPause(const QString& songFile);
    // Plays the marked section from its start.
    void Listen(const QString& songFile);
    // Back to the marked section's start (the preview reopened the song).
    void ToSectionStart();
};

#pragma once
// What the window shows of a whole song beside playing it: the waveform under the section track bar,
// filling in while a scanner decodes the song, and the suggested section once it has finished. The
// scanner never calls the main thread; a timer here looks at it.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "audio/uSongScanner.h"
#include "controls/uQelSectionTrackBar.h"

class TSongOverview : public QObject {
    Q_OBJECT
public:
    // About a display frame: the waveform fills in smoothly and shows complete soon after the scan.
    static constexpr int kPollMs = 16;

    explicit TSongOverview(TQelSectionTrackBar* bar, QObject* parent = nullptr);
    ~TSongOverview() override; // cancels the scan and waits for it

    // Cancels a running scan, clears the waveform and scans fileName.
    void Start(const QString& fileName);
    // Stops the scan at once and forgets the song: no waveform, no suggestion.
    void Cancel();

    // The whole song has been scanned: a suggestion can be asked for.
    bool Ready() const { return ready_; }
    // The suggested section of lengthMs; not Found before Ready.
    TChorusSuggestion Suggest(int lengthMs) const;

    // A close look at fromSeconds .. toSeconds of the song, one column each of columns (Min > Max
    // where there is nothing yet or at all), from the peaks this scan gathers: no decoding of its
    // own. True when the columns will not change any more (the scan is over, or there is no song).
    bool Detail(double fromSeconds, double toSeconds, std::vector<TWaveColumn>& columns) const;

    // The note onset a point set at ms snaps to, as far as the song is scanned; none when no note
    // starts near it or there is no song.
    std::optional<int> NearestOnsetMs(int ms) const {
        return hasSong_ ? scanner_.NearestOnsetMs(ms) : std::nullopt;
    }

    // The scan ran to the song's end (fired once per song, on the main thread).
    std::function<void()> OnReady;

protected:
    // A bar laid out anew (another skin) gets the overview again at its new width.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Poll();
    void ShowWave();

    TQelSectionTrackBar* bar_;
    TSongScanner scanner_;
    QTimer timer_;
    bool ready_ = false;
    bool hasSong_ = false;   // between Start and Cancel: the scanner's overview is this song's
    bool waveFinal_ = false; // the bar shows the finished overview: nothing left to repaint
};

#include "app/SongOverview.h"

#include <QEvent>
#include <algorithm>
#include <vector>

#include "controls/uQelSectionTrackBar.h"

TSongOverview::TSongOverview(TQelSectionTrackBar* bar, QObject* parent) : QObject(parent), bar_(bar) {
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    if (bar_) bar_->installEventFilter(this);
}

TSongOverview::~TSongOverview() {
    timer_.stop();
    scanner_.Cancel();
}

void TSongOverview::Start(const QString& fileName) {
    Cancel();
    hasSong_ = true;
    scanner_.Start(fileName);
    timer_.start();
}

void TSongOverview::Cancel() {
    timer_.stop();
    scanner_.Cancel();
    ready_ = false;
    hasSong_ = false;
    waveFinal_ = false;
    if (bar_) bar_->ClearWave();
}

TChorusSuggestion TSongOverview::Suggest(int lengthMs) const {
    return ready_ ? scanner_.Suggest(lengthMs) : TChorusSuggestion{};
}

bool TSongOverview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && event->type() == QEvent::Resize && hasSong_) {
        waveFinal_ = false;
        ShowWave();
    }
    return QObject::eventFilter(watched, event);
}

void TSongOverview::Poll() {
    // Read the state before the columns, so a scan that ends meanwhile still gets its last columns.
    const bool done = scanner_.Done();
    const bool failed = scanner_.Failed();
    ShowWave();
    if (!done && !failed) return;
    timer_.stop();
    if (done) {
        ready_ = true;
        if (OnReady) OnReady();
    }
}

void TSongOverview::ShowWave() {
    if (!bar_) return;
    const auto peaks = scanner_.Peaks();
    const int width = bar_->WaveWidth();
    if (!peaks || width <= 0) return;
    // Before the columns: finished then, they are the final ones.
    const bool finished = peaks->Finished();
    std::vector<TWaveformPeaks::TColumn> columns;
    const int filled = peaks->Columns(width, columns);
    // A full bar still changes until the overview is finished (a song of unknown length keeps growing).
    if (filled == bar_->WaveFilled() && (filled != width || waveFinal_)) return;
    waveFinal_ = finished && filled == width;
    std::vector<TWaveColumn> wave(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        wave[i] = {columns[i].Min, columns[i].Max};
    bar_->SetWave(std::move(wave), filled);
}

bool TSongOverview::Detail(double fromSeconds, double toSeconds, std::vector<TWaveColumn>& columns) const {
    const auto peaks = hasSong_ ? scanner_.Peaks() : nullptr;
    if (!peaks) {
        std::fill(columns.begin(), columns.end(), TWaveColumn{1.0f, -1.0f});
        return true;
    }
    // Before the columns: finished then, they are the final ones.
    const bool final = peaks->Finished() || scanner_.Failed();
    std::vector<TWaveformPeaks::TColumn> detail;
    peaks->Detail(fromSeconds, toSeconds, static_cast<int>(columns.size()), detail);
    for (size_t i = 0; i < columns.size() && i < detail.size(); ++i)
        columns[i] = {detail[i].Min, detail[i].Max};
    return final;
}

/*
 * Builds a gallery panel where a section track bar drives two pairs of minute and second spin
 * edits, an LED play timer, a progress bar and a status label, all measured against a pretend song
 * of kSongMs milliseconds. Track events turn thumb positions (0 to the track's Max) into
 * milliseconds for the edits and the timer, and write the event's name to the status label. Edits
 * go the other way: their value is carried or borrowed into minute and second, clamped to the
 * song, and moves the matching thumb. A second, disabled track and a block-mode progress bar are
 * shown statically.
 */
#include "tools/gallery/CuttingControlsPage.h"

#include <QRect>
#include <QString>
#include <algorithm>

#include "controls/uQelLabel.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelPanel.h"
#include "controls/uQelProgress.h"
#include "controls/uQelSectionTrackBar.h"
#include "controls/uQelSpinEdit.h"
#include "platform/Numeric.h"
#include "tools/gallery/GalleryWidgets.h"

namespace {

using gallery::Label;

// The page pretends a song of 3 minutes 35 seconds is open.
constexpr int kSongMs = 215000;

// Both conversions below go through this one rounding, so thumb to milliseconds and milliseconds
// to thumb round alike.
int Round(double v) {
    return static_cast<int>(platform::RoundHalfEven(v));
}

// One point of the section: a minute edit and a second edit (milliseconds within the minute).
struct TimeEdits {
    TQelSpinEdit* min;
    TQelSpinEdit* sec;

    // Seconds are held in milliseconds, e.g. min 2 and sec 15500 give 135500 ms.
    int Ms() const { return min->Value() * 60000 + sec->Value(); }
    void Show(int ms) const {
        // Splits milliseconds back across the pair, e.g. 135500 shows 2 in the minute edit and
        // 15500 in the second edit.
        min->SetValueQuietly(ms / 60000);
        sec->SetValueQuietly(ms % 60000);
    }
};

TimeEdits MakeTimeEdits(QWidget* parent, const char* minName, const char* secName, int x, int y) {
    const QFont font(QStringLiteral(u"宋体"));
    TimeEdits t{MakeControl<TQelSpinEdit>(parent, minName, QRect(x, y, 40, 24)),
                MakeControl<TQelSpinEdit>(parent, secName, QRect(x + 62, y, 56, 24))};
    for (TQelSpinEdit* e : {t.min, t.sec}) {
        QFont f = font;
        f.setPixelSize(12);
        e->setFont(f);
        e->setReadOnly(true);
    }
    // Minutes stop at 3, the song's length in whole minutes (215000 / 60000).
    t.min->SetMaxValue(kSongMs / 60000);
    t.min->SetOnTextFormat(
        [](QObject*, int value, QString& text) { text = QString::asprintf("%.2d", value < 0 ? 0 : value); });
    t.sec->SetIncrement(100);
    // Seconds may step one increment below zero or up to a full 60000, so a step can cross a
    // minute boundary that the page's follow handler then carries or borrows.
    t.sec->SetMinValue(-100);
    t.sec->SetMaxValue(60000);
    t.sec->SetOnTextFormat([](QObject*, int value, QString& text) {
        // Shows seconds and tenths, e.g. 15500 becomes "15.5" and 5500 becomes "05.5".
        text = QString::asprintf("%.2d.%.1d", value / 1000, value % 1000 / 100);
    });
    // Steps beyond the song are refused.
    for (TQelSpinEdit* e : {t.min, t.sec})
        e->OnChanging = [t, e](QObject*, int value, bool& allow) {
            // Adds the proposed value to the other edit's current one, e.g. raising the minute to
            // 3 while sec holds 40000 gives 220000, past 215000, so that step is refused.
            const int total = e == t.min ? value * 60000 + t.sec->Value() : t.min->Value() * 60000 + value;
            allow = value >= e->MinValue() && total <= kSongMs;
        };
    return t;
}

} // namespace

QWidget* BuildCuttingControlsPage(QWidget* parent, const QRect& bounds) {
    auto* page = MakeControl<TQelPanel>(parent, "pnlCutting", bounds);
    Label(page, "lbCuttingTitle", QStringLiteral(u"截取"), QPoint(12, 10));

    auto* track = MakeControl<TQelSectionTrackBar>(page, "tbSelectSection", QRect(4, 30, 475, 44));
    track->SetMax(1000);
    track->SetStartPos(150);
    track->SetEndPos(850);
    track->SetPos(300);
    auto* off = MakeControl<TQelSectionTrackBar>(page, "tbDisabled", QRect(486, 30, 146, 44));
    off->SetStartPos(20);
    off->SetEndPos(70);
    off->SetPos(45);
    off->setEnabled(false);

    Label(page, "lbStart", QStringLiteral(u"起点"), QPoint(12, 88));
    const TimeEdits start = MakeTimeEdits(page, "edtCutStartMin", "edtCutStartSec", 44, 84);
    Label(page, "lbStartMin", QStringLiteral(u"分"), QPoint(88, 88));
    Label(page, "lbStartSec", QStringLiteral(u"秒"), QPoint(166, 88));
    Label(page, "lbEnd", QStringLiteral(u"终点"), QPoint(196, 88));
    const TimeEdits end = MakeTimeEdits(page, "edtCutEndMin", "edtCutEndSec", 228, 84);
    Label(page, "lbEndMin", QStringLiteral(u"分"), QPoint(272, 88));
    Label(page, "lbEndSec", QStringLiteral(u"秒"), QPoint(350, 88));
    auto* led = MakeControl<TQelLedTimer>(page, "ldPlayTime", QRect(383, 84, 96, 24));

    Label(page, "lbProgress", QStringLiteral(u"进度："), QPoint(12, 124));
    auto* progress = MakeControl<TQelProgress>(page, "pbExportRing", QRect(56, 122, 304, 17));
    progress->SetPosition(42);
    auto* blocks = MakeControl<TQelProgress>(page, "pbBlocks", QRect(376, 122, 256, 17));
    blocks->SetMode(true);
    blocks->SetPosition(70);
    auto* status = Label(page, "lbCuttingStatus", QString(), QPoint(12, 152));

    // With the track's Max of 1000, position 150 gives 215000 * 150 / 1000 = 32250 ms, and msThumb
    // turns 32250 back into 150.
    const auto thumbMs = [track](int t) { return Round(static_cast<double>(kSongMs) * t / track->Max()); };
    const auto msThumb = [track](int ms) { return Round(static_cast<double>(track->Max()) * ms / kSongMs); };
    // Start and end are shown in order, so a start thumb dragged past the end still fills the
    // start edits with the earlier time.
    const auto showSection = [=] {
        const int a = thumbMs(track->StartPos()), b = thumbMs(track->EndPos());
        start.Show(std::min(a, b));
        end.Show(std::max(a, b));
    };
    // The timer gets whole seconds: position 300 is 64500 ms, shown as 64.
    const auto showPlay = [=] { led->SetTime(thumbMs(track->Pos()) / 1000); };
    const auto note = [status](const QString& what) { status->SetCaption(what); };
    showSection();
    showPlay();

    track->OnStartChanging = [=](QObject*) { showSection(); };
    track->OnEndChanging = [=](QObject*) { showSection(); };
    track->OnStartChanged = [=](QObject*) {
        showSection();
        note(QStringLiteral("OnStartChanged"));
    };
    track->OnEndChanged = [=](QObject*) {
        showSection();
        note(QStringLiteral("OnEndChanged"));
    };
    track->OnPosChanging = [=](QObject*) { showPlay(); };
    track->OnPosChanged = [=](QObject*) {
        showPlay();
        // Dividing by 10 maps the track's 0 to 1000 onto 0 to 100, e.g. position 300 gives 30.
        progress->SetPosition(track->Pos() / 10);
        note(QStringLiteral("OnPosChanged"));
    };
    track->OnSwapEvent = [=](QObject*, TSwapType type) {
        showSection();
        note(type == stStartToEnd ? QStringLiteral("OnSwapEvent stStartToEnd")
                                  : QStringLiteral("OnSwapEvent stEndToStart"));
    };

    // A second edit carries into its minute; the thumbs follow the edits without events.
    for (const TimeEdits& t : {start, end}) {
        // The loop's copies of TimeEdits are told apart by their minute edit pointer.
        const bool isStart = t.min == start.min;
        const auto follow = [=] {
            int sec = t.sec->Value(), min = t.min->Value();
            // Carry: sec 61000 with min 1 becomes min 2 and sec 1000.
            if (sec >= 60000) {
                min += sec / 60000;
                sec %= 60000;
            } else if (sec < 0) {
                sec = min > 0 ? sec + 60000 : 0;
                min = std::max(0, min - 1);
            }
            // Clamps to the song end, e.g. 3 minutes 40 seconds shows 3 and 35000.
            t.Show(std::min(kSongMs, min * 60000 + sec));
            const int thumb = msThumb(t.Ms());
            if (isStart)
                track->SetStartPosNoEvent(thumb);
            else
                track->SetEndPosNoEvent(thumb);
            note(QStringLiteral("%1 %2").arg(t.min->objectName(), QString::number(t.Ms())));
        };
        t.min->OnChange = [=](QObject*) { follow(); };
        t.sec->OnChange = [=](QObject*) { follow(); };
    }
    return page;
}

// The gallery's page of cutting controls is built and wired: dragging a thumb moves the edits,
// stepping an edit moves the thumb.
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "controls/uQelLedTimer.h"
#include "controls/uQelProgress.h"
#include "controls/uQelSectionTrackBar.h"
#include "controls/uQelSpinEdit.h"
#include "tests/cutting/CuttingTestSupport.h"
#include "tools/gallery/CuttingControlsPage.h"

TEST(CuttingControlsPage, HoldsTheControlsAndKeepsThemInStep) {
    vt_test::GuiApp();
    auto form = std::make_unique<QWidget>();
    QWidget* page = BuildCuttingControlsPage(form.get(), QRect(10, 10, 640, 190));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->geometry(), QRect(10, 10, 640, 190));
    auto* track = page->findChild<TQelSectionTrackBar*>(QStringLiteral("tbSelectSection"));
    auto* startMin = page->findChild<TQelSpinEdit*>(QStringLiteral("edtCutStartMin"));
    auto* startSec = page->findChild<TQelSpinEdit*>(QStringLiteral("edtCutStartSec"));
    auto* led = page->findChild<TQelLedTimer*>(QStringLiteral("ldPlayTime"));
    ASSERT_TRUE(track && startMin && startSec && led);
    EXPECT_NE(page->findChild<TQelProgress*>(QStringLiteral("pbExportRing")), nullptr);
    EXPECT_EQ(page->findChildren<TQelSpinEdit*>().size(), 4);

    // 150 of 1000 of a 215-second song: 32.25 s.
    EXPECT_EQ(startMin->text(), QStringLiteral("00"));
    EXPECT_EQ(startSec->text(), QStringLiteral("32.2"));
    EXPECT_EQ(led->Time(), 64);

    startMin->UpClick();
    EXPECT_EQ(startMin->text(), QStringLiteral("01"));
    EXPECT_EQ(track->StartPos(), 429); // 92.25 s
    // Seconds stepped past the minute carry into it.
    int steps = 0;
    while (startMin->text() == QStringLiteral("01") && steps < 1000) {
        startSec->UpClick();
        ++steps;
    }
    EXPECT_EQ(steps, 278); // 32.25 s + 27.8 s reaches the limit 60.0 s
    EXPECT_EQ(startMin->text(), QStringLiteral("02"));
    EXPECT_EQ(startSec->text(), QStringLiteral("00.0"));
    EXPECT_EQ(track->StartPos(), 558); // 120 s
}

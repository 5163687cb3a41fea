#include <gtest/gtest.h>

#include "controls/uQelEdit.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

TEST(EditWithoutSkin, ShowsNoBorder) {
    auto win = Window("frmNoSkin");
    win->setAutoFillBackground(true);
    QPalette p = win->palette();
    p.setColor(QPalette::Window, QColor(1, 2, 3));
    win->setPalette(p);
    auto* e = new TQelEdit(win.get());
    e->setGeometry(10, 10, 100, 24);
    Show(win.get());
    ASSERT_EQ(SkinManager()->CurrentSkin(), nullptr);
    // The ring around the text area is left bare: the window shows through.
    EXPECT_EQ(PixelOf(win.get(), QPoint(10, 10)), 0xFF010203u);
    EXPECT_EQ(PixelOf(win.get(), QPoint(109, 33)), 0xFF010203u);
}

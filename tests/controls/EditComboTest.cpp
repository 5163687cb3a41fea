/*
 * Checks how the skinned edit and combo box paint and lay themselves out. Each test builds a skin
 * document with AddSkin, makes a window holding one control, registers and shows it, and selects
 * the skin so the control takes its colours and images. It then unregisters the window and reads
 * back single pixels, geometry or the schema the control reports. The assertions after Unregister
 * expect later state changes to repaint from the colours already applied.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "controls/uQelComboBox.h"
#include "controls/uQelEdit.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

TEST(Edit, BackgroundFollowsTheStateAndTheBorderIsSkinned) {
    // Each colour is distinct, so one sampled pixel tells which attribute painted it; the
    // $AARRGGBB text lines up with the 32-bit QRgb values compared below.
    const int skin = AddSkin(QStringLiteral("<Common><TQelEdit BackColor='$FF101010' BorderColor='$FFFF0000'"
                                            " DisableColor='$FF00FF00' ReadOnlyColor='$FF0000FF'"
                                            " FontColor='$FFFFFFFF'/></Common><Normal/>"));
    auto win = Window("frmEdit");
    auto* e = new TQelEdit(win.get());
    e->setGeometry(10, 10, 120, 24);
    Register(win.get());
    Show(win.get());
    Select(skin);
    // The window leaves the skin manager once the skin is applied; everything after this relies on
    // the control keeping what it read.
    SkinManager()->Unregister(win.get());

    const QPoint inside(100, 12); // right of any text
    EXPECT_EQ(PixelOf(e, inside), 0xFF101010u);
    // Both opposite corners of the 120 x 24 control, (0, 0) and (119, 23), carry BorderColor, so
    // the border runs round the whole widget.
    EXPECT_EQ(PixelOf(e, QPoint(0, 0)), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(e, QPoint(119, 23)), 0xFFFF0000u);
    e->setReadOnly(true); // "DisableColor" is the read-only background
    EXPECT_EQ(PixelOf(e, inside), 0xFF00FF00u);
    e->setReadOnly(false);
    e->setEnabled(false); // "ReadOnlyColor" the disabled one
    EXPECT_EQ(PixelOf(e, inside), 0xFF0000FFu);
    TSkinSchemaInfo info;
    // The schema query is expected to return 1 and to list the attributes in exactly this order,
    // not their order in the skin text; QStringList equality is order-sensitive.
    EXPECT_EQ(SendSkinSchema(e, info), 1);
    EXPECT_EQ(info.Attributes, (QStringList{QStringLiteral("FontColor"), QStringLiteral("BorderColor"),
                                            QStringLiteral("BackColor"), QStringLiteral("DisableColor"),
                                            QStringLiteral("ReadOnlyColor")}));
    EXPECT_FALSE(info.HasPosition);
}

TEST(ComboBox, SkinnedButtonFramesAndFocusedListText) {
    // A 68 x 18 strip of four 17-pixel frames, each filled with its own grey, so the sampled pixel
    // names the frame the button draws.
    QImage btn(68, 18, QImage::Format_ARGB32);
    const QRgb frames[4] = {0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444};
    // f * 17 + x puts frame f in columns 17f to 17f + 16; four frames of 17 fill the 68 columns
    // exactly.
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 17; ++x)
                btn.setPixel(f * 17 + x, y, frames[f]);
    const int skin =
        AddSkin(QStringLiteral("<Common><TQelComboBox BtnImage='btn.png' BorderColor='$FF808080'"
                               " BackColor='$FFFFFFFF' FontColor='$FF000000'/></Common><Normal/>"),
                {{QStringLiteral("btn.png"), btn}});
    auto win = Window("frmCombo");
    auto* c = new TQelComboBox(win.get());
    c->setGeometry(10, 10, 120, 22);
    c->addItems({QStringLiteral("MP3"), QStringLiteral("WAVE")});
    Register(win.get());
    Show(win.get());
    Select(skin);
    SkinManager()->Unregister(win.get());

    // The button sits inside a one-pixel border: x 102 = 120 - 1 - 17 with the frame's 17-pixel
    // width, and height 20 = 22 - 2, so the 18-pixel image height does not size it.
    EXPECT_EQ(c->ButtonRect(), QRect(102, 1, 17, 20));
    EXPECT_EQ(PixelOf(c, QPoint(110, 10)), frames[0]);
    EXPECT_EQ(PixelOf(c, QPoint(0, 0)), 0xFF808080u);
    c->setEnabled(false);
    // Disabled, the button shows the fourth frame.
    EXPECT_EQ(PixelOf(c, QPoint(110, 10)), frames[3]);
    c->setEnabled(true);

    // Focused, the selected item shows no blue selection: the field keeps its colour, the text its
    // own, and only a focus frame tells where the keyboard is.
    QApplication::setActiveWindow(win.get());
    c->setFocus();
    // processEvents delivers the focus change before the grab; the ASSERT stops the test if the
    // window could not take focus.
    QCoreApplication::processEvents();
    ASSERT_TRUE(c->hasFocus());
    const QImage focused = c->grab().toImage();
    EXPECT_EQ(focused.pixel(60, 10), 0xFFFFFFFFu);
    // Scans the field 4 pixels in from its edges and left of the button at x 102 for the palette's
    // highlight colour.
    for (int x = 4; x < 100; ++x)
        for (int y = 4; y < 18; ++y)
            ASSERT_NE(focused.pixel(x, y), c->palette().color(QPalette::Highlight).rgb()) << x << "," << y;
    c->clearFocus();
    EXPECT_EQ(PixelOf(c, QPoint(60, 10)), 0xFFFFFFFFu);
}

TEST(ComboBox, EditableComboPlacesItsEditInsideTheBorder) {
    auto win = Window("frmComboEdit");
    auto* c = new TQelComboBox(win.get());
    c->setEditable(true);
    c->setGeometry(10, 10, 120, 22);
    Show(win.get());
    ASSERT_NE(c->lineEdit(), nullptr);
    // The edit starts at (3, 2) and its width 97 ends at x 100, left of the button at 102; height
    // 18 = 22 - 2 * 2.
    EXPECT_EQ(c->lineEdit()->geometry(), QRect(3, 2, 97, 18));
    EXPECT_EQ(c->completer(), nullptr);
}

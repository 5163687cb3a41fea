// The cutting controls and the skin: what each reads (and what it does when an attribute or the
// whole element is missing), tinting, the schema answers, the spin edit's frame, and the
// shipped skins.
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

#include "controls/uQelButton.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelProgress.h"
#include "controls/uQelSectionTrackBar.h"
#include "controls/uQelSpinEdit.h"
#include "skin/uQelSkins.h"
#include "tests/cutting/CuttingTestSupport.h"

using namespace cuttest;

namespace {

// Under Common, each cutting control gets its attributes. Under Normal, the form frmCut has
// elements for the bare controls, which carry no attributes, and for ldCount, which carries only
// DigitalCount.
const char* const kDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<Skin version="6" name="Cut">
  <Common>
    <TQelSectionTrackBar BackImage="back.png" SelectedImage="sel.png" ThumbnailBottomImage="bottom.png"
                         ThumbnailTopImage="top.png"/>
    <TQelSpinEdit BorderColor="$FF102030" ArrowImage="arrows.png" FontColor="$80405060"/>
    <TQelLedTimer Image="digits.png" DigitalCount="0"/>
    <TQelProgress FontColor="$FF112233" FrameImage="frame.png" FullImage="full.png"/>
  </Common>
  <Normal>
    <frmCut>
      <tbBare/>
      <edtBare/>
      <ldCount DigitalCount="4"/>
      <pbBare/>
    </frmCut>
  </Normal>
</Skin>
)";

// A skin with no element for any control, used to see what each control does when its element is
// missing.
const char* const kEmptyDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<Skin version="6" name="Empty"><Common/><Normal/></Skin>
)";

// A mid-grey picture, so a tint visibly changes it.
QImage Grey(int w, int h) {
    // Every pixel is 0xFF808080 whatever its position.
    return Cells(1, 1, w, h, [](int, int, int, int) { return 0xFF808080u; });
}

// Writes the two skins into subfolders of a temporary folder and adds them to a local
// TSkinManager, so index 0 is the cut skin and index 1 is the empty one. Also makes the frmCut
// form that owns every control Make creates.
class CuttingSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        vt_test::GuiApp();
        ASSERT_TRUE(dir.isValid());
        AddSkin("cut", kDocument);
        AddSkin("empty", kEmptyDocument);
        form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("frmCut"));
        form->resize(600, 200);
    }
    // Each skin folder gets its document and the same eight images, whether or not the document
    // names them.
    void AddSkin(const QString& name, const char* document) {
        QDir d(dir.path());
        ASSERT_TRUE(d.mkpath(name));
        d.cd(name);
        QFile f(d.filePath(QStringLiteral("SkinResDef.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(document);
        f.close();
        const std::pair<const char*, QImage> images[] = {
            {"back.png", Grey(24, 6)},   {"sel.png", Grey(24, 6)},     {"bottom.png", Grey(48, 44)},
            {"top.png", Grey(32, 44)},   {"arrows.png", Grey(44, 14)}, {"digits.png", Grey(192, 24)},
            {"frame.png", Grey(12, 12)}, {"full.png", Grey(12, 12)}};
        for (const auto& [file, image] : images)
            ASSERT_TRUE(image.save(d.filePath(QString::fromLatin1(file))));
        ASSERT_TRUE(manager.AddSkin(d.path()));
    }
    // Controls are parented to the form and named, so the per-form elements under frmCut can be
    // matched to them by name.
    template <typename T> T* Make(const char* name) {
        auto* c = new T(form.get());
        c->setObjectName(QString::fromLatin1(name));
        return c;
    }
    // The fourth argument switches tinting on; the fixture passes false for the third argument.
    void Select(int index, bool tint = false) { manager.SelectSkin(index, 0, false, tint, 0x000000FF); }
    // The skin-changed message as the manager sends it.
    void Skin(QObject* control, bool full = true) { SendSkinChanged(control, &manager, full); }
    // Sends the schema message and returns the filled info. When given, result receives the raw
    // answer: 1 when the control answers, and 0 from a control whose skin is disabled.
    static TSkinSchemaInfo Schema(QObject* control, intptr_t* result = nullptr) {
        TSkinSchemaInfo info;
        const intptr_t r = SendSkinSchema(control, info);
        if (result) *result = r;
        return info;
    }

    QTemporaryDir dir;
    TSkinManager manager;
    std::unique_ptr<QWidget> form;
};

TEST_F(CuttingSkinTest, TrackBarReadsItsFourImages) {
    auto* bar = Make<TQelSectionTrackBar>("tbSelectSection");
    bar->resize(475, 44);
    Select(0);
    Skin(bar);
    EXPECT_EQ(bar->BackImage().size(), QSize(24, 6));
    EXPECT_EQ(bar->SelectedImage().size(), QSize(24, 6));
    EXPECT_EQ(bar->ThumbnailBottomImage().size(), QSize(48, 44));
    EXPECT_EQ(bar->ThumbnailTopImage().size(), QSize(32, 44));
    // The test expects an inset of 6 with the 48-wide bottom and 32-wide top thumbs.
    EXPECT_EQ(bar->ThumbInset(), 6);
    // The track starts at x 14, y 19 and is 475 - 16 - 12 = 447 wide and 6 high, the height of the
    // back image.
    EXPECT_EQ(bar->TrackRect(), QRect(14, 19, 475 - 16 - 12, 6)); // laid out again

    // Its own element without the attributes: every image is absent.
    auto* bare = Make<TQelSectionTrackBar>("tbBare");
    // Images set beforehand are dropped: the control's own element exists but names none of them.
    bare->SetImages(Grey(2, 2), Grey(2, 2), Grey(8, 8), Grey(8, 8));
    Skin(bare);
    EXPECT_TRUE(bare->BackImage().isNull());
    EXPECT_TRUE(bare->ThumbnailTopImage().isNull());
    EXPECT_EQ(bare->ThumbInset(), 0);
}

TEST_F(CuttingSkinTest, SpinEditReadsColoursAndHandsTheArrowsToItsButton) {
    auto* edit = Make<TQelSpinEdit>("edtCutStartMin");
    Select(0);
    Skin(edit);
    EXPECT_TRUE(edit->Skinned());
    EXPECT_EQ(edit->BorderColor(), 0xFF102030u);
    // FontColor $80405060 carries alpha 0x80, but the palette text is compared with an opaque
    // QColor, so only the rgb part is kept.
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text), QColor(0x40, 0x50, 0x60));
    EXPECT_EQ(edit->Button()->ArrowImage().size(), QSize(44, 14));

    auto* bare = Make<TQelSpinEdit>("edtBare");
    // A preset colour is replaced: an element without BorderColor yields opaque black, not the
    // preset green.
    bare->SetBorderColor(0xFF00FF00);
    Skin(bare);
    EXPECT_TRUE(bare->Skinned());
    EXPECT_EQ(bare->BorderColor(), 0xFF000000u);
    EXPECT_EQ(bare->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    EXPECT_TRUE(bare->Button()->ArrowImage().isNull());
}

TEST_F(CuttingSkinTest, SpinEditWithoutAnElementStaysAsItWas) {
    auto* edit = Make<TQelSpinEdit>("edtCutStartMin");
    Select(1);
    Skin(edit);
    // With no element at all, the edit stays unskinned and its text colour stays red.
    EXPECT_FALSE(edit->Skinned());
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));

    // A full reload drops the arrows of the last skin even when the new one has none.
    Select(0);
    Skin(edit);
    ASSERT_FALSE(edit->Button()->ArrowImage().isNull());
    Select(1);
    Skin(edit);
    EXPECT_TRUE(edit->Button()->ArrowImage().isNull());
    // After this full reload, the edit counts as skinned even though the empty skin has no element
    // for it.
    EXPECT_TRUE(edit->Skinned());
}

TEST_F(CuttingSkinTest, LedTimerReadsImageAndAValidDigitalCount) {
    auto* led = Make<TQelLedTimer>("ldPlayTime");
    Select(0);
    Skin(led);
    EXPECT_EQ(led->Image().size(), QSize(192, 24));
    EXPECT_EQ(led->DigitalCount(), 6); // "0" is ignored

    auto* counted = Make<TQelLedTimer>("ldCount");
    // The image set beforehand is forgotten, while the form element's DigitalCount of 4 is taken.
    counted->SetImage(Grey(24, 4));
    Skin(counted);
    EXPECT_EQ(counted->DigitalCount(), 4);
    EXPECT_TRUE(counted->Image().isNull());

    // Without an element, a full reload still forgets the image of the last skin.
    Select(1);
    Skin(led);
    EXPECT_TRUE(led->Image().isNull());
    // With no element supplying a DigitalCount, the count stays 6.
    EXPECT_EQ(led->DigitalCount(), 6);
}

TEST_F(CuttingSkinTest, ProgressReadsTextColourAndImages) {
    auto* bar = Make<TQelProgress>("pbExportRing");
    Select(0);
    Skin(bar);
    EXPECT_EQ(bar->FontColor(), 0xFF112233u);
    EXPECT_EQ(bar->FrameImage().size(), QSize(12, 12));
    EXPECT_EQ(bar->FullImage().size(), QSize(12, 12));

    auto* bare = Make<TQelProgress>("pbBare");
    bare->SetFontColor(0xFFFFFFFF);
    Skin(bare);
    // A missing FontColor reads as 0, transparent black, replacing the preset white.
    EXPECT_EQ(bare->FontColor(), 0u);
    EXPECT_TRUE(bare->FrameImage().isNull());
    EXPECT_TRUE(bare->FullImage().isNull());
}

// Every picture follows the tint except the progress bar's frame.
TEST_F(CuttingSkinTest, TintReachesEveryImageButTheProgressFrame) {
    auto* bar = Make<TQelSectionTrackBar>("tbSelectSection");
    auto* edit = Make<TQelSpinEdit>("edtCutStartMin");
    auto* led = Make<TQelLedTimer>("ldPlayTime");
    auto* progress = Make<TQelProgress>("pbExportRing");
    // Tinting is requested, then every control is sent the skin change.
    Select(0, true);
    for (QObject* c : {static_cast<QObject*>(bar), static_cast<QObject*>(edit), static_cast<QObject*>(led),
                       static_cast<QObject*>(progress)})
        Skin(c);
    // Each test image is pure grey, so a changed first pixel shows that the tint reached that
    // image; the progress frame alone keeps its grey.
    const QRgb grey = 0xFF808080;
    EXPECT_NE(bar->BackImage().pixel(0, 0), grey);
    EXPECT_NE(bar->SelectedImage().pixel(0, 0), grey);
    EXPECT_NE(bar->ThumbnailBottomImage().pixel(0, 0), grey);
    EXPECT_NE(bar->ThumbnailTopImage().pixel(0, 0), grey);
    EXPECT_NE(edit->Button()->ArrowImage().pixel(0, 0), grey);
    EXPECT_NE(led->Image().pixel(0, 0), grey);
    EXPECT_NE(progress->FullImage().pixel(0, 0), grey);
    EXPECT_EQ(progress->FrameImage().pixel(0, 0), grey);
}

TEST_F(CuttingSkinTest, SchemaAnswersNameTheAttributesInOrder) {
    struct Case {
        QObject* control;
        const char* common;
        QStringList attributes;
        bool hasPosition;
    };
    // For each control the test expects: the common element name, its attributes in the order
    // listed, and whether it has a position.
    const Case cases[] = {
        {Make<TQelSectionTrackBar>("tb"),
         "TQelSectionTrackBar",
         {"BackImage", "SelectedImage", "ThumbnailBottomImage", "ThumbnailTopImage"},
         true},
        {Make<TQelSpinEdit>("edt"),
         "TQelSpinEdit",
         {"BorderColor", "ArrowImage", "FontColor", "BackColor"},
         false},
        {Make<TQelLedTimer>("ld"), "TQelLedTimer", {"Image", "DigitalCount"}, true},
        {Make<TQelProgress>("pb"), "TQelProgress", {"FontColor", "FrameImage", "FullImage"}, false},
    };
    for (const Case& c : cases) {
        intptr_t result = 0;
        const TSkinSchemaInfo info = Schema(c.control, &result);
        // 1 means the control answered; the info's Name is the control's objectName.
        EXPECT_EQ(result, 1) << c.common;
        EXPECT_EQ(info.Name, c.control->objectName());
        EXPECT_EQ(info.CommonName, QString::fromLatin1(c.common));
        EXPECT_EQ(info.Attributes, c.attributes) << c.common;
        EXPECT_EQ(info.HasPosition, c.hasPosition) << c.common;
    }
}

TEST_F(CuttingSkinTest, DisabledSkinIsNeitherReadNorAnswered) {
    auto* edit = Make<TQelSpinEdit>("edtCutStartMin");
    auto* progress = Make<TQelProgress>("pbExportRing");
    // With the skin disabled, a skin change leaves the control as it was, and the schema message
    // answers 0.
    edit->SetSkinEnabled(false);
    progress->SetSkinEnabled(false);
    Select(0);
    Skin(edit);
    Skin(progress);
    EXPECT_FALSE(edit->Skinned());
    EXPECT_EQ(progress->FontColor(), 0u);
    intptr_t result = -1;
    Schema(edit, &result);
    EXPECT_EQ(result, 0);
    Schema(progress, &result);
    EXPECT_EQ(result, 0);
}

TEST_F(CuttingSkinTest, SkinnedSpinEditDrawsItsFrame) {
    auto* edit = Make<TQelSpinEdit>("edtCutStartMin");
    edit->setGeometry(10, 10, 60, 30);
    form->show();
    Select(0);
    Skin(edit);
    // The colour is set after the skin, and it fills the interior.
    edit->SetColor(0xFFEEDDCC);
    QImage img = edit->grab().toImage();
    const int w = edit->width(), h = edit->height();
    // The outer one-pixel ring takes the border colour, the next ring is white, and from x 2
    // inward the edit shows its own colour.
    for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(w / 2, 0), QPoint(0, h / 2)})
        EXPECT_EQ(img.pixel(p), 0xFF102030u) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(1, 1), QPoint(w - 2, h - 2), QPoint(w / 2, 1)})
        EXPECT_EQ(img.pixel(p), 0xFFFFFFFFu) << p.x() << "," << p.y();
    EXPECT_EQ(img.pixel(2, h / 2), 0xFFEEDDCCu);

    // No border colour: the ring is the edit's colour alone.
    edit->SetBorderColor(0);
    // The edit is grabbed again after the border colour is cleared to 0.
    img = edit->grab().toImage();
    EXPECT_EQ(img.pixel(0, 0), 0xFFEEDDCCu);
    EXPECT_EQ(img.pixel(1, 1), 0xFFEEDDCCu);
}

// --- the shipped skins --------------------------------------------------------------------------

class ShippedSkinTest : public ::testing::TestWithParam<const char*> {};

// Loads a package from the program folder, given as the test parameter, and checks that each
// cutting control gets its images. The test also requires image widths divisible by 2 for the
// track's back image and by 4 for the thumbs, and a border colour that is not transparent.
TEST_P(ShippedSkinTest, GiveEveryCuttingControlItsLooks) {
    vt_test::GuiApp();
    TSkinManager manager;
    ASSERT_TRUE(
        manager.AddSkin(QDir(QStringLiteral(VT_PROGRAM_DIR)).filePath(QString::fromLatin1(GetParam()))));
    manager.SelectSkin(0, 0, false, false, 0);
    QWidget form;
    form.resize(500, 200);
    auto* bar = new TQelSectionTrackBar(&form);
    auto* edit = new TQelSpinEdit(&form);
    auto* led = new TQelLedTimer(&form);
    auto* progress = new TQelProgress(&form);
    bar->setGeometry(0, 0, 475, 44);
    for (QObject* c : {static_cast<QObject*>(bar), static_cast<QObject*>(edit), static_cast<QObject*>(led),
                       static_cast<QObject*>(progress)})
        SendSkinChanged(c, &manager, true);

    ASSERT_FALSE(bar->BackImage().isNull());
    ASSERT_FALSE(bar->SelectedImage().isNull());
    ASSERT_FALSE(bar->ThumbnailBottomImage().isNull());
    ASSERT_FALSE(bar->ThumbnailTopImage().isNull());
    EXPECT_EQ(bar->BackImage().width() % 2, 0);
    EXPECT_EQ(bar->ThumbnailBottomImage().width() % 4, 0);
    EXPECT_EQ(bar->ThumbnailTopImage().width() % 4, 0);
    // Every thumb can be grabbed somewhere on its own pixels.
    bar->SetMax(1000);
    bar->SetStartPos(150);
    bar->SetEndPos(850);
    bar->SetPos(500);
    // Scans every pixel of a part's rect and passes if HitTest returns that part at any one of
    // them, so overlapping thumbs each need only one grabbable pixel.
    const auto grabbable = [&](const QRect& r, int part) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (bar->HitTest(x, y) == part) return true;
        return false;
    };
    EXPECT_TRUE(grabbable(bar->StartThumbRect(), TQelSectionTrackBar::kStartThumb));
    EXPECT_TRUE(grabbable(bar->EndThumbRect(), TQelSectionTrackBar::kEndThumb));
    EXPECT_TRUE(grabbable(bar->PlayThumbRect(), TQelSectionTrackBar::kPlayThumb));
    EXPECT_TRUE(grabbable(bar->TrackRect(), TQelSectionTrackBar::kTrack));

    EXPECT_TRUE(edit->Skinned());
    EXPECT_NE(qAlpha(edit->BorderColor()), 0);
    EXPECT_FALSE(edit->Button()->ArrowImage().isNull());
    EXPECT_EQ(edit->Button()->ArrowImage().width() % 4, 0);
    EXPECT_EQ(edit->Button()->ArrowImage().height() % 2, 0);
    // The arrows show on the edit.
    edit->setGeometry(0, 50, 56, 24);
    form.show();
    const QImage shown = edit->grab().toImage();
    const QRect arrows = edit->Button()->geometry();
    // Counts the pixels in the button's rect that differ from its top-left pixel; more than 10
    // means arrows were drawn there.
    int marked = 0;
    for (int y = arrows.top(); y <= arrows.bottom(); ++y)
        for (int x = arrows.left(); x <= arrows.right(); ++x)
            marked += shown.pixel(x, y) != shown.pixel(arrows.left(), arrows.top());
    EXPECT_GT(marked, 10) << "button " << arrows.x() << "," << arrows.y() << " " << arrows.width() << "x"
                          << arrows.height() << " visible " << edit->Button()->isVisible();

    // The digit strip must be at least 12 pixels wide and a whole multiple of 12.
    EXPECT_GE(led->Image().width(), 12);
    EXPECT_EQ(led->Image().width() % 12, 0);
    EXPECT_GE(led->DigitalCount(), 1);

    EXPECT_NE(qAlpha(progress->FontColor()), 0);
    EXPECT_FALSE(progress->FrameImage().isNull());
    EXPECT_FALSE(progress->FullImage().isNull());
}

// WCAG 2 relative luminance and contrast ratio, worked from the colour's sRGB channels.
double Luminance(QRgb c) {
    // Linearises one 0-255 channel: at or below 0.03928 it is s / 12.92, above that it follows a
    // 2.4 power. For example, 128 gives s = 0.502, which becomes about 0.216.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
// The lighter luminance plus 0.05 divided by the darker plus 0.05, from 1 for equal colours up to
// 21. Black on the 128 grey gives 0.266 / 0.05, about 5.3.
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// Centre pixel of one of several equal-width frames laid side by side. For a 48-wide strip of 4
// frames, frame 2 samples x = 2 * 12 + 6 = 30 at mid height.
QRgb Centre(const QImage& image, int frame = 0, int frames = 1) {
    const int fw = image.width() / frames;
    return image.pixel(frame * fw + fw / 2, image.height() / 2);
}

TEST_P(ShippedSkinTest, StayReadableWhereTheReviewFoundThemWanting) {
    vt_test::GuiApp();
    TSkinManager manager;
    ASSERT_TRUE(
        manager.AddSkin(QDir(QStringLiteral(VT_PROGRAM_DIR)).filePath(QString::fromLatin1(GetParam()))));
    manager.SelectSkin(0, 0, false, false, 0);
    // The back colour of the common TQelPanel element is the background that the other colours are
    // measured against.
    QRgb panel = 0;
    ASSERT_TRUE(
        manager.FindCommonItem(QStringLiteral("TQelPanel"))->ReadColor(QStringLiteral("BackColor"), panel));
    QWidget form;
    form.resize(500, 200);
    auto* progress = new TQelProgress(&form);
    auto* edit = new TQelSpinEdit(&form);
    auto* bar = new TQelSectionTrackBar(&form);
    auto* button = new TQelButton(&form);
    button->SetCaption(QStringLiteral(u"设置起点"));
    for (QObject* c : {static_cast<QObject*>(progress), static_cast<QObject*>(edit),
                       static_cast<QObject*>(bar), static_cast<QObject*>(button)})
        SendSkinChanged(c, &manager, true);

    // The progress text reads on the fill and on the empty frame alike, so also across blocks.
    const QRgb text = progress->FontColor();
    // The text must reach a ratio of at least 4.5 against the centres of both the full image and
    // the frame image.
    EXPECT_GE(Contrast(text, Centre(progress->FullImage())), 4.5);
    EXPECT_GE(Contrast(text, Centre(progress->FrameImage())), 4.5);

    // The time fields are as light or as dark as the panels they sit on, and their text reads.
    const QRgb field = edit->Color();
    // The field and the panel must fall on the same side of luminance 0.4.
    EXPECT_EQ(Luminance(field) < 0.4, Luminance(panel) < 0.4) << std::hex << field << " on " << panel;
    // FontColor is or'ed with opaque alpha, so a colour stored without alpha is still measured as
    // solid.
    EXPECT_GE(Contrast(0xFF000000 | edit->FontColor(), field), 4.5);

    // A disabled track bar is still there on its panel: track and thumbs.
    EXPECT_GE(Contrast(Centre(bar->BackImage(), 1, 2), panel), 1.5);
    const QImage& thumb = bar->ThumbnailBottomImage();
    double thumbEdge = 1;
    // Looks only at the fully opaque pixels in the right quarter of the bottom thumb and keeps
    // their best contrast against the panel. Starting at 1 means that with no such pixel, the
    // check fails.
    for (int y = 0; y < thumb.height(); ++y)
        for (int x = 3 * thumb.width() / 4; x < thumb.width(); ++x)
            if (qAlpha(thumb.pixel(x, y)) == 255)
                thumbEdge = std::max(thumbEdge, Contrast(thumb.pixel(x, y), panel));
    EXPECT_GE(thumbEdge, 1.5);

    // A disabled button is flat (nothing like the pressed frame) and its caption fades.
    const QImage& frames = button->Image();
    // Frames 3 and 2 of the button's four are taken as the disabled frame and the pressed frame.
    const QRgb disabled = Centre(frames, 3, 4), down = Centre(frames, 2, 4);
    EXPECT_LT(Contrast(disabled, panel), Contrast(down, panel))
        << "the disabled frame sinks like a pressed one";
    // The enabled caption must reach 4.5 on frame 0.
    EXPECT_GE(Contrast(button->CaptionColor(), Centre(frames, 0, 4)), 4.5);
    button->setEnabled(false);
    // Once disabled, the caption's contrast on the disabled frame must lie between 1.5 and 3.0.
    EXPECT_LE(Contrast(button->CaptionColor(), disabled), 3.0) << "a disabled caption at full strength";
    EXPECT_GE(Contrast(button->CaptionColor(), disabled), 1.5) << "but still legible";
}

// Runs each shipped-skin test once per package path, taken relative to VT_PROGRAM_DIR.
INSTANTIATE_TEST_SUITE_P(Packages, ShippedSkinTest, ::testing::Values("SkinRes.skn", "Skins/VornDark.zip"));

} // namespace

// The shipped skins: they load in our manager without a warning and give every control of the
// program what it reads.
#include <QFileInfo>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>

#include "controls/uQelSpinEdit.h"
#include "skin/uQelGraphic.h"
#include "skin/uQelImage.h"
#include "skin/uQelSkins.h"

namespace {

// Each package path in this file starts with "/" and is appended to this directory, as in
// kProgramDir + "/SkinRes.skn".
const QString kProgramDir = QStringLiteral(VT_PROGRAM_DIR);

// The attributes each kind of element is read for.
const std::map<QString, QStringList>& ClassAttributes() {
    // Built once on the first call. CheckElement expects ReadString to succeed for every attribute
    // listed under a class, and CommonCoversEveryControlClass looks up a "Common" child for every
    // key. Adding a class here therefore makes every shipped package need that element. Every
    // class named in kMainWindow must also be a key, because CheckElement looks classes up with
    // at().
    static const std::map<QString, QStringList> table = {
        {"TQelForm",
         {"Image", "SeperateX", "SeperateY", "BackColor", "Margins", "CloseImage", "Icon", "Caption",
          "CaptionOffSet"}},
        {"Frame", {"Image", "SeperateX", "SeperateY", "BackColor", "Margins"}},
        {"Menu",
         {"BackColor", "BannerColor", "FrameColor", "SelectedColor", "FontColor", "SelectedFontColor",
          "DisableFontColor"}},
        {"TQelButton", {"Image", "FontColor", "FontName", "FontSize"}},
        {"TQelCheckButton", {"Image", "FontColor", "FontName", "FontSize"}},
        {"TQelLabel", {"FontName", "FontSize", "FontColor"}},
        {"TQelEdit", {"FontColor", "BorderColor", "BackColor", "DisableColor", "ReadOnlyColor"}},
        {"TQelComboBox", {"BtnImage", "FontColor", "BorderColor", "BackColor"}},
        {"TQelPanel", {"Margins", "Image", "SeperateX", "SeperateY", "BackColor"}},
        {"TQelTabControl",
         {"BackImage", "Margins", "TabImage", "TabMargin", "TabSpace", "BtnImage", "BtnOffset", "FontColor",
          "FontIndexColor", "ScrollBtnImage", "FontName", "FontSize"}},
        {"TQelProgress", {"FontColor", "FrameImage", "FullImage"}},
        {"TQelSectionTrackBar", {"BackImage", "SelectedImage", "ThumbnailBottomImage", "ThumbnailTopImage"}},
        {"TQelSpinEdit", {"BorderColor", "ArrowImage", "FontColor"}},
        {"TQelLedTimer", {"Image", "DigitalCount"}},
        {"TQelTreeList",
         {"BackImage", "ExpandCollapseImage", "CheckImage", "FontColor", "SelectFontColor", "SelectColor1",
          "SelectColor2", "BackColor1", "BackColor2", "HotColor", "BorderColor", "FontName", "FontSize"}},
        {"TQelHeadControl", {"ColumnImage", "SortImage", "FontColor", "FontName", "FontSize"}},
        {"TQelScrollBar", {"BtnImage", "BackImage", "ThumbnailImage"}},
        {"TQelMagnifier", {"BackColor", "WaveColor", "PointColor", "BorderColor", "OutsideColor"}},
    };
    return table;
}

// How many frames side by side (and rows) each image attribute holds, so that the pictures can
// be cut as the controls cut them.
struct FrameRule {
    // An image's width must be a whole multiple of columns and its height of rows. Otherwise the
    // frames come out unequal.
    int columns, rows;
};
// Keys are "<class>/<attribute>", the form CheckElement builds with cls + "/" + attr. An image
// attribute without an entry is only checked to load. For example, TQelSpinEdit/ArrowImage {4, 2}
// accepts a 64x30 picture (64 % 4 = 0, 30 % 2 = 0) but rejects one 66 wide.
const std::map<QString, FrameRule> kFrames = {{"TQelButton/Image", {4, 1}},
                                              {"TQelCheckButton/Image", {8, 1}},
                                              {"TQelForm/CloseImage", {4, 1}},
                                              {"TQelForm/Icon", {4, 1}},
                                              {"TQelComboBox/BtnImage", {4, 1}},
                                              {"TQelSpinEdit/ArrowImage", {4, 2}},
                                              {"TQelLedTimer/Image", {12, 1}},
                                              {"TQelSectionTrackBar/BackImage", {2, 1}},
                                              {"TQelSectionTrackBar/SelectedImage", {2, 1}},
                                              {"TQelSectionTrackBar/ThumbnailBottomImage", {4, 1}},
                                              {"TQelSectionTrackBar/ThumbnailTopImage", {4, 1}},
                                              {"TQelTabControl/TabImage", {4, 1}},
                                              {"TQelTabControl/BtnImage", {4, 1}},
                                              {"TQelTabControl/ScrollBtnImage", {4, 1}},
                                              {"TQelTreeList/ExpandCollapseImage", {2, 1}},
                                              {"TQelTreeList/CheckImage", {8, 1}},
                                              {"TQelScrollBar/BtnImage", {4, 2}},
                                              {"TQelScrollBar/BackImage", {4, 1}},
                                              {"TQelScrollBar/ThumbnailImage", {4, 1}},
                                              {"TQelHeadControl/ColumnImage", {4, 1}},
                                              {"TQelHeadControl/SortImage", {2, 1}}};

// One skinned control: its backslash-separated path and the class whose attribute list it must
// satisfy.
struct MainControl {
    const char* path; // below "Normal\frmRingMain"
    const char* cls;
};

// Every skinned control of the main window, nested as its parents nest.
const MainControl kMainWindow[] = {
    {"tpControlPanel", "TQelPanel"},
    {"tpControlPanel\\btnOpen", "TQelButton"},
    {"tpControlPanel\\btnPlayPause", "TQelCheckButton"},
    {"tpControlPanel\\btnPopSaveRingToMenu", "TQelButton"},
    {"tpControlPanel\\edtSearch", "TQelEdit"},
    {"tpControlPanel\\btnSearch", "TQelButton"},
    {"tpControlPanel\\btnHelp", "TQelButton"},
    {"tpNotAddedSong", "TQelPanel"},
    {"tpNotAddedSong\\btnAddSong", "TQelButton"},
    {"tpAddedSong", "TQelPanel"},
    {"tpAddedSong\\lbFileName", "TQelLabel"},
    {"tpAddedSong\\lbSongInfo", "TQelLabel"},
    {"tpAddedSong\\lbSongBitrate", "TQelLabel"},
    {"tpAddedSong\\btnChangeAnother", "TQelButton"},
    {"tpAddedSong\\lbTryOthers", "TQelLabel"},
    {"tpKlingmo", "TQelPanel"},
    {"tpKlingmo\\lbRingInfo", "TQelLabel"},
    {"tpKlingmo\\lbRingSize", "TQelLabel"},
    {"tpKlingmo\\lbSizeWarnInfo", "TQelLabel"},
    {"tpKlingmo\\tbSelectSection", "TQelSectionTrackBar"},
    {"tpKlingmo\\edtCutStartMin", "TQelSpinEdit"},
    {"tpKlingmo\\edtCutStartSec", "TQelSpinEdit"},
    {"tpKlingmo\\edtCutEndMin", "TQelSpinEdit"},
    {"tpKlingmo\\edtCutEndSec", "TQelSpinEdit"},
    {"tpKlingmo\\ldPlayTime", "TQelLedTimer"},
    {"tpKlingmo\\btnCutStart", "TQelButton"},
    {"tpKlingmo\\btnCutEnd", "TQelButton"},
    {"tpKlingmo\\btnListenRing", "TQelButton"},
    {"tpKlingmo\\btnSuggestSection", "TQelButton"},
    {"tpRingSaveConfig", "TQelPanel"},
    {"tpRingSaveConfig\\cbHeadFade", "TQelCheckButton"},
    {"tpRingSaveConfig\\edtHeadFade", "TQelEdit"},
    {"tpRingSaveConfig\\cbTailFade", "TQelCheckButton"},
    {"tpRingSaveConfig\\edtTailFade", "TQelEdit"},
    {"tpRingSaveConfig\\cbSnapToBeat", "TQelCheckButton"},
    {"tpRingSaveConfig\\cbLoop", "TQelCheckButton"},
    {"tpRingSaveConfig\\cbxRingFormat", "TQelComboBox"},
    {"tpRingSaveConfig\\lbRingQuality", "TQelLabel"},
    {"tpRingSaveConfig\\cbxRingQuality", "TQelComboBox"},
    {"tpRingSaveConfig\\cbxChannel", "TQelComboBox"},
    {"tpRingSaveConfig\\cbxAmplifyVolume", "TQelComboBox"},
    {"btnSendToPhone", "TQelButton"},
    {"tab", "TQelTabControl"},
    {"mgSelectSection", "TQelMagnifier"},
};

// Picks the attributes that CheckElement also loads as pictures: any name ending in "Image"
// (Image, BtnImage, ArrowImage and so on) and "Icon". The match is case-sensitive.
bool IsImageAttribute(const QString& name) {
    return name.endsWith(QLatin1String("Image")) || name == QLatin1String("Icon");
}

// Contrast ratio of two opaque colours by their relative luminance: 1 for equal colours, 21 for
// black on white; 4.5 is the usual floor for body text.
double Contrast(QRgb a, QRgb b) {
    // Alpha is ignored. Each 8-bit channel is turned into linear light, then weighted with green
    // counting most.
    const auto luminance = [](QRgb c) {
        const auto linear = [](int v) {
            const double x = v / 255.0;
            // Small values use the straight segment and larger ones the 2.4 power curve. For
            // example, 255 gives x = 1 and (1.055 / 1.055)^2.4 = 1.
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 on both sides keeps the ratio finite when one colour is black. Black on white gives
    // (1 + 0.05) / (0 + 0.05) = 21. The order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Filled only while CollectWarnings is installed. SetUp clears it before each package is loaded.
QStringList gWarnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Debug and info messages are dropped; warnings, critical and fatal messages are kept.
    if (type != QtDebugMsg && type != QtInfoMsg) gWarnings << text;
}

class ShippedSkin : public ::testing::TestWithParam<const char*> {
protected:
    // Runs before each test body, so every test starts from a freshly loaded package.
    void SetUp() override {
        // GetParam is one of the INSTANTIATE_TEST_SUITE_P values, which begin with "/".
        path = kProgramDir + QString::fromLatin1(GetParam());
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        gWarnings.clear();
        // The collector is installed only around AddSkin and SelectSkin, so messages from the test
        // bodies are not counted. The old handler is restored before either ASSERT, so an early
        // return never leaves the collector in place.
        const QtMessageHandler old = qInstallMessageHandler(CollectWarnings);
        const bool added = manager.AddSkin(path);
        // The first skin is selected with the last argument as tint, the same form the tint loop
        // in MarkedWaveformStandsApartUnderAnyTint uses. Test bodies therefore start tinted unless
        // they select again.
        if (added) manager.SelectSkin(0, 0, false, true, 0x00306090);
        qInstallMessageHandler(old);
        ASSERT_TRUE(added);
        // An EXPECT rather than an ASSERT, so the body still runs and reports its own failures
        // after warnings.
        EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
    }

    // Checks one element against its class's attribute list and the package's images.
    void CheckElement(const QString& where, const QString& cls, pugi::xml_node el) {
        // An ASSERT inside this helper returns only from the helper. The caller's loop moves on to
        // the next element.
        ASSERT_TRUE(el) << where.toStdString();
        const TSkinItem item(&manager, el);
        // at() throws std::out_of_range for a class missing from ClassAttributes.
        for (const QString& attr : ClassAttributes().at(cls)) {
            QString value;
            EXPECT_TRUE(item.ReadString(attr, value))
                << where.toStdString() << " lacks " << attr.toStdString();
            // Non-image attributes only have to be present. An image attribute with an empty value
            // is allowed and is not loaded.
            if (!IsImageAttribute(attr) || value.isEmpty()) continue;
            const QImage* image = nullptr;
            // Any non-empty image value must load and yield a non-null picture.
            ASSERT_TRUE(item.ReadImage(attr, image, true));
            ASSERT_NE(image, nullptr)
                << where.toStdString() << " " << attr.toStdString() << " = " << value.toStdString();
            // For example, cls "TQelButton" and attr "Image" give "TQelButton/Image", which needs
            // a width divisible by 4.
            const auto rule = kFrames.find(cls + "/" + attr);
            if (rule != kFrames.end()) {
                EXPECT_EQ(image->width() % rule->second.columns, 0)
                    << where.toStdString() << " " << attr.toStdString();
                EXPECT_EQ(image->height() % rule->second.rows, 0)
                    << where.toStdString() << " " << attr.toStdString();
            }
        }
    }

    // The package path for this run, as checked in SetUp.
    QString path;
    // Google Test builds a new fixture for each test, so each test gets its own manager and
    // selection state.
    TSkinManager manager;
};

} // namespace

// Every key of ClassAttributes must have a complete element of the same name under "Common".
TEST_P(ShippedSkin, CommonCoversEveryControlClass) {
    const pugi::xml_node common = manager.FindNodeByPath(QStringLiteral("Common"));
    for (const auto& [cls, attrs] : ClassAttributes())
        CheckElement("Common\\" + cls, cls, FindChild(common, cls));

    // The named pictures "ItemShopcart" and "ListNew" must both be findable after Register has
    // skinned the list.
    TQelImageList img;
    img.setObjectName(QStringLiteral("img"));
    img.SetImages({QStringLiteral("ItemShopcart"), QStringLiteral("ListNew")});
    manager.Register(&img, true);
    EXPECT_NE(img.Find(QStringLiteral("ItemShopcart")), nullptr);
    EXPECT_NE(img.Find(QStringLiteral("ListNew")), nullptr);
}

// The form element must satisfy the TQelForm list, and each control must exist under its path with
// its class's attributes and a readable Position.
TEST_P(ShippedSkin, MainWindowTreeHasEveryControlWithItsPlace) {
    const QString form = QStringLiteral("Normal\\frmRingMain");
    CheckElement(form, QStringLiteral("TQelForm"), manager.FindNodeByPath(form));
    for (const MainControl& c : kMainWindow) {
        const QString where = form + "\\" + QString::fromLatin1(c.path);
        const pugi::xml_node el = manager.FindNodeByPath(where);
        CheckElement(where, QString::fromLatin1(c.cls), el);
        TSkinRect r;
        // Building the TSkinItem from a null element is not guarded here. The earlier CheckElement
        // has already flagged a missing element.
        EXPECT_TRUE(TSkinItem(&manager, el).ReadRect(QStringLiteral("Position"), r)) << where.toStdString();
        // A Position whose Right or Bottom is zero or negative fails here.
        EXPECT_GT(r.Right, 0) << where.toStdString();
        EXPECT_GT(r.Bottom, 0) << where.toStdString();
    }
}

// Only object names are set on this widget chain. FindItem must reach the element
// "frmRingMain\tpKlingmo\tbSelectSection" from names alone.
TEST_P(ShippedSkin, ControlsOfTheMainWindowFindTheirOwnElement) {
    QWidget window;
    window.setObjectName(QStringLiteral("frmRingMain"));
    QWidget panel(&window);
    panel.setObjectName(QStringLiteral("tpKlingmo"));
    QWidget bar(&panel);
    bar.setObjectName(QStringLiteral("tbSelectSection"));
    const auto item = manager.FindItem(&bar, QString());
    ASSERT_NE(item, nullptr);
    TSkinRect r;
    EXPECT_TRUE(item->ReadRect(QStringLiteral("Position"), r));
    EXPECT_EQ(r.Bottom, 68); // the shipped height, room for the waveform
    // The compact mode shows the same window.
    manager.SelectSkin(0, 1, false, false, 0);
    // The item is looked up again because the selection has changed.
    EXPECT_NE(manager.FindItem(&bar, QString()), nullptr);
    TSkinRect mini;
    EXPECT_TRUE(manager.FindItem(&bar, QString())->ReadRect(QStringLiteral("Position"), mini));
    // The compact mode must keep the track bar's shipped Position exactly.
    EXPECT_EQ(mini, r);
}

// RegionFromImage collects the fully transparent pixels. The four corners must be in the region
// and the centre and top middle must not. Fewer than 20 rectangles keeps the cut-outs to small
// corner patches.
TEST_P(ShippedSkin, FrameHasTransparentRoundedCornersOnly) {
    const QImage* frame = manager.GetImage(QStringLiteral("form.png"), true);
    ASSERT_NE(frame, nullptr);
    const QRegion region = RegionFromImage(*frame);
    const int w = frame->width(), h = frame->height();
    for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        EXPECT_TRUE(region.contains(p)) << p.x() << "," << p.y();
    EXPECT_FALSE(region.contains(QPoint(w / 2, h / 2)));
    EXPECT_FALSE(region.contains(QPoint(w / 2, 0)));
    EXPECT_LT(region.rectCount(), 20);
}

// The time edits of the main window, skinned the way the window skins them: the skin's place is
// where they stay (a spin edit is never lower than its font needs), and their text reads on the
// field the control paints (the platform's window colour; the skin gives it no colour).
TEST_P(ShippedSkin, TimeEditsKeepTheirPlaceAndReadOnTheirField) {
    // As the program does at start-up.
    QFont::insertSubstitutions(QStringLiteral(u"宋体"), {QStringLiteral("Noto Sans CJK SC")});
    QWidget window;
    window.setObjectName(QStringLiteral("frmRingMain"));
    // The window and panel get fixed sizes so that the edits' skinned geometry can be compared
    // with the skin's Position.
    window.resize(703, 493);
    QWidget panel(&window);
    panel.setObjectName(QStringLiteral("tpKlingmo"));
    panel.setGeometry(9, 159, 482, 170);
    // Only a shown edit raises itself to its minimum height.
    window.show();
    for (const char* name : {"edtCutStartMin", "edtCutStartSec", "edtCutEndMin", "edtCutEndSec"}) {
        // Each edit is a child of panel, which deletes it when the stack-allocated panel is
        // destroyed, even after a failed ASSERT.
        auto* edit = new TQelSpinEdit(&panel);
        edit->setObjectName(QString::fromLatin1(name));
        QFont font(QStringLiteral(u"宋体"));
        // A 12-pixel font sets the edit's minimum height, which the skin's height must meet.
        font.setPixelSize(12);
        edit->setFont(font);
        edit->setReadOnly(true);
        edit->show();
        // Registration is where the skin gives the edit its place and colours. The checks below
        // read what it set.
        manager.Register(edit, true);

        const auto item = manager.FindItem(edit, QString());
        ASSERT_NE(item, nullptr) << name;
        TSkinRect r;
        ASSERT_TRUE(item->ReadRect(QStringLiteral("Position"), r)) << name;
        // Both rectangles are formatted as "x,y WxH", so a failure shows readable numbers.
        const auto text = [](const QRect& b) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(b.x())
                .arg(b.y())
                .arg(b.width())
                .arg(b.height())
                .toStdString();
        };
        // The on-screen geometry must equal the skin's Position as bounds after the edit has been
        // shown and registered.
        EXPECT_EQ(text(edit->geometry()), text(r.AsBounds())) << name;
        const QPalette p = edit->palette();
        // The text colour must reach 4.5:1 against the Base colour the edit paints its field with.
        EXPECT_GE(Contrast(p.color(QPalette::Text).rgb(), p.color(QPalette::Base).rgb()), 4.5) << name;
    }
}

// A check button draws its caption from the right edge of its frame on, so each frame ends in a
// transparent gap that keeps the caption off the box.
TEST_P(ShippedSkin, CheckFramesEndInAGapBeforeTheCaption) {
    // The common check button and the play/pause button each carry their own 8-frame image.
    for (const QString& path : {QStringLiteral("Common\\TQelCheckButton"),
                                QStringLiteral("Normal\\frmRingMain\\tpControlPanel\\btnPlayPause")}) {
        const TSkinItem item(&manager, manager.FindNodeByPath(path));
        const QImage* image = nullptr;
        ASSERT_TRUE(item.ReadImage(QStringLiteral("Image"), image) && image) << path.toStdString();
        ASSERT_EQ(image->width() % 8, 0) << path.toStdString();
        // Frame width is an eighth of the image; for example, a 128-pixel image gives 16-pixel
        // frames.
        const int fw = image->width() / 8;
        for (int frame = 0; frame < 8; ++frame) {
            int right = -1;
            for (int x = 0; x < fw; ++x)
                for (int y = 0; y < image->height(); ++y)
                    if (qAlpha(image->pixel(frame * fw + x, y)) != 0) right = x;
            ASSERT_GE(right, 0) << path.toStdString() << " frame " << frame << " is empty";
            // At least four fully transparent columns must close each frame. With fw 16, right 11
            // leaves 16 - 1 - 11 = 4 and passes, while right 12 fails.
            EXPECT_GE(fw - 1 - right, 4) << path.toStdString() << " frame " << frame;
        }
    }
}

// The close look above the track bar: its waveform and the point's mark stand out from its ground
// (3:1, the floor for graphics), and the ground beyond the song's ends differs from the song's.
TEST_P(ShippedSkin, MagnifierReadsOverItsGround) {
    // Read from the "Common" TQelMagnifier element.
    const auto item = manager.FindCommonItem(QStringLiteral("TQelMagnifier"));
    ASSERT_NE(item, nullptr);
    QRgb back = 0, wave = 0, point = 0, outside = 0;
    ASSERT_TRUE(item->ReadColor(QStringLiteral("BackColor"), back));
    ASSERT_TRUE(item->ReadColor(QStringLiteral("WaveColor"), wave));
    ASSERT_TRUE(item->ReadColor(QStringLiteral("PointColor"), point));
    ASSERT_TRUE(item->ReadColor(QStringLiteral("OutsideColor"), outside));
    EXPECT_GE(Contrast(wave, back), 3.0);
    EXPECT_GE(Contrast(point, back), 3.0);
    // A low floor: the outside ground only needs to differ visibly from the song's ground.
    EXPECT_GE(Contrast(back, outside), 1.1);
}

// Disabled and read-only controls must not pass for normal ones: the edit's three backgrounds
// differ from each other, and the disabled button frame differs from the normal one in fill and
// border.
TEST_P(ShippedSkin, DisabledAndReadOnlyLooksStandApart) {
    const auto edit = manager.FindCommonItem(QStringLiteral("TQelEdit"));
    ASSERT_NE(edit, nullptr);
    QRgb back = 0, readOnly = 0, disabled = 0;
    ASSERT_TRUE(edit->ReadColor(QStringLiteral("BackColor"), back));
    // The edit reads "DisableColor" as its read-only background, "ReadOnlyColor" as its disabled one.
    ASSERT_TRUE(edit->ReadColor(QStringLiteral("DisableColor"), readOnly));
    ASSERT_TRUE(edit->ReadColor(QStringLiteral("ReadOnlyColor"), disabled));
    // The disabled background needs the largest step from normal. The read-only background only
    // needs a slight step from both others.
    EXPECT_GE(Contrast(back, disabled), 1.12);
    EXPECT_GE(Contrast(back, readOnly), 1.05);
    EXPECT_GE(Contrast(readOnly, disabled), 1.05);

    const auto button = manager.FindCommonItem(QStringLiteral("TQelButton"));
    ASSERT_NE(button, nullptr);
    const QImage* image = nullptr;
    ASSERT_TRUE(button->ReadImage(QStringLiteral("Image"), image) && image);
    // Four frames side by side. The test compares frame 0 with frame 3 at the horizontal middle,
    // once at mid-height for the fill and once on row 0 for the border.
    const int fw = image->width() / 4, mid = image->height() / 2;
    const auto at = [&](int frame, int x, int y) { return image->pixel(frame * fw + x, y); };
    EXPECT_GE(Contrast(at(0, fw / 2, mid), at(3, fw / 2, mid)), 1.12) << "fill";
    EXPECT_GE(Contrast(at(0, fw / 2, 0), at(3, fw / 2, 0)), 1.12) << "border";
}

// A host's tint keeps only each colour's lightness: the marked part of the waveform stays apart
// from the rest under any tint only when the two differ in lightness.
TEST_P(ShippedSkin, MarkedWaveformStandsApartUnderAnyTint) {
    // Re-reads both colours after each SelectSkin. A failed read is reported and the colours stay
    // 0.
    const auto colours = [&] {
        const auto bar = manager.FindCommonItem(QStringLiteral("TQelSectionTrackBar"));
        QRgb wave = 0, selected = 0;
        EXPECT_TRUE(bar && bar->ReadColor(QStringLiteral("WaveColor"), wave) &&
                    bar->ReadColor(QStringLiteral("WaveSelectedColor"), selected));
        return std::pair<QRgb, QRgb>(wave, selected);
    };
    // Clears the tint SetUp applied, so the first check sees the skin's own colours.
    manager.SelectSkin(0, 0, false, false, 0);
    const auto [wave, selected] = colours();
    EXPECT_GE(Contrast(wave, selected), 2.0) << "untinted";
    // COLORREF tints, 0x00BBGGRR: blues, orange, green, red, greys from dark to light.
    for (const vt::COLORREF tint :
         {0x00306090u, 0x00CC6633u, 0x0040A060u, 0x003333CCu, 0x00808080u, 0x00202020u, 0x00E0E0E0u}) {
        // Each tint must keep the two waveform colours at least 1.5:1 apart, a lower floor than
        // the 2:1 required untinted.
        manager.SelectSkin(0, 0, false, true, tint);
        const auto [w, s] = colours();
        EXPECT_GE(Contrast(w, s), 1.5) << std::hex << tint;
    }
}

TEST_P(ShippedSkin, PreviewDecodes) {
    // Skins(0) is the only package this fixture added. Its preview picture must decode to a
    // non-null image.
    EXPECT_FALSE(manager.Skins(0)->Preview.isNull());
}

// Every ShippedSkin test runs once for the light package and once for the dark one.
INSTANTIATE_TEST_SUITE_P(Packages, ShippedSkin, ::testing::Values("/SkinRes.skn", "/Skins/VornDark.zip"));

// Loads both packages into one manager: index 0 is SkinRes.skn and index 1 is VornDark.zip.
TEST(ShippedSkins, LightAndDarkShareTheirGeometry) {
    TSkinManager manager;
    ASSERT_TRUE(manager.AddSkin(kProgramDir + "/SkinRes.skn"));
    ASSERT_TRUE(manager.AddSkin(kProgramDir + "/Skins/VornDark.zip"));
    std::map<std::string, std::string> positions[2];
    for (int i = 0; i < 2; ++i) {
        manager.SelectSkin(i, 0, false, false, 0);
        for (const MainControl& c : kMainWindow) {
            const pugi::xml_node el =
                manager.FindNodeByPath(QStringLiteral("Normal\\frmRingMain\\") + c.path);
            // Stores the raw Position text, so the two packages must agree textually, not just
            // numerically.
            positions[i][c.path] = el.attribute("Position").value();
        }
    }
    // Equal maps mean every listed control has the same Position string in both packages.
    EXPECT_EQ(positions[0], positions[1]);
}

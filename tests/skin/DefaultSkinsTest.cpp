// The shipped skins: they load in our manager without a warning and give every control of the
// program what it reads.
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>

#include "uQelGraphic.h"
#include "uQelImage.h"
#include "uQelSkins.h"

namespace {

const QString kProgramDir = QStringLiteral(VT_PROGRAM_DIR);

// The attributes each kind of element is read for.
const std::map<QString, QStringList>& ClassAttributes() {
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
    };
    return table;
}

// How many frames side by side (and rows) each image attribute holds, so that the pictures can
// be cut as the controls cut them.
struct FrameRule {
    int columns, rows;
};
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
    {"tpRingSaveConfig", "TQelPanel"},
    {"tpRingSaveConfig\\cbHeadFade", "TQelCheckButton"},
    {"tpRingSaveConfig\\edtHeadFade", "TQelEdit"},
    {"tpRingSaveConfig\\cbTailFade", "TQelCheckButton"},
    {"tpRingSaveConfig\\edtTailFade", "TQelEdit"},
    {"tpRingSaveConfig\\cbxRingFormat", "TQelComboBox"},
    {"tpRingSaveConfig\\lbRingQuality", "TQelLabel"},
    {"tpRingSaveConfig\\cbxRingQuality", "TQelComboBox"},
    {"tpRingSaveConfig\\cbxChannel", "TQelComboBox"},
    {"tpRingSaveConfig\\cbxAmplifyVolume", "TQelComboBox"},
    {"btnSendToPhone", "TQelButton"},
    {"tab", "TQelTabControl"},
};

bool IsImageAttribute(const QString& name) {
    return name.endsWith(QLatin1String("Image")) || name == QLatin1String("Icon");
}

QStringList gWarnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) gWarnings << text;
}

class ShippedSkin : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        path = kProgramDir + QString::fromLatin1(GetParam());
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        gWarnings.clear();
        const QtMessageHandler old = qInstallMessageHandler(CollectWarnings);
        const bool added = manager.AddSkin(path);
        if (added) manager.SelectSkin(0, 0, false, true, 0x00306090);
        qInstallMessageHandler(old);
        ASSERT_TRUE(added);
        EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join('\n').toStdString();
    }

    // Checks one element against its class's attribute list and the package's images.
    void CheckElement(const QString& where, const QString& cls, pugi::xml_node el) {
        ASSERT_TRUE(el) << where.toStdString();
        const TSkinItem item(&manager, el);
        for (const QString& attr : ClassAttributes().at(cls)) {
            QString value;
            EXPECT_TRUE(item.ReadString(attr, value))
                << where.toStdString() << " lacks " << attr.toStdString();
            if (!IsImageAttribute(attr) || value.isEmpty()) continue;
            const QImage* image = nullptr;
            ASSERT_TRUE(item.ReadImage(attr, image, true));
            ASSERT_NE(image, nullptr)
                << where.toStdString() << " " << attr.toStdString() << " = " << value.toStdString();
            const auto rule = kFrames.find(cls + "/" + attr);
            if (rule != kFrames.end()) {
                EXPECT_EQ(image->width() % rule->second.columns, 0)
                    << where.toStdString() << " " << attr.toStdString();
                EXPECT_EQ(image->height() % rule->second.rows, 0)
                    << where.toStdString() << " " << attr.toStdString();
            }
        }
    }

    QString path;
    TSkinManager manager;
};

} // namespace

TEST_P(ShippedSkin, CommonCoversEveryControlClass) {
    const pugi::xml_node common = manager.FindNodeByPath(QStringLiteral("Common"));
    for (const auto& [cls, attrs] : ClassAttributes())
        CheckElement("Common\\" + cls, cls, FindChild(common, cls));

    TQelImageList img;
    img.setObjectName(QStringLiteral("img"));
    img.SetImages({QStringLiteral("ItemShopcart"), QStringLiteral("ListNew")});
    manager.Register(&img, true);
    EXPECT_NE(img.Find(QStringLiteral("ItemShopcart")), nullptr);
    EXPECT_NE(img.Find(QStringLiteral("ListNew")), nullptr);
}

TEST_P(ShippedSkin, MainWindowTreeHasEveryControlWithItsPlace) {
    const QString form = QStringLiteral("Normal\\frmRingMain");
    CheckElement(form, QStringLiteral("TQelForm"), manager.FindNodeByPath(form));
    for (const MainControl& c : kMainWindow) {
        const QString where = form + "\\" + QString::fromLatin1(c.path);
        const pugi::xml_node el = manager.FindNodeByPath(where);
        CheckElement(where, QString::fromLatin1(c.cls), el);
        TSkinRect r;
        EXPECT_TRUE(TSkinItem(&manager, el).ReadRect(QStringLiteral("Position"), r)) << where.toStdString();
        EXPECT_GT(r.Right, 0) << where.toStdString();
        EXPECT_GT(r.Bottom, 0) << where.toStdString();
    }
}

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
    EXPECT_EQ(r.Bottom, 44);
    // The compact mode shows the same window.
    manager.SelectSkin(0, 1, false, false, 0);
    EXPECT_NE(manager.FindItem(&bar, QString()), nullptr);
    TSkinRect mini;
    EXPECT_TRUE(manager.FindItem(&bar, QString())->ReadRect(QStringLiteral("Position"), mini));
    EXPECT_EQ(mini, r);
}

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

TEST_P(ShippedSkin, PreviewDecodes) {
    EXPECT_FALSE(manager.Skins(0)->Preview.isNull());
}

INSTANTIATE_TEST_SUITE_P(Packages, ShippedSkin, ::testing::Values("/SkinRes.skn", "/Skins/VornDark.zip"));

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
            positions[i][c.path] = el.attribute("Position").value();
        }
    }
    EXPECT_EQ(positions[0], positions[1]);
}

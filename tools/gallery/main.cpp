// Shows every everyday skinned control on one skinned window, with the shipped skins and a tint.
//   vt_gallery [--program-dir DIR] [--skin N] [--tint RRGGBB] [--screenshot FILE]
// With --screenshot the window is drawn once (headless with QT_QPA_PLATFORM=offscreen) and saved.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "controls/uQelButton.h"
#include "controls/uQelComboBox.h"
#include "controls/uQelDialogs.h"
#include "controls/uQelEdit.h"
#include "controls/uQelHintWindow.h"
#include "controls/uQelLabel.h"
#include "controls/uQelPanel.h"
#include "controls/uQelPopupMenu.h"
#include "controls/uQelTab.h"
#include "controls/uQelToolTip.h"
#include "online/ufrmMobileRing.h"
#include "platform/BrowserModule.h"
#include "platform/EmbeddedBrowser.h"
#include "skin/uQelForm.h"
#include "tools/gallery/CuttingControlsPage.h"
#include "tools/gallery/GalleryWidgets.h"
#include "tools/gallery/ListsPage.h"

namespace {

using gallery::Label;

// Holds the window and the controls that the handlers and main read after Build returns. Every
// lambda that switches skins captures this struct by reference, so it has to outlive the event
// loop; in main it is a local that lives until main returns, past every app.exec call.
struct Gallery {
    QWidget* form = nullptr;
    TQelForm* frame = nullptr;
    TQelComboBox* skins = nullptr;
    TQelCheckButton* tintOn = nullptr;
    // The tint handed to SelectSkin on every skin change; a tint preset button or a valid --tint
    // value replaces it.
    vt::COLORREF tint = 0x00C08040; // a blue tint (COLORREF: blue in the high byte)
    TQelLabel* status = nullptr;
};

// Adds a panel at bounds with its title label at (12, 10) inside it. The label's object name is
// the panel's name with "Title" appended, so "pnlButtons" yields "pnlButtonsTitle" and each
// section's title name stays distinct.
TQelPanel* Section(QWidget* parent, const char* name, const QString& title, QRect bounds) {
    auto* p = MakeControl<TQelPanel>(parent, name, bounds);
    auto* t = Label(p, (QByteArray(name) + "Title").constData(), title, QPoint(12, 10));
    t->SetAnchors(akLeft | akTop);
    return p;
}

// Applies the combo's current skin with the current tint state. An empty combo reports index -1,
// which becomes 0 here; main only calls this once at least one skin is registered. Because the
// check button and g.tint are read on each call, picking a skin, toggling the tint or clicking a
// preset all reapply the whole choice.
void SelectSkin(Gallery& g) {
    const int index = std::max(0, g.skins->currentIndex());
    SkinManager()->SelectSkin(index, 0, false, g.tintOn->Checked(), g.tint);
}

// Builds the gallery window and its sections at fixed coordinates, filling g.form, g.skins,
// g.tintOn and g.status along the way. The skin combo is left empty: main lists the skins only
// after Build returns, so nothing built here may depend on its items.
void Build(Gallery& g, const QString& pageFile) {
    QWidget* form = new QWidget;
    g.form = form;
    form->setObjectName(QStringLiteral("frmGallery"));
    form->setWindowTitle(QStringLiteral(u"VornTone 控件一览"));
    form->resize(990, 618);

    // Buttons.
    TQelPanel* buttons = Section(form, "pnlButtons", QStringLiteral(u"按钮"), QRect(10, 10, 310, 128));
    auto* open = MakeControl<TQelButton>(buttons, "btnOpen", QRect(12, 36, 88, 24));
    open->SetCaption(QStringLiteral(u"打开"));
    open->SetDefault(true);
    auto* save = MakeControl<TQelButton>(buttons, "btnSave", QRect(108, 36, 88, 24));
    save->SetCaption(QStringLiteral(u"保存铃声"));
    auto* off = MakeControl<TQelButton>(buttons, "btnDisabled", QRect(204, 36, 88, 24));
    off->SetCaption(QStringLiteral(u"不可用"));
    off->setEnabled(false);
    auto* mono = MakeControl<TQelCheckButton>(buttons, "chkMono", QRect(12, 70, 90, 20));
    mono->SetCaption(QStringLiteral(u"单声道"));
    mono->SetGroupIndex(2);
    mono->SetChecked(true);
    auto* fade = MakeControl<TQelCheckButton>(buttons, "chkFade", QRect(108, 70, 90, 20));
    fade->SetCaption(QStringLiteral(u"淡入淡出"));
    fade->SetGroupIndex(2);
    auto* loop = MakeControl<TQelCheckButton>(buttons, "chkLoop", QRect(204, 70, 90, 20));
    loop->SetCaption(QStringLiteral(u"循环试听"));
    loop->setEnabled(false);
    auto* mp3 = MakeControl<TQelCheckButton>(buttons, "chkMp3", QRect(12, 98, 90, 20));
    mp3->SetCaption(QStringLiteral("MP3"));
    mp3->SetGroupIndex(1);
    mp3->SetChecked(true);
    auto* wav = MakeControl<TQelCheckButton>(buttons, "chkWav", QRect(108, 98, 90, 20));
    wav->SetCaption(QStringLiteral("WAVE"));
    wav->SetGroupIndex(1);
    // Radio behaviour for the format pair: a checked member stays checked when clicked again.
    for (TQelCheckButton* b : {mp3, wav})
        b->OnClick = [mp3, wav](QObject* sender) {
            auto* self = static_cast<TQelCheckButton*>(sender);
            TQelCheckButton* other = self == mp3 ? wav : mp3;
            self->SetChecked(true);
            other->SetChecked(false);
        };

    // Text entry.
    TQelPanel* entry = Section(form, "pnlEntry", QStringLiteral(u"输入"), QRect(10, 146, 310, 160));
    Label(entry, "lbStart", QStringLiteral(u"开始："), QPoint(12, 38));
    auto* start = MakeControl<TQelEdit>(entry, "edtStart", QRect(64, 36, 90, 22));
    start->setText(QStringLiteral("00:12.5"));
    Label(entry, "lbEnd", QStringLiteral(u"结束："), QPoint(164, 38));
    auto* end = MakeControl<TQelEdit>(entry, "edtEnd", QRect(212, 36, 86, 22));
    end->setText(QStringLiteral("00:42.0"));
    end->setReadOnly(true);
    Label(entry, "lbFormat", QStringLiteral(u"格式："), QPoint(12, 70));
    auto* format = MakeControl<TQelComboBox>(entry, "cbxRingFormat", QRect(64, 68, 90, 22));
    format->addItems({QStringLiteral("MP3"), QStringLiteral("WAVE")});
    Label(entry, "lbQuality", QStringLiteral(u"音质："), QPoint(164, 70));
    auto* quality = MakeControl<TQelComboBox>(entry, "cbxQuality", QRect(212, 68, 86, 22));
    quality->setEditable(true);
    quality->addItems({QStringLiteral("128 kbps"), QStringLiteral("192 kbps"), QStringLiteral("320 kbps")});
    Label(entry, "lbName", QStringLiteral(u"名称："), QPoint(12, 102));
    auto* name = MakeControl<TQelEdit>(entry, "edtName", QRect(64, 100, 234, 22));
    name->setText(QStringLiteral(u"夏日海风（铃声版）"));
    name->setEnabled(false);
    auto* hint = MakeControl<TQelLabel>(entry, "lbHint", QRect(12, 130, 10, 18));
    hint->SetCaption(QStringLiteral(u"只读与不可用的输入框使用各自的底色"));
    hint->setToolTip(QStringLiteral(u"提示以气球形式出现"));

    // Side: tab strip over a panel.
    TQelPanel* side = MakeControl<TQelPanel>(form, "pnlSide", QRect(330, 10, 320, 296));
    auto* tab = MakeControl<TQelTabControl>(side, "tabSide", QRect(8, 8, 304, 30));
    tab->AddTab(QStringLiteral(u"推荐铃声"), nullptr);
    tab->AddTab(QStringLiteral(u"最新上传"), nullptr);
    tab->AddTab(QStringLiteral(u"排行榜"), nullptr);
    tab->AddTab(QStringLiteral(u"我的铃声"), nullptr);
    tab->AddTab(QStringLiteral(u"收藏"), nullptr);
    tab->SetTabIndex(0);
    auto* page = MakeControl<TQelLabel>(side, "lbPage", QRect(20, 56, 10, 18));
    page->SetCaption(QStringLiteral(u"推荐铃声"));
    const QStringList rings = {QStringLiteral(u"1. 夏日海风"), QStringLiteral(u"2. 晨光序曲"),
                               QStringLiteral(u"3. 雨后花园"), QStringLiteral(u"4. 城市夜色"),
                               QStringLiteral(u"5. 远方的信")};
    // One label per ring, named lbRing0 to lbRing4 and spaced 26 pixels apart: the third (i = 2)
    // sits at y = 86 + 52 = 138.
    for (int i = 0; i < rings.size(); ++i) {
        auto* l = MakeControl<TQelLabel>(side, QByteArray("lbRing").append(QByteArray::number(i)).constData(),
                                         QRect(28, 86 + i * 26, 10, 18));
        l->SetCaption(rings[i]);
    }
    // Copies the caption of whichever tab is now selected into the page label.
    tab->OnTabChanged = [tab, page](QObject*) { page->SetCaption(tab->Tab(tab->TabIndex()).Caption); };
    auto* menuBtn = MakeControl<TQelButton>(side, "btnMenu", QRect(20, 252, 132, 24));
    menuBtn->SetCaption(QStringLiteral(u"保存到…"));
    auto* menu = new TQelPopupMenu(form);
    menu->addAction(QStringLiteral(u"保存到本地磁盘"));
    menu->addAction(QStringLiteral(u"保存到手机存储卡"));
    QMenu* drives = menu->addMenu(QStringLiteral(u"可移动磁盘"));
    // The removable-drive submenu is rebuilt whenever its action triggers; clearing first keeps
    // repeated triggers from piling up duplicate entries.
    QObject::connect(drives->menuAction(), &QAction::triggered, drives, [drives] {
        drives->clear();
        drives->addAction(QStringLiteral("/media/usb0"));
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral(u"上传到我的空间"))->setEnabled(false);
    // Opens the menu just under the button's bottom-left corner, converted to screen coordinates
    // because Popup is given global positions.
    menuBtn->OnClick = [menu, menuBtn](QObject*) {
        const QPoint p = menuBtn->mapToGlobal(QPoint(0, menuBtn->height()));
        menu->Popup(p.x(), p.y());
    };
    auto* openDlg = MakeControl<TQelButton>(side, "btnOpenDialog", QRect(168, 252, 132, 24));
    openDlg->SetCaption(QStringLiteral(u"选择歌曲…"));
    // A dialog local to the click; the result of Execute is not read.
    openDlg->OnClick = [](QObject*) {
        TQelOpenDialog d;
        d.Title = QStringLiteral(u"打开");
        d.Filter = QStringLiteral(u"音乐文件|*.mp3;*.wav;*.wma|所有文件|*.*");
        d.Execute();
    };

    // Bottom bar: skin choice and tint.
    TQelPanel* bar = MakeControl<TQelPanel>(form, "pnlBar", QRect(10, 314, 640, 96));
    Label(bar, "lbSkin", QStringLiteral(u"皮肤："), QPoint(12, 14));
    g.skins = MakeControl<TQelComboBox>(bar, "cbxSkin", QRect(60, 12, 140, 22));
    g.tintOn = MakeControl<TQelCheckButton>(bar, "chkTint", QRect(216, 13, 90, 20));
    g.tintOn->SetCaption(QStringLiteral(u"着色"));
    const std::pair<QString, vt::COLORREF> tints[] = {{QStringLiteral(u"蓝"), 0x00C08040},
                                                      {QStringLiteral(u"绿"), 0x0060A040},
                                                      {QStringLiteral(u"橙"), 0x003080E0}};
    // The presets are 48-pixel buttons placed every 56 pixels from x = 300, so they land at 300,
    // 356 and 412.
    int x = 300;
    for (const auto& [caption, colour] : tints) {
        // All three presets share the object name "btnTint".
        auto* b = MakeControl<TQelButton>(bar, "btnTint", QRect(x, 11, 48, 24));
        b->SetCaption(caption);
        // The colour is captured by value for each button while g is captured by reference; a
        // click stores the colour, ticks the tint box and reapplies the skin, so a preset takes
        // effect even when tinting was off.
        b->OnClick = [&g, c = colour](QObject*) {
            g.tint = c;
            g.tintOn->SetChecked(true);
            SelectSkin(g);
        };
        x += 56;
    }
    g.tintOn->SetGroupIndex(3);
    // Toggling the tint box reapplies the current skin with or without g.tint.
    g.tintOn->OnClick = [&g](QObject*) { SelectSkin(g); };
    g.status = MakeControl<TQelLabel>(bar, "lbStatus", QRect(12, 56, 10, 18));
    g.status->SetCaption(QStringLiteral(u"按 Esc 关闭窗口；拖动窗口任意空白处可移动。"));
    auto* closeBtn = MakeControl<TQelButton>(bar, "btnClose", QRect(540, 52, 88, 24));
    closeBtn->SetCaption(QStringLiteral(u"关闭"));
    closeBtn->SetCancel(true);
    // In the interactive run, main connects the form's destruction to quitting, so closing it here
    // ends the program.
    closeBtn->OnClick = [form](QObject*) { form->close(); };
    closeBtn->SetAnchors(akRight | akTop);

    // The two pages fill the rest: the cutting controls below the bar (y 418 to 608) and the lists
    // in the right-hand column from x 660 to 980 of the 990-pixel-wide form.
    BuildCuttingControlsPage(form, QRect(10, 418, 640, 190));
    BuildListsPage(form, QRect(660, 10, 320, 598), pageFile);

    // The skinned frame is created after every child exists and is attached to the finished form.
    g.frame = new TQelForm(form);
    g.frame->SetCommonName(QStringLiteral("TQelForm"));
    g.frame->SetAttached(form);
}

// The local page of the web frame and the web window.
QString WritePage(const QTemporaryDir& dir) {
    // The page is written into the temporary folder as ring.html; its link points back at the same
    // file with target _blank.
    const QString path = dir.filePath(QStringLiteral("ring.html"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral(
                    u"<!DOCTYPE html><html><head><meta charset='utf-8'><title>铃声淘不尽</title></head>"
                    u"<body style='font:12px sans-serif;margin:10px;color:#333'>"
                    u"<h3 style='color:#2f6fd6;margin:0 0 6px'>铃声淘不尽</h3>"
                    u"<p>本周热门：夏日海风、晨光序曲、雨后花园。</p>"
                    u"<p><a href='ring.html' target='_blank'>在新窗口打开</a></p></body></html>")
                    .toUtf8());
    return path;
}

} // namespace

int main(int argc, char** argv) {
    // Runs before the QApplication object is constructed.
    platform::PrepareEmbeddedBrowser();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vt_gallery"));
    // The skin documents name the 宋体 face for their fonts; this substitution points that name at
    // Noto Sans CJK SC.
    QFont::insertSubstitution(QStringLiteral(u"宋体"), QStringLiteral("Noto Sans CJK SC"));
    QCommandLineParser parser;
    parser.addHelpOption();
    // Defaults to the folder compiled in as VT_PROGRAM_DIR.
    const QCommandLineOption dirOpt(QStringLiteral("program-dir"),
                                    QStringLiteral("Folder with SkinRes.skn and Skins/."),
                                    QStringLiteral("dir"), QStringLiteral(VT_PROGRAM_DIR));
    const QCommandLineOption skinOpt(QStringLiteral("skin"), QStringLiteral("Index of the skin to show."),
                                     QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption tintOpt(QStringLiteral("tint"), QStringLiteral("Tint colour RRGGBB."),
                                     QStringLiteral("rgb"));
    const QCommandLineOption shotOpt(QStringLiteral("screenshot"),
                                     QStringLiteral("Save the window as PNG and quit."),
                                     QStringLiteral("file"));
    const QCommandLineOption webShotOpt(
        QStringLiteral("web-window-screenshot"),
        QStringLiteral("Open the local page in the web window, save it as PNG and quit."),
        QStringLiteral("file"));
    parser.addOptions({dirOpt, skinOpt, tintOpt, shotOpt, webShotOpt});
    parser.process(app);

    TQelHintWindow::Install();
    SkinColorMap();
    const QDir dir(parser.value(dirOpt));
    platform::SetBrowserModuleFolder(dir.absolutePath());
    // SkinRes.skn is added first and the zip skins after it in the listing's name order, so the
    // indices used by --skin and the combo follow this order.
    SkinManager()->AddSkin(dir.filePath(QStringLiteral("SkinRes.skn")));
    for (const QFileInfo& f :
         QDir(dir.filePath(QStringLiteral("Skins"))).entryInfoList({QStringLiteral("*.zip")}))
        SkinManager()->AddSkin(f.absoluteFilePath());
    // Missing skins only produce a warning: the window is still built and shown, and the initial
    // SelectSkin further down is skipped.
    if (SkinManager()->SkinCount() == 0)
        std::fprintf(stderr, "No skins found in %s\n", qPrintable(dir.absolutePath()));

    // The temporary folder and the page in it are removed when pageDir goes out of scope at the
    // end of main, so the page exists for every path below.
    QTemporaryDir pageDir;
    const QString pagePath = WritePage(pageDir);
    Gallery g;
    Build(g, pagePath);
    // Lists each registered skin by its file name without the last extension, e.g.
    // "Skins/Blue.zip" becomes "Blue", in registration order so the combo index equals the skin
    // index SelectSkin passes on.
    for (int i = 0; i < SkinManager()->SkinCount(); ++i) {
        const QString path = SkinManager()->Skins(i)->Path;
        g.skins->addItem(QFileInfo(path).completeBaseName());
    }
    if (parser.isSet(tintOpt)) {
        bool ok = false;
        // Parses RRGGBB as hexadecimal, e.g. "C08040" gives 0xC08040, which RgbToColorRef turns
        // into the COLORREF form; text that is not hex leaves g.tint and the tint box as they
        // were.
        const unsigned rgb = parser.value(tintOpt).toUInt(&ok, 16);
        if (ok) {
            g.tint = vt::RgbToColorRef(rgb);
            g.tintOn->SetChecked(true);
        }
    }
    // Keeps --skin within the list: with three skins, 7 becomes 2 and -1 becomes 0; with none the
    // upper bound is max(0, -1) = 0. A non-numeric value reads as 0.
    g.skins->setCurrentIndex(std::clamp(parser.value(skinOpt).toInt(), 0, std::max(0, g.skins->count() - 1)));
    SkinManager()->Register(g.form, true);
    // The combo's change signal is connected only after its items and start index are set, so
    // filling it triggers no SelectSkin; the chosen skin is applied once here.
    if (SkinManager()->SkinCount() > 0) SelectSkin(g);
    QObject::connect(g.skins, &QComboBox::currentIndexChanged, g.form, [&g] { SelectSkin(g); });
    g.form->show();

    if (parser.isSet(webShotOpt)) {
        // ShowWebPage as the program uses it; the window is drawn once its page had time to load.
        const QString file = parser.value(webShotOpt);
        bool ok = false;
        // The hook receives the web window; 2.5 seconds later its picture is saved and the window
        // closed. ok is captured by reference and is only true if that save succeeded by the time
        // ShowWebPage returns.
        SetShowWebPageHook([&ok, file](TfrmMobileRing* w) {
            QTimer::singleShot(2500, w, [&ok, file, w] {
                ok = w->grab().save(file);
                w->close();
            });
        });
        ShowWebPage(pagePath);
        // The parentless gallery form has no owner in this mode, so it is deleted by hand before
        // returning.
        delete g.form;
        return ok ? 0 : 1;
    }
    if (parser.isSet(shotOpt)) {
        // The web frame's page loads on its own threads; give it a moment before drawing.
        QTimer::singleShot(2500, &app, &QCoreApplication::quit);
        app.exec();
        QCoreApplication::processEvents();
        // A transparent premultiplied image, so pixels outside the rendered region stay clear in
        // the saved PNG.
        QImage shot(g.form->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        // Rendering through the window's mask keeps its cut-away corners transparent; a window
        // without a mask is rendered whole.
        const QRegion shape = g.form->mask().isEmpty() ? QRegion(g.form->rect()) : g.form->mask();
        g.form->render(&shot, QPoint(), shape);
        const bool ok = shot.save(parser.value(shotOpt));
        if (!ok) std::fprintf(stderr, "Cannot write %s\n", qPrintable(parser.value(shotOpt)));
        delete g.form;
        return ok ? 0 : 1;
    }
    // Interactive run: WA_DeleteOnClose makes closing delete the form, and its destroyed signal
    // quits the application, so closing the window by any means ends main.
    QObject::connect(g.form, &QObject::destroyed, &app, &QApplication::quit);
    g.form->setAttribute(Qt::WA_DeleteOnClose);
    return app.exec();
}

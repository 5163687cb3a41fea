// The main window without a mouse: every command named and reachable by Tab, the shortcuts, the
// track bar's keys, a whole save by keyboard, and the focus mark on both shipped skins.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <functional>
#include <set>

#include "app/UUserActionsAnalyser.h"
#include "app/UUserActionsAnalysingDefines.h"
#include "audio/uZEZadede.h"
#include "controls/uQelComboBox.h"
#include "controls/uQelEdit.h"
#include "controls/uQelLabel.h"
#include "controls/uQelSectionTrackBar.h"
#include "controls/uQelSpinEdit.h"
#include "controls/uQelTab.h"
#include "controls/uQelTreeList.h"
#include "online/uPhoneCheck.h"
#include "online/ufmRing.h"
#include "online/ufmWeb.h"
#include "platform/Numeric.h"
#include "skin/uQelForm.h"
#include "tests/controls/AccessTestSupport.h"
#include "tests/mainwindow/MainWindowSupport.h"

using namespace vt_mw;
using TB = TQelSectionTrackBar;

namespace {

// Records the addresses the desktop would open in a browser.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        Init();
        ASSERT_TRUE(songs.isValid());
        window = std::make_unique<TfrmRingMain>(Paths());
        window->show();
        Activate();
    }
    void TearDown() override { window.reset(); }

    // (After a skin change or a modal window the offscreen platform may leave no window active:
    // the window is shown anew.)
    void Activate() {
        if (!QApplication::activeWindow()) {
            // Hidden by a skin change, the window lost the widgets' activation while the offscreen
            // platform still counts it as focused, so showing it again activates nothing: the
            // platform's focus passes through another window first.
            {
                QWidget other;
                other.setGeometry(0, 0, 10, 10);
                other.show();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
            }
            window->hide();
            window->show();
        }
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // A key where the keyboard sends it: the focused widget (or the window), shortcuts first.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
        QApplication::processEvents();
    }
    QString Song(const QString& name, double seconds) {
        const QString path = songs.filePath(name);
        EXPECT_TRUE(MakeSong(path, seconds, 44100, 2)) << path;
        return path;
    }
    // Opens a song as the keyboard does (Ctrl+O and the dialog's answer) and waits for its details.
    void OpenByKeyboard(const QString& path) {
        files.answers.push_back(path);
        Key(Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return !window->NewSongPending; }));
    }
    void Pause() {
        window->Player()->Pause();
        ASSERT_TRUE(WaitUntil([&] { return window->Player()->State != ZPS_PLAYING; }));
    }
    // Tab until pred holds for the focus; false after a whole round without it.
    bool TabTo(const std::function<bool(QWidget*)>& pred, bool back = false) {
        for (int i = 0; i < 80; ++i) {
            if (QApplication::focusWidget() && pred(QApplication::focusWidget())) return true;
            Key(back ? Qt::Key_Backtab : Qt::Key_Tab);
        }
        return false;
    }
    int Actions(uint16_t id) const {
        for (const TActionCounter& c : window->Usage()->Actions())
            if (c.ActionId == id) return c.Count;
        return 0;
    }

    QTemporaryDir songs;
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs files;
    std::unique_ptr<TfrmRingMain> window;
};

// Every accessible object below iface.
void Walk(QAccessibleInterface* iface, std::vector<QAccessibleInterface*>& out, int depth = 0) {
    if (!iface || depth > 30) return;
    out.push_back(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        Walk(iface->child(i), out, depth + 1);
}

} // namespace

TEST_F(Keyboard, EveryCommandIsANamedFocusableControlOfItsRoleInTheWindowsTree) {
    OpenByKeyboard(Song(QStringLiteral("tone30.wav"), 30));
    std::vector<QAccessibleInterface*> tree;
    Walk(vt_test::Access(window.get()), tree);
    const auto inTree = [&](QWidget* w) {
        return std::any_of(tree.begin(), tree.end(),
                           [w](QAccessibleInterface* i) { return i->object() == w; });
    };
    struct Command {
        QWidget* control;
        QString name;
        QAccessible::Role role;
    };
    TfrmRingMain& w = *window;
    const Command commands[] = {
        {w.btnOpen, QStringLiteral(u"添加歌曲"), QAccessible::PushButton},
        {w.btnAddSong, QStringLiteral(u"添加歌曲"), QAccessible::PushButton},
        {w.btnPlayPause, QStringLiteral(u"播放歌曲"), QAccessible::PushButton},
        {w.btnPopSaveRingToMenu, QStringLiteral(u"保存铃声"), QAccessible::ButtonMenu},
        {w.btnSearch, QStringLiteral(u"搜索铃声"), QAccessible::PushButton},
        {w.btnHelp, QStringLiteral(u"帮助"), QAccessible::PushButton},
        {w.btnCutStart, QStringLiteral(u"设置起点"), QAccessible::PushButton},
        {w.btnCutEnd, QStringLiteral(u"设置终点"), QAccessible::PushButton},
        {w.btnListenRing, QStringLiteral(u"试听铃声"), QAccessible::PushButton},
        {w.btnSuggestSection, QStringLiteral(u"推荐片段"), QAccessible::PushButton},
        {w.cbHeadFade, QStringLiteral(u"曲首淡入"), QAccessible::CheckBox},
        {w.cbTailFade, QStringLiteral(u"曲尾淡出"), QAccessible::CheckBox},
        {w.cbSnapToBeat, QStringLiteral(u"对齐节拍"), QAccessible::CheckBox},
        {w.btnSendToPhone, QStringLiteral(u"保存并发送到手机"), QAccessible::PushButton},
        {w.lbTryOthers, QStringLiteral(u"试听其他人制作的铃声"), QAccessible::Link},
        {w.tbSelectSection, QStringLiteral(u"铃声片段"), QAccessible::Slider},
        {w.edtCutStartMin, QStringLiteral(u"起点分钟"), QAccessible::SpinBox},
        {w.edtCutStartSec, QStringLiteral(u"起点秒"), QAccessible::SpinBox},
        {w.edtCutEndMin, QStringLiteral(u"终点分钟"), QAccessible::SpinBox},
        {w.edtCutEndSec, QStringLiteral(u"终点秒"), QAccessible::SpinBox},
        {w.Skin->CloseButton(), QStringLiteral(u"关闭"), QAccessible::PushButton},
        {w.tab, QStringLiteral(u"侧栏"), QAccessible::PageTabList},
        {w.RingFrame->lbRing, QStringLiteral(u"精品推荐"), QAccessible::List},
    };
    for (const Command& c : commands) {
        QAccessibleInterface* i = vt_test::Access(c.control);
        ASSERT_NE(i, nullptr) << c.name.toStdString();
        EXPECT_EQ(i->text(QAccessible::Name), c.name) << c.control->objectName().toStdString();
        EXPECT_EQ(i->role(), c.role) << c.name.toStdString();
        EXPECT_TRUE(i->state().focusable) << c.name.toStdString();
        EXPECT_TRUE(inTree(c.control)) << c.name.toStdString() << " is reached from the window";
    }
    EXPECT_TRUE(vt_test::Access(w.btnPlayPause)->state().checkable) << "a toggle button";
    EXPECT_TRUE(vt_test::Access(w.btnPopSaveRingToMenu)->state().hasPopup);

    // The length line reads as one sentence: 30 s at 128 kbit/s is 30 x 16 x 0.9765625 = 468.75 KB.
    EXPECT_EQ(vt_test::Access(w.lbRingInfo)->text(QAccessible::Name),
              QStringLiteral(u"时长 30 秒，大小 469KB"));
    EXPECT_EQ(vt_test::Access(w.lbRingInfo)->role(), QAccessible::StaticText);
    // The tool tips tell the shortcuts, and so do the descriptions.
    EXPECT_TRUE(
        vt_test::Access(w.btnOpen)->text(QAccessible::Description).contains(QStringLiteral("Ctrl+O")));
    EXPECT_TRUE(w.btnCutStart->toolTip().contains(QStringLiteral("(I)")));
    // The thumbs read as times.
    QAccessibleInterface* bar = vt_test::Access(w.tbSelectSection);
    ASSERT_EQ(bar->childCount(), 3);
    EXPECT_EQ(bar->child(1)->text(QAccessible::Value), QStringLiteral(u"30.0 秒"));
}

TEST_F(Keyboard, PressingThroughTheAccessibleActionDoesWhatTheClickDoes) {
    const QString song = Song(QStringLiteral("tone.wav"), 10);
    files.answers.push_back(song);
    vt_test::DoAction(vt_test::Access(window->btnAddSong), QAccessibleActionInterface::pressAction());
    ASSERT_EQ(files.requests.size(), 1) << "the open dialog came up";
    ASSERT_TRUE(WaitUntil([&] { return !window->NewSongPending; }));
    EXPECT_EQ(window->SongFile(), song);
    Pause();

    vt_test::DoAction(vt_test::Access(window->cbHeadFade), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(window->cbHeadFade->Checked());
    EXPECT_FALSE(window->cbTailFade->Checked());

    window->Player()->Seek(0.25);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(window->Player()->Position() - 2.5) < 0.2; }));
    const double at = window->Player()->Position();
    vt_test::DoAction(vt_test::Access(window->btnCutEnd), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window->CutEnd(), static_cast<int32_t>(platform::RoundHalfEven(at * 1000)));
    EXPECT_EQ(Actions(UA_SET_END), 1);

    QAccessibleInterface* tabs = vt_test::Access(window->tab);
    vt_test::DoAction(tabs->child(0), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window->tab->TabIndex(), 0);
    EXPECT_TRUE(window->RingFrame->isVisible());
    EXPECT_FALSE(window->WebFrame->isVisible());
}

TEST_F(Keyboard, TabFromTheWindowsStartVisitsEveryCommandOnceInOrder) {
    OpenByKeyboard(Song(QStringLiteral("tone.wav"), 10));
    Pause();
    // The suggestion comes once the song is scanned: every command there is, then.
    ASSERT_TRUE(WaitUntil([&] { return window->btnSuggestSection->isEnabled(); }));
    window->setFocus();
    const QList<QWidget*> inPage = window->WebFrame->findChildren<QWidget*>();
    const bool pageTakesFocus = std::any_of(inPage.begin(), inPage.end(), [](QWidget* w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    });
    // What Tab should visit: the order's shown and enabled stops, each thumb of the bar.
    using Stop = std::pair<QWidget*, int>;
    std::vector<Stop> expected;
    for (QWidget* w : window->TabOrder()) {
        if (!w->isVisible() || !w->isEnabled()) continue;
        if (w == window->tbSelectSection) {
            for (int part : window->tbSelectSection->FocusThumbs())
                expected.emplace_back(w, part);
        } else if (w == window->WebFrame) {
            if (pageTakesFocus) expected.emplace_back(w, -1); // whatever inside the page takes it
        } else if (w->focusPolicy() & Qt::TabFocus) {
            expected.emplace_back(w, 0);
        }
    }
    ASSERT_GE(expected.size(), 20u);
    std::vector<Stop> walk;
    // The page holds stops of its own (links, the search box), so Tab goes on until it comes round.
    for (size_t i = 0; i <= expected.size() + 60; ++i) {
        if (walk.size() > 1 && walk.back().first == window->btnOpen) break;
        Key(Qt::Key_Tab);
        // The page answers a Tab from its own process: past its last stop it hands the focus on a
        // moment later (on a busy machine, later than one round of events).
        WaitUntil(
            [&] {
                QWidget* now = QApplication::focusWidget();
                return now && !window->WebFrame->isAncestorOf(now);
            },
            2000);
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        // The focus may rest inside a stop: a drop-down's edit, the page's view.
        const QList<QWidget*> order = window->TabOrder();
        QWidget* stop = f;
        while (stop && !order.contains(stop))
            stop = stop->parentWidget();
        ASSERT_NE(stop, nullptr) << f->metaObject()->className() << " " << f->objectName().toStdString();
        if (stop == window->tbSelectSection)
            walk.emplace_back(stop, window->tbSelectSection->FocusedThumb());
        else if (stop == window->WebFrame)
            walk.emplace_back(stop, -1);
        else
            walk.emplace_back(stop, 0);
    }
    // The web page may hold more than one stop of its own: those count as its one visit.
    walk.erase(std::unique(walk.begin(), walk.end()), walk.end());
    // The page's own view is made when the page loads, after the order was linked: where its stop
    // falls is the page's matter, so it is left out of the comparison.
    const auto isPage = [&](const Stop& s) { return s.first == window->WebFrame; };
    walk.erase(std::remove_if(walk.begin(), walk.end(), isPage), walk.end());
    expected.erase(std::remove_if(expected.begin(), expected.end(), isPage), expected.end());
    walk.erase(std::unique(walk.begin(), walk.end()), walk.end());
    std::string seen;
    for (const Stop& s : walk)
        seen += s.first->objectName().toStdString() + ":" + std::to_string(s.second) + " ";
    ASSERT_GE(walk.size(), expected.size() + 1) << seen;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(walk[i], expected[i]) << i << " " << walk[i].first->objectName().toStdString() << " vs "
                                        << expected[i].first->objectName().toStdString();
    EXPECT_EQ(walk[expected.size()], expected.front()) << "after the last stop Tab comes round to the first";
    EXPECT_EQ(expected.front().first, window->btnOpen);
    EXPECT_EQ(expected.back().first, window->Skin->CloseButton());
}

TEST_F(Keyboard, ShortcutsDoWhatTheirButtonsDo) {
    window->setFocus();
    OpenByKeyboard(Song(QStringLiteral("tone.wav"), 10));
    EXPECT_EQ(files.requests.size(), 1);
    // Space plays and pauses while no text box has the focus.
    ASSERT_TRUE(WaitUntil([&] { return window->Player()->State == ZPS_PLAYING; }));
    Key(Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([&] { return window->Player()->State != ZPS_PLAYING; }));
    Key(Qt::Key_Space);
    ASSERT_TRUE(WaitUntil([&] { return window->Player()->State == ZPS_PLAYING; }));
    Pause();
    window->Player()->Seek(0.2);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(window->Player()->Position() - 2.0) < 0.2; }));
    const auto here = [&] {
        return static_cast<int32_t>(platform::RoundHalfEven(window->Player()->Position() * 1000));
    };
    Key(Qt::Key_I);
    EXPECT_EQ(window->CutStart(), here());
    window->Player()->Seek(0.7);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(window->Player()->Position() - 7.0) < 0.2; }));
    Key(Qt::Key_O);
    EXPECT_EQ(window->CutEnd(), here());
    Key(Qt::Key_P);
    EXPECT_TRUE(window->Listening());
    Pause();

    // In a text box the same keys type.
    window->edtHeadFade->setFocus(Qt::TabFocusReason);
    window->edtHeadFade->setCursorPosition(4);
    const int32_t start = window->CutStart();
    Key(Qt::Key_I);
    Key(Qt::Key_Space);
    EXPECT_EQ(window->edtHeadFade->text(), QStringLiteral("2000i "));
    EXPECT_EQ(window->CutStart(), start);
    EXPECT_NE(window->Player()->State, ZPS_PLAYING);

    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->edtSearch);
    EXPECT_TRUE(window->edtSearch->text().isEmpty()) << "the hint gives way to typing";

    // F1: the help page on the ring service's host.
    {
        QFile ini(ProgramFolder() + QStringLiteral("optionv5.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Klingmo]\r\nUpLoad=http://127.0.0.1:9/upload\r\n");
    }
    {
        // No desktop browser on the path: the page comes to the program's own web window.
        QTemporaryDir noBrowser;
        const QByteArray oldPath = qgetenv("PATH"), oldBrowser = qgetenv("BROWSER");
        qputenv("PATH", QFile::encodeName(noBrowser.path()));
        qunsetenv("BROWSER");
        QStringList pages;
        const auto shown = window->ShowWebPage;
        window->ShowWebPage = [&pages](const QString& address) { pages << address; };
        Key(Qt::Key_F1);
        EXPECT_TRUE(WaitUntil([&] { return !pages.isEmpty(); }, 10000));
        qputenv("PATH", oldPath);
        if (!oldBrowser.isEmpty()) qputenv("BROWSER", oldBrowser);
        window->ShowWebPage = shown;
        QFile::remove(ProgramFolder() + QStringLiteral("optionv5.ini"));
        // In the window's language (no catalogue here: Chinese).
        EXPECT_EQ(pages, QStringList{QStringLiteral("http://127.0.0.1:9/tonehall/help/index.html?lang=zh")});
    }

    // Ctrl+S saves the ring.
    window->setFocus();
    files.answers.push_back(songs.filePath(QStringLiteral("ring")));
    {
        ProgressDriver driver;
        Key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(driver.windowsSeen, 1);
    }
    EXPECT_TRUE(QFile::exists(songs.filePath(QStringLiteral("ring.mp3"))));
    Activate();

    // Ctrl+Shift+S sends: the phone dialog asks for the number.
    bool askedForPhone = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* form = qobject_cast<TCheckForm*>(QApplication::activeModalWidget())) {
            askedForPhone = true;
            form->reject();
        }
    });
    closer.start(10);
    Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(askedForPhone);
    EXPECT_EQ(Actions(UA_SEND_TO_PHONE), 1);
}

TEST_F(Keyboard, TrackBarKeysMoveThePointsByTenthsAndSecondsAndToTheEnds) {
    OpenByKeyboard(Song(QStringLiteral("tone.wav"), 10));
    Pause();
    TB* bar = window->tbSelectSection;
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(bar->FocusedThumb(), TB::kStartThumb);
    Key(Qt::Key_Right);
    EXPECT_EQ(window->CutStart(), 100);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(window->CutStart(), 1100);
    Key(Qt::Key_Left);
    EXPECT_EQ(window->CutStart(), 1000);
    EXPECT_EQ(window->edtCutStartSec->Value(), 1000) << "the boxes follow";
    EXPECT_EQ(bar->StartPos(), 100) << "so does the thumb";
    Key(Qt::Key_Home);
    EXPECT_EQ(window->CutStart(), 0);
    Key(Qt::Key_End);
    EXPECT_EQ(window->CutStart(), 10000) << "no further than the end point";
    Key(Qt::Key_Home);
    Key(Qt::Key_Tab);
    ASSERT_EQ(bar->FocusedThumb(), TB::kEndThumb);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(window->CutEnd(), 9000);
    Key(Qt::Key_Home);
    EXPECT_EQ(window->CutEnd(), 0) << "no further than the start point";
    Key(Qt::Key_End);
    EXPECT_EQ(window->CutEnd(), 10000);
    // The length line follows: 10 s.
    EXPECT_EQ(window->lbRingInfo->Caption(), QStringLiteral(u"时长 00:10，大小"));

    Key(Qt::Key_Tab);
    ASSERT_EQ(bar->FocusedThumb(), TB::kPlayThumb);
    Key(Qt::Key_Home);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(window->Player()->Position() - 1.1) < 0.05; }))
        << window->Player()->Position();
    EXPECT_EQ(bar->Pos(), 110);
}

TEST_F(Keyboard, ARingIsSavedFromStartToFinishWithoutTheMouse) {
    window->setFocus();
    OpenByKeyboard(Song(QStringLiteral("tone.wav"), 10));
    Pause();
    // The start point 2 s in, the end 4 s after it.
    ASSERT_TRUE(TabTo([&](QWidget* f) { return f == window->tbSelectSection; }));
    ASSERT_EQ(window->tbSelectSection->FocusedThumb(), TB::kStartThumb);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        Key(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(window->CutStart(), 2000);
    ASSERT_EQ(window->CutEnd(), 6000);

    // Back to the save button; Space opens its menu; Down and Enter choose "保存到本地".
    ASSERT_TRUE(TabTo([&](QWidget* f) { return f == window->btnPopSaveRingToMenu; }, true));
    files.answers.push_back(songs.filePath(QStringLiteral("keyboard ring")));
    bool okHadFocus = false;
    QString menuItem;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menuItem.isEmpty()) {
            QTest::keyClick(menu, Qt::Key_Down);
            if (menu->activeAction()) menuItem = menu->activeAction()->text();
            // Later, not in this tick: a timer does not fire again while its own handler runs, and
            // the choice opens the progress window's loop this timer must go on ticking in.
            QTimer::singleShot(0, menu, [menu] { QTest::keyClick(menu, Qt::Key_Return); });
            return;
        }
        auto* progress = qobject_cast<TfrmExportProgress*>(QApplication::activeModalWidget());
        if (progress && progress->btnOK->isVisible()) {
            // The window's focus (the offscreen platform may not make the window itself active).
            QWidget* focus = progress->focusWidget();
            okHadFocus = focus == progress->btnOK;
            QTest::keyClick(focus ? focus : progress, Qt::Key_Return);
        }
    });
    user.start(5);
    Key(Qt::Key_Space);
    ASSERT_TRUE(
        WaitUntil([&] { return !window->LastRingFile().isEmpty() && !QApplication::activeModalWidget(); }));
    user.stop();
    EXPECT_EQ(menuItem, QStringLiteral(u"保存到本地"));
    EXPECT_TRUE(okHadFocus) << "the progress window's OK takes the focus when the ring is saved";

    // ffmpeg reads the ring: four seconds of the song.
    const QString ring = songs.filePath(QStringLiteral("keyboard ring.mp3"));
    ASSERT_TRUE(QFile::exists(ring));
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1:nk=1"), ring});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_NEAR(QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(), 4.0, 0.1);
}

TEST_F(Keyboard, TheRecommendedListMovesByArrowsAndOpensARingByEnter) {
    QStringList shown;
    window->ShowWebPage = [&](const QString& address) { shown << address; };
    window->tab->SetTabIndex(0);
    window->RingFrame->FillList(QStringLiteral(u"1;歌一;歌手;30;x;0\r\n2;歌二;歌手;25;x;1\r\n"));
    window->RingFrame->lbRing->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(window->RingFrame->lbRing->VisibleIndex(window->RingFrame->lbRing->CurrentNode()), 1);
    EXPECT_TRUE(shown.isEmpty()) << "moving through the rows opens nothing";
    Key(Qt::Key_Return);
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(Keyboard, TheFocusMarkStandsOutOnBothShippedSkinsInTheirColoursAndByDefault) {
    OpenByKeyboard(Song(QStringLiteral("tone.wav"), 10));
    Pause();
    window->ShowWebPage = [](const QString&) {}; // choosing the row would open its page
    window->tab->SetTabIndex(0);                 // the list shows
    window->RingFrame->FillList(QStringLiteral(u"1;歌一;歌手;30;x;0\r\n"));
    window->RingFrame->lbRing->SetCurrent(window->RingFrame->lbRing->Root(0), true);
    const int dark = window->FindOrAddSkin(ProgramFolder() + QStringLiteral("Skins/VornDark.zip"));
    const int light = SkinManager()->SkinIndex();
    // Our own controls among the stops (the edits and drop-downs show the platform's focus).
    std::vector<TQelBaseControl*> marked;
    for (QWidget* w : window->TabOrder())
        if (auto* c = dynamic_cast<TQelBaseControl*>(w); c && c->isVisible() && c->isEnabled())
            marked.push_back(c);
    ASSERT_GE(marked.size(), 14u);
    for (int skin : {light, dark}) {
        SkinManager()->SelectSkin(skin, 0, false, false, 0);
        Activate();
        for (bool skinColours : {true, false}) {
            for (TQelBaseControl* c : marked) {
                if (!skinColours) c->SetFocusColors(kDefaultFocusColor, kDefaultFocusHalo);
                const std::vector<int> parts = c == window->tbSelectSection
                                                   ? window->tbSelectSection->FocusThumbs()
                                                   : std::vector<int>{0};
                for (int part : parts) {
                    window->setFocus();
                    const QImage before = window->grab().toImage();
                    c->setFocus(Qt::TabFocusReason);
                    if (part) window->tbSelectSection->SetFocusedThumb(part);
                    ASSERT_TRUE(c->ShowsFocusMark()) << c->objectName().toStdString();
                    const QImage after = window->grab().toImage();
                    const QRect mark(c->mapTo(window.get(), c->FocusMarkRect().topLeft()),
                                     c->FocusMarkRect().size());
                    QString side;
                    EXPECT_TRUE(vt_test::MarkStandsOut(before, after, mark, &side))
                        << "skin " << skin << (skinColours ? " colours " : " default ")
                        << c->objectName().toStdString() << " part " << part << " side "
                        << side.toStdString();
                }
            }
        }
    }
}

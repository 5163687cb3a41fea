/*
 * Exercises the skin colour map for menus, the popup menu's sub-menu handling, the hint window and
 * the file dialogs, each test first starting the shared GUI application with GuiApp(). The
 * colour-map tests select skins written by AddSkin and check that the map's colours follow the
 * selected skin. A map registered on the stack is unregistered at the end, before it goes out of
 * scope. The dialog test queues answers on ScriptedFileDialogs and inspects the requests they
 * recorded.
 */
#include <gtest/gtest.h>

#include "controls/uQelDialogs.h"
#include "controls/uQelHintWindow.h"
#include "controls/uQelPopupMenu.h"
#include "controls/uQelToolTip.h"
#include "platform/DialogDoubles.h"
#include "skin/uQelMessages.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

TEST(ColorMap, MenuColoursFromTheSkinAndDefaultsWithoutIt) {
    GuiApp();
    TQelSkinColorMap map;
    // Kept before any skin is selected, so the later check shows that a skin without a Menu
    // element leaves the default back colour untouched.
    const QRgb defaultBack = map.MenuColor;
    EXPECT_EQ(map.FrameColor, vt::ColorRefToRgb(13003057));
    // Registering is what lets SelectSkin reach this map.
    SkinManager()->Register(&map, false);
    Select(AddSkin(QStringLiteral("<Common/><Normal/>")));
    EXPECT_EQ(map.MenuColor, defaultBack);
    // Colours are written with a $ prefix and eight hex digits, and the test expects '$FF102030'
    // to be read back as the QRgb 0xFF102030.
    Select(AddSkin(
        QStringLiteral("<Common><Menu BackColor='$FF102030' SelectedFontColor='$FFFFFFFF'/></Common>")));
    EXPECT_EQ(map.MenuColor, 0xFF102030u);
    EXPECT_EQ(map.SelectedFontColor, 0xFFFFFFFFu);
    // The Menu element names no frame colour, so the frame keeps its default.
    EXPECT_EQ(map.FrameColor, vt::ColorRefToRgb(13003057));
    TSkinSchemaInfo info;
    // The schema message answers 1: the map lists itself under the common element Menu with seven
    // attributes.
    EXPECT_EQ(SendSkinSchema(&map, info), 1);
    EXPECT_EQ(info.CommonName, QStringLiteral("Menu"));
    EXPECT_EQ(info.Attributes.size(), 7);
    SkinManager()->Unregister(&map);
}

TEST(PopupMenu, SubMenuHandlerRunsOnItsFirstOpeningInEachPopup) {
    GuiApp();
    TQelPopupMenu menu;
    menu.addAction(QStringLiteral("Local disk"));
    QMenu* drives = menu.addMenu(QStringLiteral("Removable"));
    int filled = 0;
    // The handler clears the sub-menu before refilling it, so a second run would still leave one
    // entry; only the counter shows how often it ran.
    QObject::connect(drives->menuAction(), &QAction::triggered, drives, [&] {
        ++filled;
        drives->clear();
        drives->addAction(QStringLiteral("/media/usb0"));
    });
    bool closedCancelled = false;
    // Keeps the cancelled flag from the most recent close-up.
    menu.OnCloseUp = [&](QObject*, bool cancelled) { closedCancelled = cancelled; };
    menu.Popup(10, 10);
    EXPECT_TRUE(menu.isVisible());
    drives->popup(QPoint(100, 10));
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(drives->actions().size(), 1);
    drives->hide();
    drives->popup(QPoint(100, 10));
    // The second opening inside the same outer popup leaves the counter at 1.
    EXPECT_EQ(filled, 1) << "only the first opening in a popup";
    drives->hide();
    menu.Popup(20, 20); // still shown: nothing happens
    menu.hide();
    EXPECT_TRUE(closedCancelled) << "filling a sub-menu is no choice";
    // A new popup of the outer menu starts a new session, so the next opening fills the sub-menu
    // again and the counter goes from 1 to 2.
    menu.Popup(10, 10);
    drives->popup(QPoint(100, 10));
    EXPECT_EQ(filled, 2);
    drives->hide();
    menu.hide();
}

namespace {
// Event filter that counts Show events on the watched object, so the test can tell whether the tip
// was shown again.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        // Returning false lets every event continue to its target.
        return false;
    }
};
} // namespace

TEST(HintWindow, SameTextAtTheSamePointDoesNotRestartAndByteOrderMarkMeansUtf8) {
    GuiApp();
    TQelHintWindow hint;
    ShowCounter counter;
    // Watching the tip's handle means each re-show adds one to the count.
    hint.Tip()->Handle()->installEventFilter(&counter);
    const QRect at(50, 60, 10, 10);
    // The bytes after the leading three-byte mark are UTF-8 text, and the test expects the tip to
    // decode them as UTF-8.
    hint.ActivateHint(at, QByteArray("\xEF\xBB\xBF") + QStringLiteral(u"铃声").toUtf8());
    EXPECT_EQ(hint.Tip()->Text(), QStringLiteral(u"铃声"));
    EXPECT_TRUE(hint.Tip()->Visible());
    // The test expects these defaults while the tip is shown: a 2000 interval, no balloon style
    // and a running timer.
    EXPECT_EQ(hint.Tip()->Interval(), 2000);
    EXPECT_FALSE(hint.Tip()->Balloon());
    EXPECT_TRUE(hint.Tip()->TimerActive());
    EXPECT_EQ(counter.shows, 1);
    // The same text, now passed as a QString, at the same rect: the show count stays 1.
    hint.ActivateHint(at, QStringLiteral(u"铃声"));
    EXPECT_EQ(counter.shows, 1) << "not restarted";
    // Only the left edge moves, from 50 to 51, and that already counts as a new place, so the tip
    // is shown a second time.
    hint.ActivateHint(QRect(51, 60, 1, 1), QStringLiteral(u"铃声"));
    EXPECT_EQ(counter.shows, 2);
    // Other bytes are in the system code page (GBK): 0xC1E5 0xC9F9 is "铃声".
    hint.ActivateHint(at, QByteArray("\xC1\xE5\xC9\xF9"));
    EXPECT_EQ(hint.Tip()->Text(), QStringLiteral(u"铃声"));
    // Hiding the tip also stops its timer.
    hint.Tip()->Hide();
    EXPECT_FALSE(hint.Tip()->Visible());
    EXPECT_FALSE(hint.Tip()->TimerActive());
}

TEST(FileDialogs, FilterNamePrefillAndResults) {
    GuiApp();
    platform::ScriptedFileDialogs dialogs;
    // Pipe-separated name|pattern pairs become 'name (patterns)' entries with the semicolons
    // turned into spaces. A name that already holds a parenthesis, such as 'All (*.*)', is kept as
    // written, and the trailing name without a pattern is dropped.
    EXPECT_EQ(TQelCommDialog::ConvertFilter(QStringLiteral("Songs|*.mp3;*.wav|All (*.*)|*.*|lonely")),
              (QStringList{QStringLiteral("Songs (*.mp3 *.wav)"), QStringLiteral("All (*.*)")}));

    TQelSaveDialog save;
    save.Filter = QStringLiteral("MP3|*.mp3|WAVE|*.wav");
    // The request reports the filter index 0-based, so FilterIndex 2 arrives as filterIndex 1.
    save.FilterIndex = 2;
    save.InitialDir = QStringLiteral("/tmp/rings");
    save.Options |= ofOverwritePrompt;
    // Pairs of a name and the prefill the test expects. A plain file name is passed through, while
    // a name ending in a separator, or a bare drive, gives an empty prefill.
    struct Case {
        QString name;
        QString prefilled;
    } cases[] = {{QStringLiteral("ring.mp3"), QStringLiteral("ring.mp3")},
                 {QStringLiteral("C:\\Ring\\"), QString()},
                 {QStringLiteral("/home/u/"), QString()},
                 {QStringLiteral("D:"), QString()}};
    for (const Case& c : cases) {
        save.FileName = c.name;
        // An empty answer is what the scripted dialogs return for a cancelled dialog.
        dialogs.answers.push_back(QString()); // cancelled
        // A stale entry is put in Files so the test can show that a cancelled Execute clears it.
        save.Files = {QStringLiteral("stale")};
        EXPECT_FALSE(save.Execute());
        EXPECT_TRUE(save.Files.isEmpty());
        EXPECT_EQ(dialogs.requests.last().fileName, c.prefilled) << c.name.toStdString();
    }
    const platform::FileDialogRequest& r = dialogs.requests.last();
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.initialFolder, QStringLiteral("/tmp/rings"));
    // ofOverwritePrompt in Options arrives in the request as confirmOverwrite.
    EXPECT_TRUE(r.confirmOverwrite);

    TQelOpenDialog open;
    open.Filter = QStringLiteral("MP3|*.mp3");
    // A non-empty answer is the chosen path. Execute copies it into both FileName and Files, and
    // with a single filter FilterIndex reads 1.
    dialogs.answers.push_back(QStringLiteral("/music/song.mp3"));
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, QStringLiteral("/music/song.mp3"));
    EXPECT_EQ(open.Files, QStringList{QStringLiteral("/music/song.mp3")});
    EXPECT_EQ(open.FilterIndex, 1);
}

TEST(ColorMap, MadeAfterTheSkinWasChosenItTakesItsColours) {
    GuiApp();
    Select(AddSkin(QStringLiteral("<Common><Menu BackColor='$FF203040' FontColor='$FFE0E0E0'/></Common>")));
    // The test relies on SkinColorMap() building a fresh map once the old one is deleted, so the
    // new map is created after the skin is selected.
    delete SkinColorMap();
    TQelSkinColorMap* map = SkinColorMap();
    EXPECT_EQ(map->MenuColor, 0xFF203040u) << "menus would open in the default colours under this skin";
    EXPECT_EQ(map->FontColor, 0xFFE0E0E0u);
    // The style sheet carries the font colour as lower-case #rrggbb, without the alpha byte.
    EXPECT_TRUE(map->StyleSheet().contains(QStringLiteral("#e0e0e0")));
}

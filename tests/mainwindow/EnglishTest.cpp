// The window in English (the built catalogue installed as the program installs it): every caption
// fits its control in every shipped skin, measured with Qt's font metrics, and no text the window
// shows is Chinese but the song's own name.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTranslator>

#include "app/Language.h"
#include "audio/uZEZadede.h"
#include "controls/uQelButton.h"
#include "controls/uQelLabel.h"
#include "controls/uQelPopupMenu.h"
#include "controls/uQelTab.h"
#include "skin/uQelSkins.h"
#include "tests/mainwindow/MainWindowSupport.h"

using namespace vt_mw;

namespace {

// Unicode ranges for CJK ideographs (U+3400 to U+9FFF), fullwidth forms (U+FF01 to U+FF5E) and CJK
// symbols and punctuation (U+3000 to U+303F), so fullwidth punctuation also counts as Chinese.
const QRegularExpression kChinese(QStringLiteral(u"[\u3400-\u9fff\uff01-\uff5e\u3000-\u303f]"));

class EnglishWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Init();
        ASSERT_TRUE(songs.isValid());
        // The catalogue is installed before the window is built, so the texts the window sets when
        // it is created are already translated.
        ASSERT_TRUE(InstallLanguage(TLanguage::English, QStringLiteral(VT_PROGRAM_DIR)));
        window = std::make_unique<TfrmRingMain>(Paths());
        window->show();
    }
    void TearDown() override {
        window.reset();
        // Translators installed as children of the application are removed, so the next test
        // starts without the catalogue.
        for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>())
            QCoreApplication::removeTranslator(t);
    }
    // A song whose low rate and size bring up every line the window can show: the red rate with
    // "another song", and the size warning.
    void OpenLowSong() {
        const QString path = songs.filePath(QStringLiteral(u"歌曲.wav"));
        // 150 seconds at 8000 Hz, mono, in unsigned 8-bit PCM; the window later reports it as
        // 02:30, mono, 8000 Hz.
        ASSERT_TRUE(MakeSong(path, 150, 8000, 1, {QStringLiteral("-c:a"), QStringLiteral("pcm_u8")}));
        files.answers.push_back(path);
        // The scripted file dialog answers with the queued path.
        window->btnOpenClick();
        // Opening the song completes later, so the checks wait until no new song is pending.
        ASSERT_TRUE(WaitUntil([&] { return !window->NewSongPending; }));
        window->Player()->Pause();
        ASSERT_TRUE(window->lbSizeWarnInfo->isVisibleTo(window.get()));
        ASSERT_TRUE(window->btnChangeAnother->isVisibleTo(window.get()));
    }
    void Settle() {
        // Five rounds of event processing let a skin change lay the window out before it is
        // measured.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Each caption against the room its control gives it; failures name the control and skin.
    void ExpectCaptionsFit(const QString& skin) {
        int measured = 0;
        for (TQelButtonControl* b : window->findChildren<TQelButtonControl*>()) {
            // Buttons with no caption, or with a hidden parent, are skipped.
            if (b->Caption().isEmpty() || !b->parentWidget()->isVisibleTo(window.get())) continue;
            // A check button's box stands before its caption.
            const double room =
                qobject_cast<TQelCheckButton*>(b) ? b->width() - std::min(b->height(), 20) : b->width() - 4;
            const double text = QFontMetricsF(b->font()).horizontalAdvance(b->Caption());
            EXPECT_LE(text, room) << qPrintable(skin) << ": " << qPrintable(b->objectName()) << " \""
                                  << qPrintable(b->Caption()) << "\"";
            ++measured;
        }
        for (TQelLabel* l : window->findChildren<TQelLabel*>()) {
            // The file name label shows the song's own name, so it is left out.
            if (l->Caption().isEmpty() || l == window->lbFileName || !l->isVisibleTo(window.get())) continue;
            // A label may grow with its text; it must not reach into a control beside it.
            const double text = QFontMetricsF(l->font()).horizontalAdvance(l->Caption());
            // The text is measured from the label's left edge at the label's height, whatever the
            // label's own width.
            const QRectF drawn(l->x(), l->y(), text, l->height());
            for (QWidget* other : l->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other == l || !other->isVisibleTo(window.get())) continue;
                // The length line is laid end to end on purpose: its parts follow one another.
                if (other == window->lbRingSize || other == window->lbSongBitrate) continue;
                EXPECT_FALSE(drawn.intersects(QRectF(other->geometry())))
                    << qPrintable(skin) << ": " << qPrintable(l->objectName()) << " \""
                    << qPrintable(l->Caption()) << "\" runs into " << qPrintable(other->objectName());
            }
            // Nor may the text run past the right edge of the panel that holds the label.
            EXPECT_LE(drawn.right(), l->parentWidget()->width())
                << qPrintable(skin) << ": " << qPrintable(l->objectName()) << " leaves its panel";
            ++measured;
        }
        // The side tabs share the tab strip.
        double tabs = 0;
        for (int i = 0; i < window->tab->TabCount(); ++i)
            tabs += QFontMetricsF(window->tab->font()).horizontalAdvance(window->tab->Tab(i).Caption) + 8;
        EXPECT_LE(tabs, window->tab->width()) << qPrintable(skin);
        // Guards against the loops finding too few controls, which would let the test pass while
        // checking nothing.
        EXPECT_GT(measured, 15) << qPrintable(skin);
    }

    QTemporaryDir songs;
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs files;
    std::unique_ptr<TfrmRingMain> window;
};

TEST_F(EnglishWindow, CaptionsFitTheirControlsInEveryShippedSkin) {
    TSkinManager* skins = SkinManager();
    // A second skin is loaded from the program folder, so that at least two skins are measured.
    window->FindOrAddSkin(ProgramFolder() + QStringLiteral("Skins/VornDark.zip"));
    ASSERT_GE(skins->SkinCount(), 2);
    const int first = skins->SkinIndex();
    // The first pass measures the window with no song and the second with the low song open, which
    // shows more lines.
    for (bool song : {false, true}) {
        if (song) OpenLowSong();
        for (int i = 0; i < skins->SkinCount(); ++i) {
            skins->SelectSkin(i, 0, false, false, 0);
            Settle();
            ExpectCaptionsFit(QStringLiteral("skin %1%2").arg(i).arg(song ? ", song open" : ""));
        }
    }
    // The skin that was selected at the start is restored.
    skins->SelectSkin(first, 0, false, false, 0);
}

TEST_F(EnglishWindow, ShowsNoChineseButTheSongsName) {
    const auto chineseTexts = [&] {
        QStringList found;
        const auto check = [&](QWidget* w, const QString& what, const QString& text) {
            if (text.contains(kChinese))
                found << w->objectName() + QLatin1Char(' ') + what + QStringLiteral(": ") + text;
        };
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // The file name label may show the song's non-ASCII name, so it is skipped.
            if (!w->isVisibleTo(window.get()) || w == window->lbFileName) continue;
            check(w, QStringLiteral("tool tip"), w->toolTip());
            check(w, QStringLiteral("accessible name"), w->accessibleName());
            if (auto* b = qobject_cast<TQelButtonControl*>(w))
                check(w, QStringLiteral("caption"), b->Caption());
            if (auto* l = qobject_cast<TQelLabel*>(w)) check(w, QStringLiteral("caption"), l->Caption());
            if (auto* e = qobject_cast<QLineEdit*>(w)) check(w, QStringLiteral("text"), e->text());
            if (auto* c = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < c->count(); ++i)
                    check(w, QStringLiteral("item"), c->itemText(i));
        }
        for (int i = 0; i < window->tab->TabCount(); ++i)
            check(window->tab, QStringLiteral("tab"), window->tab->Tab(i).Caption);
        for (QAction* a : window->menuSaveRingTo->actions())
            check(window->menuSaveRingTo, QStringLiteral("menu item"), a->text());
        check(window.get(), QStringLiteral("title"), window->windowTitle());
        return found;
    };
    // The texts are checked once with no song and again after the low song brings up its extra
    // lines.
    EXPECT_EQ(chineseTexts(), QStringList());
    OpenLowSong();
    EXPECT_EQ(window->lbFileName->Caption(), QStringLiteral(u"歌曲.wav"));
    EXPECT_EQ(window->lbSongInfo->Caption(), QStringLiteral("02:30, mono, 8000 Hz,"));
    EXPECT_EQ(chineseTexts(), QStringList());
    // What the window says goes in English too.
    const QString other = songs.filePath(QStringLiteral("b.wav"));
    ASSERT_TRUE(MakeSong(other, 1, 8000, 1));
    // Two files dropped at once are refused with a message box, whose text and caption must both
    // be in English.
    window->DropFiles({other, songs.filePath(QStringLiteral(u"歌曲.wav"))});
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_EQ(boxes.shown.last().text,
              QStringLiteral("Only one file can be opened at a time; please try again!"));
    EXPECT_EQ(boxes.shown.last().caption, QStringLiteral("Note"));
}

} // namespace

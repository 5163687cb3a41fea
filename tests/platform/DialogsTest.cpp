// Qt's own dialogs as the program shows them: in Chinese, with readable filter labels.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/Dialogs.h"
#include "tests/support/TestApp.h"

namespace {

// Runs inspect on the modal window once it is up, then closes it.
void WhileModal(const std::function<void(QWidget*)>& inspect) {
    // The callback can only fire once an event loop turns, which here is the loop of the modal
    // dialog opened just after. Until a modal widget is active, it re-arms itself with another
    // zero-delay timer.
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return WhileModal(inspect);
        inspect(modal);
        // Rejecting ends the dialog's loop so that Show or GetSaveFileName returns to the test. A
        // modal widget that is not a QDialog is left open.
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
    });
}

} // namespace

TEST(QtDialogs, SpeakChineseAndShowEachFilterOnce) {
    vt_test::GuiApp();
    // Without the Qt translations, the buttons and labels below stay in English and each
    // comparison fails.
    ASSERT_TRUE(platform::InstallQtTranslations()) << "qt6-translations-l10n is missing";

    QStringList buttons;
    // The callback is armed before Show because Show blocks until the dialog is closed.
    WhileModal([&](QWidget* w) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            buttons << b->text();
    });
    platform::MessageBoxes().Show(nullptr, QStringLiteral(u"要替换它吗？"), QStringLiteral(u"提示"),
                                  platform::MsgIcon::Question, platform::MsgButtons::YesNo);
    // Sorting makes the check independent of the order the buttons have in the layout.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral(u"否(&N)"), QStringLiteral(u"是(&Y)")}));

    QTemporaryDir dir;
    QStringList labels, filterItems;
    QString title;
    int width = 0;
    WhileModal([&](QWidget* w) {
        title = w->windowTitle();
        width = w->width();
        for (QLabel* l : w->findChildren<QLabel*>())
            labels << l->text();
        // The filter box is found by its object name. If it is absent, filterItems stays empty and
        // the final comparison fails.
        if (auto* types = w->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < types->count(); ++i)
                filterItems << types->itemText(i);
    });
    platform::FileDialogRequest r;
    r.initialFolder = dir.path();
    // As the program's filters reach the dialog: descriptions that show their patterns, and not.
    r.filters = QStringList{
        QStringLiteral(u"所有音频文件 (*.ZTM *.MP1 *.MP3)"), QStringLiteral(u"所有文件 (*.*)"),
        QStringLiteral(u"AAC音乐文件(*.aac;*.aa) (*.aac *.aa)"), QStringLiteral(u"MP3音乐文件(*.mp3)")};
    platform::FileDialogs().GetSaveFileName(r);
    EXPECT_EQ(title, QStringLiteral(u"另存为"));
    EXPECT_TRUE(labels.contains(QStringLiteral(u"查找范围："))) << labels.join('|').toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:")));
    // Only the final space-separated pattern group is hidden. '(*.aac *.aa)' is cut from the AAC
    // entry, but its '(*.aac;*.aa)' stays, and the MP3 entry, which has no such group, is shown
    // unchanged.
    EXPECT_EQ(filterItems, (QStringList{QStringLiteral(u"所有音频文件"), QStringLiteral(u"所有文件"),
                                        QStringLiteral(u"AAC音乐文件(*.aac;*.aa)"),
                                        QStringLiteral(u"MP3音乐文件(*.mp3)")}));
    EXPECT_GE(width, 760);
}

/*
 * Provides the real Qt message boxes and file dialogs behind the IMessageBox and IFileDialog
 * interfaces, and loads Qt's Chinese translations for their buttons. MessageBoxes() and
 * FileDialogs() return whatever SetMessageBoxes or SetFileDialogs last installed, falling back to
 * the Qt versions when nothing is installed. File dialog filters pass through ShownFilter before
 * Qt sees them. A chosen file and filter are written back into the request.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>

namespace platform {
namespace {

// Maps MsgIcon and MsgButtons onto QMessageBox. The result of exec() maps back to Yes, No or
// Cancel, and any other result counts as Ok.
class QtMessageBoxes final : public IMessageBox {
public:
    MsgResult Show(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                   MsgButtons buttons) override {
        QMessageBox box(parent);
        box.setText(text);
        box.setWindowTitle(caption);
        switch (icon) {
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        }
        switch (buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        case QMessageBox::Cancel:
            return MsgResult::Cancel;
        default:
            return MsgResult::Ok;
        }
    }
};

// A filter whose description already shows its patterns ("MP3音乐文件(*.mp3)") is shown as it is;
// Qt would show the patterns again after it. Qt's own form "Songs (*.mp3 *.wav)" shows "Songs".
// The dialog is told to hide the patterns it would add, and still reads them from the last
// parentheses.
QString ShownFilter(const QString& filter) {
    const QString f = filter.trimmed();
    const qsizetype open = f.lastIndexOf(QLatin1Char('('));
    // A filter that does not end in parenthesized patterns is returned untouched, untrimmed as
    // well.
    if (open < 0 || !f.endsWith(QLatin1Char(')'))) return filter;
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    // Patterns split on semicolons, commas or whitespace are rejoined with single spaces, so
    // "*.mp3;*.wav" becomes "*.mp3 *.wav".
    const QString patterns =
        f.mid(open + 1, f.size() - open - 2).split(separators, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    const QString before = f.left(open);
    // Worked example: for "Songs (*.mp3)" the part before "(" ends with a space, so the label is
    // "Songs" and the result is "Songs (*.mp3)". For "MP3音乐文件(*.mp3)" it does not, so the whole
    // filter is the label and the result is "MP3音乐文件(*.mp3) (*.mp3)", whose appended details the
    // dialog hides.
    QString label = before.endsWith(QLatin1Char(' ')) ? before.trimmed() : f;
    if (label.isEmpty()) label = patterns;
    return label + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

class QtFileDialogs final : public IFileDialog {
public:
    bool GetOpenFileName(FileDialogRequest& r) override { return Run(r, QFileDialog::AcceptOpen); }
    bool GetSaveFileName(FileDialogRequest& r) override { return Run(r, QFileDialog::AcceptSave); }

private:
    static bool Run(FileDialogRequest& r, QFileDialog::AcceptMode mode) {
        QFileDialog dialog(r.parent, r.title, r.initialFolder);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        // Qt asks before overwriting unless the request turns that off.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
        QStringList shown;
        for (const QString& f : r.filters)
            shown << ShownFilter(f);
        if (!shown.isEmpty()) {
            dialog.setOption(QFileDialog::HideNameFilterDetails);
            dialog.setNameFilters(shown);
            // An index outside the shown filters leaves Qt's default filter selected.
            if (r.filterIndex >= 0 && r.filterIndex < shown.size())
                dialog.selectNameFilter(shown[r.filterIndex]);
        }
        // Room for long Chinese names; the name column takes what the others leave.
        dialog.resize(std::max(dialog.width(), 760), std::max(dialog.height(), 480));
        // The lookup finds a view only when the dialog contains a child named "treeView";
        // otherwise the columns keep their own sizing.
        if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
            details->header()->setStretchLastSection(false);
            details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < details->header()->count(); ++column)
                details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
        if (!r.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(r.defaultSuffix);
        if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
        // On cancel or an empty selection the request keeps its old fileName and filterIndex.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        r.fileName = dialog.selectedFiles().constFirst();
        // The index is -1 when the selected filter is not among the shown ones, for example when
        // the request gave no filters.
        r.filterIndex = static_cast<int>(shown.indexOf(dialog.selectedNameFilter()));
        return true;
    }
};

// These are not owned; they are null until a Set call, which makes the accessors use the Qt
// implementations. Setting null restores those implementations.
IMessageBox* gBoxes = nullptr;
IFileDialog* gDialogs = nullptr;

} // namespace

bool InstallQtTranslations() {
    // Parented to the application so it lives as long as the application does; it is deleted here
    // only if loading fails.
    auto* translator = new QTranslator(qApp);
    // "qt" brings the catalogues it depends on (qtbase: buttons and the file dialog).
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

IMessageBox& MessageBoxes() {
    // Constructed on first use, so no QMessageBox work happens before the first box is requested.
    static QtMessageBoxes qtBoxes;
    return gBoxes ? *gBoxes : qtBoxes;
}
void SetMessageBoxes(IMessageBox* boxes) {
    gBoxes = boxes;
}

IFileDialog& FileDialogs() {
    static QtFileDialogs qtDialogs;
    return gDialogs ? *gDialogs : qtDialogs;
}
void SetFileDialogs(IFileDialog* dialogs) {
    gDialogs = dialogs;
}

} // namespace platform

#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace platform {
namespace {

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
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
        if (!r.filters.isEmpty()) {
            dialog.setNameFilters(r.filters);
            if (r.filterIndex >= 0 && r.filterIndex < r.filters.size())
                dialog.selectNameFilter(r.filters[r.filterIndex]);
        }
        if (!r.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(r.defaultSuffix);
        if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        r.fileName = dialog.selectedFiles().constFirst();
        r.filterIndex = static_cast<int>(r.filters.indexOf(dialog.selectedNameFilter()));
        return true;
    }
};

IMessageBox* gBoxes = nullptr;
IFileDialog* gDialogs = nullptr;

} // namespace

IMessageBox& MessageBoxes() {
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

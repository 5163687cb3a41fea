#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

enum class MsgIcon { Information, Question, Warning, Error };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

// Modal message boxes go through here, so window tests can script the answers.
class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    virtual MsgResult Show(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                           MsgButtons buttons) = 0;
};

struct FileDialogRequest {
    QWidget* parent = nullptr;
    QString title;
    QStringList filters; // Qt form: "Songs (*.mp3 *.wav)"
    int filterIndex = 0; // 0-based, in and out
    QString initialFolder;
    QString fileName;      // pre-filled name, in; chosen path, out
    QString defaultSuffix; // appended when the typed name has none
    bool confirmOverwrite = false;
};

// Modal open and save dialogs; false when the user cancels.
class IFileDialog {
public:
    virtual ~IFileDialog() = default;
    virtual bool GetOpenFileName(FileDialogRequest& request) = 0;
    virtual bool GetSaveFileName(FileDialogRequest& request) = 0;
};

// Loads Qt's own Chinese texts (dialog buttons, the file dialog) for the whole program, so its
// dialogs speak the program's language; false when they are not installed.
bool InstallQtTranslations();

// The current implementations; the Qt dialogs unless a test installed its own (nullptr restores).
IMessageBox& MessageBoxes();
void SetMessageBoxes(IMessageBox* boxes);
IFileDialog& FileDialogs();
void SetFileDialogs(IFileDialog* dialogs);

} // namespace platform

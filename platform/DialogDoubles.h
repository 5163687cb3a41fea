#pragma once
// Scripted stand-ins for the message boxes and file dialogs, for window tests.
#include <QList>
#include <deque>

#include "platform/Dialogs.h"

namespace platform {

struct ShownMessage {
    QString text;
    QString caption;
    MsgIcon icon;
    MsgButtons buttons;
};

// Records every box; answers from the queue, else Ok / Yes (whichever the buttons allow).
class ScriptedMessageBoxes final : public IMessageBox {
public:
    ScriptedMessageBoxes() { SetMessageBoxes(this); }
    ~ScriptedMessageBoxes() override { SetMessageBoxes(nullptr); }

    MsgResult Show(QWidget*, const QString& text, const QString& caption, MsgIcon icon,
                   MsgButtons buttons) override {
        shown.append({text, caption, icon, buttons});
        if (!answers.empty()) {
            const MsgResult r = answers.front();
            answers.pop_front();
            return r;
        }
        return (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) ? MsgResult::Yes
                                                                                    : MsgResult::Ok;
    }

    QList<ShownMessage> shown;
    std::deque<MsgResult> answers;
};

// Answers with the queued paths (an empty path = the user cancels); records every request.
class ScriptedFileDialogs final : public IFileDialog {
public:
    ScriptedFileDialogs() { SetFileDialogs(this); }
    ~ScriptedFileDialogs() override { SetFileDialogs(nullptr); }

    bool GetOpenFileName(FileDialogRequest& r) override { return Answer(r); }
    bool GetSaveFileName(FileDialogRequest& r) override { return Answer(r); }

    QList<FileDialogRequest> requests;
    std::deque<QString> answers;

private:
    bool Answer(FileDialogRequest& r) {
        requests.append(r);
        if (answers.empty()) return false;
        const QString path = answers.front();
        answers.pop_front();
        if (path.isEmpty()) return false;
        r.fileName = path;
        return true;
    }
};

} // namespace platform

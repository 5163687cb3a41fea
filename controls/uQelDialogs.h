#pragma once
// Open and save dialogs for wide file names, through the platform's file-dialog interface.
#include <QObject>
#include <QStringList>

enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofAllowMultiSelect = 1u << 3,
    ofExtensionDifferent = 1u << 4,
    ofPathMustExist = 1u << 5,
    ofFileMustExist = 1u << 6,
    ofNoChangeDir = 1u << 7,
    ofEnableSizing = 1u << 8
};
using TOpenOptions = unsigned;

class TQelCommDialog : public QObject {
    Q_OBJECT
public:
    explicit TQelCommDialog(QObject* parent = nullptr);

    QString FileName;
    QString InitialDir;
    QString Title;
    QString Filter; // "description|pattern|description|pattern"
    QStringList Files;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    unsigned OptionsEx = 0;
    int FilterIndex = 1; // 1-based
    QString DefaultExt;

    // Runs the dialog; true when the user confirmed.
    virtual bool Execute() = 0;

    // "desc|*.a;*.b|…" as Qt filters ("desc (*.a *.b)"); a description without a pattern is dropped.
    static QStringList ConvertFilter(const QString& filter);

protected:
    bool Run(bool save);
};

class TQelOpenDialog : public TQelCommDialog {
    Q_OBJECT
public:
    using TQelCommDialog::TQelCommDialog;
    bool Execute() override { return Run(false); }
};

class TQelSaveDialog : public TQelCommDialog {
    Q_OBJECT
public:
    using TQelCommDialog::TQelCommDialog;
    bool Execute() override { return Run(true); }
};

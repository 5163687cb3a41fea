#pragma once
// The modal window that follows a save to disk: progress, cancel, and the outcome.
#include <QDialog>
#include <cstdint>

class TQelButton;
class TQelForm;
class TQelLabel;
class TQelProgress;
class TRingMaker;

class TfrmExportProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportProgress(QWidget* parent = nullptr);
    ~TfrmExportProgress() override;

    // Takes over the ring maker's three events until the window closes.
    void Bind(TRingMaker* maker);
    // Centred on owner (the desktop when null), then the local event loop of the modal run.
    int ShowModal(QWidget* owner);

    void btnCancelClick();
    void btnOKClick();

    TQelLabel* lblProgress = nullptr;
    TQelProgress* pbExportRing = nullptr;
    TQelLabel* lblInfo = nullptr;
    TQelButton* btnCancel = nullptr;
    TQelButton* btnOK = nullptr;
    TQelForm* Skin = nullptr;

    // Whether the failure message has been shown (the render never reached its end).
    bool Failed() const { return failed_; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void RingProgress(uint16_t percent);
    void RingDone();
    void RingFail();
    void Unbind();

    TRingMaker* maker_ = nullptr;
    bool closing_ = false;
    bool failed_ = false;
};

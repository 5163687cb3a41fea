#include "audio/ufrmExportProgress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "audio/uRingMaker.h"
#include "controls/uQelButton.h"
#include "controls/uQelLabel.h"
#include "controls/uQelProgress.h"
#include "platform/Dialogs.h"
#include "platform/Numeric.h"
#include "platform/WindowSystem.h"
#include "skin/uQelForm.h"
#include "skin/uQelSkins.h"

namespace {} // namespace

TfrmExportProgress::TfrmExportProgress(QWidget* parent) : QDialog(parent) {
    PrepareSkinnedWindow(this, "frmExportProgress", tr("保存铃声到本地进度"), QSize(396, 111));

    lblProgress = MakeControl<TQelLabel>(this, "lblProgress", QRect(8, 28, 40, 14));
    lblProgress->SetAutoSize(true);
    lblProgress->SetCaption(tr("进度："));
    pbExportRing = MakeControl<TQelProgress>(this, "pbExportRing", QRect(57, 24, 304, 17));
    pbExportRing->SetMin(0);
    pbExportRing->SetMax(100);
    pbExportRing->SetPosition(0);
    pbExportRing->SetFormat(QStringLiteral("%2.0f%%"));
    lblInfo = MakeControl<TQelLabel>(this, "lblInfo", QRect(39, 68, 200, 14));
    QFont bold = lblInfo->font();
    bold.setBold(true);
    lblInfo->setFont(bold);
    lblInfo->SetAutoSize(true);
    lblInfo->SetCaption(tr("正在保存铃声......"));
    btnCancel = MakeControl<TQelButton>(this, "btnCancel", QRect(317, 66, 56, 16));
    btnCancel->setCursor(Qt::PointingHandCursor);
    btnCancel->SetCaption(tr("取  消"));
    btnCancel->OnClick = [this](QObject*) { btnCancelClick(); };
    btnOK = MakeControl<TQelButton>(this, "btnOK", QRect(317, 87, 56, 16));
    btnOK->setCursor(Qt::PointingHandCursor);
    btnOK->SetCaption(tr("确  定"));
    btnOK->OnClick = [this](QObject*) { btnOKClick(); };
    btnOK->hide();

    Skin = AttachSkinFrame(this, false);
    // The command a keyboard user may want while the ring is saved.
    btnCancel->setFocus(Qt::ActiveWindowFocusReason);
}

TfrmExportProgress::~TfrmExportProgress() {
    Unbind();
    SkinManager()->Unregister(this);
}

void TfrmExportProgress::Bind(TRingMaker* maker) {
    maker_ = maker;
    if (!maker_) return;
    maker_->OnProgress = [this](TRingMaker*, uint16_t percent) { RingProgress(percent); };
    maker_->OnDone = [this](TRingMaker*) { RingDone(); };
    maker_->OnFail = [this](TRingMaker*) { RingFail(); };
}

void TfrmExportProgress::Unbind() {
    if (!maker_) return;
    maker_->OnProgress = nullptr;
    maker_->OnDone = nullptr;
    maker_->OnFail = nullptr;
    maker_ = nullptr;
}

int TfrmExportProgress::ShowModal(QWidget* owner) {
    // A failure before the modal run (the output could not be opened) has already closed it.
    if (closing_) return result();
    platform::CentreOnOwner(this, owner);
    return exec();
}

void TfrmExportProgress::RingProgress(uint16_t percent) {
    const int max = pbExportRing->Max();
    pbExportRing->SetPosition(
        static_cast<int>(platform::RoundHalfEven(percent * static_cast<double>(max) / 100.0)));
}

void TfrmExportProgress::RingDone() {
    pbExportRing->SetPosition(pbExportRing->Max());
    btnOK->show();
    // The focus goes on to OK before Cancel hides, so Enter or Space closes the window.
    PassFocus(btnOK);
    btnCancel->hide();
    lblInfo->SetCaption(tr("铃声保存成功！"));
    update();
}

void TfrmExportProgress::RingFail() {
    failed_ = true;
    hide();
    platform::MessageBoxes().Show(
        nullptr,
        tr("保存铃声失败，请重新制作！\r\r可能原因:\r  1.编码失败;\r  "
           "2.保存文件名含有非GB2312字符;\r  3.文件正在被其他人或程序使用;\r......"),
        tr("提示"), platform::MsgIcon::Information, platform::MsgButtons::Ok);
    btnCancelClick();
}

void TfrmExportProgress::btnCancelClick() {
    if (maker_) maker_->Cancel();
    done(QDialog::Rejected);
}

void TfrmExportProgress::btnOKClick() {
    done(QDialog::Accepted);
}

void TfrmExportProgress::done(int result) {
    // Every way out (OK, cancel, failure, Escape) cancels a job still running and lets go of the
    // ring maker, so a later job never reaches this window. After success there is nothing to cancel.
    if (!closing_) {
        closing_ = true;
        if (maker_ && maker_->Busy()) maker_->Cancel();
        Unbind();
    }
    QDialog::done(result);
}

void TfrmExportProgress::closeEvent(QCloseEvent* e) {
    e->accept();
    btnCancelClick();
}

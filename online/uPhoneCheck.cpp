/*
 * Builds the phone dialog with fixed positions, the two edits holding hint texts as their real
 * text. The event filter clears a hint when the user comes to type in that edit. btnOKClick checks
 * in a fixed order, the number's form, then the picture's code, then the operator prefix from the
 * settings; the first failure shows a message and puts focus on the edit at fault, and only when
 * all pass does the dialog accept. The two free functions do the number and prefix checks and need
 * no dialog.
 */
#include "online/uPhoneCheck.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "controls/uQelButton.h"
#include "controls/uQelEdit.h"
#include "controls/uQelLabel.h"
#include "online/uQelVerifyImage.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/WindowSystem.h"
#include "skin/uQelForm.h"
#include "skin/uQelSkins.h"

namespace {
// What the boxes show until they are clicked.
QString PhoneHint() {
    return TCheckForm::tr("请输入移动手机号");
}
QString CodeHint() {
    return TCheckForm::tr("不分大小写");
}
constexpr int kPrefixListMax = 260;

} // namespace

// A text that is not a decimal number becomes 0 and fails; e.g. "13912345678" passes with 11
// characters and a value above 13000000000, while "12999999999" fails on the value.
bool IsPhoneNumberForm(const QString& text) {
    bool ok = false;
    qint64 value = text.toLongLong(&ok, 10);
    if (!ok) value = 0;
    return value > 13000000000LL && text.size() == 11;
}

// Digits build the current prefix; every non-digit compares it with the number's start, and only a
// comma starts a new prefix. E.g. list "134,135" and number "13512345678": at the comma "134" does
// not match and is cleared, and at the end "135" matches.
bool MatchesPhonePrefix(const QString& number, const QByteArray& list) {
    const auto matches = [&number](const QString& prefix) {
        return number.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
    };
    QString prefix;
    // Only the first 260 bytes of the list are read; the prefix in progress at that point is still
    // compared after the loop.
    for (qsizetype i = 0; i < list.size() && i < kPrefixListMax; ++i) {
        const char c = list[i];
        if (c >= '0' && c <= '9') {
            prefix += QLatin1Char(c);
            continue;
        }
        if (matches(prefix)) return true;
        if (c == ',') prefix.clear();
    }
    return matches(prefix);
}

TCheckForm::TCheckForm(QWidget* owner, const QString& programFolder)
    : QDialog(owner), programFolder_(programFolder) {
    PrepareSkinnedWindow(this, "CheckForm", QStringLiteral("VornTone"), QSize(388, 223));

    lbHelp = MakeControl<TQelLabel>(this, "lbHelp", QRect(40, 40, 300, 14));
    lbHelp->SetCaption(tr("请输入您的手机号码,开始上传"));
    lbPhoneNum = MakeControl<TQelLabel>(this, "lbPhoneNum", QRect(40, 80, 60, 14));
    lbPhoneNum->SetCaption(tr("手机号码"));
    edtPhoneNum = MakeControl<TQelEdit>(this, "edtPhoneNum", QRect(110, 76, 200, 21));
    // The hint is real text, so it is removed only by edtPhoneNumClick while the text still equals
    // it; typed text is never cleared.
    edtPhoneNum->setText(PhoneHint());
    lbCheckNum = MakeControl<TQelLabel>(this, "lbCheckNum", QRect(40, 121, 60, 14));
    lbCheckNum->SetCaption(tr("验证码"));
    edtCheckNum = MakeControl<TQelEdit>(this, "edtCheckNum", QRect(110, 117, 90, 21));
    edtCheckNum->setText(CodeHint());
    QelVerifyImage = MakeControl<TQelVerifyImage>(this, "QelVerifyImage", QRect(210, 112, 100, 31));
    lbChangeCheckNum = MakeControl<TQelLabel>(this, "lbChangeCheckNum", QRect(210, 148, 100, 14));
    lbChangeCheckNum->setCursor(Qt::PointingHandCursor);
    lbChangeCheckNum->SetCaption(tr("看不清,换一张"));
    lbChangeCheckNum->OnClick = [this](QObject*) { lbChangeCheckNumClick(); };
    btnOK = MakeControl<TQelButton>(this, "btnOK", QRect(160, 182, 68, 22));
    btnOK->setCursor(Qt::PointingHandCursor);
    btnOK->SetCaption(tr("确定"));
    btnOK->SetDefault(true);
    btnOK->OnClick = [this](QObject*) { btnOKClick(); };
    edtPhoneNum->installEventFilter(this);
    edtCheckNum->installEventFilter(this);
    // The first code is made after the control has its size, since the picture is drawn at that
    // size.
    QelVerifyImage->Loaded();
    // The edits are named by their captions; the link is reached by Tab like the button.
    edtPhoneNum->setAccessibleName(lbPhoneNum->Caption());
    edtCheckNum->setAccessibleName(lbCheckNum->Caption());
    lbChangeCheckNum->setFocusPolicy(Qt::TabFocus);
    // The picture's description must follow each new code; lbChangeCheckNumClick calls this again
    // after regenerating.
    DescribeCode();

    // FormCreate
    Skin = AttachSkinFrame(this, false);
    // Tab order is set after the skin frame exists, so its close button, when there is one, can
    // come last.
    QWidget::setTabOrder(edtPhoneNum, edtCheckNum);
    QWidget::setTabOrder(edtCheckNum, lbChangeCheckNum);
    QWidget::setTabOrder(lbChangeCheckNum, btnOK);
    if (Skin->CloseButton()) QWidget::setTabOrder(btnOK, Skin->CloseButton());
    edtPhoneNum->setFocus(Qt::ActiveWindowFocusReason);
}

void TCheckForm::DescribeCode() {
    // The picture's characters one by one, so that a screen reader spells them.
    QelVerifyImage->setAccessibleName(tr("验证码图片"));
    // Splitting on an empty string gives each character, e.g. code "A3KP" becomes "A 3 K P".
    QelVerifyImage->setAccessibleDescription(
        QelVerifyImage->Code().split(QString(), Qt::SkipEmptyParts).join(QLatin1Char(' ')));
}

TCheckForm::~TCheckForm() {
    SkinManager()->Unregister(this);
}

int TCheckForm::ShowModal() {
    platform::CentreOnOwner(this, parentWidget());
    return exec();
}

bool TCheckForm::eventFilter(QObject* watched, QEvent* e) {
    // A hint goes when the user comes to type: a click, Tab, or the first typed character.
    bool typing = false;
    if (e->type() == QEvent::FocusIn) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        // The focus the constructor gives at opening does not count as typing, so the phone hint
        // stays visible until the user acts.
        typing = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason;
    } else if (e->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(e)->text();
        // A printable key clears the hint before the edit gets the key, so the first typed
        // character replaces the hint.
        typing = !text.isEmpty() && text.at(0).isPrint();
    }
    if (e->type() == QEvent::MouseButtonPress || typing) {
        if (watched == edtPhoneNum) edtPhoneNumClick();
        if (watched == edtCheckNum) edtCheckNumClick();
    }
    // The event always goes on to the edit; the filter only watches.
    return QDialog::eventFilter(watched, e);
}

void TCheckForm::edtPhoneNumClick() {
    if (edtPhoneNum->text() == PhoneHint()) edtPhoneNum->clear();
}

void TCheckForm::edtCheckNumClick() {
    if (edtCheckNum->text() == CodeHint()) edtCheckNum->clear();
}

void TCheckForm::lbChangeCheckNumClick() {
    QelVerifyImage->Regenerate();
    DescribeCode();
}

void TCheckForm::Refuse(const QString& text, TQelEdit* focus) {
    platform::MessageBoxes().Show(this, text, tr("提示"), platform::MsgIcon::Information,
                                  platform::MsgButtons::Ok);
    // Focus is set after the message box has closed, on the edit the user must correct.
    focus->setFocus();
}

void TCheckForm::btnOKClick() {
    const QString number = edtPhoneNum->text();
    if (!IsPhoneNumberForm(number)) {
        Refuse(tr("输入的手机号码不正确"), edtPhoneNum);
        return;
    }
    // Both sides are upper-cased, so the comparison ignores letter case; an edit still holding its
    // hint never matches a code.
    if (QString::localeAwareCompare(edtCheckNum->text().toUpper(), QelVerifyImage->Code().toUpper()) != 0) {
        Refuse(tr("输入的验证码不正确"), edtCheckNum);
        return;
    }
    // The prefix list is read from the settings on every click, so a changed setting counts at
    // once.
    if (!MatchesPhonePrefix(number, platform::ReadSetting(programFolder_, "PhoneNum"))) {
        Refuse(tr("输入的手机号码不是移动的"), edtPhoneNum);
        return;
    }
    accept();
}

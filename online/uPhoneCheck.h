#pragma once
// The phone dialog: the user types a mobile number and the code of the verification picture; the
// number's form, the code and the operator prefix are checked before the send may go on.
#include <QDialog>

class TQelButton;
class TQelEdit;
class TQelForm;
class TQelLabel;
class TQelVerifyImage;

class TCheckForm : public QDialog {
    Q_OBJECT
public:
    // programFolder (with a trailing '/') holds optionv5.ini, whose "PhoneNum" lists the prefixes.
    explicit TCheckForm(QWidget* owner, const QString& programFolder);
    ~TCheckForm() override;

    // Centred on the owner; QDialog::Accepted only through a successful btnOKClick.
    int ShowModal();

    void btnOKClick();
    void edtPhoneNumClick();
    void edtCheckNumClick();
    void lbChangeCheckNumClick();

    TQelLabel* lbHelp = nullptr;
    TQelLabel* lbPhoneNum = nullptr;
    TQelEdit* edtPhoneNum = nullptr;
    TQelLabel* lbCheckNum = nullptr;
    TQelEdit* edtCheckNum = nullptr;
    TQelVerifyImage* QelVerifyImage = nullptr;
    TQelLabel* lbChangeCheckNum = nullptr;
    TQelButton* btnOK = nullptr;
    TQelForm* Skin = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Refuse(const QString& text, TQelEdit* focus);
    // Tells assistive technology what the verification picture shows.
    void DescribeCode();
    QString programFolder_;
};

// The operator check: whether number starts with one of the comma-separated prefixes of list,
// scanned as the settings file gives it (at most 260 characters; see the dialog).
bool MatchesPhonePrefix(const QString& number, const QByteArray& list);
// The number check: a decimal number above 13000000000 written in exactly 11 characters.
bool IsPhoneNumberForm(const QString& text);

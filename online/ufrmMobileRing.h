#pragma once
// The modal web window: one address in a browser filling a skinned window.
#include <QDialog>
#include <QString>
#include <functional>

class QWidget;
class TQelForm;
class TWebBrowser;

class TfrmMobileRing : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMobileRing(QWidget* parent = nullptr);
    ~TfrmMobileRing() override;

    QWidget* Panel1 = nullptr;
    TWebBrowser* WebBrowser1 = nullptr;
    TQelForm* Skin = nullptr;

    // Centred on the window that was active when it was made, or the screen.
    void CentreOnOwner(QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// Shows the address in a modal web window and returns when the user has closed it. A seam lets
// tests look at the window while it runs.
void ShowWebPage(const QString& address);
void SetShowWebPageHook(std::function<void(TfrmMobileRing* window)> hook);

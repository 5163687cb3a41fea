#pragma once
// The side panel's web frame: one service page, covered by a loading panel until the first
// document has loaded.
#include <QString>
#include <QWidget>

class TMessageRedirector;
class TQelFlashControl;
class TQelLabel;
class TQelPanel;
class TWebBrowser;

class TfmWeb : public QWidget {
    Q_OBJECT
public:
    explicit TfmWeb(QWidget* parent = nullptr);

    QString Url() const { return url_; }
    // A new address is stored and, with AutoNavigate, loaded; the current one changes nothing.
    void SetUrl(const QString& value);
    bool AutoNavigate() const { return autoNavigate_; }
    void SetAutoNavigate(bool value) { autoNavigate_ = value; }

    TWebBrowser* wb = nullptr;
    TQelPanel* plLoading = nullptr;
    TQelLabel* lbLoading = nullptr;
    TQelFlashControl* FlashLoading = nullptr;
    TMessageRedirector* Skin = nullptr;

    void wbDocumentComplete();
    void plLoadingResize();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QString url_;
    bool autoNavigate_ = false;
};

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
    // When the browser is made: with the frame, or by CreateBrowser. Making the first browser starts
    // the web engine (its processes and profile), a tenth of a second and more; the loading cover
    // stands in for the page meanwhile.
    enum class TBrowserStart { Now, Later };
    explicit TfmWeb(QWidget* parent = nullptr, TBrowserStart start = TBrowserStart::Now);

    // Makes the browser under the loading cover and, with AutoNavigate, loads Url; once only.
    void CreateBrowser();

    QString Url() const { return url_; }
    // A new address is stored and, with AutoNavigate, loaded; the current one changes nothing.
    void SetUrl(const QString& value);
    bool AutoNavigate() const { return autoNavigate_; }
    void SetAutoNavigate(bool value) { autoNavigate_ = value; }

    TWebBrowser* wb = nullptr; // null until the browser is made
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

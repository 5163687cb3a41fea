#pragma once
// The embedded browser of the web frame and the web window: a page that cannot be shown always
// ends in a page that says so, and links that ask for a new window open in this one.
#include <QString>
#include <QTimer>
#include <QWebEngineView>
#include <functional>

class TWebBrowser : public QWebEngineView {
    Q_OBJECT
public:
    // A server that takes longer than this to deliver the page gets the failure page.
    static constexpr int kDefaultLoadTimeout = 30000;

    explicit TWebBrowser(QWidget* parent = nullptr);

    // Loads an address as typed by a user or a setting ("http://…", "www.…", a local path).
    void Navigate(const QString& address);
    int LoadTimeout() const { return loadTimeout_; }
    void SetLoadTimeout(int ms) { loadTimeout_ = ms; }

    // document-complete: every page that finished, failure pages included.
    std::function<void(TWebBrowser* sender, bool ok)> OnDocumentComplete;

protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

private:
    void LoadFinished(bool ok);
    void TimedOut();
    void ShowFailure(const QString& reason);

    QTimer timer_;
    int loadTimeout_ = kDefaultLoadTimeout;
    QUrl requested_;
    bool showingFailure_ = false;
};

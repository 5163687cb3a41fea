#pragma once
// The embedded browser of the web frame and the web window: a page that cannot be shown always
// ends in a page that says so, and links that ask for a new window open in this one. The web engine
// itself lives in the browser module, loaded with the first browser; where it cannot be loaded a
// notice takes the page's place and the rest of the program works on.
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;
namespace platform {
class TBrowserView;
}

class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    // A server that takes longer than this to deliver the page gets the failure page.
    static constexpr int kDefaultLoadTimeout = 30000;

    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    // Loads an address as typed by a user or a setting ("http://…", "www.…", a local path).
    void Navigate(const QString& address);
    // Shows a page given as HTML (relative links resolve against base).
    void ShowHtml(const QString& html, const QUrl& base = QUrl());
    int LoadTimeout() const { return loadTimeout_; }
    void SetLoadTimeout(int ms) { loadTimeout_ = ms; }

    // Whether pages can show: false when the browser module could not be loaded.
    bool HasEngine() const { return view_ != nullptr; }
    // The page's title; empty without an engine.
    QString Title() const;

    // The page's text, handed to done later; an empty text without an engine.
    void PlainText(std::function<void(const QString&)> done);
    // Runs a script in the page; done gets its result.
    void RunJavaScript(const QString& script, std::function<void(const QVariant&)> done = {});

    // document-complete: every page that finished, failure pages included.
    std::function<void(TWebBrowser* sender, bool ok)> OnDocumentComplete;

signals:
    // The same moment as OnDocumentComplete, for any number of listeners.
    void DocumentComplete(bool ok);

private:
    void LoadStarted();
    void LoadFinished(bool ok);
    void HttpError(int status, const QUrl& url);
    void TimedOut();
    void ShowFailure(const QString& reason);

    platform::TBrowserView* view_ = nullptr;
    QLabel* notice_ = nullptr;
    QTimer timer_;
    int loadTimeout_ = kDefaultLoadTimeout;
    QUrl requested_;
    bool showingFailure_ = false;
};

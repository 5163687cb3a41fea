// The browser module: the only code that links the web engine. Loaded by platform/BrowserModule.
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/BrowserModule.h"

namespace {

// Puts the engine's view behind the module's TBrowserView interface, forwarding calls to the page
// and reporting load events through callbacks copied in at creation.
class TWebEngineView final : public QWebEngineView, public platform::TBrowserView {
public:
    TWebEngineView(QWidget* parent, platform::TBrowserEvents events)
        : QWebEngineView(parent), events_(std::move(events)) {
        // A failed load shows the engine's own error page instead of a blank view.
        settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
        connect(this, &QWebEngineView::loadStarted, this, [this] {
            if (events_.LoadStarted) events_.LoadStarted();
        });
        connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
            if (events_.LoadFinished) events_.LoadFinished(ok);
        });
        // Only failures in the HTTP status domain reach HttpError, with the status code and URL;
        // other failures surface only as LoadFinished(false).
        connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && events_.HttpError)
                events_.HttpError(info.errorCode(), info.url());
        });
    }

    QWidget* Widget() override { return this; }
    void Load(const QUrl& url) override { load(url); }
    void SetHtml(const QString& html, const QUrl& base) override { setHtml(html, base); }
    void Stop() override { page()->triggerAction(QWebEnginePage::Stop); }
    QString Title() override { return title(); }
    void SetAcceptLanguage(const QString& value) override { page()->profile()->setHttpAcceptLanguage(value); }
    void PlainText(std::function<void(const QString&)> done) override {
        // The text arrives later through the callback; a null callback is accepted and the text is
        // dropped.
        page()->toPlainText([done = std::move(done)](const QString& text) {
            if (done) done(text);
        });
    }
    void RunJavaScript(const QString& script, std::function<void(const QVariant&)> done) override {
        // Without a callback the script runs and no result is requested.
        if (done)
            page()->runJavaScript(script, [done = std::move(done)](const QVariant& result) { done(result); });
        else
            page()->runJavaScript(script);
    }

protected:
    // A request for a new window or tab loads into this same view, so such links stay here.
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType) override { return this; }

private:
    platform::TBrowserEvents events_;
};

} // namespace

// The exported C entry point of the module; a null events pointer gives a view with no callbacks.
extern "C" Q_DECL_EXPORT platform::TBrowserView*
VornBrowserCreateView1(QWidget* parent, const platform::TBrowserEvents* events) {
    return new TWebEngineView(parent, events ? *events : platform::TBrowserEvents{});
}

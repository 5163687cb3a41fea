#include "online/WebBrowser.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "online/ServiceLanguage.h"

namespace {

QString FailurePage(const QUrl& url, const QString& reason) {
    return QStringLiteral(u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%3</title></head>"
                          u"<body style=\"font-family:sans-serif;font-size:12px;color:#444;margin:24px\">"
                          u"<h3>%3</h3><p>%1</p><p style=\"color:#888\">%2</p></body></html>")
        .arg(reason.toHtmlEscaped(), url.toDisplayString().toHtmlEscaped(),
             TWebBrowser::tr("页面打开失败").toHtmlEscaped());
}

} // namespace

TWebBrowser::TWebBrowser(QWidget* parent) : QWebEngineView(parent) {
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TWebBrowser::TimedOut);
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        if (!showingFailure_) timer_.start(loadTimeout_);
    });
    connect(this, &QWebEngineView::loadFinished, this, &TWebBrowser::LoadFinished);
    // The engine's own error page covers network failures; an HTTP error with an empty body would
    // otherwise show a blank page.
    connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            QTimer::singleShot(0, this, [this, code = info.errorCode(), url = info.url()] {
                page()->toPlainText([this, code, url](const QString& text) {
                    if (text.trimmed().isEmpty() && url == requested_)
                        ShowFailure(tr("服务器返回错误 %1。").arg(code));
                });
            });
    });
}

void TWebBrowser::Navigate(const QString& address) {
    // The service's pages come in the window's language.
    page()->profile()->setHttpAcceptLanguage(QString::fromLatin1(ServiceAcceptLanguage()));
    requested_ = QUrl::fromUserInput(WithServiceLanguage(address));
    showingFailure_ = false;
    if (requested_.isEmpty()) {
        setHtml(QString());
        return;
    }
    load(requested_);
}

void TWebBrowser::LoadFinished(bool ok) {
    timer_.stop();
    const bool failure = showingFailure_;
    showingFailure_ = false;
    if (OnDocumentComplete) OnDocumentComplete(this, ok || failure);
}

void TWebBrowser::TimedOut() {
    ShowFailure(tr("服务器长时间没有响应。"));
}

void TWebBrowser::ShowFailure(const QString& reason) {
    timer_.stop();
    page()->triggerAction(QWebEnginePage::Stop);
    showingFailure_ = true;
    setHtml(FailurePage(requested_, reason), requested_);
}

// A link or script that opens a new window shows its page here.
QWebEngineView* TWebBrowser::createWindow(QWebEnginePage::WebWindowType) {
    return this;
}

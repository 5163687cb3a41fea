/*
 * Puts a page engine from the browser module into this widget, or a notice label when the module
 * cannot make one, and turns the engine's events into one document-complete report per page.
 * LoadStarted arms a single-shot timer; a timeout, or an HTTP error whose page has no text, makes
 * ShowFailure replace the page with a generated failure page. ShowFailure sets showingFailure_, so
 * that page's own load start does not arm the timer again and its finish is reported as ok.
 * Without an engine, every request to show something still ends in LoadFinished(false), posted
 * through the event loop.
 */
#include "online/WebBrowser.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "online/ServiceLanguage.h"
#include "platform/BrowserModule.h"

namespace {

// %3 is the title, used twice, %1 the reason and %2 the address; all three are HTML-escaped, so a
// reason or address holding "<" or "&" shows as text and cannot add markup.
QString FailurePage(const QUrl& url, const QString& reason) {
    return QStringLiteral(u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%3</title></head>"
                          u"<body style=\"font-family:sans-serif;font-size:12px;color:#444;margin:24px\">"
                          u"<h3>%3</h3><p>%1</p><p style=\"color:#888\">%2</p></body></html>")
        .arg(reason.toHtmlEscaped(), url.toDisplayString().toHtmlEscaped(),
             TWebBrowser::tr("页面打开失败").toHtmlEscaped());
}

} // namespace

TWebBrowser::TWebBrowser(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TWebBrowser::TimedOut);

    // The events reach this browser only while it exists: the view goes first in the destructor.
    platform::TBrowserEvents events;
    events.LoadStarted = [this] { LoadStarted(); };
    events.LoadFinished = [this](bool ok) { LoadFinished(ok); };
    events.HttpError = [this](int status, const QUrl& url) { HttpError(status, url); };
    QString why;
    // A null view means the module could not be loaded; why then holds the cause, used for the
    // warning and the notice's tooltip.
    view_ = platform::CreateBrowserView(this, std::move(events), &why);
    if (view_) {
        layout->addWidget(view_->Widget());
        return;
    }
    qWarning("web pages cannot be shown: %s", qPrintable(why));
    notice_ = new QLabel(tr("网页无法显示：浏览器组件无法载入，请重新安装本程序。其它功能照常可用。"), this);
    notice_->setObjectName(QStringLiteral("lbNoBrowser"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setMargin(12);
    notice_->setToolTip(why);
    notice_->setAutoFillBackground(true);
    QPalette palette = notice_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x44, 0x44, 0x44));
    notice_->setPalette(palette);
    layout->addWidget(notice_);
}

TWebBrowser::~TWebBrowser() {
    // The widget is deleted here, while timer_ and the other members still exist; QWidget's own
    // cleanup of children only runs after they are gone.
    if (view_) delete view_->Widget();
}

QString TWebBrowser::Title() const {
    return view_ ? view_->Title() : QString();
}

void TWebBrowser::Navigate(const QString& address) {
    requested_ = QUrl::fromUserInput(WithServiceLanguage(address));
    showingFailure_ = false;
    if (!view_) {
        // Whoever waits for the page (the frame's loading cover) hears that it will not come.
        QTimer::singleShot(0, this, [this] { LoadFinished(false); });
        return;
    }
    // The service's pages come in the window's language.
    view_->SetAcceptLanguage(QString::fromLatin1(ServiceAcceptLanguage()));
    // An empty address shows an empty document instead of asking the engine to load nothing.
    if (requested_.isEmpty()) {
        view_->SetHtml(QString(), QUrl());
        return;
    }
    view_->Load(requested_);
}

void TWebBrowser::ShowHtml(const QString& html, const QUrl& base) {
    showingFailure_ = false;
    if (view_)
        view_->SetHtml(html, base);
    else
        QTimer::singleShot(0, this, [this] { LoadFinished(false); });
}

void TWebBrowser::PlainText(std::function<void(const QString&)> done) {
    if (view_) {
        view_->PlainText(std::move(done));
        return;
    }
    QTimer::singleShot(0, this, [done = std::move(done)] {
        if (done) done(QString());
    });
}

void TWebBrowser::RunJavaScript(const QString& script, std::function<void(const QVariant&)> done) {
    if (view_) view_->RunJavaScript(script, std::move(done));
}

void TWebBrowser::LoadStarted() {
    // The failure page's own load start must not arm the timer again, or it would time out and be
    // replaced by itself.
    if (!showingFailure_) timer_.start(loadTimeout_);
}

void TWebBrowser::LoadFinished(bool ok) {
    timer_.stop();
    const bool failure = showingFailure_;
    showingFailure_ = false;
    // A shown failure page counts as a finished page, so it reports true; the flag is cleared
    // first so the next load reports its own result.
    if (OnDocumentComplete) OnDocumentComplete(this, ok || failure);
    emit DocumentComplete(ok || failure);
}

// The engine's own error page covers network failures; an HTTP error with an empty body would
// otherwise show a blank page.
void TWebBrowser::HttpError(int status, const QUrl& url) {
    // Deferred, then checked against the page text: only a page with no text is replaced, and only
    // while requested_ still names the failed address, so a later Navigate is not overwritten. The
    // QPointer drops the answer if the browser is gone when the text arrives.
    QTimer::singleShot(0, this, [this, status, url] {
        PlainText([self = QPointer<TWebBrowser>(this), status, url](const QString& text) {
            if (self && text.trimmed().isEmpty() && url == self->requested_)
                self->ShowFailure(tr("服务器返回错误 %1。").arg(status));
        });
    });
}

void TWebBrowser::TimedOut() {
    ShowFailure(tr("服务器长时间没有响应。"));
}

void TWebBrowser::ShowFailure(const QString& reason) {
    timer_.stop();
    // The timer is stopped even without an engine; there is then no page to replace.
    if (!view_) return;
    view_->Stop();
    showingFailure_ = true;
    // The failure page takes the requested address as its base, so it stands in for that address.
    view_->SetHtml(FailurePage(requested_, reason), requested_);
}

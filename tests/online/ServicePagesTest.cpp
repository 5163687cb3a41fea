// The ring service's pages as the program shows them: in the embedded browser, loaded completely,
// naming the ring, with no script error (the pages carry no scripts; a stray one would be refused by
// their content policy and reported here).
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>

#include "tests/service/ServiceTestSupport.h"
#include "tests/support/EmbeddedBrowser.h"
#include "tests/support/TestApp.h"

namespace {

// Keeps only error-level console messages, each with its line number; the source argument is
// ignored.
class RecordingPage : public QWebEnginePage {
public:
    QStringList errors;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString&) override {
        if (level == ErrorMessageLevel) errors << QStringLiteral("%1 (line %2)").arg(message).arg(line);
    }
};

// finished stays false when loading did not end within 30 s, and the other fields are then left
// empty.
struct TLoaded {
    bool finished = false;
    bool ok = false;
    QString title;
    QString text;
    QStringList errors;
};

// Runs a local event loop twice: first until loadFinished or 30 s pass, then until the
// asynchronous toPlainText callback delivers the text or 10 s pass. Console errors are copied
// last, so messages logged while the text was extracted are included.
TLoaded Load(const QString& url) {
    RecordingPage page;
    TLoaded result;
    QEventLoop loop;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
        result.finished = true;
        result.ok = ok;
        loop.quit();
    });
    // Giving the timer the loop as context ties the timeout to the loop's lifetime.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    page.load(QUrl(url));
    loop.exec();
    if (!result.finished) return result;
    result.title = page.title();
    page.toPlainText([&](const QString& text) {
        result.text = text;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    result.errors = page.errors;
    return result;
}

} // namespace

// Starts the ring service over a fresh data folder. Every page must finish loading, succeed and
// have a title. It must also show the expected text when one is given and log no script error.
TEST(ServicePages, RenderCompletelyAndNameTheirRings) {
    (void)vt_test::kBrowserPrepared;
    vt_test::GuiApp();
    QTemporaryDir data;
    vt_test::ServiceProcess service;
    QString error;
    // A failed start stops the test and prints the reason the service reported.
    ASSERT_TRUE(service.Start(data.filePath(QStringLiteral("service")), {}, &error)) << error.toStdString();
    struct Case {
        QString path;
        QString expected; // text the page must show
    };
    const Case cases[] = {
        {QStringLiteral("/ring?id=1"), QStringLiteral(u"茉莉花")},
        {QStringLiteral("/pinda"), QStringLiteral(u"欢乐颂")},
        {QStringLiteral("/pinda?q=%E5%B0%8F%E6%98%9F%E6%98%9F"), QStringLiteral(u"小星星")},
        {QStringLiteral("/otherring?song=%E8%8C%89%E8%8E%89%E8%8A%B1"), QStringLiteral(u"茉莉花")},
        {QStringLiteral("/tophone?ring=1&phone=13912345678"), QStringLiteral(u"茉莉花")},
        {QStringLiteral("/tonehall/help/index.html"), QString()},
        {QStringLiteral("/apperror.html"), QString()},
        // What the program shows when its window is English.
        {QStringLiteral("/ring?id=1&lang=en"), QStringLiteral(u"Download ring")},
        {QStringLiteral("/pinda?lang=en"), QStringLiteral(u"All rings (6)")},
        {QStringLiteral("/tonehall/help/index.html?lang=en"), QStringLiteral(u"“Save and send to phone”")},
    };
    for (const Case& c : cases) {
        const TLoaded page = Load(service.Url(c.path));
        ASSERT_TRUE(page.finished) << c.path.toStdString();
        EXPECT_TRUE(page.ok) << c.path.toStdString();
        EXPECT_FALSE(page.title.isEmpty()) << c.path.toStdString();
        // Cases with no expected text still check loading, the title and script errors.
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(page.text.contains(c.expected))
                << c.path.toStdString() << ": " << page.text.toStdString();
        }
        EXPECT_TRUE(page.errors.isEmpty())
            << c.path.toStdString() << ": " << page.errors.join('\n').toStdString();
    }
}

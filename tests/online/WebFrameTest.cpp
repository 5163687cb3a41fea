/*
 * Tests three things against LocalServer, a raw QTcpServer on localhost that records every GET:
 * the web frame TfmWeb, the page window shown by ShowWebPage, and a frame whose browser is made
 * later. Each fixture test creates the GUI application first, then the server and a shown frame.
 * Tests steer the frame with SetUrl and SetAutoNavigate and poll with WaitFor, which runs the
 * event loop, until the loading cover plLoading hides or the page text read asynchronously by
 * PageText contains what is expected. The window tests install a hook through SetShowWebPageHook
 * that runs inside ShowWebPage, checks the window and then closes it so ShowWebPage returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QWebEnginePage>
#include <cstdlib>
#include <memory>

#include "controls/uQelFlash.h"
#include "controls/uQelLabel.h"
#include "controls/uQelPanel.h"
#include "online/WebBrowser.h"
#include "online/ufmWeb.h"
#include "online/ufrmMobileRing.h"
#include "tests/support/EmbeddedBrowser.h"
#include "tests/support/TestApp.h"

namespace {

// Serves "/ok" (a page), "/missing" (404 with an empty body) and "/silent" (never answers).
class LocalServer : public QObject {
public:
    // Port 0 lets the system pick a free port, which Url reads back. Accepted sockets are children
    // of the server and are answered from their own readyRead.
    LocalServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { Answer(s); });
        });
    }
    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
    }
    QStringList requests;  // paths
    QStringList targets;   // paths with their queries
    QStringList languages; // Accept-Language headers

private:
    // The target is the second space-separated word of the request line, e.g. "/ok?lang=zh" from
    // "GET /ok?lang=zh HTTP/1.1". The path is the part of the target before '?'.
    void Answer(QTcpSocket* s) {
        const QByteArray request = s->readAll();
        const QByteArray target = request.split(' ').value(1);
        // The pages are asked for in the window's language (?lang=…): served by their path.
        const QByteArray path = target.split('?').value(0);
        // Requests other than GET are neither recorded nor answered.
        if (!request.startsWith("GET ")) return;
        requests << QString::fromLatin1(path);
        targets << QString::fromLatin1(target);
        // The header name is matched case-insensitively; mid(16) drops the 16 characters of
        // "accept-language:" before trimming the value.
        for (const QByteArray& line : request.split('\n'))
            if (line.toLower().startsWith("accept-language:"))
                languages << QString::fromLatin1(line.mid(16).trimmed());
        if (path == "/ok") {
            const QByteArray body = "<html><head><title>ok</title></head><body>Hello ring</body></html>";
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        } else if (path == "/missing") {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        } else if (path != "/silent") {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        }
    }
    QTcpServer server_;
};

// Polls done every 20 ms through QTest::qWait, which keeps sockets, the browser and timers
// working. Returns false once more than ms milliseconds have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// Starts an asynchronous toPlainText and waits up to 3 seconds. With no answer by then it returns
// an empty string; a later answer writes only into the shared state.
QString PageText(QWebEngineView* view) {
    // The answer may come after we stopped waiting (or when the page goes), so it owns its state.
    auto state = std::make_shared<std::pair<bool, QString>>(false, QString());
    view->page()->toPlainText([state](const QString& t) {
        state->second = t;
        state->first = true;
    });
    WaitFor([&] { return state->first; }, 3000);
    return state->second;
}

// Asks the system for a free port, then closes the listener, so the returned port has nothing
// listening and a connection to it is refused.
int DeadPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

class WebFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        vt_test::GuiApp();
        // Made after the application object, which its sockets need.
        local = std::make_unique<LocalServer>();
        // Each test gets a new, shown frame whose browser exists from the start.
        frame = std::make_unique<TfmWeb>();
        frame->show();
    }
    std::unique_ptr<LocalServer> local;
    std::unique_ptr<TfmWeb> frame;
    LocalServer& server() { return *local; }
};

} // namespace

// SetUrl before SetAutoNavigate(true) only stores the address: nothing is requested and the cover
// stays. A new host spelling then loads, and setting that same address again must add no /ok
// request to the count taken before.
TEST_F(WebFrameTest, AddressWaitsForAutoNavigateAndTheCoverGoesOnDocumentComplete) {
    frame->SetUrl(server().Url("/ok"));
    QTest::qWait(300);
    EXPECT_TRUE(server().requests.isEmpty()) << "stored, not loaded, before AutoNavigate";
    EXPECT_TRUE(frame->plLoading->isVisible());
    frame->SetAutoNavigate(true);
    // Another spelling of the same page is a new address.
    const QString address =
        server().Url("/ok").replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    frame->SetUrl(address);
    ASSERT_TRUE(WaitFor([&] { return !frame->plLoading->isVisible(); }));
    EXPECT_TRUE(frame->wb->isVisible());
    EXPECT_TRUE(PageText(frame->wb).contains(QStringLiteral("Hello ring")));
    const int served = server().requests.count(QStringLiteral("/ok"));
    frame->SetUrl(address);
    QTest::qWait(300);
    EXPECT_EQ(server().requests.count(QStringLiteral("/ok")), served) << "the same address loads nothing";
}

// The first load carries lang=zh and a Chinese Accept-Language. With the English catalogue
// installed, the frame must append lang=en with & to an address that already has a query, and send
// Accept-Language en.
TEST_F(WebFrameTest, PagesAreAskedForInTheWindowsLanguage) {
    frame->SetAutoNavigate(true);
    frame->SetUrl(server().Url("/ok"));
    ASSERT_TRUE(WaitFor([&] { return server().targets.contains(QStringLiteral("/ok?lang=zh")); }));
    EXPECT_EQ(server().languages.value(0), QStringLiteral("zh-CN,zh;q=0.9"));
    // The English catalogue the build made, as the program loads it.
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(VT_PROGRAM_DIR "/translations/vorntone_en.qm")));
    QCoreApplication::installTranslator(&english);
    frame->SetUrl(server().Url("/ok?page=2"));
    const bool asked =
        WaitFor([&] { return server().targets.contains(QStringLiteral("/ok?page=2&lang=en")); });
    // The translator is removed before the assertions, so a failure cannot leave English installed
    // for later tests.
    QCoreApplication::removeTranslator(&english);
    ASSERT_TRUE(asked) << qPrintable(server().targets.join(QLatin1Char(' ')));
    EXPECT_EQ(server().languages.last(), QStringLiteral("en"));
    EXPECT_TRUE(WaitFor([&] { return PageText(frame->wb).contains(QStringLiteral("Hello ring")); }));
}

// Three failing loads: a 404, a port where nothing listens, and a server that never answers. Each
// must end in a page whose text tells of the failure.
TEST_F(WebFrameTest, NotFoundAndDeadPortAndSilentServerEndInAPageThatSaysSo) {
    frame->SetAutoNavigate(true);
    frame->SetUrl(server().Url("/missing"));
    ASSERT_TRUE(WaitFor([&] { return !frame->plLoading->isVisible(); }));
    EXPECT_TRUE(WaitFor([&] { return PageText(frame->wb).contains(QStringLiteral("404")); }, 10000))
        << PageText(frame->wb).toStdString();

    frame->SetUrl(QStringLiteral("http://127.0.0.1:%1/").arg(DeadPort()));
    EXPECT_TRUE(WaitFor([&] {
        const QString t = PageText(frame->wb);
        // Either the engine's own error code or the frame's failure text is accepted.
        return t.contains(QStringLiteral("ERR_CONNECTION_REFUSED")) ||
               t.contains(QStringLiteral(u"页面打开失败"));
    })) << PageText(frame->wb).toStdString();

    // A 1.5-second load timeout lets the silent case end well within WaitFor's 30 seconds.
    frame->wb->SetLoadTimeout(1500);
    frame->SetUrl(server().Url("/silent"));
    EXPECT_TRUE(WaitFor([&] { return PageText(frame->wb).contains(QStringLiteral(u"没有响应")); }))
        << PageText(frame->wb).toStdString();
}

// With no Flash player the animation stays hidden, and lbLoading must still be centred
// horizontally at each width. The odd width 211 checks that the centring uses integer division.
TEST_F(WebFrameTest, LoadingLabelStaysCentredWithoutTheAnimation) {
    EXPECT_FALSE(frame->FlashLoading->isVisible()) << "no Flash player here";
    for (int w : {320, 500, 211}) {
        frame->resize(w, 395);
        QApplication::processEvents();
        EXPECT_EQ(frame->lbLoading->x(), (w - frame->lbLoading->width()) / 2) << w;
    }
}

// ShowWebPage returns only once its window closes, so the hook does every check from inside it and
// closes the window last. The hook is cleared afterwards so later tests do not run it.
TEST(WebWindowTest, ShowWebPageShowsALocalPageAndReturnsWhenClosed) {
    vt_test::GuiApp();
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("ring.html"));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><a id='x' href='other.html' target='_blank'>Local ring page</a></body></html>");
    f.close();
    QFile other(dir.filePath(QStringLiteral("other.html")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("<html><body>Second page</body></html>");
    other.close();

    QString text, second, title;
    QSize size;
    SetShowWebPageHook([&](TfrmMobileRing* w) {
        title = w->windowTitle();
        size = w->size();
        WaitFor([&] { return PageText(w->WebBrowser1).contains(QStringLiteral("Local ring page")); });
        text = PageText(w->WebBrowser1);
        // A link to a new window stays in this one.
        w->WebBrowser1->page()->runJavaScript(QStringLiteral("document.getElementById('x').click()"));
        WaitFor([&] { return PageText(w->WebBrowser1).contains(QStringLiteral("Second page")); });
        second = PageText(w->WebBrowser1);
        w->close();
    });
    ShowWebPage(page);
    SetShowWebPageHook(nullptr);
    EXPECT_EQ(title, QStringLiteral(u"Vorn手机铃声"));
    // Only lower bounds are checked, at least 498 by 419.
    EXPECT_GE(size.width(), 498);
    EXPECT_GE(size.height(), 419);
    EXPECT_TRUE(text.contains(QStringLiteral("Local ring page")));
    EXPECT_TRUE(second.contains(QStringLiteral("Second page")));
}

// Runs twice, with focus on the page and with focus in a text input, since the key is then held by
// the web content rather than the window. Escape must hide the window within 5 seconds.
TEST(WebWindowTest, EscapeClosesTheWebWindowWhereverTheKeyboardIs) {
    vt_test::GuiApp();
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("ring.html"));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><p>A ring page</p><input id='q' value='text'></body></html>");
    f.close();
    for (const bool inField : {false, true}) {
        SCOPED_TRACE(inField ? "in a text field" : "on the page");
        bool closedByEscape = false;
        SetShowWebPageHook([&](TfrmMobileRing* w) {
            WaitFor([&] { return PageText(w->WebBrowser1).contains(QStringLiteral("A ring page")); });
            w->activateWindow();
            w->WebBrowser1->setFocus();
            if (inField)
                w->WebBrowser1->page()->runJavaScript(QStringLiteral("document.getElementById('q').focus()"));
            QTest::qWait(200);
            // Sends the key to whichever widget holds focus, falling back to the browser when none
            // does.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w->WebBrowser1;
            QTest::keyClick(target, Qt::Key_Escape);
            closedByEscape = WaitFor([&] { return !w->isVisible(); }, 5000);
            // If Escape did not close the window, the hook closes it itself so that ShowWebPage
            // returns and the loop goes on.
            if (!closedByEscape) w->close();
        });
        ShowWebPage(page);
        SetShowWebPageHook(nullptr);
        EXPECT_TRUE(closedByEscape);
    }
}

// The main window shows its first frame before the web engine starts: the frame is made without its
// browser, the cover stands in for the page, and the browser made later loads the address given
// meanwhile under the cover.
TEST_F(WebFrameTest, BrowserMadeLaterLoadsTheAddressGivenMeanwhileUnderTheCover) {
    // Made with TBrowserStart::Later, so wb stays null until CreateBrowser.
    auto later = std::make_unique<TfmWeb>(nullptr, TfmWeb::TBrowserStart::Later);
    later->resize(320, 395);
    later->show();
    EXPECT_EQ(later->wb, nullptr);
    later->SetAutoNavigate(true);
    later->SetUrl(server().Url("/ok"));
    later->resize(300, 380); // resizing without a browser keeps the cover centred, and nothing else
    QTest::qWait(300);
    EXPECT_TRUE(server().requests.isEmpty()) << "nothing can load before the browser exists";
    EXPECT_TRUE(later->plLoading->isVisible());
    // Without a browser the cover fills the whole frame.
    EXPECT_EQ(later->plLoading->geometry(), later->rect());

    later->CreateBrowser();
    ASSERT_NE(later->wb, nullptr);
    // qWait(0) lets the events posted by CreateBrowser run once before the placement is checked.
    QTest::qWait(0);
    // Under the cover until the page is there.
    const QObjectList& kids = later->children();
    // A lower index in the child list means the browser is stacked beneath the cover.
    EXPECT_LT(kids.indexOf(later->wb), kids.indexOf(later->plLoading));
    // The browser overhangs the 300 by 380 frame by one pixel on every side, so it sits at (-1,
    // -1) with size 302 by 382.
    EXPECT_EQ(later->wb->geometry(), QRect(-1, -1, 302, 382));
    ASSERT_TRUE(WaitFor([&] { return !later->plLoading->isVisible(); }));
    EXPECT_TRUE(later->wb->isVisible());
    EXPECT_TRUE(PageText(later->wb).contains(QStringLiteral("Hello ring")));
    // The address stored before the browser existed is requested exactly once.
    EXPECT_EQ(server().requests.count(QStringLiteral("/ok")), 1);
    TWebBrowser* made = later->wb;
    // A second call must keep the first browser rather than make another.
    later->CreateBrowser();
    EXPECT_EQ(later->wb, made) << "made once";
}

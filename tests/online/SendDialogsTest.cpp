/*
 * Tests the verification-image widget, the phone-check dialog and the send-to-mobile window, each
 * driven directly through its click handlers rather than real input. For each test, Folder writes
 * an optionv5.ini into a temporary directory, and the dialogs read their settings from it. The
 * SendWindow tests point the UpLoad setting at a TestHttpServer and replace ShowWebPage so page
 * addresses are recorded, not opened. They then schedule a WhileModal callback before calling the
 * blocking UploadRingFile or RenderAndUpload. That callback runs inside the window's modal loop,
 * where it checks progress and captions and presses OK or Cancel to end the call.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include "audio/uRingMaker.h"
#include "controls/uQelButton.h"
#include "controls/uQelEdit.h"
#include "controls/uQelLabel.h"
#include "controls/uQelProgress.h"
#include "online/uPhoneCheck.h"
#include "online/uQelVerifyImage.h"
#include "online/ufrmSendToMobile.h"
#include "platform/DialogDoubles.h"
#include "tests/online/TestHttpServer.h"
#include "tests/support/TestApp.h"

using vt_test::HttpReply;
using vt_test::HttpRequest;
using vt_test::TestHttpServer;

namespace {

// Holds the files the dialogs read; path ends in a slash so file names append directly, and the
// directory is removed with the Folder.
class Folder {
public:
    Folder() { path = dir.path() + QLatin1Char('/'); }
    // Each call replaces optionv5.ini with a [Klingmo] section followed by the given lines,
    // written as-is, so callers supply their own CRLF line ends.
    void Settings(const QByteArray& lines) {
        QFile f(path + QStringLiteral("optionv5.ini"));
        f.open(QIODevice::WriteOnly);
        f.write("[Klingmo]\r\n" + lines);
    }
    // Writes the bytes as ring.mp3 and returns its full path; the content is never checked for
    // being audio here.
    QString Ring(const QByteArray& bytes) {
        const QString p = path + QStringLiteral("ring.mp3");
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }
    QTemporaryDir dir;
    QString path;
};

// Runs fn every 10 ms while a modal loop runs, until it answers true.
void WhileModal(std::function<bool()> fn) {
    // The timer has no parent and is freed only through deleteLater after fn answers true. It must
    // be set up before the blocking call, since it fires only from inside that call's event loop,
    // and everything fn captures by reference must outlive that loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
        if (fn()) timer->deleteLater();
    });
    timer->start();
}

} // namespace

TEST(VerifyImage, CodesUseTheirAlphabetAndEveryPictureIsNew) {
    vt_test::GuiApp();
    TQelVerifyImage v;
    v.resize(100, 31);
    v.Loaded();
    EXPECT_EQ(v.Code().size(), 4);
    EXPECT_EQ(v.Picture().size(), QSize(100, 31));
    // No two characters the picture draws alike: 20 letters without B, I, L, O, S and Z, 7 digits
    // without 0, 1 and 7.
    const QString alphabet = QStringLiteral("ACDEFGHJKMNPQRTUVWXY2345689");
    QSet<QChar> seen;
    v.SetCount(2000);
    EXPECT_EQ(v.Count(), 2000);
    for (const QChar c : v.Code()) {
        EXPECT_TRUE(alphabet.contains(c)) << c.toLatin1();
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), alphabet.size());
    // Letters come from 35 of 100 draws; digits from 65.
    const QString many = v.Code();
    const auto letters = std::count_if(many.begin(), many.end(), [](QChar c) { return c.isLetter(); });
    EXPECT_NEAR(letters / 2000.0, 0.35, 0.05);

    // SetCount keeps the current code when the count is zero, negative or unchanged; only
    // Regenerate forces a new code and picture.
    v.SetCount(4);
    const QString code = v.Code();
    const QImage picture = v.Picture();
    v.SetCount(0);  // ignored
    v.SetCount(-3); // ignored
    v.SetCount(4);  // the same: ignored
    EXPECT_EQ(v.Code(), code);
    v.Regenerate();
    EXPECT_EQ(v.Code().size(), 4);
    EXPECT_NE(v.Picture(), picture);

    // Green glyph pixels and the faint grey noise are both there.
    int green = 0, noise = 0;
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb p = v.Picture().pixel(x, y);
            // Noise dots are recognised by one exact translucent colour, glyph pixels by being
            // opaque, strongly green and nearly without red.
            if (p == 0x44555555u) ++noise;
            if (qAlpha(p) == 255 && qGreen(p) > 150 && qRed(p) < 40) ++green;
        }
    EXPECT_GT(noise, 300); // 676 dots, some on the same pixel or under later ones
    EXPECT_GT(green, 20);
}

// IsPhoneNumberForm accepts only 11 digits, and rejects the hint text and "13000000000" while
// accepting "13000000001". MatchesPhonePrefix scans a comma-separated list: an empty list or an
// empty item matches any number, and a prefix longer than the number never matches.
TEST(PhoneDialog, NumberFormAndPrefixes) {
    EXPECT_FALSE(IsPhoneNumberForm(QStringLiteral("13000000000")));
    EXPECT_TRUE(IsPhoneNumberForm(QStringLiteral("13000000001")));
    EXPECT_FALSE(IsPhoneNumberForm(QStringLiteral("013912345678"))); // 12 characters
    EXPECT_FALSE(IsPhoneNumberForm(QStringLiteral(u"请输入移动手机号")));
    EXPECT_FALSE(IsPhoneNumberForm(QStringLiteral("1391234567x")));
    EXPECT_FALSE(IsPhoneNumberForm(QStringLiteral("1391234567")));

    const QString n = QStringLiteral("13912345678");
    EXPECT_TRUE(MatchesPhonePrefix(n, ""));
    EXPECT_TRUE(MatchesPhonePrefix(n, "134,135,139")); // the last prefix, at the end of the scan
    EXPECT_TRUE(MatchesPhonePrefix(n, "139,150"));     // the first, at its comma
    EXPECT_FALSE(MatchesPhonePrefix(n, "134,135,150"));
    EXPECT_TRUE(MatchesPhonePrefix(n, "134,135,")); // ends with a comma: the empty prefix
    EXPECT_TRUE(MatchesPhonePrefix(n, "13"));
    EXPECT_FALSE(MatchesPhonePrefix(n, "1391234567890"));
}

// The allowed prefixes come from PhoneNum in the folder's optionv5.ini. ScriptedMessageBoxes
// records each box instead of showing it. The cases show the order of checks: number form, then
// the typed code, then the prefix. The third case has a good number but a wrong code and gets the
// code message; the fourth has the right code but a foreign prefix. A lower-case code is accepted,
// so the comparison ignores case.
TEST(PhoneDialog, ChecksInOrderAndKeepsTheDialogOpen) {
    vt_test::GuiApp();
    Folder folder;
    folder.Settings("PhoneNum=134,135,136,137,138,139\r\n");
    platform::ScriptedMessageBoxes boxes;
    TCheckForm dialog(nullptr, folder.path);
    EXPECT_EQ(dialog.edtPhoneNum->text(), QStringLiteral(u"请输入移动手机号"));
    EXPECT_EQ(dialog.edtCheckNum->text(), QStringLiteral(u"不分大小写"));
    const QString code = dialog.QelVerifyImage->Code();
    ASSERT_EQ(code.size(), 4);

    const struct {
        QString number;
        QString typed;
        const char16_t* message; // null: accepted
    } cases[] = {
        {QStringLiteral(u"请输入移动手机号"), code, u"输入的手机号码不正确"},
        {QStringLiteral("13000000000"), code, u"输入的手机号码不正确"},
        {QStringLiteral("13912345678"), QStringLiteral("XXXX"), u"输入的验证码不正确"},
        {QStringLiteral("15012345678"), code, u"输入的手机号码不是移动的"},
        {QStringLiteral("13912345678"), code.toLower(), nullptr},
    };
    for (const auto& c : cases) {
        boxes.shown.clear();
        // Resetting the result keeps an acceptance from an earlier case from hiding a rejection in
        // this one.
        dialog.setResult(0);
        dialog.edtPhoneNum->setText(c.number);
        dialog.edtCheckNum->setText(c.typed);
        dialog.btnOKClick();
        if (!c.message) {
            EXPECT_TRUE(boxes.shown.isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1) << c.number.toStdString();
        EXPECT_EQ(boxes.shown[0].text, QString::fromUtf16(c.message));
        EXPECT_EQ(boxes.shown[0].caption, QStringLiteral(u"提示"));
        EXPECT_EQ(boxes.shown[0].icon, platform::MsgIcon::Information);
        // A rejected entry leaves the result unaccepted, so the dialog stays open for another try.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }

    // Clicking an edit that still shows its hint clears it; typed text stays.
    dialog.edtPhoneNum->setText(QStringLiteral(u"请输入移动手机号"));
    dialog.edtPhoneNumClick();
    EXPECT_TRUE(dialog.edtPhoneNum->text().isEmpty());
    dialog.edtCheckNum->setText(QStringLiteral("AB"));
    dialog.edtCheckNumClick();
    EXPECT_EQ(dialog.edtCheckNum->text(), QStringLiteral("AB"));

    // "看不清,换一张" gives a new code and picture; the count stays 4.
    const QImage before = dialog.QelVerifyImage->Picture();
    dialog.lbChangeCheckNumClick();
    EXPECT_EQ(dialog.QelVerifyImage->Count(), 4);
    EXPECT_NE(dialog.QelVerifyImage->Picture(), before);
}

// Settings aims UpLoad at the test server and gives ToPhone three %s slots and ToPerson two.
// Window builds the window over the same folder and records every page address in pages.
class SendWindow : public ::testing::Test {
protected:
    void SetUp() override { vt_test::GuiApp(); }

    void Settings(const TestHttpServer& server) {
        folder.Settings("UpLoad=" + server.Url("/ring/upload") +
                        "\r\nToPhone=http://svc/tophone?id=%s&n=%s&y=%s\r\n"
                        "ToPerson=http://svc/space?id=%s&y=%s\r\n");
    }

    std::unique_ptr<TfrmSendToMobile> Window() {
        auto w = std::make_unique<TfrmSendToMobile>(nullptr, folder.path);
        w->ShowWebPage = [this](const QString& a) { pages.append(a); };
        return w;
    }

    Folder folder;
    QStringList pages;
};

// The server answers "R 42"; the phone page gets it in its id slot with the space written as '+'.
// The callback waits until OK is shown and Cancel hidden, then checks the success caption and
// presses OK, which ends the modal loop.
TEST_F(SendWindow, UploadEndsInDoneAndOkOpensThePhonePage) {
    TestHttpServer server([](const HttpRequest&) { return HttpReply(200, "R 42"); });
    Settings(server);
    auto w = Window();
    QList<int> positions;
    WhileModal([&] {
        positions.append(w->pbSendToMobile->Position());
        if (w->btnOK->isHidden()) return false;
        EXPECT_TRUE(w->btnCancel->isHidden());
        EXPECT_EQ(w->lblInfo->Caption(), QStringLiteral(u"铃声上传成功！"));
        w->btnOKClick();
        return true;
    });
    const bool ok =
        w->UploadRingFile("0", QStringLiteral(u"稻香"), QStringLiteral(u"周杰伦"), "30", "12", "128",
                          folder.Ring(QByteArray(40000, 'x')), "10.0.0.2", "13912345678", 0);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(w->Failed);
    EXPECT_EQ(w->Response, QByteArray("R 42"));
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(pages, QStringList{QStringLiteral("http://svc/tophone?id=R+42&n=13912345678&y=2009")});
    EXPECT_EQ(w->pbSendToMobile->Position(), 100);

    // Sent again to the personal space: the page of that mode, no second upload.
    w->SendMode = 1;
    w->btnOKClick();
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/space?id=R+42&y=2009"));
    EXPECT_EQ(server.RequestCount(), 1);
    // A mode without a template gives the error page on the UpLoad server's host and port.
    w->SendMode = 7;
    EXPECT_EQ(w->ResultPageAddress(), server.Url("/apperror.html"));
}

// A 500 status leaves Response empty and sets Failed. UploadRingFile still returns true, because
// in these tests it returns false only when the window is cancelled or closed.
TEST_F(SendWindow, FailedUploadAndOkOpensNoPage) {
    TestHttpServer server([](const HttpRequest&) { return HttpReply(500, "boom"); });
    Settings(server);
    auto w = Window();
    WhileModal([&] {
        if (w->btnOK->isHidden()) return false;
        EXPECT_EQ(w->lblInfo->Caption(), QStringLiteral(u"铃声上传失败！"));
        w->btnOKClick();
        return true;
    });
    EXPECT_TRUE(w->UploadRingFile("0", "s", "", "30", "12", "128", folder.Ring("abc"), "", "", 1));
    EXPECT_TRUE(w->Failed);
    EXPECT_TRUE(w->Response.isEmpty());
    EXPECT_TRUE(pages.isEmpty());
}

// The render's progress fills the first half of the bar: OnProgress 100 puts it at 50, and
// OnProgress 40 in the next test at 20. No request goes out until OnDone. The step variable makes
// the render notices fire once, and later ticks just wait for OK.
TEST_F(SendWindow, RenderFillsHalfTheBarThenTheUploadTheRest) {
    TestHttpServer server([](const HttpRequest&) { return HttpReply(200, "id1"); });
    Settings(server);
    TRingMaker maker;
    auto w = Window();
    const QString ring = folder.Ring(QByteArray(70000, 'r'));
    int step = 0;
    WhileModal([&] {
        if (step == 0) {
            maker.OnProgress(&maker, 100); // the render's notices, as its worker hands them over
            EXPECT_EQ(w->pbSendToMobile->Position(), 50);
            EXPECT_EQ(server.RequestCount(), 0);
            maker.OnDone(&maker);
            step = 1;
            return false;
        }
        if (w->btnOK->isHidden()) return false;
        w->btnOKClick();
        return true;
    });
    EXPECT_TRUE(w->RenderAndUpload("0", "s", "a", "30", "12", "128", ring, "", "13912345678", &maker, 0));
    EXPECT_EQ(w->pbSendToMobile->Position(), 100);
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(pages.size(), 1);
    // Destroying the window clears the maker's OnDone, so a late notice cannot reach a deleted
    // window.
    w.reset();
    EXPECT_FALSE(maker.OnDone); // the window let go of the maker
}

// Cancelling mid-render returns false, drops the maker's callback and leaves no Uploader, and the
// handler-less server sees no request.
TEST_F(SendWindow, CancelWhileRenderingSendsNothing) {
    TestHttpServer server;
    Settings(server);
    TRingMaker maker;
    auto w = Window();
    WhileModal([&] {
        maker.OnProgress(&maker, 40);
        EXPECT_EQ(w->pbSendToMobile->Position(), 20);
        w->btnCancelClick();
        return true;
    });
    EXPECT_FALSE(w->RenderAndUpload("0", "s", "a", "30", "12", "128", folder.Ring("abc"), "", "", &maker, 0));
    EXPECT_FALSE(maker.OnDone);
    EXPECT_FALSE(w->Uploader);
    EXPECT_EQ(server.RequestCount(), 0);
}

// OnFail skips the upload entirely and ends in the failed state, with OK shown and no page opened.
TEST_F(SendWindow, RenderFailureEndsInFailedWithoutUploading) {
    TestHttpServer server;
    Settings(server);
    TRingMaker maker;
    auto w = Window();
    WhileModal([&] {
        maker.OnFail(&maker);
        EXPECT_FALSE(w->btnOK->isHidden());
        EXPECT_EQ(w->lblInfo->Caption(), QStringLiteral(u"铃声上传失败！"));
        w->btnOKClick();
        return true;
    });
    EXPECT_TRUE(w->RenderAndUpload("0", "s", "a", "30", "12", "128", folder.Ring("abc"), "", "", &maker, 0));
    EXPECT_TRUE(w->Failed);
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_EQ(server.RequestCount(), 0);
}

// The server holds its reply for 30 s. Closing the window once the request has arrived must end
// the call within 1.5 s, which means the pending request is abandoned rather than awaited.
TEST_F(SendWindow, CancelDuringASlowUploadClosesAtOnce) {
    TestHttpServer server([](const HttpRequest&) {
        HttpReply r(200, "late");
        r.delayMs = 30000;
        return r;
    });
    Settings(server);
    auto w = Window();
    QElapsedTimer t;
    WhileModal([&] {
        if (server.RequestCount() == 0) return false;
        t.start();
        w->close(); // through the frame, like Cancel
        return true;
    });
    EXPECT_FALSE(w->UploadRingFile("0", "s", "a", "30", "12", "128", folder.Ring("abc"), "", "", 0));
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_FALSE(w->Uploader);
    EXPECT_TRUE(pages.isEmpty());
}

// A ToPerson template with three %s slots asks for more values than the personal mode fills, so
// the error page is chosen. An empty ToPhone yields an empty address rather than the error page.
TEST_F(SendWindow, TemplatesThatAskTooMuchOpenTheErrorPage) {
    TestHttpServer server;
    folder.Settings("UpLoad=" + server.Url("/up") + "\r\nToPerson=http://svc/%s/%s/%s\r\nToPhone=\r\n");
    auto w = Window();
    w->Response = "id";
    w->SendMode = 1;
    EXPECT_EQ(w->ResultPageAddress(), server.Url("/apperror.html"));
    w->SendMode = 0;
    EXPECT_EQ(w->ResultPageAddress(), QString()); // an empty template: an empty page
}

// The program's client parts against the real ring service: the upload, the recommended list and
// the result pages, as a new user's program would meet them.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "controls/uQelButton.h"
#include "controls/uQelLabel.h"
#include "online/ufmRing.h"
#include "online/ufrmSendToMobile.h"
#include "platform/MainThread.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/TestApp.h"

// Uploads a real MP3 through TfrmSendToMobile to a locally started service process. It then checks
// the returned id and hash, the phone and personal result pages, the recommended list, and the
// row's page.
TEST(RealService, UploadedRingArrivesAndShowsInTheListAndPages) {
    vt_test::GuiApp();
    QTemporaryDir data, program;
    vt_test::ServiceProcess service;
    QString error;
    ASSERT_TRUE(
        service.Start(data.filePath(QStringLiteral("service")), {QStringLiteral("--no-seed")}, &error))
        << error.toStdString();
    // The window and HotSellAddress take the folder with its trailing slash and add file names
    // directly, as in folder + "optionv5.ini".
    const QString folder = program.path() + QLatin1Char('/');
    QFile ini(folder + QStringLiteral("optionv5.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Points every address the window reads at the local service. The %s slots are left for the
    // code under test to fill.
    ini.write("[Klingmo]\r\nUpLoad=" + service.Url(QStringLiteral("/upload")).toUtf8() +
              "\r\nToPhone=" + service.Url(QStringLiteral("/tophone?ring=%s&phone=%s&from=%s")).toUtf8() +
              "\r\nToPerson=" + service.Url(QStringLiteral("/toperson?ring=%s&from=%s")).toUtf8() +
              "\r\nHotSell=" + service.Url(QStringLiteral("/ring?id=%s&t=%s&m=%s&p=%s")).toUtf8() + "\r\n");
    ini.close();

    // Returns the file's bytes, which are empty on failure. The bytes give the MD5 the upload must
    // report.
    const QByteArray mp3 = vt_test::MakeAudio(program.path(), QStringLiteral("ring.mp3"), 3,
                                              {QStringLiteral("-b:a"), QStringLiteral("128k")});
    ASSERT_FALSE(mp3.isEmpty());
    const QString ring = program.filePath(QStringLiteral("ring.mp3"));

    TfrmSendToMobile window(nullptr, folder);
    QStringList pages;
    // Records the pages the window asks to show, so they can be fetched below.
    window.ShowWebPage = [&](const QString& a) { pages.append(a); };
    auto* timer = new QTimer(&window);
    // The timer belongs to the window and is destroyed with it. Every 10 ms it clicks OK whenever
    // the button shows, answering for the user while UploadRingFile runs.
    QObject::connect(timer, &QTimer::timeout, &window, [&] {
        if (!window.btnOK->isHidden()) window.btnOKClick();
    });
    timer->start(10);
    EXPECT_TRUE(window.UploadRingFile("0", QStringLiteral(u"稻香"), QStringLiteral(u"周杰伦"), "3", "1",
                                      "128", ring, "192.168.1.9", "13912345678", 0));
    ASSERT_FALSE(window.Failed) << service.Output().toStdString();
    // The service's id for the new ring, which must match the Id of the listed row below.
    const QByteArray id = window.Response;
    ASSERT_FALSE(id.isEmpty());
    // A matching MD5 shows that the file went up byte for byte.
    EXPECT_EQ(window.Uploader->HashName, vt_test::Md5Hex(mp3));

    // The phone page names the ring.
    ASSERT_EQ(pages.size(), 1);
    const vt_test::HttpReply phone = vt_test::HttpGet(pages[0]);
    EXPECT_EQ(phone.status, 200) << pages[0].toStdString();
    EXPECT_TRUE(QString::fromUtf8(phone.body).contains(QStringLiteral(u"稻香")));
    // The personal space too, without a second upload.
    window.SendMode = 1;
    // ResultPageAddress builds the address from the stored Response, so switching SendMode needs
    // no new upload.
    EXPECT_EQ(vt_test::HttpGet(window.ResultPageAddress()).status, 200);

    // The recommended list round-trips the service's rows, and the row's page opens.
    const vt_test::HttpReply list = vt_test::HttpGet(service.Url(QStringLiteral("/rings/recommended.txt")));
    ASSERT_EQ(list.status, 200);
    const QList<TRingSearchResultItem> rows = ParseRingList(QString::fromUtf8(list.body));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Id.toUtf8(), id);
    EXPECT_EQ(rows[0].Song, QStringLiteral(u"稻香"));
    EXPECT_EQ(rows[0].Singer, QStringLiteral(u"周杰伦"));
    EXPECT_TRUE(rows[0].IsNew);
    // Fills the HotSell pattern from the ini with the parsed row and its caption, as the ring
    // frame does when a row is chosen.
    const vt_test::HttpReply page = vt_test::HttpGet(HotSellAddress(folder, rows[0], RingCaption(rows[0])));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral(u"稻香")));
}

// Every ring format the window makes goes up as itself and the service takes it.
TEST(RealService, RingsOfEveryFormatAreTaken) {
    vt_test::GuiApp();
    QTemporaryDir data, program;
    vt_test::ServiceProcess service;
    QString error;
    ASSERT_TRUE(
        service.Start(data.filePath(QStringLiteral("service")), {QStringLiteral("--no-seed")}, &error))
        << error.toStdString();
    const QString folder = program.path() + QLatin1Char('/');
    QFile ini(folder + QStringLiteral("optionv5.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Only the upload address is set, since this test opens no result page.
    ini.write("[Klingmo]\r\nUpLoad=" + service.Url(QStringLiteral("/upload")).toUtf8() + "\r\n");
    ini.close();
    struct Case {
        const char* name;
        QStringList codec;
    };
    // An empty codec list leaves the wav case to the encoder's defaults; the other cases force AAC
    // in an ipod container and Vorbis.
    const Case cases[] = {
        {"ring.wav", {}},
        {"ring.m4r",
         {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("ipod")}},
        {"ring.ogg", {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = vt_test::MakeAudio(program.path(), QString::fromLatin1(c.name), 3, c.codec);
        ASSERT_FALSE(bytes.isEmpty());
        // A fresh window for each format, so Failed, Response and Uploader carry nothing over from
        // the previous case.
        TfrmSendToMobile window(nullptr, folder);
        window.ShowWebPage = [](const QString&) {};
        auto* timer = new QTimer(&window);
        QObject::connect(timer, &QTimer::timeout, &window, [&] {
            if (!window.btnOK->isHidden()) window.btnOKClick();
        });
        timer->start(10);
        // No phone number is given here, and the final argument differs from the first test's.
        window.UploadRingFile("0", QStringLiteral(u"稻香"), QStringLiteral(u"周杰伦"), "3", "1", "128",
                              program.filePath(QString::fromLatin1(c.name)), "192.168.1.9", "", 1);
        // On failure the window's reason label and the service's output are printed with the
        // format name.
        EXPECT_FALSE(window.Failed) << window.lblReason->Caption().toStdString() << "\n"
                                    << service.Output().toStdString();
        EXPECT_FALSE(window.Response.isEmpty());
        EXPECT_EQ(window.Uploader->HashName, vt_test::Md5Hex(bytes));
    }
}

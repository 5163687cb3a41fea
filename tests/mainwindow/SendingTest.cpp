// Sending rings from the main window to a recording ring service; search, help and other pages.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHostAddress>

#include "app/RingSendFlow.h"
#include "app/UUserActionsAnalyser.h"
#include "audio/uZEZadede.h"
#include "controls/uQelEdit.h"
#include "controls/uQelLabel.h"
#include "controls/uQelTab.h"
#include "controls/uQelTreeList.h"
#include "online/uPhoneCheck.h"
#include "online/uQelVerifyImage.h"
#include "online/ufmRing.h"
#include "online/ufmWeb.h"
#include "online/ufrmSendToMobile.h"
#include "tests/mainwindow/MainWindowSupport.h"
#include "tests/online/TestHttpServer.h"

using namespace vt_mw;
using vt_test::HttpReply;
using vt_test::HttpRequest;
using vt_test::TestHttpServer;

namespace {

// Plays the user in front of the phone dialog and the upload window.
class SendDriver : public QObject {
public:
    explicit SendDriver(QString phone = QStringLiteral("13912345678")) : phone_(std::move(phone)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start();
    }
    int phoneDialogs = 0;
    int uploadWindows = 0;
    bool sawDone = false;
    int maxPositionWhileRendering = 0;

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<TCheckForm*>(modal); d && d != lastDialog_) {
            lastDialog_ = d;
            ++phoneDialogs;
            d->edtPhoneNum->setText(phone_);
            d->edtCheckNum->setText(d->QelVerifyImage->Code().toLower());
            d->btnOKClick();
        }
        if (auto* w = qobject_cast<TfrmSendToMobile*>(modal); w && w->isVisible()) {
            if (w != lastUpload_) {
                lastUpload_ = w;
                ++uploadWindows;
            }
            if (!w->Uploader || !w->Uploader->Started())
                maxPositionWhileRendering =
                    std::max(maxPositionWhileRendering, w->pbSendToMobile->Position());
            if (!w->btnOK->isHidden()) {
                sawDone = !w->Failed;
                w->btnOKClick();
            }
        }
    }
    QString phone_;
    QTimer timer_;
    QPointer<QWidget> lastDialog_;
    QPointer<QWidget> lastUpload_;
};

class Sending : public ::testing::Test {
protected:
    void SetUp() override {
        Init();
        ASSERT_TRUE(songs.isValid());
        server = std::make_unique<TestHttpServer>([this](const HttpRequest& r) {
            if (r.path == "/list") return HttpReply(200, "7;\xE7\xA8\xBB\xE9\xA6\x99;Jay;30;1;1\r\n");
            return HttpReply(200, QByteArray::number(++uploads));
        });
        QFile ini(ProgramFolder() + QStringLiteral("optionv5.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[Klingmo]\r\nRecommand=" + server->Url("/list") + "\r\nUpLoad=" + server->Url("/upload") +
            "\r\nToPhone=http://svc/tophone?ring=%s&phone=%s&v=%s\r\n"
            "ToPerson=http://svc/toperson?ring=%s&v=%s\r\n"
            "OtherRing=http://svc/otherring?enc=gbk&song=%s&v=%s\r\nPhoneNum=134,135,136,137,138,139\r\n");
        ini.close();
        window = std::make_unique<TfrmRingMain>(Paths());
        window->ShowWebPage = [this](const QString& a) { pages.append(a); };
        window->show();
    }
    void TearDown() override {
        window.reset();
        QFile::remove(ProgramFolder() + QStringLiteral("optionv5.ini"));
    }
    void Open(const QString& name, double seconds) {
        const QString path = songs.filePath(name);
        ASSERT_TRUE(MakeSong(path, seconds, 44100, 2));
        files.answers.push_back(path);
        window->btnOpenClick();
        ASSERT_TRUE(WaitUntil([&] { return !window->NewSongPending; }));
        window->Player()->Pause();
        ASSERT_TRUE(WaitUntil([&] { return window->Player()->State != ZPS_PLAYING; }));
    }
    int Uploads() const { return server->RequestCount() - ListRequests(); }
    int ListRequests() const {
        int n = 0;
        for (const HttpRequest& r : server->Requests())
            n += r.path == "/list";
        return n;
    }
    QList<vt_test::FormPart> LastForm() const {
        QList<HttpRequest> all = server->Requests();
        all.removeIf([](const HttpRequest& r) { return r.path == "/list"; });
        const HttpRequest r = all.last();
        return vt_test::ParseMultipart(r.Header("Content-Type"), r.body);
    }

    int uploads = 0;
    std::unique_ptr<TestHttpServer> server;
    QTemporaryDir songs;
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs files;
    std::unique_ptr<TfrmRingMain> window;
    QStringList pages;
};

} // namespace

TEST_F(Sending, NothingRenderedMakesAHiddenTemporaryRingAndUploadsIt) {
    Open(QStringLiteral(u"周杰伦 - 稻香.wav"), 6);
    const QString temp = window->TempRingFile();
    {
        SendDriver driver;
        window->btnSendToPhoneClick();
        EXPECT_EQ(driver.phoneDialogs, 1);
        EXPECT_EQ(driver.uploadWindows, 1);
        EXPECT_TRUE(driver.sawDone);
        EXPECT_LE(driver.maxPositionWhileRendering, 50);
    }
    EXPECT_EQ(window->LastRingFile(), temp);
    ASSERT_TRUE(QFileInfo::exists(temp));
    ASSERT_EQ(Uploads(), 1);
    const auto form = LastForm();
    ASSERT_EQ(form.size(), 10);
    EXPECT_EQ(form[3].data, QStringLiteral(u"稻香").toUtf8());
    EXPECT_EQ(form[4].data, QStringLiteral(u"周杰伦").toUtf8());
    EXPECT_EQ(form[5].data, QByteArray::number((window->CutEnd() - window->CutStart()) / 1000));
    QFile ring(temp);
    ASSERT_TRUE(ring.open(QIODevice::ReadOnly));
    EXPECT_EQ(form[9].data, ring.readAll());
    EXPECT_EQ(form[9].contentType, QByteArray("audio/mpeg"));
    EXPECT_EQ(pages, QStringList{QStringLiteral("http://svc/tophone?ring=1&phone=13912345678&v=2009")});
    EXPECT_TRUE(QFileInfo::exists(window->DesktopShortcutPath()));

    // The same ring to the personal space: no second upload, the personal page.
    window->OnSaveRingToFreeSpace();
    EXPECT_EQ(Uploads(), 1);
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/toperson?ring=1&v=2009"));

    window.reset();
    EXPECT_FALSE(QFileInfo::exists(temp)); // deleted at exit
}

TEST_F(Sending, ALocallySavedRingIsUploadedAsItIs) {
    Open(QStringLiteral("tone.wav"), 3);
    const QString saved = songs.filePath(QStringLiteral("saved.mp3"));
    files.answers.push_back(saved);
    {
        ProgressDriver progress;
        window->btnSaveRingClick();
    }
    ASSERT_TRUE(QFileInfo::exists(saved));
    SendDriver driver;
    window->OnSaveRingToFreeSpace();
    EXPECT_EQ(driver.phoneDialogs, 0); // the personal space needs no number
    ASSERT_EQ(Uploads(), 1);
    const auto form = LastForm();
    EXPECT_EQ(form[1].data, QByteArray("1"));
    EXPECT_EQ(form[9].fileName, saved.toUtf8());
    EXPECT_EQ(form[6].data, QByteArray::number(QFileInfo(saved).size()));
    EXPECT_EQ(form[4].data, QByteArray()); // "tone": one keyword, no singer
    EXPECT_EQ(form[3].data, QByteArray("tone"));
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/toperson?ring=1&v=2009"));
}

TEST_F(Sending, RefusalsComeBeforeThePhoneDialog) {
    SendDriver driver;
    window->btnSendToPhoneClick(); // no song
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral(u"没有打开文件或者音频文件不能被识别！"));

    Open(QStringLiteral("long.wav"), 120);
    ASSERT_GT(window->EstimateRingSizeKB(), 1024);
    window->btnSendToPhoneClick();
    EXPECT_EQ(boxes.shown.last().text,
              QStringLiteral(u"上传的铃声超过了1.0M，因为移动流量的限制，请重新制作!"));
    EXPECT_EQ(boxes.shown.last().caption, QStringLiteral(u"提示"));
    EXPECT_EQ(driver.phoneDialogs, 0);
    EXPECT_EQ(Uploads(), 0);
    EXPECT_FALSE(QFileInfo::exists(window->TempRingFile()));
}

TEST_F(Sending, SearchStartsTheHostWithTheTextWhole) {
    // A stand-in host that writes down the arguments it was given, one per line.
    const QString host = ProgramFolder() + QStringLiteral("Vorn");
    const QString record = ProgramFolder() + QStringLiteral("host-args.txt");
    QFile script(host);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/host-args.txt\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto searched = [&](const QString& typed) {
        QFile::remove(record);
        window->edtSearch->setText(typed);
        window->btnSearchClick();
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo(record).size() > 0; }, 10000));
        QFile f(record);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    EXPECT_EQ(searched(QStringLiteral(u"输入歌曲名或歌手")),
              (QStringList{"/searchring", QStringLiteral(u"铃声")}));
    EXPECT_EQ(searched(QString()), (QStringList{"/searchring", QStringLiteral(u"铃声")}));
    const QString hostile = QStringLiteral(u"周 杰伦 \"x\" $(touch pwned); `id` 'q'");
    EXPECT_EQ(searched(hostile), (QStringList{"/searchring", hostile}));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    QFile::remove(host);
    QFile::remove(record);
}

TEST_F(Sending, RingsOthersMadeOpenWithTheEncodedName) {
    window->OnLookExistedRing(); // no song: an empty name
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/otherring?enc=gbk&song=&v=2009"));
    Open(QStringLiteral(u"周杰伦 - 稻香.wav"), 2);
    window->OnLookExistedRing();
    EXPECT_EQ(pages.last(),
              QStringLiteral("http://svc/otherring?enc=gbk&song=%D6%DC%BD%DC%C2%D7+-+%B5%BE%CF%E3&v=2009"));
}

TEST(LocalAddress, LoopbackCountsAsNone) {
    EXPECT_EQ(LocalIPFrom({"192.168.1.20", "10.0.0.1"}), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(LocalIPFrom({"127.0.0.1", "192.168.1.20"}), QString());
    EXPECT_EQ(LocalIPFrom({"127.0.1.1"}), QString());
    EXPECT_EQ(LocalIPFrom({}), QString());
    const QString mine = GetLocalIP();
    EXPECT_TRUE(mine.isEmpty() || !QHostAddress(mine).isLoopback());
}

TEST_F(Sending, SideTabsShowTheirFramesAndReloadTheList) {
    ASSERT_TRUE(WaitUntil([&] { return window->RingFrame->LoadState == 1; }, 5000))
        << window->RingFrame->LoadState << " " << server->RequestCount() << " "
        << window->RingFrame->Loader()->Attempts();
    EXPECT_EQ(window->tab->TabIndex(), 1);
    EXPECT_TRUE(window->WebFrame->isVisible());
    ASSERT_EQ(window->RingFrame->lbRing->RootCount(), 1);
    EXPECT_EQ(window->RingFrame->lbRing->Root(0)->Text, QStringLiteral(u"Jay - 稻香"));
    EXPECT_EQ(ListRequests(), 1);

    window->tab->SetTabIndex(0);
    EXPECT_FALSE(window->WebFrame->isVisible());
    EXPECT_TRUE(window->RingFrame->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return ListRequests() == 2; }));
    window->tab->SetTabIndex(1);
    EXPECT_FALSE(window->RingFrame->isVisible());
    EXPECT_TRUE(window->WebFrame->isVisible());

    // Choosing a row opens the ring's page.
    window->RingFrame->lbRing->SetCurrent(window->RingFrame->lbRing->Root(0), true);
    EXPECT_TRUE(pages.last().isEmpty()); // no "HotSell" template here: an empty page
}

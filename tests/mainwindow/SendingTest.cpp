// Sending rings from the main window to a recording ring service; search, help and other pages.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHostAddress>

#include "app/RingSection.h"
#include "app/RingSendFlow.h"
#include "app/UUserActionsAnalyser.h"
#include "audio/uRingMaker.h"
#include "audio/uZEZadede.h"
#include "controls/uQelComboBox.h"
#include "controls/uQelEdit.h"
#include "controls/uQelLabel.h"
#include "controls/uQelSpinEdit.h"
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
    // Polls every 5 ms, so Tick runs inside the modal loops that the window's send calls open and
    // can answer them. The default number's first three digits, 139, are in the PhoneNum list that
    // the fixture writes.
    explicit SendDriver(QString phone = QStringLiteral("13912345678")) : phone_(std::move(phone)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start();
    }
    // Counts each distinct phone dialog answered, so a test can check that a flow asked for the
    // number once, or not at all.
    int phoneDialogs = 0;
    int uploadWindows = 0;
    // Set each time a finished upload window is closed: true unless that window reports Failed.
    // With several runs, the last one decides.
    bool sawDone = false;
    // The highest progress value seen before the uploader starts, that is, while the ring is still
    // being rendered.
    int maxPositionWhileRendering = 0;
    QString shownInfo;
    QString shownReason;

private:
    // Each tick looks only at the active modal widget. The dialog and the upload window are never
    // both matched on the same tick.
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        // Without the lastDialog_ guard, a dialog that is still closing would be answered and
        // counted again. Because it is a QPointer, it turns null when its dialog is deleted, so a
        // new dialog at the same address still counts.
        if (auto* d = qobject_cast<TCheckForm*>(modal); d && d != lastDialog_) {
            lastDialog_ = d;
            ++phoneDialogs;
            d->edtPhoneNum->setText(phone_);
            // Types the code from the dialog's own verify image in lower case, so the check passes
            // only if the dialog accepts that form.
            d->edtCheckNum->setText(d->QelVerifyImage->Code().toLower());
            d->btnOKClick();
        }
        if (auto* w = qobject_cast<TfrmSendToMobile*>(modal); w && w->isVisible()) {
            if (w != lastUpload_) {
                lastUpload_ = w;
                ++uploadWindows;
            }
            // Until an uploader exists and has started, the bar only shows rendering. Taking the
            // maximum lets a test bound how far rendering alone moves it.
            if (!w->Uploader || !w->Uploader->Started())
                maxPositionWhileRendering =
                    std::max(maxPositionWhileRendering, w->pbSendToMobile->Position());
            // The OK button is shown only when the run is over. The reason is recorded only while
            // its label is visible, and is empty otherwise.
            if (!w->btnOK->isHidden()) {
                sawDone = !w->Failed;
                shownInfo = w->lblInfo->Caption();
                shownReason = w->lblReason->isVisible() ? w->lblReason->Caption() : QString();
                w->btnOKClick();
            }
        }
    }
    QString phone_;
    QTimer timer_;
    // QPointer, so a deleted dialog or window compares as null instead of leaving a dangling
    // address.
    QPointer<QWidget> lastDialog_;
    QPointer<QWidget> lastUpload_;
};

class Sending : public ::testing::Test {
protected:
    // The local server answers /list with a single recommendation row. Every other path is treated
    // as an upload: it gets the refusal reply if one is set, and otherwise a new ring id.
    void SetUp() override {
        Init();
        ASSERT_TRUE(songs.isValid());
        server = std::make_unique<TestHttpServer>([this](const HttpRequest& r) {
            if (r.path == "/list") return HttpReply(200, "7;\xE7\xA8\xBB\xE9\xA6\x99;Jay;30;1;1\r\n");
            if (refusal.status != 200) return refusal;
            // Ids count up from 1, which is why the pages later carry ring=1, ring=2 and ring=3 in
            // send order.
            return HttpReply(200, QByteArray::number(++uploads));
        });
        // Points the recommendation and upload addresses at the local server. The page templates
        // take %s fields that the window fills in. TearDown deletes this file.
        QFile ini(ProgramFolder() + QStringLiteral("optionv5.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[Klingmo]\r\nRecommand=" + server->Url("/list") + "\r\nUpLoad=" + server->Url("/upload") +
            "\r\nToPhone=http://svc/tophone?ring=%s&phone=%s&v=%s\r\n"
            "ToPerson=http://svc/toperson?ring=%s&v=%s\r\n"
            "OtherRing=http://svc/otherring?enc=gbk&song=%s&v=%s\r\nPhoneNum=134,135,136,137,138,139\r\n");
        ini.close();
        window = std::make_unique<TfrmRingMain>(Paths());
        // Page requests are recorded in pages instead of being opened, so tests compare the
        // addresses the window built.
        window->ShowWebPage = [this](const QString& a) { pages.append(a); };
        window->show();
    }
    void TearDown() override {
        // The window is destroyed before the ini file is removed, so its exit cleanup, such as
        // deleting temporary rings, runs while the test setup is still in place.
        window.reset();
        QFile::remove(ProgramFolder() + QStringLiteral("optionv5.ini"));
    }
    // Generates a WAV file of the given length, answers the open dialog with it, waits until the
    // song is loaded, and then pauses. Without the pause, the song would still be playing during
    // the checks.
    void Open(const QString& name, double seconds) {
        const QString path = songs.filePath(name);
        ASSERT_TRUE(MakeSong(path, seconds, 44100, 2));
        files.answers.push_back(path);
        window->btnOpenClick();
        ASSERT_TRUE(WaitUntil([&] { return !window->NewSongPending; }));
        window->Player()->Pause();
        ASSERT_TRUE(WaitUntil([&] { return window->Player()->State != ZPS_PLAYING; }));
    }
    // Any request that is not to /list counts as an upload. For example, three requests with one
    // list fetch make two uploads.
    int Uploads() const { return server->RequestCount() - ListRequests(); }
    int ListRequests() const {
        int n = 0;
        for (const HttpRequest& r : server->Requests())
            n += r.path == "/list";
        return n;
    }
    // Parses the multipart form of the newest upload. It needs at least one upload, which every
    // caller asserts first.
    QList<vt_test::FormPart> LastForm() const {
        QList<HttpRequest> all = server->Requests();
        all.removeIf([](const HttpRequest& r) { return r.path == "/list"; });
        const HttpRequest r = all.last();
        return vt_test::ParseMultipart(r.Header("Content-Type"), r.body);
    }

    // Open through a playlist that leads to the song name (made here).
    QString OpenThroughList(const QString& songName, double seconds) {
        const QString song = songs.filePath(songName);
        EXPECT_TRUE(MakeSong(song, seconds, 44100, 2));
        const QString list = songs.filePath(QStringLiteral("my list.m3u"));
        QFile f(list);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The list entry is a bare file name, so the song is looked for beside the list, in the
        // same folder.
        f.write("#EXTM3U\r\n" + songName.toUtf8() + "\r\n");
        f.close();
        files.answers.push_back(list);
        window->btnOpenClick();
        EXPECT_TRUE(WaitUntil([&] { return !window->NewSongPending; }));
        window->Player()->Pause();
        EXPECT_TRUE(WaitUntil([&] { return window->Player()->State != ZPS_PLAYING; }));
        return song;
    }
    // Answers the save dialog with path, and fails with that path in the message if the progress
    // window never reports success.
    void Save(const QString& path) {
        files.answers.push_back(path);
        ProgressDriver progress;
        window->btnSaveRingClick();
        ASSERT_TRUE(progress.sawSuccess) << path.toStdString();
    }
    QByteArray Bytes(const QString& path) const {
        QFile f(path);
        // Returns an empty array when the file cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    int uploads = 0;
    // Status 200 means uploads are accepted. Any other status is returned as it stands to every
    // upload.
    HttpReply refusal{200};
    std::unique_ptr<TestHttpServer> server;
    QTemporaryDir songs;
    // Scripted message boxes and file dialogs: tests queue answers and read back what was shown or
    // requested.
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs files;
    std::unique_ptr<TfrmRingMain> window;
    QStringList pages;
};

} // namespace

// Sending to a phone with nothing saved renders a hidden temporary ring. The last ring file then
// points at that temporary path.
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
    // The form has ten parts. Part 3 is the title, 4 the singer, 5 the length, 6 the size, 9 the
    // ring file, and 1 the value checked as "1" in the personal-space test.
    ASSERT_EQ(form.size(), 10);
    EXPECT_EQ(form[3].data, QStringLiteral(u"稻香").toUtf8());
    EXPECT_EQ(form[4].data, QStringLiteral(u"周杰伦").toUtf8());
    // The length is the cut span in whole seconds. For example, a 0 to 6000 ms cut sends 6.
    EXPECT_EQ(form[5].data, QByteArray::number((window->CutEnd() - window->CutStart()) / 1000));
    QFile ring(temp);
    ASSERT_TRUE(ring.open(QIODevice::ReadOnly));
    EXPECT_EQ(form[9].data, ring.readAll());
    EXPECT_EQ(form[9].contentType, QByteArray("audio/mpeg"));
    // The phone page carries the id the server returned (1) and the typed number.
    EXPECT_EQ(pages, QStringList{QStringLiteral("http://svc/tophone?ring=1&phone=13912345678&v=2009")});
    EXPECT_TRUE(QFileInfo::exists(window->DesktopShortcutPath()));

    // The same ring to the personal space: no second upload, the personal page.
    window->OnSaveRingToFreeSpace();
    EXPECT_EQ(Uploads(), 1);
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/toperson?ring=1&v=2009"));

    // Destroying the window runs its exit cleanup, which removes the temporary ring.
    window.reset();
    EXPECT_FALSE(QFileInfo::exists(temp)); // deleted at exit
}

// After its run, the upload window is kept by the send flow for the result page.
TEST_F(Sending, TheKeptUploadWindowLetsGoOfTheRingMakerWhenItsRunEnds) {
    Open(QStringLiteral("tone.wav"), 3);
    {
        SendDriver driver;
        window->OnSaveRingToFreeSpace();
        ASSERT_TRUE(driver.sawDone);
    }
    // The send flow keeps the last upload window after its driver is gone.
    TfrmSendToMobile* kept = window->Sending().UploadWindow();
    ASSERT_NE(kept, nullptr);
    // Kept for the result page, it may outlive the maker: nothing of the maker may lead back to it.
    EXPECT_EQ(kept->Maker, nullptr);
    EXPECT_FALSE(window->RingMaker()->OnProgress);
    EXPECT_FALSE(window->RingMaker()->OnDone);
    EXPECT_FALSE(window->RingMaker()->OnFail);
    window.reset(); // the maker and the kept window go in either order without touching the other
}

// The window's song file stays the list, yet the title and singer come from the song's own name.
TEST_F(Sending, ASongOpenedThroughAListIsNamedAfterTheSongEverywhere) {
    OpenThroughList(QStringLiteral(u"周杰伦 - 稻香.wav"), 3);
    EXPECT_TRUE(window->SongFile().endsWith(QStringLiteral("my list.m3u")));
    {
        SendDriver driver;
        window->OnSaveRingToFreeSpace();
        ASSERT_TRUE(driver.sawDone);
    }
    const auto form = LastForm();
    ASSERT_EQ(form.size(), 10);
    EXPECT_EQ(QString::fromUtf8(form[3].data), QStringLiteral(u"稻香"));
    EXPECT_EQ(QString::fromUtf8(form[4].data), QStringLiteral(u"周杰伦"));

    // The other-rings page is built from the song's name, not from the list's.
    window->OnLookExistedRing();
    EXPECT_EQ(pages.last(),
              QStringLiteral("http://svc/otherring?enc=gbk&song=%D6%DC%BD%DC%C2%D7+-+%B5%BE%CF%E3&v=2009"));

    // Saved: the dialog offers the song's name, and the ring's tags name the song.
    const QString saved = songs.filePath(QStringLiteral("saved.mp3"));
    // Cleared so the first request recorded is the save dialog's, which carries the suggested
    // name.
    files.requests.clear();
    Save(saved);
    ASSERT_FALSE(files.requests.isEmpty());
    EXPECT_EQ(files.requests.first().fileName, QStringLiteral(u"周杰伦 - 稻香"));
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format_tags=title,artist"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1"), saved});
    ASSERT_TRUE(probe.waitForFinished(20000));
    const QString tags = QString::fromUtf8(probe.readAllStandardOutput());
    // The saved title is the song's title followed by a fixed suffix, and the artist is the singer
    // part of the name.
    EXPECT_TRUE(tags.contains(QStringLiteral(u"TAG:title=稻香 (铃声)"))) << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral(u"TAG:artist=周杰伦"))) << tags.toStdString();
}

// Whether an upload is reused depends on the ring's bytes, not on its file name.
TEST_F(Sending, AnUploadIsReusedOnlyForTheVeryRingItCarried) {
    // The first song sent: a temporary render, uploaded.
    Open(QStringLiteral("first.wav"), 3);
    {
        SendDriver driver;
        window->OnSaveRingToFreeSpace();
        ASSERT_TRUE(driver.sawDone);
    }
    ASSERT_EQ(Uploads(), 1);
    // Another song, saved locally, then sent: its own ring goes up, not a page of the first.
    Open(QStringLiteral("second.wav"), 2);
    const QString second = songs.filePath(QStringLiteral("second-ring.mp3"));
    // Saving locally makes the saved file the ring that gets sent next.
    Save(second);
    {
        SendDriver driver;
        window->OnSaveRingToFreeSpace();
        ASSERT_TRUE(driver.sawDone);
    }
    ASSERT_EQ(Uploads(), 2);
    EXPECT_EQ(LastForm()[9].data, Bytes(second));
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/toperson?ring=2&v=2009"));

    // The same ring once more: no upload, the page of the ring it already is.
    {
        SendDriver driver;
        window->OnSaveRingToFreeSpace();
    }
    // Sending unchanged bytes reuses id 2: no request is made, and the same page opens.
    EXPECT_EQ(Uploads(), 2);
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/toperson?ring=2&v=2009"));

    // Another section saved under the same name: new bytes, a new upload.
    window->edtCutEndSec->SetValueQuietly(1000);
    window->btnCutEndSecClick();
    files.answers.push_back(second);
    // The file already exists, so the overwrite question must be answered Yes for the save to go
    // ahead.
    boxes.answers = {platform::MsgResult::Yes}; // replace the file
    {
        ProgressDriver progress;
        window->btnSaveRingClick();
        ASSERT_TRUE(progress.sawSuccess);
    }
    {
        SendDriver driver;
        window->OnSaveRingToFreeSpace();
        ASSERT_TRUE(driver.sawDone);
    }
    ASSERT_EQ(Uploads(), 3);
    EXPECT_EQ(LastForm()[9].data, Bytes(second));
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/toperson?ring=3&v=2009"));
}

// One render and upload per format, in table order. The expected upload count rises by one each
// time.
TEST_F(Sending, RingsGoUpNamedAndTypedForTheirFormat) {
    Open(QStringLiteral("tone.wav"), 4);
    struct Case {
        int formatIndex;
        QString extension;
        QByteArray type;
        const char* ffprobeFormat;
    } cases[] = {
        {TRingSection::kFormatMp3Index, ".mp3", "audio/mpeg", "mp3"},
        {TRingSection::kFormatWaveIndex, ".wav", "audio/wav", "wav"},
        {TRingSection::kFormatM4rIndex, ".m4r", "audio/mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
        {TRingSection::kFormatOggIndex, ".ogg", "audio/ogg", "ogg"},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        window->cbxRingFormat->setCurrentIndex(c.formatIndex);
        // The format handler is called directly after the index is set.
        window->cbxFormatChange();
        {
            SendDriver driver;
            window->OnSaveRingToFreeSpace();
            ASSERT_TRUE(driver.sawDone) << driver.shownReason.toStdString() << " "
                                        << boxes.shown.value(boxes.shown.size() - 1).text.toStdString();
        }
        ASSERT_EQ(Uploads(), ++expected);
        const auto form = LastForm();
        ASSERT_EQ(form.size(), 10);
        EXPECT_TRUE(form[9].fileName.endsWith(c.extension.toUtf8())) << form[9].fileName.toStdString();
        EXPECT_EQ(form[9].contentType, c.type);
        // What went up is a ring of that format, as ffprobe sees it.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("up") + c.extension);
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(form[9].data);
        f.close();
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("format=format_name"), QStringLiteral("-of"),
                     QStringLiteral("default=nw=1:nk=1"), copy});
        ASSERT_TRUE(probe.waitForFinished(20000));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QLatin1String(c.ffprobeFormat));
    }
    QStringList temporary;
    const std::pair<uint8_t, const char*> formats[] = {
        {kFormatMp3, ".mp3"}, {kFormatWave, ".wav"}, {kFormatM4r, ".m4r"}, {kFormatOgg, ".ogg"}};
    // Every temporary ring has the same fixed base name, with only the extension chosen by format.
    for (const auto& [format, extension] : formats) {
        temporary << window->TempRingFile(format);
        EXPECT_TRUE(
            temporary.last().endsWith(QStringLiteral("$Mirelo_Temp_Ring") + QLatin1String(extension)));
    }
    EXPECT_TRUE(QFileInfo::exists(temporary.last())); // the last send's (OGG), until the program ends
    window.reset();
    for (const QString& ring : temporary) // every temporary ring is gone at exit
        EXPECT_FALSE(QFileInfo::exists(ring)) << ring.toStdString();
}

TEST_F(Sending, AFailedUploadSaysWhy) {
    Open(QStringLiteral("tone.wav"), 2);
    // Every upload now gets a 415 reply with a plain-text body.
    refusal = HttpReply(415, "Only MP3 and WAVE rings are accepted.\n");
    {
        SendDriver driver;
        window->OnSaveRingToFreeSpace();
        EXPECT_FALSE(driver.sawDone);
        EXPECT_EQ(driver.shownInfo, QStringLiteral(u"铃声上传失败！"));
        EXPECT_TRUE(driver.shownReason.contains(QStringLiteral("415"))) << driver.shownReason.toStdString();
        EXPECT_TRUE(driver.shownReason.contains(QStringLiteral("Only MP3 and WAVE rings are accepted.")))
            << driver.shownReason.toStdString();
    }
    // A failed upload opens no page.
    EXPECT_TRUE(pages.isEmpty()); // a failed upload opens no page
    // No service at that address at all: the reason says it could not be reached.
    server.reset();
    // Changing the volume setting and applying it makes a different ring, so this send does not
    // stop at the earlier ring.
    window->cbxAmplifyVolume->setCurrentIndex(2); // another ring
    window->SettingChanged();
    {
        SendDriver driver;
        window->OnSaveRingToFreeSpace();
        EXPECT_FALSE(driver.sawDone);
        EXPECT_TRUE(driver.shownReason.startsWith(QStringLiteral(u"无法连接铃声服务")))
            << driver.shownReason.toStdString();
    }
}

// A short plain-text body is quoted after the status, and an HTML body is left out. A
// 400-character body is also left out. Status 0 stands for no reply at all and quotes the network
// error instead.
TEST(UploadFailure, ReasonsNameTheStatusAndTheServicesOwnWords) {
    EXPECT_EQ(UploadFailReason(413, "The ring is too large.\n", QString()),
              QStringLiteral(u"铃声太大，铃声服务不收（413）：The ring is too large."));
    EXPECT_EQ(UploadFailReason(500, "<html><body>oops</body></html>", QString()),
              QStringLiteral(u"铃声服务拒绝了上传（500）。"));
    EXPECT_EQ(UploadFailReason(0, {}, QStringLiteral("Connection refused")),
              QStringLiteral(u"无法连接铃声服务：Connection refused"));
    EXPECT_EQ(UploadFailReason(400, QByteArray(400, 'x'), QString()),
              QStringLiteral(u"铃声服务拒绝了上传（400）。"));
}

// A ring saved beforehand is sent from its own file without rendering again.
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
    // Sending to the personal space never opens the phone dialog.
    EXPECT_EQ(driver.phoneDialogs, 0); // the personal space needs no number
    ASSERT_EQ(Uploads(), 1);
    const auto form = LastForm();
    EXPECT_EQ(form[1].data, QByteArray("1"));
    EXPECT_EQ(form[9].fileName, saved.toUtf8());
    // Part 6 is the file's size in bytes.
    EXPECT_EQ(form[6].data, QByteArray::number(QFileInfo(saved).size()));
    // "tone" has no singer part, so it becomes the title and the singer is empty.
    EXPECT_EQ(form[4].data, QByteArray()); // "tone": one keyword, no singer
    EXPECT_EQ(form[3].data, QByteArray("tone"));
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/toperson?ring=1&v=2009"));
}

// Both refusals are message boxes shown before any dialog, upload or temporary file.
TEST_F(Sending, RefusalsComeBeforeThePhoneDialog) {
    SendDriver driver;
    window->btnSendToPhoneClick(); // no song
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral(u"没有打开文件或者音频文件不能被识别！"));

    Open(QStringLiteral("long.wav"), 120);
    // 120 seconds of audio is estimated at over 1024 KB, which the phone send refuses.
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
    // The record is removed first, so the wait can only end on this search's write.
    const auto searched = [&](const QString& typed) {
        QFile::remove(record);
        window->edtSearch->setText(typed);
        window->btnSearchClick();
        EXPECT_TRUE(WaitUntil([&] { return QFileInfo(record).size() > 0; }, 10000));
        QFile f(record);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // The field's prompt text and an empty field both search for the default keyword.
    EXPECT_EQ(searched(QStringLiteral(u"输入歌曲名或歌手")),
              (QStringList{"/searchring", QStringLiteral(u"铃声")}));
    EXPECT_EQ(searched(QString()), (QStringList{"/searchring", QStringLiteral(u"铃声")}));
    // Spaces, quotes, $(…) and backticks must reach the host as one unchanged argument.
    const QString hostile = QStringLiteral(u"周 杰伦 \"x\" $(touch pwned); `id` 'q'");
    EXPECT_EQ(searched(hostile), (QStringList{"/searchring", hostile}));
    // If the text had been run through a shell, this file would have been created.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    QFile::remove(host);
    QFile::remove(record);
}

TEST_F(Sending, HelpShowsInTheProgramsOwnWindowWhenNoBrowserAnswers) {
    // The page is asked for in the window's language.
    const QString help = server->Url("/tonehall/help/index.html") + QStringLiteral("?lang=zh");
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened.txt"));
    // The desktop's opener as a script: one that finds no browser (as xdg-open does, exit 3) and
    // one that hands the page on.
    const auto opener = [&](const QByteArray& body) {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n" + body);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QByteArray oldPath = qgetenv("PATH"), oldBrowser = qgetenv("BROWSER");
    // PATH holds only the scripted folder and BROWSER is unset, so no real opener can answer.
    qputenv("PATH", QFile::encodeName(bin.path()));
    qunsetenv("BROWSER");

    // The opener exits with status 3, and the window falls back to its own page view.
    opener("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    window->btnHelpClick();
    EXPECT_TRUE(WaitUntil([&] { return !pages.isEmpty(); }, 10000));
    EXPECT_EQ(pages, QStringList{help});

    // No opener at all, and no $BROWSER.
    QFile::remove(bin.filePath(QStringLiteral("xdg-open")));
    pages.clear();
    window->btnHelpClick();
    EXPECT_TRUE(WaitUntil([&] { return !pages.isEmpty(); }, 10000));
    EXPECT_EQ(pages, QStringList{help});

    // A browser answers: the page is its, the program shows nothing of its own.
    opener("printf '%s' \"$1\" > \"${0%/*}/opened.txt\"\n");
    pages.clear();
    window->btnHelpClick();
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo(record).size() > 0; }, 10000));
    // A predicate that never holds just waits 300 ms, giving a late fallback time to appear before
    // pages is checked.
    WaitUntil([] { return false; }, 300);
    EXPECT_TRUE(pages.isEmpty());
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), help);

    qputenv("PATH", oldPath);
    // BROWSER is put back only if it was set before. Otherwise it stays unset.
    if (!oldBrowser.isNull()) qputenv("BROWSER", oldBrowser);
}

TEST_F(Sending, RingsOthersMadeOpenWithTheEncodedName) {
    // With no song, the name field in the address is empty.
    window->OnLookExistedRing(); // no song: an empty name
    EXPECT_EQ(pages.last(), QStringLiteral("http://svc/otherring?enc=gbk&song=&v=2009"));
    Open(QStringLiteral(u"周杰伦 - 稻香.wav"), 2);
    window->OnLookExistedRing();
    EXPECT_EQ(pages.last(),
              QStringLiteral("http://svc/otherring?enc=gbk&song=%D6%DC%BD%DC%C2%D7+-+%B5%BE%CF%E3&v=2009"));
}

TEST_F(Sending, RecommendedRowsKeepAirBetweenCartCaptionAndBadge) {
    // LoadState 1 means the recommendation list has loaded.
    ASSERT_TRUE(WaitUntil([&] { return window->RingFrame->LoadState == 1; }, 5000));
    window->tab->SetTabIndex(0);
    ASSERT_TRUE(WaitUntil([&] { return window->RingFrame->lbRing->RootCount() == 1; }));
    TQelTreeList* list = window->RingFrame->lbRing;
    const QImage shot = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage* cart = window->RingFrame->img->Find(QStringLiteral("ItemShopcart"));
    const QImage* badge = window->RingFrame->img->Find(QStringLiteral("ListNew"));
    ASSERT_TRUE(cart && badge);
    // The colours only the pictures use: the cart's ink, the badge's fill.
    const auto inkOf = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) return image.pixel(x, y) | 0xFF000000u;
        return 0u;
    };
    const QRgb cartInk = inkOf(*cart);
    const QRgb badgeFill = badge->pixel(badge->width() / 2, 1) | 0xFF000000u;
    // The background is sampled near the right edge at half the row's height.
    const QRgb back = shot.pixel(list->width() - 3, list->ItemHeight() / 2);
    int cartRight = -1, captionLeft = -1, captionRight = -1, badgeLeft = -1;
    // Scanned column by column. Pixels that are neither background nor cart nor badge, to the
    // right of the cart and left of the first badge column, count as caption.
    for (int x = 1; x < shot.width() - 2; ++x)
        for (int y = 1; y < list->ItemHeight() - 1; ++y) {
            const QRgb p = shot.pixel(x, y) | 0xFF000000u;
            if (p == back) continue;
            if (p == cartInk) {
                cartRight = std::max(cartRight, x);
            } else if (p == badgeFill) {
                if (badgeLeft < 0) badgeLeft = x;
            } else if (badgeLeft < 0 && x > cartRight + 1 && cartRight >= 0) {
                if (captionLeft < 0) captionLeft = x;
                captionRight = std::max(captionRight, x);
            }
        }
    ASSERT_GE(cartRight, 0);
    ASSERT_GE(captionLeft, 0);
    ASSERT_GE(badgeLeft, 0);
    // At least 4 pixels of background are required on each side of the caption.
    EXPECT_GE(captionLeft - cartRight, 4) << cartRight << " " << captionLeft;
    EXPECT_GE(badgeLeft - captionRight, 4) << captionRight << " " << badgeLeft;
}

TEST(LocalAddress, LoopbackCountsAsNone) {
    EXPECT_EQ(LocalIPFrom({"192.168.1.20", "10.0.0.1"}), QStringLiteral("192.168.1.20"));
    // Only the first address decides: a loopback first entry gives empty even when another address
    // follows.
    EXPECT_EQ(LocalIPFrom({"127.0.0.1", "192.168.1.20"}), QString());
    // Any 127.x address counts as loopback, not only 127.0.0.1.
    EXPECT_EQ(LocalIPFrom({"127.0.1.1"}), QString());
    EXPECT_EQ(LocalIPFrom({}), QString());
    const QString mine = GetLocalIP();
    EXPECT_TRUE(mine.isEmpty() || !QHostAddress(mine).isLoopback());
}

TEST_F(Sending, SideTabsShowTheirFramesAndReloadTheList) {
    ASSERT_TRUE(WaitUntil([&] { return window->RingFrame->LoadState == 1; }, 5000))
        << window->RingFrame->LoadState << " " << server->RequestCount() << " "
        << window->RingFrame->Loader()->Attempts();
    // The window opens on tab 1, the web frame.
    EXPECT_EQ(window->tab->TabIndex(), 1);
    EXPECT_TRUE(window->WebFrame->isVisible());
    ASSERT_EQ(window->RingFrame->lbRing->RootCount(), 1);
    EXPECT_EQ(window->RingFrame->lbRing->Root(0)->Text, QStringLiteral(u"Jay - 稻香"));
    EXPECT_EQ(ListRequests(), 1);

    window->tab->SetTabIndex(0);
    EXPECT_FALSE(window->WebFrame->isVisible());
    EXPECT_TRUE(window->RingFrame->isVisible());
    // Showing the ring tab fetches the list again, making the second /list request.
    ASSERT_TRUE(WaitUntil([&] { return ListRequests() == 2; }));
    window->tab->SetTabIndex(1);
    EXPECT_FALSE(window->RingFrame->isVisible());
    EXPECT_TRUE(window->WebFrame->isVisible());

    // Choosing a row opens the ring's page.
    window->RingFrame->lbRing->SetCurrent(window->RingFrame->lbRing->Root(0), true);
    // The ini has no HotSell template, so the page requested for the row is empty.
    EXPECT_TRUE(pages.last().isEmpty()); // no "HotSell" template here: an empty page
}

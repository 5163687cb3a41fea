// The window and the host: the host simulator changing skin and tint, asking for the template and
// sending the open command; a second start; no skin at all.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "app/uExeInterface.h"
#include "audio/uZEZadede.h"
#include "controls/uQelButton.h"
#include "controls/uQelPanel.h"
#include "controls/uQelTab.h"
#include "online/WebBrowser.h"
#include "online/ufmWeb.h"
#include "platform/Places.h"
#include "platform/SharedBlock.h"
#include "skin/uQelForm.h"
#include "tests/mainwindow/MainWindowSupport.h"
#include "tests/online/TestHttpServer.h"

using namespace vt_mw;

namespace {

int HostSim(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VT_PROGRAM_DIR "/vorntone-hostsim"), args);
    // The window answers on this thread's event loop while the simulator waits for it.
    if (!WaitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class HostLink : public ::testing::Test {
protected:
    void SetUp() override { Init(); }
    void TearDown() override { HostSim({QStringLiteral("remove")}); }
    platform::ScriptedMessageBoxes boxes;
    platform::ScriptedFileDialogs files;
};

} // namespace

TEST_F(HostLink, SimulatorSwitchesSkinAndTintAndAsksForTheTemplate) {
    TfrmRingMain window(Paths());
    window.show();
    const QString dark = ProgramFolder() + QStringLiteral("Skins/VornDark.zip");
    ASSERT_EQ(HostSim({QStringLiteral("skin"), dark, QStringLiteral("--tint"), QStringLiteral("0x0060A040"),
                       QStringLiteral("--tint-on")}),
              0);
    ASSERT_EQ(HostSim({QStringLiteral("skin-changed")}), 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return SkinManager()->CurrentSkin() && SkinManager()->CurrentSkin()->Path == dark; }));
    EXPECT_TRUE(SkinManager()->TintEnabled());
    EXPECT_EQ(SkinManager()->Tint(), 0x0060A040u);
    // The same package in another letter case is selected, not added again.
    const int count = SkinManager()->SkinCount();
    EXPECT_EQ(window.FindOrAddSkin(dark.toUpper()), window.FindOrAddSkin(dark));
    EXPECT_EQ(SkinManager()->SkinCount(), count);

    const QString schema = ProgramFolder() + QStringLiteral("vorntone_Skin.xml");
    QFile::remove(schema);
    ASSERT_EQ(HostSim({QStringLiteral("skin-schema")}), 0);
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(schema); }));
    QFile f(schema);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("tbSelectSection"));
}

TEST_F(HostLink, OpenCommandWithAnEmptyFirstString) {
    TfrmRingMain window(Paths());
    window.show();
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("host.wav"));
    ASSERT_TRUE(MakeSong(song, 2, 8000, 1));
    ASSERT_EQ(HostSim({QStringLiteral("open"), QString(), song}), 0);
    EXPECT_EQ(window.SongFile(), song);
    ASSERT_TRUE(WaitUntil([&] { return !window.NewSongPending; }));
    // Garbage with a length beyond the data changes nothing.
    ASSERT_EQ(HostSim({QStringLiteral("raw"), QStringLiteral("ff41"), QStringLiteral("--declared"),
                       QStringLiteral("100000")}),
              0);
    EXPECT_EQ(window.SongFile(), song);
}

TEST_F(HostLink, NoSkinAnywhereIsFatal) {
    // A program folder without SkinRes.skn or Skins/, and a host path that does not exist.
    QTemporaryDir empty;
    TExeInterfaceBlock block{};
    ReadExeInterface(block);
    const std::u16string missing = u"/no/such/skin.zip";
    std::copy(missing.begin(), missing.end(), block.SkinFile);
    block.SkinFile[missing.size()] = 0;
    WriteExeInterface(block, EIS_ALL_BUT_OWNED);
    int exitCode = -1;
    TfrmRingMain::FatalExit = [&](int code) { exitCode = code; };
    {
        TfrmRingMain window(
            {empty.path() + QLatin1Char('/'), empty.filePath(QStringLiteral("vorntone")), QString()});
    }
    TfrmRingMain::FatalExit = [](int code) { std::_Exit(code); };
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral(u"加载皮肤失败!"));
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral(u"出错啦"));
    EXPECT_EQ(boxes.shown[0].icon, platform::MsgIcon::Error);
}

TEST_F(HostLink, AReadOnlyProgramFolderKeepsTheUsersFilesInTheUsersPlaces) {
    // An installed copy: the program folder is only read; no SkinRes.skn there, so the skin comes
    // from the user's own skin folder.
    QTemporaryDir program, user;
    const QString folder = program.path() + QLatin1Char('/');
    platform::TPlaces places;
    places.Program = folder;
    places.Settings = user.filePath(QStringLiteral("config/"));
    places.Temporary = user.filePath(QStringLiteral("run/"));
    places.Rings = user.filePath(QStringLiteral("Music/Ringtones/"));
    places.UserSkins = user.filePath(QStringLiteral("skins/"));
    places.UserData = user.filePath(QStringLiteral("data/"));
    places.ReadOnlyProgram = true;
    for (const QString& d : {places.Settings, places.Temporary, places.UserSkins, places.UserData})
        QDir().mkpath(d);
    platform::SetPlacesOf(folder, places);
    const QString skin = places.UserSkins + QStringLiteral("Mine.zip");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/Skins/VornDark.zip"), skin));
    TExeInterfaceBlock block{};
    ReadExeInterface(block);
    std::fill(std::begin(block.SkinFile), std::end(block.SkinFile), char16_t(0));
    WriteExeInterface(block, EIS_ALL_BUT_OWNED);

    QTemporaryDir songs;
    const QString song = songs.filePath(QStringLiteral("song.wav"));
    ASSERT_TRUE(MakeSong(song, 2, 8000, 1));
    {
        TfrmRingMain window(
            {folder, folder + QStringLiteral("vorntone"), user.filePath(QStringLiteral("Desktop"))});
        window.show();
        ASSERT_TRUE(SkinManager()->CurrentSkin());
        EXPECT_EQ(SkinManager()->CurrentSkin()->Path, skin);
        EXPECT_EQ(window.TempRingFile(), places.Temporary + QStringLiteral("$Mirelo_Temp_Ring.mp3"));
        EXPECT_EQ(window.SkinTemplateFile(), places.UserData + QStringLiteral("vorntone_Skin.xml"));
        window.OpenSong(song);
        // With no removable disk attached, the save dialog starts in the user's ring folder.
        if (FindDefaultSaveDir().isEmpty()) {
            EXPECT_EQ(window.DefaultSaveDir(), places.Rings);
        }
    }
    // The one song opened, counted in the user's settings folder.
    QFile usage(places.Settings + QStringLiteral("klingmo.dat"));
    ASSERT_TRUE(usage.open(QIODevice::ReadOnly));
    EXPECT_EQ(usage.readAll(), QByteArray("\xE9\x03\x01\x00", 4));
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(HostLink, SecondStartBringsTheFirstForwardAndExits) {
    QProcess first;
    first.start(QStringLiteral(VT_PROGRAM_DIR "/vorntone"), {});
    ASSERT_TRUE(first.waitForStarted());
    // Running once its mapping names a live window.
    const bool up = WaitUntil([] {
        platform::TSharedBlock mapping;
        return mapping.Open(kSingleInstanceMappingName, 4) &&
               platform::IsWindow(*static_cast<const uint32_t*>(mapping.Data()));
    });
    QProcess second;
    if (up) {
        second.start(QStringLiteral(VT_PROGRAM_DIR "/vorntone"), {});
        second.waitForFinished(30000);
    }
    const bool firstStillRuns = first.state() == QProcess::Running;
    first.terminate();
    if (!first.waitForFinished(10000)) first.kill();
    first.waitForFinished();
    ASSERT_TRUE(up);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(firstStillRuns);
}

namespace {
// Starts the program as a user would (its sound output on whatever the machine has), lets it
// settle, ends it and returns what it wrote to the terminal.
QString StartAndStop(const QStringList& extraEnvironment) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SDL_AUDIODRIVER"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    for (const QString& e : extraEnvironment)
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VT_PROGRAM_DIR "/vorntone"), {});
    EXPECT_TRUE(program.waitForStarted());
    const bool up = WaitUntil([] {
        platform::TSharedBlock mapping;
        return mapping.Open(kSingleInstanceMappingName, 4) &&
               platform::IsWindow(*static_cast<const uint32_t*>(mapping.Data()));
    });
    EXPECT_TRUE(up);
    // The side page's browser and the player's sound output start with the window.
    WaitUntil([] { return false; }, 4000);
    program.terminate();
    if (!program.waitForFinished(15000)) program.kill();
    program.waitForFinished();
    return QString::fromLocal8Bit(program.readAll());
}
} // namespace

TEST_F(HostLink, LibrariesSayNothingOnTheTerminalAtStartButInTheDebugLog) {
    const QString quiet = StartAndStop({});
    EXPECT_FALSE(quiet.contains(QStringLiteral("Init Parameters"))) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains(QStringLiteral("ALSA lib"))) << quiet.toStdString();
    EXPECT_FALSE(quiet.contains(QStringLiteral("cannot find card"))) << quiet.toStdString();
    // Asked for, the debug log has them.
    const QString debug = StartAndStop({QStringLiteral("QT_LOGGING_RULES=vorntone.*=true")});
    EXPECT_TRUE(debug.contains(QStringLiteral("[qt.webenginecontext]"))) << debug.toStdString();
    EXPECT_TRUE(debug.contains(QStringLiteral("Init Parameters"))) << debug.toStdString();
    EXPECT_FALSE(debug.contains(QStringLiteral("ALSA lib"))) << debug.toStdString();
}

TEST_F(HostLink, TheHostShowsTheSearchPageInAWindowOfItsOwn) {
    vt_test::TestHttpServer service([](const vt_test::HttpRequest& r) {
        if (!r.path.startsWith("/pinda")) return vt_test::HttpReply(404);
        return vt_test::HttpReply(
            200,
            "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Pinda</title></head>"
            "<body style='background:#fff'><h1 style='color:#000'>Ring search</h1></body></html>",
            "Content-Type: text/html; charset=utf-8\r\n");
    });
    // The simulator reads optionv5.ini beside itself: a copy in a folder of its own, with the browser
    // module it finds there.
    QTemporaryDir folder;
    const QString host = folder.filePath(QStringLiteral("Vorn"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VT_PROGRAM_DIR "/vorntone-hostsim"), host));
    ASSERT_TRUE(QFile::link(QStringLiteral(VT_PROGRAM_DIR "/libVornBrowser.so"),
                            folder.filePath(QStringLiteral("libVornBrowser.so"))));
    QFile ini(folder.filePath(QStringLiteral("optionv5.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Klingmo]\r\nPinda=" + service.Url("/pinda") + "\r\n");
    ini.close();
    const QString shot = folder.filePath(QStringLiteral("search.png"));
    const QString text = QStringLiteral(u"周杰伦 稻香");
    QProcess p;
    // Sanitizer builds: what the web engine keeps until the process ends is its own, and the
    // simulator has no suppressions for it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(host, {QStringLiteral("/searchring"), text, QStringLiteral("--screenshot"), shot});
    ASSERT_TRUE(p.waitForFinished(90000));
    const QStringList out =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_EQ(out.size(), 2) << out.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(out[1], QStringLiteral("Pinda")); // the page the window showed
    // The service was asked for the text whole.
    QList<vt_test::HttpRequest> asked = service.Requests();
    asked.removeIf([](const vt_test::HttpRequest& r) { return !r.path.startsWith("/pinda"); });
    ASSERT_EQ(asked.size(), 1);
    const QUrlQuery query(QUrl(QString::fromLatin1(asked[0].path)).query());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), text);
    // And it drew it: a window of its size with the page's dark heading on the white page.
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 800);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 64;
    EXPECT_GT(dark, 100);
}

namespace {
// Whether the side page's browser asks pages for the dark colour scheme, as a page sees it.
bool PagesPreferDark(TfrmRingMain& window) {
    TWebBrowser* browser = window.WebFrame->wb;
    bool loaded = false;
    QObject::connect(browser, &TWebBrowser::DocumentComplete, browser, [&](bool) { loaded = true; });
    browser->ShowHtml(QStringLiteral("<html><body>scheme</body></html>"));
    EXPECT_TRUE(WaitUntil([&] { return loaded; }, 30000));
    int answer = -1;
    browser->RunJavaScript(QStringLiteral("window.matchMedia('(prefers-color-scheme: dark)').matches"),
                           [&](const QVariant& v) { answer = v.toBool() ? 1 : 0; });
    EXPECT_TRUE(WaitUntil([&] { return answer >= 0; }, 10000));
    return answer == 1;
}
} // namespace

// The browser takes the colour scheme once per process: ctest runs each test in its own.
TEST_F(HostLink, UnderTheDarkSkinPagesAreAskedForTheirDarkLook) {
    ASSERT_EQ(HostSim({QStringLiteral("skin"), ProgramFolder() + QStringLiteral("Skins/VornDark.zip")}), 0);
    TfrmRingMain window(Paths());
    window.show();
    ASSERT_TRUE(SkinManager()->CurrentSkin()->Path.endsWith(QStringLiteral("VornDark.zip")));
    EXPECT_TRUE(PagesPreferDark(window));
}

TEST_F(HostLink, UnderTheLightSkinPagesAreAskedForTheirLightLook) {
    ASSERT_EQ(HostSim({QStringLiteral("skin"), ProgramFolder() + QStringLiteral("SkinRes.skn")}), 0);
    TfrmRingMain window(Paths());
    window.show();
    ASSERT_TRUE(SkinManager()->CurrentSkin()->Path.endsWith(QStringLiteral("SkinRes.skn")));
    EXPECT_FALSE(PagesPreferDark(window));
}

TEST_F(HostLink, ASkinDocumentThatDoesNotParseIsReportedAndTheSkinStays) {
    TfrmRingMain window(Paths());
    window.show();
    ASSERT_TRUE(WaitUntil([] { return SkinManager()->CurrentSkin() != nullptr; }));
    const QString before = SkinManager()->CurrentSkin()->Path;
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Broken"));
    ASSERT_TRUE(QDir().mkpath(package));
    QFile doc(package + QStringLiteral("/SkinResDef.xml"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("<skin version=\"6\"><Common>\n<TQelButton FontColor=\"&undefined;\"/></Common></skin>");
    doc.close();
    boxes.shown.clear();
    ASSERT_EQ(HostSim({QStringLiteral("skin"), package}), 0);
    ASSERT_EQ(HostSim({QStringLiteral("skin-changed")}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.shown.empty(); }));
    EXPECT_EQ(boxes.shown[0].caption, QStringLiteral(u"出错啦"));
    EXPECT_EQ(boxes.shown[0].icon, platform::MsgIcon::Error);
    EXPECT_TRUE(boxes.shown[0].text.contains(QDir::toNativeSeparators(package))) << boxes.shown[0].text;
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral(u"“SkinResDef.xml”第 2 行")))
        << boxes.shown[0].text;
    EXPECT_EQ(SkinManager()->CurrentSkin()->Path, before) << "the window keeps its looks";
}

namespace {

// The side tabs can be seen: no sibling covers any part of the strip, and the strip shows text in
// the tabs' caption colours.
void ExpectTabsShowTheirCaptions(TfrmRingMain& window, const char* when) {
    SCOPED_TRACE(when);
    QCoreApplication::processEvents();
    TQelTabControl* tab = window.tab;
    ASSERT_TRUE(tab->isVisible());
    ASSERT_EQ(tab->TabCount(), 2);
    for (int y = 0; y < tab->height(); y += 3)
        for (int x = 0; x < tab->width(); x += 5) {
            const QPoint p = tab->mapTo(&window, QPoint(x, y));
            ASSERT_EQ(window.childAt(p), tab) << "covered at " << x << "," << y << " of the tab strip";
        }
    QImage shot(window.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    window.render(&shot);
    const QRect strip(tab->mapTo(&window, QPoint(0, 0)), tab->size());
    // Glyph strokes of both captions, in either caption colour (a little anti-aliasing allowed).
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
               std::abs(qBlue(a) - qBlue(b)) < 24;
    };
    int ink[2] = {0, 0};
    int start = tab->Margins().left();
    for (int i = 0; i < 2; ++i) {
        const int w = tab->TabWidth(i);
        const QRgb colour = i == tab->TabIndex() ? tab->FontIndexColor() : tab->FontColor();
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left() + start; x < strip.left() + start + w; ++x)
                if (near(shot.pixel(x, y), colour)) ++ink[i];
        start += w + tab->TabSpace();
    }
    EXPECT_GT(ink[0], 20) << "the first tab's caption";
    EXPECT_GT(ink[1], 20) << "the second tab's caption";
}

} // namespace

TEST_F(HostLink, BoundsASkinRefusesLeaveTheWindowAtItsDesignedSize) {
    TfrmRingMain window(Paths());
    window.show();
    ASSERT_TRUE(WaitUntil([] { return SkinManager()->CurrentSkin() != nullptr; }));
    const int shipped = SkinManager()->SkinIndex();
    const QRect openButton = window.btnOpen->geometry();
    // Every window and control of the skin gets the same bounds: negative sizes, or a size no
    // window can be used at (the trailing comma reads as four numbers).
    for (const char* bounds : {"10,10,-100,-100", "1,2,3,4,"}) {
        SCOPED_TRACE(bounds);
        QTemporaryDir dir;
        QFile doc(dir.filePath(QStringLiteral("SkinResDef.xml")));
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        doc.write(
            QStringLiteral("<skin version=\"6\"><Common><TQelForm Margins=\"%1\" Position=\"%1\"/>"
                           "<TQelButton Position=\"%1\"/></Common><Normal><frmRingMain Position=\"%1\"/>"
                           "<btnOpen Position=\"%1\"/></Normal></skin>")
                .arg(QLatin1String(bounds))
                .toUtf8());
        doc.close();
        ASSERT_TRUE(SkinManager()->AddSkin(dir.path()));
        SkinManager()->SelectSkin(SkinManager()->SkinCount() - 1, 0, false, false, 0);
        EXPECT_EQ(window.contentsRect().size(), QSize(703, 493));
        EXPECT_TRUE(window.screen()->availableGeometry().contains(window.geometry()));
        // The close button stays where a click reaches it, inside the window.
        TQelSysClose* close = window.Skin->CloseButton();
        if (close->isVisible() && close->width() > 0) {
            EXPECT_TRUE(window.rect().contains(close->geometry())) << close->geometry().x();
        }
        if (QByteArray(bounds).startsWith("10,")) {
            // A negative size places no control: the button stays where it was, as large as it was.
            EXPECT_EQ(window.btnOpen->x(), openButton.x());
            EXPECT_EQ(window.btnOpen->width(), openButton.width());
            EXPECT_GT(window.btnOpen->height(), 10);
        }
        SkinManager()->SelectSkin(shipped, 0, false, false, 0);
        EXPECT_EQ(window.size(), QSize(705, 525));
        EXPECT_EQ(window.btnOpen->geometry(), openButton);
    }
}

TEST_F(HostLink, SwitchingBackToAShippedSkinRestoresTheDesignedWindow) {
    TfrmRingMain window(Paths());
    window.show();
    ASSERT_TRUE(WaitUntil([] { return SkinManager()->CurrentSkin() != nullptr; }));
    // The designed 703 x 493 inside the shipped frame's margins (1, 31, 1, 1).
    EXPECT_EQ(window.size(), QSize(705, 525));
    EXPECT_EQ(window.contentsRect().size(), QSize(703, 493));
    ExpectTabsShowTheirCaptions(window, "shipped skin at start");
    const int shipped = SkinManager()->SkinIndex();
    const QPoint panelBelowTab = window.pnlSidePage->pos() - window.tab->pos();

    struct Hostile {
        const char* margins;
        const char* position;
    };
    for (const Hostile& h : {Hostile{"0,0,0,0", "0,0,30000,30000"}, Hostile{"10,40,10,10", "a,b,c,d"},
                             Hostile{"1,31,1,1", "0,0,30000,30000"}}) {
        SCOPED_TRACE(std::string(h.margins) + " / " + h.position);
        QTemporaryDir dir;
        QFile doc(dir.filePath(QStringLiteral("SkinResDef.xml")));
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        doc.write(QStringLiteral("<skin version=\"6\"><Common><TQelForm Margins=\"%1\"/></Common>"
                                 "<Normal><frmRingMain Position=\"%2\"/></Normal></skin>")
                      .arg(QLatin1String(h.margins), QLatin1String(h.position))
                      .toUtf8());
        doc.close();
        ASSERT_TRUE(SkinManager()->AddSkin(dir.path()));
        SkinManager()->SelectSkin(SkinManager()->SkinCount() - 1, 0, false, false, 0);
        const QRect screen = window.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(window.geometry())) << "stays on the screen";

        SkinManager()->SelectSkin(shipped, 0, false, false, 0);
        EXPECT_EQ(window.size(), QSize(705, 525));
        EXPECT_EQ(window.contentsRect().size(), QSize(703, 493));
        EXPECT_EQ(window.pnlSidePage->pos() - window.tab->pos(), panelBelowTab);
        ExpectTabsShowTheirCaptions(window, "back on the shipped skin");
    }
}

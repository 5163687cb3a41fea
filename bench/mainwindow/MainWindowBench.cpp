// Main window benchmarks.
//   bench_mainwindow render    longest gap between event-loop turns while a 10-minute section renders
//   bench_mainwindow startup   process start to first painted window, main window vs a minimal window
//   bench_mainwindow shutdown  window closed to process gone, after a song has played, by step
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/LibraryLoader.h"
#include "app/uExeInterface.h"
#include "audio/uLameExport.h"
#include "audio/uZEZadede.h"
#include "audio/uZEZadedeDllExport.h"
#include "controls/uQelComboBox.h"
#include "skin/uQelSkins.h"
#include "tests/mainwindow/MainWindowSupport.h"

namespace {

// Prints once the watched window has painted, then ends the process.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !done_) {
            done_ = true;
            std::printf("painted\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { std::_Exit(0); });
        }
        return false;
    }

private:
    bool done_ = false;
};

int ChildMain(TLibraryLoader* libraries) {
    FirstPaint watcher;
    if (libraries) {
        RegisterFontSubstitutes();
        auto* w = new TfrmRingMain(vt_mw::Paths(), nullptr, [libraries] { libraries->Wait(); });
        w->installEventFilter(&watcher);
        w->show();
    } else {
        auto* w = new QWidget;
        w->resize(705, 525);
        w->installEventFilter(&watcher);
        w->show();
    }
    return qApp->exec();
}

double StartOnce(const QString& mode) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {mode});
    p.waitForReadyRead(30000);
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(10000);
    return ms;
}

int Startup() {
    std::vector<double> plain, main;
    for (int i = 0; i < 7; ++i) {
        plain.push_back(StartOnce(QStringLiteral("child-minimal")));
        main.push_back(StartOnce(QStringLiteral("child-main")));
    }
    std::sort(plain.begin(), plain.end());
    std::sort(main.begin(), main.end());
    const double a = plain[plain.size() / 2], b = main[main.size() / 2];
    std::printf("start to first paint (median of 7): minimal window %.1f ms, main window %.1f ms, ratio %.2f "
                "(goal <= 3)\n",
                a, b, b / a);
    return 0;
}

// The program's own end after a song has played: each step timed, then the process's exit as the
// parent sees it.
int ShutdownChild() {
    QElapsedTimer t;
    const auto step = [&t](const char* what) {
        std::printf("%-28s %7.1f ms\n", what, t.nsecsElapsed() / 1e6);
        std::fflush(stdout);
        t.restart();
    };
    TLibraryLoader libraries(QStringLiteral(VT_PROGRAM_DIR "/"));
    RegisterFontSubstitutes();
    vt_mw::Init();
    platform::ScriptedFileDialogs files;
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    if (!vt_mw::MakeSong(song, 30, 44100, 2, {QStringLiteral("-b:a"), QStringLiteral("128k")})) return 1;
    {
        TfrmRingMain window(vt_mw::Paths(), nullptr, [&libraries] { libraries.Wait(); });
        window.show();
        files.answers.push_back(song);
        window.btnOpenClick();
        vt_mw::WaitUntil([&] { return !window.NewSongPending; });
        vt_mw::WaitUntil([] { return false; }, 1000); // playing
        t.start();
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        qApp->exec();
        step("close to end of event loop");
    }
    step("window destroyed");
    CloseExeInterface();
    step("host block closed");
    FreeSkinManager();
    step("skin manager freed");
    UnloadLame();
    UnloadZEZadede();
    step("libraries released");
    std::printf("exit\n");
    std::fflush(stdout);
    return 0;
}

int Shutdown() {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child-shutdown")});
    QElapsedTimer t;
    QByteArray out;
    while (p.state() != QProcess::NotRunning && p.waitForReadyRead(60000)) {
        out += p.readAll();
        if (out.contains("exit\n") && !t.isValid()) t.start();
        if (t.isValid()) break;
    }
    p.waitForFinished(30000);
    out += p.readAll();
    std::fputs(out.replace("exit\n", "").constData(), stdout);
    std::printf("%-28s %7.1f ms\n", "process gone", t.isValid() ? t.nsecsElapsed() / 1e6 : -1.0);
    return 0;
}

int Render() {
    vt_mw::Init();
    platform::ScriptedFileDialogs files;
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("long.mp3"));
    if (!vt_mw::MakeSong(song, 600, 44100, 2, {QStringLiteral("-b:a"), QStringLiteral("128k")})) return 1;
    TfrmRingMain window(vt_mw::Paths());
    window.show();
    files.answers.push_back(song);
    window.btnOpenClick();
    vt_mw::WaitUntil([&] { return !window.NewSongPending; });
    window.Player()->Pause();
    for (const bool mp3 : {true, false}) {
        window.cbxRingFormat->setCurrentIndex(mp3 ? 0 : 1);
        window.cbxFormatChange();
        files.answers.push_back(dir.filePath(QStringLiteral("ring")));
        // A probe ticking as fast as the loop allows: the gap between ticks is the loop's latency.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worst = 0, ticks = 0;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last) worst = std::max(worst, now - last);
            last = now;
            ++ticks;
        });
        probe.start();
        vt_mw::ProgressDriver driver;
        QElapsedTimer total;
        total.start();
        window.btnSaveRingClick();
        probe.stop();
        std::printf(
            "%s, 10-minute section: render %.2f s, %lld loop turns, longest gap %.2f ms (goal < 20)\n",
            mp3 ? "MP3" : "WAV", total.nsecsElapsed() / 1e9, static_cast<long long>(ticks), worst / 1e6);
        window.LastRingFile().clear();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A real sound server can be asked for with SDL_AUDIODRIVER (shutdown with "pulseaudio", "alsa").
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    // The program's own start order: the libraries load while the window and its skin are built.
    QApplication app(argc, argv);
    std::optional<TLibraryLoader> libraries;
    if (mode == QLatin1String("child-main")) libraries.emplace(QStringLiteral(VT_PROGRAM_DIR "/"));
    if (mode == QLatin1String("child-main")) return ChildMain(&*libraries);
    if (mode == QLatin1String("child-minimal")) return ChildMain(nullptr);
    if (mode == QLatin1String("startup")) return Startup();
    if (mode == QLatin1String("render")) return Render();
    if (mode == QLatin1String("shutdown")) return Shutdown();
    if (mode == QLatin1String("child-shutdown")) return ShutdownChild();
    std::fprintf(stderr, "usage: bench_mainwindow render|startup|shutdown\n");
    return 2;
}

// Main window benchmarks.
//   bench_mainwindow render    longest gap between event-loop turns while a 10-minute section renders
//   bench_mainwindow startup   process start to first painted window, main window vs a minimal window
//   bench_mainwindow shutdown  window closed to process gone, after a song has played, by step
//   bench_mainwindow overview  a 4-minute song's waveform under the track bar: first columns drawn,
//                              the loop's longest stall while it fills, complete vs ffmpeg's decode
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/LibraryLoader.h"
#include "app/uExeInterface.h"
#include "audio/uLameExport.h"
#include "audio/uZEZadede.h"
#include "audio/uZEZadedeDllExport.h"
#include "controls/uQelComboBox.h"
#include "controls/uQelHintWindow.h"
#include "controls/uQelPopupMenu.h"
#include "controls/uQelSectionTrackBar.h"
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

// A music-like 4-minute MP3: two tones with a slow tremolo over pink noise, 192 kbit/s.
bool MakeMusicSong(const QString& path) {
    const QString tones = QStringLiteral(
        "aevalsrc=exprs='0.3*(0.6*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.4*sin(2*PI*331*t))|"
        "0.3*(0.6*sin(2*PI*277*t)*(0.6+0.4*sin(2*PI*0.7*t))+0.4*sin(2*PI*440*t))':s=44100:d=240");
    return vt_test::Ffmpeg(
               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), tones,
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("anoisesrc=c=pink:a=0.04:r=44100:d=240"), QStringLiteral("-filter_complex"),
                QStringLiteral("[0][1]amix=inputs=2:normalize=0"), QStringLiteral("-c:a"),
                QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k"), path}) &&
           QFile::exists(path);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One song opened in the window, from the click until its waveform is complete on screen and its
// suggestion can be asked for. Times are nanoseconds on the shared clock; -1 while not seen.
struct WaveRun {
    qint64 click = -1;
    qint64 opened = -1;    // the window has handled the player's "opened" notice (labels shown, scan started)
    qint64 firstWave = -1; // the bar's first paint with waveform columns
    int firstFilled = 0;   // columns that paint drew
    qint64 complete = -1;  // the bar's first paint with every column
    qint64 ready = -1;     // the suggestion button enabled: the whole song scanned
    qint64 worstGap = 0;   // longest gap between loop turns, opened .. complete and ready
    qint64 worstGapAt = 0; // when it ended, after opened
    int loopTurns = 0;
    int barPaints = 0;     // bar paint events, opened .. complete and ready
    qint64 barPaintNs = 0; // their total and longest painting time
    qint64 barPaintWorst = 0;
    int windowPaints = 0;   // paint events of the window itself (the part of the form behind the bar)
    double windowShare = 0; // the largest of them as a share of the window's area
    int passes = 0;         // repaint passes of the window (one sync of every dirty widget)
    qint64 passWorst = 0;

    bool Finished() const { return complete >= 0 && ready >= 0; }
};

// Watches the track bar's and the window's painting while a song's waveform fills in.
class WaveWatch : public QObject {
public:
    WaveWatch(TfrmRingMain& window, const QElapsedTimer& clock) : window_(window), clock_(clock) {
        bar_ = window.tbSelectSection;
        bar_->installEventFilter(this);
        window.btnSuggestSection->installEventFilter(this);
        window.installEventFilter(this);
        probe_.setInterval(1);
        QObject::connect(&probe_, &QTimer::timeout, this, [this] { Tick(); });
        // "Opened": the window's own handling of the player's notice has returned.
        TZEZadede* player = window.Player();
        auto original = player->OnStateChange;
        player->OnStateChange = [this, original](TZEZadede* p, uint8_t state) {
            const bool pending = window_.NewSongPending;
            original(p, state);
            if (pending && !window_.NewSongPending && run_ && run_->opened < 0)
                run_->opened = clock_.nsecsElapsed();
        };
    }

    // Opens song through the window's open button; returns once the waveform is complete on screen
    // and the suggestion ready.
    bool Open(const QString& song, platform::ScriptedFileDialogs& files, WaveRun& run) {
        run = WaveRun{};
        run_ = &run;
        last_ = 0;
        files.answers.push_back(song);
        probe_.start();
        run.click = clock_.nsecsElapsed();
        window_.btnOpenClick();
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop_, &QEventLoop::quit);
        guard.start(60000);
        loop_.exec();
        probe_.stop();
        run_ = nullptr;
        return run.Finished();
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (!run_ || run_->opened < 0 || run_->Finished()) return false;
        if (o == window_.btnSuggestSection) {
            if (e->type() == QEvent::EnabledChange && window_.btnSuggestSection->isEnabled()) {
                run_->ready = clock_.nsecsElapsed();
                if (run_->Finished()) QTimer::singleShot(0, &loop_, &QEventLoop::quit);
            }
            return false;
        }
        if (o == &window_ && e->type() == QEvent::UpdateRequest) {
            // The whole repaint pass: the window's background and every dirty control in it.
            const qint64 t0 = clock_.nsecsElapsed();
            static_cast<QObject&>(window_).event(e);
            run_->passWorst = std::max(run_->passWorst, clock_.nsecsElapsed() - t0);
            ++run_->passes;
            return true;
        }
        if (e->type() != QEvent::Paint) return false;
        if (o == &window_) {
            ++run_->windowPaints;
            const QRect r = static_cast<QPaintEvent*>(e)->region().boundingRect();
            const double share =
                double(r.width()) * r.height() / (double(window_.width()) * window_.height());
            run_->windowShare = std::max(run_->windowShare, share);
            return false;
        }
        if (o != bar_) return false;
        const int filled = bar_->HasWaveColors() ? bar_->WaveFilled() : 0;
        const qint64 t0 = clock_.nsecsElapsed();
        static_cast<QObject*>(bar_)->event(e);
        const qint64 t1 = clock_.nsecsElapsed();
        ++run_->barPaints;
        run_->barPaintNs += t1 - t0;
        run_->barPaintWorst = std::max(run_->barPaintWorst, t1 - t0);
        if (filled > 0 && run_->firstWave < 0) {
            run_->firstWave = t0;
            run_->firstFilled = filled;
        }
        if (filled > 0 && filled == bar_->WaveWidth() && run_->complete < 0) {
            run_->complete = t0;
            if (run_->Finished()) QTimer::singleShot(0, &loop_, &QEventLoop::quit);
        }
        return true;
    }

private:
    void Tick() {
        const qint64 now = clock_.nsecsElapsed();
        if (run_ && run_->opened >= 0 && !run_->Finished() && last_) {
            const qint64 gap = now - std::max(last_, run_->opened);
            if (gap > run_->worstGap) {
                run_->worstGap = gap;
                run_->worstGapAt = now - run_->opened;
            }
            ++run_->loopTurns;
        }
        last_ = now;
    }

    TfrmRingMain& window_;
    const QElapsedTimer& clock_;
    TQelSectionTrackBar* bar_ = nullptr;
    WaveRun* run_ = nullptr;
    qint64 last_ = 0;
    QTimer probe_;
    QEventLoop loop_;
};

double FfmpegDecodeMs(const QString& song) {
    QElapsedTimer t;
    t.start();
    if (!vt_test::RunTool(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-i"), song, QStringLiteral("-f"), QStringLiteral("s16le"),
                           QStringLiteral("-y"), QStringLiteral("/dev/null")}))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

int Overview(int runs) {
    // The program's own start: libraries on their thread while the window is built.
    TLibraryLoader libraries(QStringLiteral(VT_PROGRAM_DIR "/"));
    RegisterFontSubstitutes();
    TQelHintWindow::Install();
    SkinColorMap();
    vt_mw::Init();
    platform::ScriptedFileDialogs files;
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("overview-4min.mp3"));
    if (!MakeMusicSong(song)) return 1;
    TfrmRingMain window(vt_mw::Paths(), nullptr, [&libraries] { libraries.Wait(); });
    window.show();
    if (!window.tbSelectSection->HasWaveColors()) {
        std::fprintf(stderr, "the skin draws no waveform\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    WaveWatch watch(window, clock);
    const auto ms = [](qint64 ns) { return ns / 1e6; };
    std::printf(
        "4-minute 44.1 kHz stereo MP3, 192 kbit/s; bar %d columns wide; times in ms from \"opened\"\n",
        window.tbSelectSection->WaveWidth());
    std::printf("%-4s %7s %6s %5s %8s %7s %7s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s\n", "run", "opened",
                "first", "cols", "complete", "ready", "ffmpeg", "c/ff", "r/ff", "gap", "gapAt", "turns",
                "paints", "pAvg", "pMax", "share", "pass");
    std::vector<double> first, complete, ready, ffmpegMs, ratio, readyRatio, gap, paintAvg;
    for (int i = -1; i < runs; ++i) { // run -1 warms the caches and is not counted
        WaveRun r;
        double ref = -1;
        const bool ffmpegFirst = i % 2 != 0;
        if (ffmpegFirst && i >= 0) ref = FfmpegDecodeMs(song);
        if (!watch.Open(song, files, r)) {
            std::fprintf(stderr, "the waveform or the suggestion did not complete\n");
            return 1;
        }
        window.Player()->Pause();
        if (!ffmpegFirst && i >= 0) ref = FfmpegDecodeMs(song);
        const double c = ms(r.complete - r.opened), rd = ms(r.ready - r.opened);
        const double avg = r.barPaints ? ms(r.barPaintNs) / r.barPaints : 0.0;
        std::printf("%-4s %7.1f %6.1f %5d %8.1f %7.1f %7.1f %6.3f %6.3f %6.2f %6.0f %6d %6d %6.3f %6.3f "
                    "%6.2f %6.2f\n",
                    i < 0 ? "warm" : QByteArray::number(i + 1).constData(), ms(r.opened - r.click),
                    ms(r.firstWave - r.opened), r.firstFilled, c, rd, ref, ref > 0 ? c / ref : 0.0,
                    ref > 0 ? rd / ref : 0.0, ms(r.worstGap), ms(r.worstGapAt), r.loopTurns, r.barPaints, avg,
                    ms(r.barPaintWorst), r.windowShare, ms(r.passWorst));
        std::fflush(stdout);
        if (i < 0) continue;
        first.push_back(ms(r.firstWave - r.opened));
        complete.push_back(c);
        ready.push_back(rd);
        ffmpegMs.push_back(ref);
        ratio.push_back(c / ref);
        readyRatio.push_back(rd / ref);
        gap.push_back(ms(r.worstGap));
        paintAvg.push_back(avg);
    }
    std::printf(
        "median of %d: first columns %.1f ms after opened (goal <= 100); longest stall %.2f ms, worst "
        "run %.2f (goal <= 20); waveform complete %.1f ms vs ffmpeg %.1f ms, ratio %.3f (goal <= 1.0); "
        "suggestion ready %.1f ms, ratio %.3f (goal <= 1.5); one bar paint %.3f ms\n",
        runs, Median(first), Median(gap), *std::max_element(gap.begin(), gap.end()), Median(complete),
        Median(ffmpegMs), Median(ratio), Median(ready), Median(readyRatio), Median(paintAvg));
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
    if (mode == QLatin1String("overview")) return Overview(argc > 2 ? std::max(1, std::atoi(argv[2])) : 7);
    std::fprintf(stderr, "usage: bench_mainwindow render|startup|shutdown|overview [runs]\n");
    return 2;
}

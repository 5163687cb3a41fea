// vorntone-cut: renders a section of a song into a ring file on the same ring maker as the program.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "audio/uDecoderEx.h"
#include "audio/uEncoderModule.h"
#include "audio/uLameExport.h"
#include "audio/uMP3Encoder.h"
#include "audio/uRingMaker.h"
#include "audio/uZEZadedeDllExport.h"
#include "cli/CutOptions.h"
#include "platform/ProgramFolder.h"

namespace {

volatile std::sig_atomic_t gSignal = 0;

void OnSignal(int signal) {
    gSignal = signal;
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void Message(const QString& text) {
    std::fprintf(stderr, "vorntone-cut: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A one-line bar, redrawn in place; only on a terminal.
class TProgressBar {
public:
    TProgressBar() : enabled_(isatty(STDERR_FILENO) == 1) {}
    void Show(int percent) {
        if (!enabled_) return;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r%3d%% [%s%s]", percent, std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    void End() {
        if (shown_) std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
};

int Run(const TCutOptions& o) {
    const QString folder = platform::ProgramFolder();
    if (!LoadZEZadede(folder)) {
        Message(QStringLiteral("cannot load the player library from %1").arg(folder));
        return kCutUnreadableSong;
    }
    if (o.Format == kFormatMp3 && !LoadLame(folder)) {
        Message(QStringLiteral("MP3 output needs the LAME library (%1%2 or the system's libmp3lame.so.0)")
                    .arg(folder, QLatin1String(kLamePluginPath)));
        return kCutNoLame;
    }
    const QFileInfo song(o.Song);
    if (!song.isFile() || !song.isReadable()) {
        Message(QStringLiteral("cannot read the song %1").arg(o.Song));
        return kCutUnreadableSong;
    }
    if (IsSameFile(o.Output, o.Song)) {
        Message(QStringLiteral("refusing to write the ring over the song it is cut from: %1").arg(o.Output));
        return kCutBadArguments;
    }

    auto owner = std::make_unique<TRingMaker>();
    TRingMaker& maker = *owner;
    maker.Prepare(o.Song, o.Format);
    const TStreamFormat format = maker.Decoder->Format;
    if (format.SampleRate <= 0 || format.Channels <= 0) {
        Message(QStringLiteral("cannot decode the song %1").arg(o.Song));
        return kCutUnreadableSong;
    }
    if (auto* mp3 = dynamic_cast<TMP3Encoder*>(maker.Encoder.get()))
        mp3->BitRateCode = BitrateToCode(o.BitRateKbps, 7);

    const int64_t songMs = std::llround(format.Duration * 1000.0);
    const int64_t startMs = o.StartMs.value_or(0);
    int64_t endMs = o.EndMs.value_or(songMs);
    if (songMs > 0 && startMs >= songMs) {
        Message(QStringLiteral("the section starts at or after the song's end (%1 s)").arg(format.Duration));
        return kCutBadArguments;
    }
    if (songMs > 0 && endMs > songMs) endMs = songMs;
    if (endMs <= startMs) {
        Message(QStringLiteral("the section is empty"));
        return kCutBadArguments;
    }

    int result = kCutFailed;
    bool done = false;
    TProgressBar bar;
    maker.OnProgress = [&](TRingMaker*, uint16_t percent) { bar.Show(percent); };
    maker.OnDone = [&](TRingMaker*) {
        bar.Show(100);
        bar.End();
        done = true;
        result = kCutOk;
        QCoreApplication::exit(kCutOk);
    };
    bool jobStarted = false;
    maker.OnFail = [&](TRingMaker*) {
        bar.End();
        if (!jobStarted) {
            Message(QStringLiteral("cannot create the ring file %1").arg(o.Output));
            result = kCutWriteFailed;
        } else if (maker.Worker()->Processed == 0) {
            Message(QStringLiteral("no audio could be decoded from the section"));
            result = kCutUnreadableSong;
        } else {
            Message(QStringLiteral("writing the ring file %1 failed; nothing was kept").arg(o.Output));
            result = kCutWriteFailed;
        }
        QCoreApplication::exit(result);
    };

    InstallSignalHandlers();
    if (!maker.Make(o.Output, static_cast<int>(startMs), static_cast<int>(endMs), o.FadeInMs, o.FadeOutMs,
                    o.Volume, o.Channels)) {
        if (result == kCutFailed) Message(QStringLiteral("the section holds no audio"));
        return result == kCutFailed ? kCutBadArguments : result;
    }
    jobStarted = true;

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (gSignal == 0) return;
        maker.Cancel();
        bar.End();
        QCoreApplication::exit(128 + gSignal);
    });
    watch.start(50);
    const int loop = QCoreApplication::exec();
    watch.stop();
    // Ending the worker stops an interrupted job and deletes its file; a notice already on its way
    // to this thread still runs meanwhile.
    owner.reset();
    if (done) return kCutOk;
    if (loop >= 128) {
        Message(QStringLiteral("interrupted; no ring file was written"));
        return loop;
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QString error;
    const auto options = ParseCutOptions(arguments, error);
    if (!options) {
        Message(error);
        Message(QStringLiteral("try 'vorntone-cut --help'"));
        return kCutBadArguments;
    }
    if (options->Help) {
        std::fputs(CutUsage().toLocal8Bit().constData(), stdout);
        return kCutOk;
    }
    // The libraries stay loaded: the exit releases them at once, where unloading the player
    // library's hundred dependencies one by one would only delay it.
    return Run(*options);
}

// vorntone-cut: renders a section of a song into a ring file on the same ring maker as the program.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

#include "audio/uDecoderEx.h"
#include "audio/uEncoderModule.h"
#include "audio/uLameExport.h"
#include "audio/uM4REncoder.h"
#include "audio/uMP3Encoder.h"
#include "audio/uRingMaker.h"
#include "audio/uRingTags.h"
#include "audio/uSongScanner.h"
#include "audio/uZEZadedeDllExport.h"
#include "cli/CutOptions.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/NativePath.h"
#include "platform/ProgramFolder.h"

namespace {

// File names in the text go out with the bytes they came in with.
void Message(const QString& text) {
    // The line goes to stderr with the program's prefix and is flushed at once, so it stays in
    // order with the progress bar's own writes to the same stream.
    std::fprintf(stderr, "vorntone-cut: %s\n", platform::EncodeNativePath(text).constData());
    std::fflush(stderr);
}

// A one-line bar, redrawn in place; only on a terminal.
class TProgressBar {
public:
    // Whether to draw is fixed here: when stderr is redirected, Show draws nothing and End adds no
    // newline, so a log file never collects bar lines.
    TProgressBar() : enabled_(platform::ErrorStreamIsTerminal()) {}
    void Show(int percent) {
        if (!enabled_) return;
        constexpr int kWidth = 40;
        // The bar is 40 cells wide. For example, 55% fills 55 * 40 / 100 = 22 cells with '#' and
        // leaves 18 spaces; the leading "\r" makes each call overwrite the previous one.
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r%3d%% [%s%s]", percent, std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str());
        std::fflush(stderr);
        // shown_ lets End emit a newline only when a bar is on the line.
        shown_ = true;
    }
    void End() {
        // Resetting shown_ makes a second End, such as one from a signal arriving after OnDone,
        // print nothing more.
        if (shown_) std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    bool enabled_;
    bool shown_ = false;
};

// Decodes the whole song once for its features (chroma, loudness, note onsets); a termination
// signal stops it. Answers kCutOk, kCutUnreadableSong or 128 + the signal.
int ScanSong(const QString& song, TChorusFeatures& features, TStreamFormat& format) {
    // Signals are caught before decoding starts, so an interrupt during a long scan is recorded
    // and answered instead of killing the process.
    platform::CatchTerminationSignals();
    // The scan polls this between reads; a signal sets it through the watcher below.
    std::atomic<bool> cancel{false};
    // The watcher polls every 50 ms and ends once cancel is true, whether it set cancel itself on
    // a signal or the main thread set it after the scan.
    std::thread watch([&] {
        while (!cancel) {
            if (platform::TerminationSignal() != 0) cancel = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const bool ok = TSongScanner::Scan(song, nullptr, &features, cancel, &format);
    // The signal is read after the scan, so a caught signal wins over the scan's result. For
    // example, SIGINT (2) gives 130 even if the scan had finished.
    const int signal = platform::TerminationSignal();
    // Setting cancel before join is what ends the watcher's loop; without it, join would wait
    // forever.
    cancel = true;
    watch.join();
    if (signal != 0) return 128 + signal;
    if (!ok) {
        Message(QStringLiteral("cannot decode the song %1").arg(song));
        return kCutUnreadableSong;
    }
    return kCutOk;
}

// Loads the player library, scans the song, asks FindChorus for a section as long as the format's
// ring, and prints it. A missing library or a song too short both answer kCutUnreadableSong.
int Suggest(const TCutOptions& o) {
    const QString folder = platform::ProgramFolder();
    if (!LoadZEZadede(folder)) {
        Message(QStringLiteral("cannot load the player library from %1").arg(folder));
        return kCutUnreadableSong;
    }
    TChorusFeatures features;
    TStreamFormat format{};
    if (const int scan = ScanSong(o.Song, features, format); scan != kCutOk) return scan;
    // Duration is in seconds. For example, 215.4567 s rounds to 215457 ms.
    const int songMs = static_cast<int>(std::llround(format.Duration * 1000.0));
    const TChorusSuggestion s = FindChorus(features, RingLengthForFormat(o.Format), songMs);
    if (!s.Found()) {
        Message(QStringLiteral("the song is too short for a suggestion"));
        return kCutUnreadableSong;
    }
    // Only this goes to stdout, so the two times can be passed straight back as --start and --end
    // while messages stay on stderr.
    std::printf("%s %s\n", FormatCutTime(s.StartMs).toLatin1().constData(),
                FormatCutTime(s.EndMs).toLatin1().constData());
    return kCutOk;
}

// The steps run in a fixed order: load the libraries, check the song and the output, open the
// decoder, settle the section, start the job, then run the event loop until a callback or a signal
// ends it.
int Run(const TCutOptions& o) {
    const QString folder = platform::ProgramFolder();
    if (!LoadZEZadede(folder)) {
        Message(QStringLiteral("cannot load the player library from %1").arg(folder));
        return kCutUnreadableSong;
    }
    // Each encoder library is loaded only for the format that needs it. A missing LAME or a
    // missing AAC plug-in both answer kCutNoLame.
    if (o.Format == kFormatMp3 && !LoadLame(folder)) {
        Message(QStringLiteral("MP3 output needs the LAME library (%1%2 or the system's libmp3lame.so.0)")
                    .arg(folder, QLatin1String(kLamePluginPath)));
        return kCutNoLame;
    }
    if (o.Format == kFormatM4r && !LoadAacPlugin(folder)) {
        Message(QStringLiteral("M4R output needs the AAC plug-in %1%2")
                    .arg(folder, QLatin1String(kAacPluginPath)));
        return kCutNoLame;
    }
    const QFileInfo song(o.Song);
    if (!song.isFile() || !song.isReadable()) {
        // The first matching reason wins. For example, a folder exists, so "no such file" is
        // skipped and "is a folder" is reported.
        const QString reason = platform::HasUndecodableBytes(o.Song) ? QStringLiteral("its name is not UTF-8")
                               : !song.exists()                      ? QStringLiteral("no such file")
                               : song.isDir()                        ? QStringLiteral("is a folder")
                               : !song.isFile()                      ? QStringLiteral("not a regular file")
                                                                     : QStringLiteral("permission denied");
        Message(QStringLiteral("cannot read the song %1: %2").arg(o.Song, reason));
        return kCutUnreadableSong;
    }
    // This check comes before the maker is created, so the refusal happens before any output is
    // opened.
    if (platform::IsSameFile(o.Output, o.Song)) {
        Message(QStringLiteral("refusing to write the ring over the song it is cut from: %1").arg(o.Output));
        return kCutBadArguments;
    }

    // The maker is held by a unique_ptr so it can be destroyed at a chosen point after the loop;
    // the callbacks use the reference maker until then.
    auto owner = std::make_unique<TRingMaker>();
    TRingMaker& maker = *owner;
    maker.Prepare(o.Song, o.Format);
    const TStreamFormat format = maker.Decoder->Format;
    // A zero sample rate or channel count is taken as a failed decode. An empty reason from
    // WhySongDoesNotDecode gives the plain message.
    if (format.SampleRate <= 0 || format.Channels <= 0) {
        const QString reason = WhySongDoesNotDecode(o.Song);
        Message(reason.isEmpty() ? QStringLiteral("cannot decode the song %1").arg(o.Song)
                                 : QStringLiteral("cannot decode the song %1: %2").arg(o.Song, reason));
        return kCutUnreadableSong;
    }
    maker.SetBitRateCode(BitrateToCode(o.BitRateKbps, kDefaultBitRateCode));

    // Without --start the section begins at 0; without --end it ends at the song's length.
    const int64_t songMs = std::llround(format.Duration * 1000.0);
    int64_t startMs = o.StartMs.value_or(0);
    int64_t endMs = o.EndMs.value_or(songMs);
    // Snapping needs a full scan for onsets, so the scan runs only when snapping was asked for and
    // at least one point was given.
    if (o.Snap && (o.StartMs || o.EndMs)) {
        // Each point given moves to the nearest note onset, as the window's beat snap does.
        TChorusFeatures features;
        TStreamFormat scanned{};
        if (const int scan = ScanSong(o.Song, features, scanned); scan != kCutOk) return scan;
        auto snap = [&](const QString& what, int64_t& ms) {
            // NearestMs takes an int, so a point past the int range is left where it was rather
            // than truncated.
            if (ms > std::numeric_limits<int>::max()) return;
            const auto onset = features.Onsets.NearestMs(static_cast<int>(ms));
            // With no onset found, or a point already on one, the value stays as it is and no
            // message is printed.
            if (!onset || *onset == ms) return;
            Message(QStringLiteral("the %1 moves to the note at %2 (from %3)")
                        .arg(what, FormatCutTime(*onset), FormatCutTime(ms)));
            ms = *onset;
        };
        if (o.StartMs) snap(QStringLiteral("start"), startMs);
        if (o.EndMs) snap(QStringLiteral("end"), endMs);
    }
    // A song length of 0 ms, meaning unknown, skips both this check and the clamp below.
    if (songMs > 0 && startMs >= songMs) {
        Message(QStringLiteral("the section starts at or after the song's end (%1 s)").arg(format.Duration));
        return kCutBadArguments;
    }
    // An end past the song is clamped without a message. For example, --end 300000 on a 215457 ms
    // song becomes 215457.
    if (songMs > 0 && endMs > songMs) endMs = songMs;
    if (endMs <= startMs) {
        Message(QStringLiteral("the section is empty"));
        return kCutBadArguments;
    }
    // A section at or above kM4rLimitMs is rejected. Its length is shown with three decimals; for
    // example, 31250 ms prints as 31.250.
    if (o.Format == kFormatM4r && endMs - startMs >= kM4rLimitMs) {
        Message(QStringLiteral("an iPhone ring must be shorter than 30 s (the section is %1 s)")
                    .arg(static_cast<double>(endMs - startMs) / 1000.0, 0, 'f', 3));
        return kCutBadArguments;
    }

    // The callbacks below overwrite result. A value still at kCutFailed after Make tells Run that
    // no callback has run.
    int result = kCutFailed;
    bool done = false;
    TProgressBar bar;
    maker.OnProgress = [&](TRingMaker*, uint16_t percent) { bar.Show(percent); };
    maker.OnDone = [&](TRingMaker*) {
        bar.Show(100);
        bar.End();
        if (maker.SectionLoudness.Valid && maker.RingLoudness.Valid)
            Message(QStringLiteral("loudness: section %1 LUFS (true peak %2 dBTP), ring %3 LUFS")
                        .arg(maker.SectionLoudness.Lufs, 0, 'f', 1)
                        .arg(maker.SectionLoudness.TruePeakDb, 0, 'f', 1)
                        .arg(maker.RingLoudness.Lufs, 0, 'f', 1));
        done = true;
        result = kCutOk;
        QCoreApplication::exit(kCutOk);
    };
    bool jobStarted = false;
    maker.OnFail = [&](TRingMaker*) {
        bar.End();
        // jobStarted tells a failure inside Make from one during the render. Zero processed after
        // the start means nothing decodable was in the section.
        if (jobStarted && maker.Worker()->Processed() == 0) {
            Message(QStringLiteral("no audio could be decoded from the section"));
            result = kCutUnreadableSong;
        } else {
            // An existing ring at that name is left as it was.
            Message(QStringLiteral("cannot create %1: %2").arg(o.Output, maker.FailReason()));
            result = kCutWriteFailed;
        }
        QCoreApplication::exit(result);
    };

    platform::CatchTerminationSignals();
    // Start and end are narrowed to int for the job.
    TRingJob job{
        o.Output,  static_cast<int>(startMs), static_cast<int>(endMs), o.FadeInMs, o.FadeOutMs, o.Volume,
        o.Channels};
    const TRingName name = RingNameOfSong(o.Song);
    job.Title = name.Title;
    job.Artist = name.Artist;
    job.LoudnessLufs = o.LoudnessLufs;
    // 0 means no loop; with --loop the job gets kDefaultLoopMs.
    job.LoopMs = o.Loop ? kDefaultLoopMs : 0;
    // If OnFail already ran inside Make, result holds its code. Otherwise the refusal is reported
    // as an empty section with kCutBadArguments.
    if (!maker.Make(job)) {
        if (result == kCutFailed) Message(QStringLiteral("the section holds no audio"));
        return result == kCutFailed ? kCutBadArguments : result;
    }
    jobStarted = true;

    // The timer polls on the main thread, so Cancel and exit run on the event loop's thread, not
    // in a signal handler.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int signal = platform::TerminationSignal();
        if (signal == 0) return;
        maker.Cancel();
        bar.End();
        QCoreApplication::exit(128 + signal);
    });
    watch.start(50);
    // exec answers the code passed to QCoreApplication::exit by whichever callback or timer ended
    // the loop.
    const int loop = QCoreApplication::exec();
    watch.stop();
    // Ending the worker stops an interrupted job and deletes its file; a notice already on its way
    // to this thread still runs meanwhile.
    owner.reset();
    // A finished job answers kCutOk first, even if a signal's exit followed it.
    if (done) return kCutOk;
    // Codes of 128 and above come only from the signal timer.
    if (loop >= 128) {
        Message(QStringLiteral("interrupted; the ring file was not written"));
        return loop;
    }
    return result;
}

} // namespace

// Decodes the arguments, parses them, then prints help, prints a suggestion or renders, and
// answers the exit code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Taken from argv itself: Qt's own list replaces bytes that are not UTF-8, and a ring would
    // then be written under another name.
    QStringList arguments;
    // Starting at 1 skips the program name.
    for (int i = 1; i < argc; ++i)
        arguments.append(platform::DecodeNativePath(QByteArray(argv[i])));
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
    return options->Suggest ? Suggest(*options) : Run(*options);
}

/*
 * Turns the cut tool's command line into a TCutOptions, or into nullopt with a message in the
 * caller's error string. ParseCutOptions walks the arguments once, takes each option's value from
 * the argument after it and checks its range on the spot through the small number and time
 * parsers. Only after the loop does it check the rules that join options: a song is required, an
 * output too unless --suggest is given, a format comes from --format or the output's extension,
 * and some pairs exclude each other. FormatCutTime writes milliseconds in the m:ss.fff shape that
 * ParseCutTime reads back, and CutUsage describes the same options.
 */
#include "cli/CutOptions.h"

#include <QFileInfo>
#include <cmath>

#include "audio/uEncoderModule.h"
#include "audio/uMP3Encoder.h"

namespace {

// Takes any number Qt parses but refuses infinities and NaN, so the callers' range checks compare
// real values.
std::optional<double> ParseNumber(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Whole non-negative milliseconds only; 0 is accepted, so a zero-length fade passes.
std::optional<int> ParseMs(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

} // namespace

// Reads plain seconds or [h:]m:ss[.fff]: only the last part may have a fraction, each part after
// the first must be below 60, and signs and empty parts are refused. Each part first multiplies
// the running total by 60: "1:15.500" gives 1, then 60 + 15.5 = 75.5 s, rounded to 75500 ms;
// "1:02:03" gives 3723000. A lone part has no 60 limit, so "75.5" is also 75500. Totals above
// 2147483647 ms are refused even though the result type is 64-bit.
std::optional<int64_t> ParseCutTime(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const bool last = i == parts.size() - 1;
        if (part.isEmpty() || part.startsWith(QLatin1Char('-')) || part.startsWith(QLatin1Char('+')))
            return std::nullopt;
        bool ok = false;
        if (last) {
            const double s = part.toDouble(&ok);
            // After a colon the seconds are below 60.
            if (!ok || !std::isfinite(s) || (parts.size() > 1 && s >= 60)) return std::nullopt;
            seconds = seconds * 60 + s;
        } else {
            const int whole = part.toInt(&ok);
            if (!ok || (i > 0 && whole >= 60)) return std::nullopt;
            seconds = seconds * 60 + whole;
        }
    }
    const double ms = std::round(seconds * 1000.0);
    if (ms > 2147483647.0) return std::nullopt;
    return static_cast<int64_t>(ms);
}

// Writes the seconds as six characters with three decimals (5.5 s becomes 05.500) and adds hours
// from 60 minutes on: 75500 gives 1:15.500 and 3723000 gives 1:02:03.000, both of which
// ParseCutTime reads back.
QString FormatCutTime(int64_t ms) {
    const int64_t minutes = ms / 60000;
    const QString seconds = QString::asprintf("%06.3f", static_cast<double>(ms % 60000) / 1000.0);
    if (minutes >= 60)
        return QStringLiteral("%1:%2:%3")
            .arg(minutes / 60)
            .arg(minutes % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds);
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds);
}

namespace {

// The format of a --format value or an output's extension.
std::optional<uint8_t> FormatOfName(const QString& name) {
    // Compared in lower case, so MP3 and Mp3 match; wav and wave give the same format.
    const QString n = name.toLower();
    if (n == QLatin1String("mp3")) return kFormatMp3;
    if (n == QLatin1String("wav") || n == QLatin1String("wave")) return kFormatWave;
    if (n == QLatin1String("m4r")) return kFormatM4r;
    if (n == QLatin1String("ogg")) return kFormatOgg;
    return std::nullopt;
}

} // namespace

// Each option is checked as it comes, and the first error ends parsing with its message in error;
// help returns the options as soon as it is seen, before the later checks, so -h needs no song.
std::optional<TCutOptions> ParseCutOptions(const QStringList& arguments, QString& error) {
    TCutOptions o;
    std::optional<uint8_t> format;
    bool channelsGiven = false;
    bool bitRateGiven = false;
    bool optionsEnded = false;
    bool volumeGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument as this option's value by advancing i, so the loop skips it; at
        // the end of the list it sets the error instead.
        auto value = [&](QString& out) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            out = arguments[++i];
            return true;
        };
        // After "--" every argument is a song, even one that starts with '-'.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a.size() == 1) {
            // A lone "-" is also taken as the song; a second song anywhere is an error, not a
            // replacement.
            if (!o.Song.isEmpty()) {
                error = QStringLiteral("only one song can be given (extra: %1)").arg(a);
                return std::nullopt;
            }
            o.Song = a;
            continue;
        }
        QString v;
        if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            o.Help = true;
            return o;
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!value(v)) return std::nullopt;
            if (!o.Output.isEmpty()) {
                error = QStringLiteral("only one output file can be given");
                return std::nullopt;
            }
            o.Output = v;
        } else if (a == QLatin1String("--start") || a == QLatin1String("--end")) {
            if (!value(v)) return std::nullopt;
            const auto t = ParseCutTime(v);
            if (!t) {
                error = QStringLiteral("%1: '%2' is not a time (seconds, or m:ss.fff)").arg(a, v);
                return std::nullopt;
            }
            (a == QLatin1String("--start") ? o.StartMs : o.EndMs) = *t;
        } else if (a == QLatin1String("--fade-in") || a == QLatin1String("--fade-out")) {
            if (!value(v)) return std::nullopt;
            const auto ms = ParseMs(v);
            if (!ms) {
                error = QStringLiteral("%1: '%2' is not a whole number of milliseconds").arg(a, v);
                return std::nullopt;
            }
            (a == QLatin1String("--fade-in") ? o.FadeInMs : o.FadeOutMs) = *ms;
        } else if (a == QLatin1String("--volume")) {
            if (!value(v)) return std::nullopt;
            const auto f = ParseNumber(v);
            if (!f || *f < 0 || *f > 100) {
                error = QStringLiteral("--volume: '%1' is not a factor between 0 and 100").arg(v);
                return std::nullopt;
            }
            // Stored in ten-thousandths: 1.5 becomes 15000 and the upper limit 100 becomes
            // 1000000.
            o.Volume = static_cast<int>(std::lround(*f * 10000));
            volumeGiven = true;
        } else if (a == QLatin1String("--mono") || a == QLatin1String("--stereo")) {
            const int channels = a == QLatin1String("--mono") ? 1 : 2;
            // Repeating the same choice is allowed; only switching from one to the other is
            // refused.
            if (channelsGiven && channels != o.Channels) {
                error = QStringLiteral("--mono and --stereo exclude each other");
                return std::nullopt;
            }
            channelsGiven = true;
            o.Channels = channels;
        } else if (a == QLatin1String("--format")) {
            if (!value(v)) return std::nullopt;
            format = FormatOfName(v);
            if (!format) {
                error = QStringLiteral("--format: '%1' is not one of mp3 wav m4r ogg").arg(v);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--suggest")) {
            o.Suggest = true;
        } else if (a == QLatin1String("--snap")) {
            o.Snap = true;
        } else if (a == QLatin1String("--loop")) {
            o.Loop = true;
        } else if (a == QLatin1String("--loudness")) {
            if (!value(v)) return std::nullopt;
            const auto lufs = ParseNumber(v);
            if (!lufs || *lufs < -40 || *lufs > -5) {
                error = QStringLiteral("--loudness: '%1' is not a loudness between -40 and -5 LUFS").arg(v);
                return std::nullopt;
            }
            o.LoudnessLufs = *lufs;
        } else if (a == QLatin1String("--bitrate")) {
            if (!value(v)) return std::nullopt;
            bool ok = false;
            const int kbps = v.toInt(&ok);
            // Only rates the encoder has a code for; anything else would silently become another rate.
            if (!ok || BitRateOfCode(BitrateToCode(kbps, 255)) != kbps) {
                error =
                    QStringLiteral("--bitrate: %1 is not one of 32 40 64 80 96 112 128 160 192 224 256 320")
                        .arg(v);
                return std::nullopt;
            }
            o.BitRateKbps = kbps;
            bitRateGiven = true;
        } else {
            error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        }
    }
    // The song check comes first, so --suggest needs a song too.
    if (o.Song.isEmpty()) {
        error = QStringLiteral("no song given");
        return std::nullopt;
    }
    if (o.Suggest) {
        // Only the ring's length matters here: 29 s for an iPhone ring, 30 s otherwise.
        if (!format && !o.Output.isEmpty()) format = FormatOfName(QFileInfo(o.Output).suffix());
        // With no --format and no known extension this falls back to MP3; the branch returns
        // before the output, volume, loop, bit rate and time checks.
        o.Format = format.value_or(kFormatMp3);
        return o;
    }
    if (o.Output.isEmpty()) {
        error = QStringLiteral("no output file given (-o OUT)");
        return std::nullopt;
    }
    // The extension is consulted only without --format, so --format wins over a conflicting
    // extension.
    if (!format) {
        format = FormatOfName(QFileInfo(o.Output).suffix());
        if (!format) {
            error = QStringLiteral("cannot tell the format from '%1': use --format mp3|wav|m4r|ogg")
                        .arg(o.Output);
            return std::nullopt;
        }
    }
    o.Format = *format;
    // LoudnessLufs is tested for presence, not value, so any given loudness conflicts with any
    // given --volume, even --volume 1.
    if (volumeGiven && o.LoudnessLufs) {
        error = QStringLiteral("--volume and --loudness exclude each other");
        return std::nullopt;
    }
    // Zero-length fades do not conflict with --loop; only positive ones do.
    if (o.Loop && (o.FadeInMs > 0 || o.FadeOutMs > 0)) {
        // The loop's cross-fade takes the place of both fades.
        error = QStringLiteral("--loop and --fade-in/--fade-out exclude each other");
        return std::nullopt;
    }
    // Checked against the final format, so an .mp3 output without --format still allows --bitrate.
    if (bitRateGiven && o.Format != kFormatMp3) {
        error = QStringLiteral("--bitrate applies to MP3 output only");
        return std::nullopt;
    }
    // Applies only when both ends are given; an end equal to the start is refused too.
    if (o.StartMs && o.EndMs && *o.EndMs <= *o.StartMs) {
        error = QStringLiteral("the end must come after the start");
        return std::nullopt;
    }
    return o;
}

// Lists the option names ParseCutOptions accepts, and the same bit rates as its --bitrate error.
QString CutUsage() {
    return QStringLiteral(
        "Usage: vorntone-cut SONG -o OUT [options]\n"
        "       vorntone-cut -o OUT [options] -- SONG   (a SONG whose name starts with '-')\n"
        "       vorntone-cut --suggest SONG [--format m4r]\n"
        "Renders a section of SONG into the ring file OUT (MP3, WAVE, M4R or OGG).\n"
        "\n"
        "Options:\n"
        "  -o, --output OUT   the ring file to write; an existing file is replaced only\n"
        "                     once the new ring is complete\n"
        "  --start TIME       start of the section (default: the song's start)\n"
        "  --end TIME         end of the section (default: the song's end)\n"
        "                     TIME is seconds (75.5) or [h:]m:ss[.fff] (1:15.500)\n"
        "  --fade-in MS       fade-in length in milliseconds (default 0)\n"
        "  --fade-out MS      fade-out length in milliseconds (default 0)\n"
        "  --volume FACTOR    gain factor, 1 = unchanged (default 1)\n"
        "  --mono, --stereo   channels of the ring (default stereo)\n"
        "  --format FORMAT    mp3, wav, m4r (AAC for the iPhone, under 30 s) or ogg (Vorbis)\n"
        "                     (default: from OUT's extension)\n"
        "  --loudness LUFS    even loudness: set the gain so the ring's integrated loudness\n"
        "                     is LUFS (EBU R128, e.g. -14), true peak at most -1 dBTP\n"
        "                     (the peaks are limited, never clipped); replaces --volume\n"
        "  --loop             a seamless loop: the ring's last 500 ms (at most a fourth of the\n"
        "                     section) are cross-faded with the 500 ms before its start, so\n"
        "                     the ring played over and over runs on without a click; no fades\n"
        "  --suggest          print the suggested section (the chorus, most often) as\n"
        "                     START END, 30 s long (29 s with --format m4r), and exit\n"
        "  --snap             move --start and --end to the nearest note onset within\n"
        "                     0.3 s (each stays where it is when none is that near)\n"
        "  --bitrate KBPS     MP3 constant bit rate: 32 40 64 80 96 112 128 160 192 224 256 320\n"
        "                     (default 128)\n"
        "  -h, --help         show this text\n"
        "\n"
        "Exit status:\n"
        "  0    the ring was written\n"
        "  1    the render failed\n"
        "  2    bad arguments (including OUT being the song itself)\n"
        "  3    the song cannot be read or decoded, or the player library is missing\n"
        "  4    MP3 output asked for and the LAME library is missing, or M4R output and the\n"
        "       AAC plug-in\n"
        "  5    the ring file cannot be written (missing or read-only folder, disk full,\n"
        "       OUT is not a regular file)\n"
        "  128+N  ended by signal N: 130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT,\n"
        "       141 SIGPIPE; no partial file is left and an existing OUT is kept\n");
}

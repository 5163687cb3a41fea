#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The command line of vorntone-cut, parsed and checked on its own so it can be tested without a
// song or a process.

// Exit codes, one per kind of failure.
enum TCutExit : int {
    kCutOk = 0,
    kCutFailed = 1,       // the render failed for another reason
    kCutBadArguments = 2, // includes writing over the song being read
    kCutUnreadableSong = 3,
    kCutNoLame = 4,
    kCutWriteFailed = 5,
    kCutInterrupted = 130, // 128 + SIGINT; SIGTERM gives 143
};

struct TCutOptions {
    QString Song;
    QString Output;
    std::optional<int64_t> StartMs;
    std::optional<int64_t> EndMs;
    int FadeInMs = 0;
    int FadeOutMs = 0;
    int Volume = 10000; // 1/10000
    int Channels = 2;
    uint8_t Format = 1; // kFormatMp3, kFormatWave, kFormatM4r or kFormatOgg
    int BitRateKbps = 128;
    std::optional<double> LoudnessLufs; // even loudness: the ring's integrated loudness
    bool Loop = false;                  // a seamless loop (the fades are then not wanted)
    bool Suggest = false;               // print the suggested section instead of rendering
    bool Snap = false;                  // --start and --end move to the nearest note onset
    bool Help = false;
};

// What --suggest prints for a section: its start and end as [h:]m:ss.fff, which --start and --end take.
QString FormatCutTime(int64_t ms);

// Seconds ("75", "75.5") or [h:]m:ss[.fff] ("1:15.250"), as milliseconds rounded to the nearest.
std::optional<int64_t> ParseCutTime(const QString& text);

// Parses the arguments after the program name. On failure answers nothing and sets error.
std::optional<TCutOptions> ParseCutOptions(const QStringList& arguments, QString& error);

// The --help text.
QString CutUsage();

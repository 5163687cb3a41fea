// What a song's overview costs: decoding it once for the waveform and the chorus features, the
// time until the first columns can be drawn, and the suggestion itself.
// Usage: bench_overview PROGRAM_FOLDER SONG  -> one line of JSON, seconds.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/uChorusFinder.h"
#include "audio/uSongScanner.h"
#include "audio/uZEZadedeDllExport.h"

namespace {

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || !LoadZEZadede(QString::fromLocal8Bit(argv[1]) + '/')) {
        std::fprintf(stderr, "usage: bench_overview PROGRAM_FOLDER SONG (with the player library there)\n");
        return 2;
    }
    const QString song = QString::fromLocal8Bit(argv[2]);

    // The window's way: the scanner on its own thread, polled for the first columns.
    TSongScanner scanner;
    const auto start = std::chrono::steady_clock::now();
    scanner.Start(song);
    double first = -1;
    while (!scanner.Done() && !scanner.Failed()) {
        if (first < 0 && scanner.Peaks()->Filled() > 0) first = Since(start);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double whole = Since(start);
    if (first < 0) first = whole;
    const auto suggestStart = std::chrono::steady_clock::now();
    const TChorusSuggestion s = scanner.Suggest(30000);
    const double suggest = Since(suggestStart);

    // The waveform alone.
    std::atomic<bool> cancel{false};
    TWaveformPeaks peaks;
    const auto peaksStart = std::chrono::steady_clock::now();
    TSongScanner::Scan(song, &peaks, nullptr, cancel);
    const double peaksOnly = Since(peaksStart);

    std::printf("{\"first_columns\": %.4f, \"scan\": %.4f, \"suggest\": %.4f, \"waveform_only\": %.4f, "
                "\"start_ms\": %d}\n",
                first, whole, suggest, peaksOnly, s.StartMs);
    return 0;
}

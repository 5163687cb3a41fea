// How well the chorus suggestion finds the chorus on the twelve generated forms of its test: per
// form the distance from the suggested start to the nearest chorus start, then the share within
// 1 s and the median. Usage: bench_chorus_forms  -> one line of JSON per form, then a summary.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "audio/uChorusFinder.h"
#include "tests/audio/SongSynth.h"

using namespace vt_audio_test;

int main() {
    std::vector<double> offsets;
    for (const TForm& form : TwelveForms()) {
        const TSynthSong song = SynthSong(form.Plan);
        TChorusFeatures features;
        features.Start(song.Rate, 2, 16);
        const auto* bytes = reinterpret_cast<const uint8_t*>(song.Samples.data());
        const int total = static_cast<int>(song.Samples.size() * 2);
        const auto start = std::chrono::steady_clock::now();
        for (int at = 0; at < total; at += 65536)
            features.Add(bytes + at, std::min(65536, total - at));
        features.Finish();
        const auto found = std::chrono::steady_clock::now();
        const TChorusSuggestion s = FindChorus(features, 30000, static_cast<int>(song.Seconds * 1000));
        const auto done = std::chrono::steady_clock::now();
        double offset = 1e9;
        for (double c : song.ChorusStarts)
            offset = std::min(offset, std::abs(c - s.StartMs / 1000.0));
        offsets.push_back(offset);
        std::printf(
            "{\"form\": \"%s\", \"seconds\": %.1f, \"start\": %.3f, \"offset\": %.3f, \"features_ms\": %.1f, "
            "\"find_ms\": %.1f}\n",
            form.Name.c_str(), song.Seconds, s.StartMs / 1000.0, offset,
            std::chrono::duration<double, std::milli>(found - start).count(),
            std::chrono::duration<double, std::milli>(done - found).count());
    }
    const auto within = std::count_if(offsets.begin(), offsets.end(), [](double o) { return o <= 1.0; });
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("{\"forms\": %zu, \"within_1s\": %td, \"median_offset\": %.3f}\n", n, within, median);
    return 0;
}

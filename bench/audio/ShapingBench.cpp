// Throughput of the shaping step on 16-bit stereo: volume only, and volume with a fade on every frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "audio/uDSPFunc.h"
#include "player/ZEZadedeAbi.h"

namespace {

void Shape(benchmark::State& state, int fadeMs) {
    TStreamFormat format{};
    format.BitsPerSample = 16;
    format.Channels = 2;
    format.SampleRate = 44100;
    std::vector<int16_t> source(16384);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<int16_t>(i * 7919);
    std::vector<uint8_t> buffer(32768);
    auto reader = [&](void* data, int count) {
        std::memcpy(data, source.data(), count);
        return count;
    };
    const int64_t section = int64_t{30} * 44100 * 4;
    int64_t bytes = 0;
    for (auto _ : state) {
        TShapingState s;
        s.Start(format, section, fadeMs, fadeMs, 15000);
        TShapingStepResult step;
        do {
            step = ShapeSectionStep(s, buffer.data(), 32768, reader);
            bytes += step.Bytes;
        } while (step.More);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(bytes);
}

// The standard job: 30 s with 2 s fades.
void BM_ShapeStandardJob(benchmark::State& state) {
    Shape(state, 2000);
}
// Every frame in a fade: the slowest case.
void BM_ShapeAllFaded(benchmark::State& state) {
    Shape(state, 15000);
}
// Volume alone.
void BM_ShapeVolumeOnly(benchmark::State& state) {
    Shape(state, 0);
}

} // namespace

BENCHMARK(BM_ShapeStandardJob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeAllFaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeVolumeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

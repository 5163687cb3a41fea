// Selecting the default skin: adding the package (header only), loading and decoding it, and the
// first tinted use of every image; plus the drawing primitives controls call on every paint.
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "skin/uQelGraphic.h"
#include "skin/uQelSkins.h"
#include "skin/uQelZip.h"

namespace {

const QString kPackage = QStringLiteral(VT_PROGRAM_DIR "/SkinRes.skn");

// Lists the package entries whose names end in .png, done once outside the timed loops so every
// iteration fetches the same set.
QStringList ImageNames() {
    TZipFile zip;
    zip.LoadFromFile(kPackage);
    QStringList names;
    for (int i = 0; i < zip.Count(); ++i)
        if (zip.NameText(i).endsWith(QLatin1String(".png"))) names << zip.NameText(i);
    return names;
}

// A new manager each iteration, so every AddSkin starts from an empty manager.
void BM_AddSkin(benchmark::State& state) {
    for (auto _ : state) {
        TSkinManager manager;
        benchmark::DoNotOptimize(manager.AddSkin(kPackage));
    }
}
BENCHMARK(BM_AddSkin)->Unit(benchmark::kMillisecond);

// Adds, selects and tints on a fresh manager every iteration, so each GetImage is the first fetch
// of that image under that skin and tint; the images counter reports how many names each iteration
// fetched.
void BM_SelectDefaultSkinAndFirstTint(benchmark::State& state) {
    const QStringList names = ImageNames();
    for (auto _ : state) {
        TSkinManager manager;
        manager.AddSkin(kPackage);
        manager.SelectSkin(0, 0, false, true, 0x00B06030);
        for (const QString& n : names)
            benchmark::DoNotOptimize(manager.GetImage(n, false));
    }
    state.counters["images"] = static_cast<double>(names.size());
}
BENCHMARK(BM_SelectDefaultSkinAndFirstTint)->Unit(benchmark::kMillisecond);

// Keeps one manager and changes only the tint: ++tint & 0xFF runs 1 to 255, then 0, so the tint
// steps from 0x00402011 to 0x0040210F and wraps, each call differing from the one before it and
// from the 0x00B06030 set outside the loop.
void BM_TintOnlyChange(benchmark::State& state) {
    const QStringList names = ImageNames();
    TSkinManager manager;
    manager.AddSkin(kPackage);
    manager.SelectSkin(0, 0, false, true, 0x00B06030);
    unsigned tint = 0;
    for (auto _ : state) {
        manager.SelectSkin(0, 0, false, true, 0x00402010 + (++tint & 0xFF));
        for (const QString& n : names)
            benchmark::DoNotOptimize(manager.GetImage(n, false));
    }
}
BENCHMARK(BM_TintOnlyChange)->Unit(benchmark::kMillisecond);

void BM_TintImage(benchmark::State& state) {
    QImage image(state.range(0), state.range(0), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, 128));
    for (auto _ : state)
        benchmark::DoNotOptimize(TintImage(image, 0x00B06030));
    // Items are pixels: 4096 per iteration at 64 and 262144 at 512.
    state.SetItemsProcessed(state.iterations() * image.width() * image.height());
}
BENCHMARK(BM_TintImage)->Arg(64)->Arg(512);

void BM_DrawImageSlicedButton(benchmark::State& state) {
    QImage frames(96, 24, QImage::Format_ARGB32_Premultiplied);
    frames.fill(qRgb(200, 210, 220));
    QImage canvas(140, 24, QImage::Format_ARGB32_Premultiplied);
    // One painter stays open on the canvas across all iterations, so only the draw call is timed.
    QPainter p(&canvas);
    for (auto _ : state)
        DrawImageSliced(p, frames, 24, 0, 24, 24, 36, 0, 0, 0, 140, 24);
}
BENCHMARK(BM_DrawImageSlicedButton);

} // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication exists, so the benchmarks need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

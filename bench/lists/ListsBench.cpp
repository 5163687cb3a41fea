// The tree list with 100 000 rows: filling, painting a view, scrolling a page, a click, and the
// same view at 1 000 rows to show that the view costs by visible rows, not by all rows.
//   QT_QPA_PLATFORM=offscreen build/bench-bin/bench_lists
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "controls/uQelScrollBar.h"
#include "controls/uQelTreeList.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_lists";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct Fixture {
    QApplication& app = App(); // before any widget
    QWidget window;
    TQelTreeList* list;
    TQelScrollBar* bar;
    explicit Fixture(int rows) {
        window.resize(320, 420);
        list = new TQelTreeList(&window);
        list->setGeometry(0, 0, 300, 400);
        list->SetShowButtons(false);
        list->SetShowLines(false);
        list->SetShowCheck(false);
        bar = new TQelScrollBar(&window);
        bar->setGeometry(300, 0, 16, 400);
        list->SetVScrollBar(bar);
        list->BeginUpdate();
        for (int i = 0; i < rows; ++i)
            list->AddNode(QStringLiteral(u"铃声 %1").arg(i));
        list->EndUpdate();
    }
};

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        Fixture f(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(f.list->VisibleCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Fill)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FillWithoutBracket(benchmark::State& state) {
    for (auto _ : state) {
        App();
        QWidget window;
        auto* list = new TQelTreeList(&window);
        auto* bar = new TQelScrollBar(&window);
        list->SetVScrollBar(bar);
        for (int i = 0; i < state.range(0); ++i)
            list->AddNode(QStringLiteral("row"));
        benchmark::DoNotOptimize(list->ContentHeight());
    }
}
BENCHMARK(BM_FillWithoutBracket)->Arg(100000)->Unit(benchmark::kMillisecond);

// One full view painted, at the top and deep in the list.
void BM_PaintView(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    f.list->ScrollTo(0, f.list->ContentHeight() / 2);
    QImage target(300, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter g(&target);
        f.list->Paint(g);
    }
}
BENCHMARK(BM_PaintView)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A page of scrolling: the offset, the bar's parameters and the repaint of the view.
void BM_ScrollPage(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    QImage target(300, 400, QImage::Format_ARGB32_Premultiplied);
    int v = 0;
    for (auto _ : state) {
        v = (v + 400) % (f.list->ContentHeight() - 400);
        f.list->ScrollTo(0, v);
        QPainter g(&target);
        f.list->Paint(g);
    }
}
BENCHMARK(BM_ScrollPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Down arrow: current row, selection of the visible rows, keep in view.
void BM_KeyDown(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    f.list->SetCurrent(f.list->Root(0), true);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    int n = 0;
    for (auto _ : state) {
        QApplication::sendEvent(f.list, ++n % 1000 ? &down : &home);
    }
}
BENCHMARK(BM_KeyDown)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Moving a selected row one place: a structural change, so the row cache is rebuilt.
void BM_MoveSelected(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    f.list->Root(500)->Selected = true;
    int d = 1;
    for (auto _ : state) {
        f.list->MoveSelected(d);
        d = -d;
        benchmark::DoNotOptimize(f.list->ContentHeight());
    }
}
BENCHMARK(BM_MoveSelected)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

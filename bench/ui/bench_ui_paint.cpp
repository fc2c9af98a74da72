// Frames per second of a window full of small rounded, captioned nodes, the
// load a large workspace puts on the painter (offscreen platform). Three ways
// take turns, Rounds times each in the same run: direct painting of every node
// with every node changed each frame (the reference), buffered painting with
// every node changed each frame, and buffered painting with nothing changed
// (the window repainted whole). Reported: the frames per second of each
// (median and minimum over the rounds) and the buffered ones over direct
// painting, median to median and minimum to minimum of the frame times.
// Frames are timed in the thread's CPU time (the window paints on this
// thread), so that other work on a shared machine weighs on neither side.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {
namespace {

constexpr int Rounds = 7;
constexpr int FramesPerRound = 20;

class TCaptioned : public TRectangle {
  public:
    std::string Caption;
    void Paint(TCanvas& C) override {
        TRectangle::Paint(C);
        C.Font.Family = "DejaVu Sans";
        C.Font.Size = 10;
        C.Fill.Color = claBlack;
        C.FillText(LocalRect(), Caption, false, AbsoluteOpacity(), 0, TTextAlign::Center, TTextAlign::Center);
    }
};

void BM_PaintWindowOf2000Nodes(benchmark::State& State) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    UiApplication::Initialize();
    TForm form;
    form.SetClientSize(1920, 1080);
    const int cols = 50, rows = 40;
    const float w = 1920.0f / cols, h = 1080.0f / rows;
    std::vector<TCaptioned*> nodes;
    for (int i = 0; i < cols * rows; ++i) {
        auto* n = new TCaptioned();
        n->SetBounds((i % cols) * w + 1, (i / cols) * h + 1, w - 2, h - 2);
        n->XRadius = n->YRadius = 5;
        n->Fill.Color = 0xFF3060A0 + uint32_t(i % 7) * 0x101010;
        n->Stroke.Color = 0xFF202020;
        n->Caption = std::string("M").append(std::to_string(i));
        n->SetParent(form.Root());
        nodes.push_back(n);
    }
    form.Show();
    ProcessMessages();
    uint32_t frame = 0;
    // Every node gets another fill and asks for its repaint, as a shown
    // value does when it changes.
    auto changeAll = [&] {
        ++frame;
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i]->Fill.Color = 0xFF3060A0 + uint32_t((i + frame) % 7) * 0x101010;
            nodes[i]->Repaint();
        }
    };
    auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    // Milliseconds per frame over one round.
    auto round = [&](bool Buffered, bool Changed) {
        TarvoSettings.GlobalBufferedCanvas = Buffered ? -1 : 0;
        // Two frames of its kind untimed: what the way before left is not timed.
        for (int f = 0; f < 2; ++f) {
            Changed ? changeAll() : form.Invalidate();
            form.RepaintNow();
        }
        const double t0 = cpuMs();
        for (int f = 0; f < FramesPerRound; ++f) {
            if (Changed)
                changeAll();
            else
                form.Invalidate();
            form.RepaintNow();
        }
        return (cpuMs() - t0) / FramesPerRound;
    };
    std::vector<double> direct, changed, unchanged;
    for (auto _ : State)
        for (int k = 0; k < Rounds; ++k) {
            direct.push_back(round(false, true));
            changed.push_back(round(true, true));
            unchanged.push_back(round(true, false));
        }
    TarvoSettings.GlobalBufferedCanvas = 0;
    using bench::Median, bench::Minimum;
    auto report = [&](const std::string& Name, const std::vector<double>& Ms) {
        State.counters[Name + "_fps_median"] = 1000 / Median(Ms);
        State.counters[Name + "_fps_max"] = 1000 / Minimum(Ms);
        if (&Ms == &direct) return;
        State.counters[Name + "_to_direct_median"] = Median(Ms) / Median(direct);
        State.counters[Name + "_to_direct_min"] = Minimum(Ms) / Minimum(direct);
    };
    report("direct", direct);
    report("changed", changed);
    report("unchanged", unchanged);
    State.counters["rounds"] = double(direct.size());
}
BENCHMARK(BM_PaintWindowOf2000Nodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace tarvo

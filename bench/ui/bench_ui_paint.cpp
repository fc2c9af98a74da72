// Frames per second of a window full of small rounded, captioned nodes, the
// load a large workspace puts on the painter (offscreen platform): buffered
// painting (argument 1) beside direct painting of every node (argument 0, the
// reference), in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/base/uBasicUtils.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"

namespace tarvo {
namespace {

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
    for (int i = 0; i < cols * rows; ++i) {
        auto* n = new TCaptioned();
        n->SetBounds((i % cols) * w + 1, (i / cols) * h + 1, w - 2, h - 2);
        n->XRadius = n->YRadius = 5;
        n->Fill.Color = 0xFF3060A0 + uint32_t(i % 7) * 0x101010;
        n->Stroke.Color = 0xFF202020;
        n->Caption = std::string("M").append(std::to_string(i));
        n->SetParent(form.Root());
    }
    TarvoSettings.GlobalBufferedCanvas = State.range(0) ? -1 : 0;
    form.Show();
    ProcessMessages();
    for (auto _ : State) {
        form.Invalidate();
        form.RepaintNow();
    }
    TarvoSettings.GlobalBufferedCanvas = 0;
    State.counters["fps"] = benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintWindowOf2000Nodes)
    ->ArgName("buffered")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace tarvo

// Tool-bar icons drawn in code: lines and shapes in white on transparent, so
// that a button's tint gives them its menu colours; the "on" pictures of the
// switches in the switched-on colour.
#include "app/mainform/uMainFormIcons.h"

#include "app/mainform/uIconShapes.h"

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "controls/base/uImagePool.h"
#include "core/files/uPackageFiles.h"
#include "core/model/uColors.h"
#include "platform/ui/uUiCanvas.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

using TPainter = std::function<void(TCanvas&)>;
constexpr float S = MainIconSize;
constexpr TAlphaColor OnColor = 0xFFFFB000;

using namespace iconshapes;

void ArrowLeft(TCanvas& C) {
    Line(C, 9, 17, 25, 17);
    C.FillPolygon({{7, 17}, {15, 10}, {15, 24}}, 1);
}
void ArrowRight(TCanvas& C) {
    Line(C, 9, 17, 25, 17);
    C.FillPolygon({{27, 17}, {19, 10}, {19, 24}}, 1);
}
void Menu(TCanvas& C) {
    Line(C, 8, 11, 26, 11);
    Line(C, 8, 17, 26, 17);
    Line(C, 8, 23, 26, 23);
}
void Browser(TCanvas& C) {
    Box(C, 7, 8, 27, 26);
    Line(C, 11, 13, 23, 13);
    Line(C, 11, 17, 23, 17);
    Line(C, 11, 21, 19, 21);
}
void Devices(TCanvas& C) {
    Box(C, 6, 11, 28, 23);
    Disc(C, 11, 17, 2);
    Disc(C, 17, 17, 2);
    Disc(C, 23, 17, 2);
}
void Grid(TCanvas& C) {
    Box(C, 7, 7, 27, 27);
    Line(C, 17, 7, 17, 27);
    Line(C, 7, 17, 27, 17);
}
void Interface(TCanvas& C) {
    Box(C, 6, 8, 28, 26);
    C.FillRect(TRectF(9, 11, 15, 23), 0, 0, AllCorners, 1);
    Circle(C, 21, 17, 4);
}
void Settings(TCanvas& C) {
    Line(C, 8, 11, 26, 11);
    Line(C, 8, 17, 26, 17);
    Line(C, 8, 23, 26, 23);
    Disc(C, 13, 11, 2.5f);
    Disc(C, 21, 17, 2.5f);
    Disc(C, 15, 23, 2.5f);
}
void Magnifier(TCanvas& C) {
    Circle(C, 15, 15, 7);
    C.Stroke.Thickness = 3;
    Line(C, 20, 20, 27, 27);
}
void Save(TCanvas& C) {
    Box(C, 8, 8, 26, 26);
    C.FillRect(TRectF(12, 8, 22, 14), 0, 0, AllCorners, 1);
    Box(C, 12, 18, 22, 26);
}
void Open(TCanvas& C) {
    C.DrawPath(
        [] {
            TPathData p;
            p.MoveTo({6, 25});
            p.LineTo({6, 9});
            p.LineTo({13, 9});
            p.LineTo({15, 12});
            p.LineTo({26, 12});
            p.LineTo({26, 25});
            p.ClosePath();
            return p;
        }(),
        1);
}
void Remote(TCanvas& C) {
    Box(C, 12, 6, 22, 28);
    Disc(C, 17, 11, 2);
    Line(C, 15, 17, 19, 17);
    Line(C, 15, 21, 19, 21);
}
void Lock(TCanvas& C) {
    C.FillRect(TRectF(9, 16, 25, 27), 2, 2, AllCorners, 1);
    C.DrawEllipse(TRectF(12, 7, 22, 21), 1);
}
void RecAutomation(TCanvas& C) {
    Disc(C, 17, 17, 7);
    Circle(C, 17, 17, 10);
}
void FullScreen(TCanvas& C) {
    Line(C, 7, 7, 13, 7);
    Line(C, 7, 7, 7, 13);
    Line(C, 27, 7, 21, 7);
    Line(C, 27, 7, 27, 13);
    Line(C, 7, 27, 13, 27);
    Line(C, 7, 27, 7, 21);
    Line(C, 27, 27, 21, 27);
    Line(C, 27, 27, 27, 21);
}
void Plus(TCanvas& C) {
    Circle(C, 17, 17, 10);
    Line(C, 12, 17, 22, 17);
    Line(C, 17, 12, 17, 22);
}
void Minus(TCanvas& C) {
    Circle(C, 17, 17, 10);
    Line(C, 12, 17, 22, 17);
}
void ResetZoom(TCanvas& C) {
    Circle(C, 17, 17, 10);
    Disc(C, 17, 17, 3);
}
void Setup(TCanvas& C) {
    Circle(C, 17, 17, 5);
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 3.14159265f / 4;
        Line(C, 17 + 7 * std::cos(a), 17 + 7 * std::sin(a), 17 + 11 * std::cos(a), 17 + 11 * std::sin(a));
    }
}
void Help(TCanvas& C) {
    Circle(C, 17, 17, 11);
    C.DrawPath(
        [] {
            TPathData p;
            p.MoveTo({13, 14});
            p.CurveTo({13, 8}, {22, 8}, {21, 14});
            p.QuadCurveTo({20, 17}, {17, 19});
            p.LineTo({17, 21});
            return p;
        }(),
        1);
    Disc(C, 17, 25, 1.5f);
}

void Trash(TCanvas& C) {
    Line(C, 9, 11, 25, 11);
    Line(C, 14, 11, 14, 8);
    Line(C, 14, 8, 20, 8);
    Line(C, 20, 8, 20, 11);
    Box(C, 11, 11, 23, 27);
    Line(C, 15, 15, 15, 24);
    Line(C, 19, 15, 19, 24);
}

void More(TCanvas& C) {
    Disc(C, 10, 17, 2);
    Disc(C, 17, 17, 2);
    Disc(C, 24, 17, 2);
}
void Pin(TCanvas& C) {
    Circle(C, 17, 11, 4);
    Line(C, 11, 17, 23, 17);
    Line(C, 17, 17, 17, 27);
}
// Reduce: a bar, the panel folded to its header.
void Reduce(TCanvas& C) {
    Line(C, 10, 17, 24, 17);
}
// Minimise: a disclosure triangle, pointing down while the panel shows its
// body and right once it is folded to its header. Filled, so that it still
// reads in the header's narrow button.
void Unfolded(TCanvas& C) {
    C.FillPolygon({{5, 10}, {29, 10}, {17, 26}}, 1);
}
void Folded(TCanvas& C) {
    C.FillPolygon({{10, 5}, {10, 29}, {26, 17}}, 1);
}
// Presets: stored states as a short list.
void Presets(TCanvas& C) {
    Disc(C, 10, 11, 2);
    Disc(C, 10, 17, 2);
    Disc(C, 10, 23, 2);
    Line(C, 15, 11, 25, 11);
    Line(C, 15, 17, 25, 17);
    Line(C, 15, 23, 25, 23);
}
void Close(TCanvas& C) {
    Line(C, 11, 11, 23, 23);
    Line(C, 23, 11, 11, 23);
}
void ArrowUp(TCanvas& C) {
    Line(C, 17, 11, 17, 25);
    C.FillPolygon({{17, 8}, {10, 16}, {24, 16}}, 1);
}

// An arc of a circle centred on (cx, cy) from AFrom degrees over ASweep (clockwise
// on screen for a positive sweep), in short lines.

// The grid's transport: plays on, pauses, loops, starts over, steps.
void Continue(TCanvas& C) {
    C.FillPolygon({{8, 10}, {8, 24}, {18, 17}}, 1);
    ArrowRight(C);
}
void Pause(TCanvas& C) {
    C.FillRect(TRectF(10, 9, 15, 25), 0, 0, AllCorners, 1);
    C.FillRect(TRectF(19, 9, 24, 25), 0, 0, AllCorners, 1);
}
// A circle open at the top right with its arrow head.
void LoopArrow(TCanvas& C, bool AForward) {
    Arc(C, 17, 17, 9, AForward ? -60 : -120, AForward ? -300 : 300);
    const float x = AForward ? 21.5f : 12.5f;
    C.FillPolygon({{x, 5}, {x, 15}, {AForward ? x + 6 : x - 6, 10}}, 1);
}
void Loop(TCanvas& C) {
    LoopArrow(C, true);
}
void Replay(TCanvas& C) {
    LoopArrow(C, false);
    Disc(C, 17, 17, 2.5f);
}
void Restart(TCanvas& C) {
    Line(C, 9, 9, 9, 25);
    C.FillPolygon({{25, 9}, {25, 25}, {12, 17}}, 1);
}
void Previous(TCanvas& C) {
    Line(C, 9, 9, 9, 25);
    C.FillPolygon({{18, 10}, {18, 24}, {11, 17}}, 1);
    C.FillPolygon({{26, 10}, {26, 24}, {19, 17}}, 1);
}
void Next(TCanvas& C) {
    Line(C, 25, 9, 25, 25);
    C.FillPolygon({{16, 10}, {16, 24}, {23, 17}}, 1);
    C.FillPolygon({{8, 10}, {8, 24}, {15, 17}}, 1);
}
void Last(TCanvas& C) {
    Line(C, 25, 9, 25, 25);
    Line(C, 21, 9, 21, 25);
    C.FillPolygon({{9, 10}, {9, 24}, {18, 17}}, 1);
}
void Quit(TCanvas& C) {
    Arc(C, 17, 18, 9, -60, 300);
    Line(C, 17, 6, 17, 16);
}
void Info(TCanvas& C) {
    Circle(C, 17, 17, 11);
    Disc(C, 17, 11, 1.5f);
    Line(C, 17, 15, 17, 24);
}
// The settings pages: main lines, a remote, a brush, a mouse, a size, a curve.
void Brush(TCanvas& C) {
    Line(C, 24, 8, 15, 19);
    C.FillEllipse(TRectF(8, 18, 16, 27), 1);
}
void Mouse(TCanvas& C) {
    C.DrawRect(TRectF(11, 7, 23, 27), 6, 6, AllCorners, 1);
    Line(C, 17, 7, 17, 14);
}
void Resize(TCanvas& C) {
    Box(C, 7, 7, 27, 27);
    Line(C, 13, 21, 21, 13);
    C.FillPolygon({{22, 12}, {16, 12}, {22, 18}}, 1);
}
void Curve(TCanvas& C) {
    C.DrawPath(
        [] {
            TPathData p;
            p.MoveTo({7, 26});
            p.CurveTo({15, 26}, {19, 8}, {27, 8});
            return p;
        }(),
        1);
}

struct TIcon {
    const char* Name;
    TPainter Paint;
    bool On;
};

const std::vector<TIcon>& Icons() {
    static const std::vector<TIcon> icons = {
        {"arrow left.png", ArrowLeft, false},
        {"arrow right.png", ArrowRight, false},
        {"menu.png", Menu, false},
        {"show browser.png", Browser, false},
        {"show devices.png", Devices, false},
        {"grid.png", Grid, false},
        {"ib.png", Interface, false},
        {"ib on.png", Interface, true},
        {"settings.png", Settings, false},
        {"magnifying glass.png", Magnifier, false},
        {"save.png", Save, false},
        {"open.png", Open, false},
        {"remote main.png", Remote, false},
        {"remote main on.png", Remote, true},
        {"lock.png", Lock, false},
        {"lock on.png", Lock, true},
        {"rec automation.png", RecAutomation, false},
        {"rec automation on.png", RecAutomation, true},
        {"fullscreen.png", FullScreen, false},
        {"plus.png", Plus, false},
        {"moins.png", Minus, false},
        {"reset zoom.png", ResetZoom, false},
        {"setup.png", Setup, false},
        {"help.png", Help, false},
        {"help on.png", Help, true},
        {"trash.png", Trash, false},
        {"more.png", More, false},
        {"settings save.png", Save, false},
        {"settings find.png", Magnifier, false},
        {"settings pin.png", Pin, false},
        {"settings pin on.png", Pin, true},
        {"toolbar close.png", Close, false},
        {"toolbar moins.png", Reduce, false},
        {"toolbar minimize.png", Unfolded, false},
        {"toolbar minimize on.png", Folded, false},
        {"toolbar preset.png", Presets, false},
        {"toolbar arrow up.png", ArrowUp, false},
        {"toolbar arrow left.png", ArrowLeft, false},
        {"toolbar arrow right.png", ArrowRight, false},
        {"continue grid.png", Continue, false},
        {"continue grid color.png", Continue, true},
        {"pause grid color.png", Pause, true},
        {"loop grid color.png", Loop, true},
        {"restart grid.png", Restart, false},
        {"replay grid.png", Replay, false},
        {"previous grid.png", Previous, false},
        {"next grid.png", Next, false},
        {"last grid.png", Last, false},
        {"lock grid.png", Lock, false},
        {"lock grid on.png", Lock, true},
        {"reset size grid.png", FullScreen, false},
        {"quit.png", Quit, false},
        {"settings main.png", Settings, false},
        {"settings remote.png", Remote, false},
        {"settings design.png", Brush, false},
        {"settings mouse.png", Mouse, false},
        {"settings resize.png", Resize, false},
        {"settings curves.png", Curve, false},
        {"settings list.png", Presets, false},
        {"settings info.png", Info, false},
    };
    return icons;
}

TuBitMap* Draw(const TIcon& AIcon) {
    auto* b = new TuBitMap(MainIconSize, MainIconSize);
    b->Clear(0);
    TCanvas& c = b->Canvas();
    if (c.BeginScene()) {
        const TAlphaColor col = AIcon.On ? OnColor : claWhite;
        c.Stroke.Kind = TBrushKind::Solid;
        c.Stroke.Color = col;
        c.Stroke.Thickness = 2;
        c.Stroke.Cap = TStrokeCap::Round;
        c.Fill.Kind = TBrushKind::Solid;
        c.Fill.Color = col;
        AIcon.Paint(c);
        c.EndScene();
    }
    return b;
}

} // namespace

const std::vector<std::string>& MainFormIconNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const TIcon& i : Icons())
            n.emplace_back(i.Name);
        return n;
    }();
    return names;
}

TuBitMap* DrawMainFormIcon(const std::string& AName) {
    for (const TIcon& i : Icons())
        if (AName == i.Name) return Draw(i);
    return nullptr;
}

namespace {

// Pools the icon of every name neither pooled nor in the package, taking icon i from AMake(i).
int32_t PoolIcons(TuImagePool& APool, const std::function<std::unique_ptr<TuBitMap>(size_t)>& AMake) {
    int32_t drawn = 0;
    const auto& icons = Icons();
    for (size_t i = 0; i < icons.size(); ++i) {
        std::string file = icons[i].Name;
        if (APool.IsInPool(file) || FindFileInPackage(file, false)) continue;
        std::unique_ptr<TuBitMap> b = AMake(i);
        if (b && APool.AddBitMapInThePool(b.get(), icons[i].Name)) {
            b.release();
            ++drawn;
        }
    }
    return drawn;
}

} // namespace

int32_t AddMainFormIcons(TuImagePool& APool) {
    // Icons still being drawn for this pool come first.
    ImagePool();
    return PoolIcons(APool, [](size_t i) { return std::unique_ptr<TuBitMap>(Draw(Icons()[i])); });
}

namespace {

// The icons being drawn for one pool, shared by the worker and the main
// thread: the worker draws them in order; the main thread takes each one
// when the pool is first asked for it, drawing it itself when the worker has
// not come to it yet, so that it waits at most for the one icon the worker is
// drawing. Each icon is drawn once.
class TIconBatch {
  public:
    // ANeeded[i] false: icon i has a file in the package and is never drawn.
    explicit TIconBatch(const std::vector<bool>& ANeeded)
        : FDrawn(Icons().size()), FState(Icons().size(), Free) {
        for (size_t i = 0; i < FState.size() && i < ANeeded.size(); ++i)
            if (!ANeeded[i]) FState[i] = Taken;
    }

    // Worker: every icon no one has taken, in order, until stopped.
    void DrawAll() {
        for (size_t i = 0; i < FState.size(); ++i) {
            {
                std::lock_guard<std::mutex> g(FLock);
                if (FStopped) return;
                if (FState[i] != Free) continue;
                FState[i] = Drawing;
            }
            std::unique_ptr<TuBitMap> b(Draw(Icons()[i]));
            {
                std::lock_guard<std::mutex> g(FLock);
                FDrawn[i] = std::move(b);
                FState[i] = Done;
            }
            FDone.notify_all();
        }
    }

    // Main thread: icon I, drawn here when the worker has not started it
    // (not at all when ANeeded is false); none once taken.
    std::unique_ptr<TuBitMap> Take(size_t I, bool ANeeded) {
        std::unique_lock<std::mutex> l(FLock);
        if (I >= FState.size() || FState[I] == Taken) return nullptr;
        if (FState[I] == Free) {
            FState[I] = Taken;
            l.unlock();
            return ANeeded ? std::unique_ptr<TuBitMap>(Draw(Icons()[I])) : nullptr;
        }
        FDone.wait(l, [&] { return FState[I] == Done; });
        FState[I] = Taken;
        return std::move(FDrawn[I]);
    }

    // Main thread: the worker draws no more icons.
    void Stop() {
        std::lock_guard<std::mutex> g(FLock);
        FStopped = true;
    }

  private:
    enum : uint8_t { Free, Drawing, Done, Taken };
    std::mutex FLock;
    std::condition_variable FDone;
    std::vector<std::unique_ptr<TuBitMap>> FDrawn;
    std::vector<uint8_t> FState;
    bool FStopped = false;
};

// Pools icon I from the batch unless the pool has that name or the package a file of it.
void PoolIcon(TuImagePool& APool, TIconBatch& ABatch, size_t I) {
    const std::string file = Icons()[I].Name;
    std::string found = file;
    const bool needed = !APool.IsInPool(file) && !FindFileInPackage(found, false);
    std::unique_ptr<TuBitMap> b = ABatch.Take(I, needed);
    if (needed && b && APool.AddBitMapInThePool(b.get(), file)) b.release();
}

} // namespace

void AddMainFormIconsLater() {
    // The bundle ships the icons as files: only those it lacks are drawn, and
    // with none lacking no worker starts.
    std::vector<bool> needed(Icons().size());
    bool any = false;
    for (size_t i = 0; i < needed.size(); ++i) {
        std::string file = Icons()[i].Name;
        needed[i] = !FindFileInPackage(file, false);
        any = any || needed[i];
    }
    if (!any) return;
    auto batch = std::make_shared<TIconBatch>(needed);
    std::shared_ptr<std::future<void>> drawing;
    try {
        drawing = std::make_shared<std::future<void>>(
            std::async(std::launch::async, [batch] { batch->DrawAll(); }));
    } catch (const std::system_error&) {
        if (TuImagePool* p = ImagePool()) AddMainFormIcons(*p);
        return;
    }
    SetImagePoolPendingPictures(
        [batch, drawing](TuImagePool* APool) {
            // The rest at once; a replaced pool takes none.
            if (APool)
                for (size_t i = 0; i < Icons().size(); ++i)
                    PoolIcon(*APool, *batch, i);
            batch->Stop();
            drawing->wait();
        },
        MainFormIconNames(),
        [batch](TuImagePool* APool, size_t AIndex) {
            if (APool) PoolIcon(*APool, *batch, AIndex);
        });
}

} // namespace tarvo

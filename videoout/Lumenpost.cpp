// Lumenpost: one window that shows the frames of one shared-memory frame slot,
// acknowledges each, reports its drawing area and the mouse, and saves the
// shown frame on "S". Started by the main program's stand-alone output with
// "-device<slot>", "-fullscreen" or "", "-screen<display>" or "".
//
// It ends when its window closes, on SIGTERM or SIGINT, and when the program
// that started it has ended and no live process has owned the slot for 10 s.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/files/uFolders.h"
#include "platform/gl/uGLWindow.h"
#include "platform/sharedframes/uSharedFramesDefs.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiTimer.h"
#include "videoout/uLumenpostCore.h"

using namespace tarvo;

namespace {

volatile std::sig_atomic_t StopRequested = 0;

void OnStopSignal(int) {
    StopRequested = 1;
}

constexpr int32_t TickMs = 20;
constexpr int32_t CursorHideMs = 1000;

std::vector<TLumenpostRect> Displays() {
    std::vector<TLumenpostRect> out;
    for (const TRectF& r : GetUiScreens())
        out.push_back({int32_t(r.Left), int32_t(r.Top), int32_t(r.Width()), int32_t(r.Height())});
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const TLumenpostArgs args = ParseLumenpostArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (!args.SlotValid) {
        std::fprintf(stderr, "Lumenpost: the slot must lie in 0..%d\n", SharedFrameSlotCount - 1);
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    const pid_t parent = ::getppid();

    UiApplication::Initialize(argc, argv);
    std::string error;
    std::unique_ptr<TSharedFrameSlot> slot = TSharedFrameSlot::Open("", args.Slot, &error);
    if (!slot) {
        std::fprintf(stderr, "Lumenpost: slot %d: %s\n", args.Slot, error.c_str());
        return 3;
    }
    std::unique_ptr<TSharedMouse> mouse = TSharedMouse::Open("", &error);
    TLumenpostCore core(*slot);
    TLumenpostWatch watch(SharedFramesMonotonicMs());

    TGLWindow window;
    window.SetTitle(LumenpostCaption(args.Slot));
    window.SetStayOnTop(true);
    window.SetGeometry(0, 0, 200, 200);
    window.SetCursorVisible(false);
    window.OnPaint = [&](int32_t APixelW, int32_t APixelH, float AScale) {
        if (core.Showing())
            window.DrawFrame(core.Pixels().data(), core.Width(), core.Height(), APixelW, APixelH, AScale);
        else
            window.DrawFrame(nullptr, 0, 0, APixelW, APixelH, AScale);
    };
    TUiTimer cursorTimer;
    cursorTimer.SetInterval(CursorHideMs);
    cursorTimer.OnTimer = [&](TUiTimer* T) {
        window.SetCursorVisible(false);
        T->SetEnabled(false);
    };
    window.OnMouse = [&](float AXpc, float AYpc, bool ADown) {
        window.SetCursorVisible(true);
        cursorTimer.SetEnabled(false);
        cursorTimer.SetEnabled(true);
        if (mouse) mouse->Write(AXpc, AYpc, ADown);
    };
    window.OnKey = [&](const std::string& AText) {
        if (AText != "S") return;
        std::string name, why;
        if (!core.SaveFrame(uFileGetMoviesFolder(), name, why))
            std::fprintf(stderr, "Lumenpost: the frame was not saved: %s\n", why.c_str());
    };
    const std::vector<TLumenpostRect> displays = Displays();
    // Full screen is asked of the desktop and the display's bounds are taken
    // too: a window manager may ignore the request, and without one nothing
    // else would change.
    bool full = false;
    TLumenpostRect windowed{0, 0, 200, 200};
    auto displayOf = [&](int32_t X, int32_t Y) {
        for (const TLumenpostRect& d : displays)
            if (X >= d.X && X < d.X + d.W && Y >= d.Y && Y < d.Y + d.H) return d;
        return displays.empty() ? TLumenpostRect{0, 0, 200, 200} : displays[0];
    };
    window.OnDoubleClick = [&] {
        full = !full;
        if (full) {
            windowed = {window.Left(), window.Top(), window.ClientWidth(), window.ClientHeight()};
            const TLumenpostRect d = displayOf(windowed.X + windowed.W / 2, windowed.Y + windowed.H / 2);
            window.SetGeometry(d.X, d.Y, d.W, d.H);
            window.SetFullScreen(true);
        } else {
            window.SetFullScreen(false);
            window.SetGeometry(windowed.X, windowed.Y, windowed.W, windowed.H);
        }
    };

    TLumenpostRect place;
    const bool onDisplay = LumenpostPlace(args.Screen, displays, 200, 200, place);
    if (args.FullScreen) {
        full = true;
        const TLumenpostRect d = onDisplay ? displays[size_t(args.Screen - 1)] : displayOf(0, 0);
        window.SetGeometry(d.X, d.Y, d.W, d.H);
        window.Show(true, onDisplay ? args.Screen - 1 : -1);
    } else {
        if (onDisplay) window.SetGeometry(place.X, place.Y, place.W, place.H);
        window.Show(false, onDisplay ? args.Screen - 1 : -1);
    }

    // The slot work runs on the timer whether or not the window is exposed,
    // so a covered or minimised window never looks gone to the producer.
    TUiTimer tick;
    tick.SetInterval(TickMs);
    tick.OnTimer = [&](TUiTimer*) {
        if (StopRequested) {
            UiApplication::Quit(0);
            return;
        }
        core.Tick(window.ClientWidth(), window.ClientHeight());
        window.RequestPaint();
        const bool parentAlive = ::getppid() == parent;
        if (watch.ShouldEnd(SharedFramesMonotonicMs(), parentAlive, LumenpostProcessLives(slot->Owner())))
            UiApplication::Quit(0);
    };
    tick.SetEnabled(true);
    const int code = UiApplication::Run();
    tick.SetEnabled(false);
    return code;
}

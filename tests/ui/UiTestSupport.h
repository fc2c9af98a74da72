/*
 * Lets tests run controls without a display and check what they draw and which events reach them.
 * NewForm starts the application and gives a window, AddRect hangs rectangles on it, and PumpUntil
 * serves events until an expected state comes. At, Near and CountNear compare pixels within a
 * tolerance, while TRecorder turns its calls into short strings in a log the test passes in.
 */
#pragma once
// Shared by the user-interface tests: the offscreen application, a window with
// a white background, pixel helpers and a node that records its events.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiControl.h"
#include "platform/ui/uUiForm.h"

namespace tarvo::uitest {

inline void EnsureApp() {
    // Must precede Initialize, since Qt reads the variable when its application object is made;
    // the 1 overrides a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    UiApplication::Initialize();
}

// Serves events until Done or a generous limit (the machine may be slow).
template <class F> bool PumpUntil(F Done, int LimitMs = 60000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
    while (!Done()) {
        // Looked at only between passes, after Done: a condition already true succeeds without
        // serving events, and a long pass can overrun the limit.
        if (std::chrono::steady_clock::now() > end) return false;
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::unique_ptr<TForm> NewForm(int W = 300, int H = 200) {
    EnsureApp();
    auto f = std::make_unique<TForm>();
    f->FillColor = claWhite;
    f->SetClientSize(W, H);
    return f;
}

inline TRectangle* AddRect(TControl* Parent, float X, float Y, float W, float H, TAlphaColor Fill) {
    auto* r = new TRectangle();
    r->SetBounds(X, Y, W, H);
    r->Fill.Color = Fill;
    // Without an outline the edge pixels show the fill colour too.
    r->Stroke.Kind = TBrushKind::None;
    r->SetParent(Parent);
    return r;
}

struct Rgba {
    int R, G, B, A;
};
inline Rgba At(const TUiBitmap& B, int X, int Y) {
    TAlphaColor c = B.Pixel(X, Y);
    return {RedOf(c), GreenOf(c), BlueOf(c), AlphaOf(c)};
}
inline bool Near(TAlphaColor C, Rgba P, int Tol = 3) {
    // Each channel is compared alone, alpha included: 255 against 252 passes at the default
    // tolerance, 251 does not.
    return std::abs(RedOf(C) - P.R) <= Tol && std::abs(GreenOf(C) - P.G) <= Tol &&
           std::abs(BlueOf(C) - P.B) <= Tol && std::abs(AlphaOf(C) - P.A) <= Tol;
}
// Pixels of B in [X0, X1) x [Y0, Y1) near colour C.
inline int CountNear(const TUiBitmap& B, int X0, int Y0, int X1, int Y1, TAlphaColor C, int Tol) {
    // X1 and Y1 are excluded: 0, 0, 10, 5 looks at 50 pixels, and equal bounds give 0.
    int n = 0;
    for (int y = Y0; y < Y1; ++y)
        for (int x = X0; x < X1; ++x)
            n += Near(C, At(B, x, y), Tol) ? 1 : 0;
    return n;
}

// True when some trace line in the ring holds Text.
inline bool TraceRingHolds(const std::string& Text) {
    // Looks through the whole ring whatever the age of a line, so text left there by an earlier
    // step matches as well.
    for (int32_t i = 0; i < TraceRingSize; ++i) {
        std::string s;
        bool lb;
        if (ReadTraceSlot(i, s, lb) && s.find(Text) != std::string::npos) return true;
    }
    return false;
}

// A node that writes every event it receives into a shared log.
class TRecorder : public TRectangle {
  public:
    // The log is held by reference and must outlive the node; recorders given the same log show
    // the order of events between them.
    TRecorder(std::vector<std::string>& Log, std::string N) : FLog(Log) { Name = std::move(N); }
    void MouseDown(TMouseButton B, TShiftState S, float X, float Y) override {
        Add("down", X, Y, S, int(B));
        LastShift = S;
    }
    void MouseMove(TShiftState S, float X, float Y) override { Add("move", X, Y, S, -1); }
    void MouseUp(TMouseButton B, TShiftState S, float X, float Y) override { Add("up", X, Y, S, int(B)); }
    void DblClick() override { FLog.push_back(Name + ":dbl"); }
    void DoMouseEnter() override { FLog.push_back(Name + ":enter"); }
    void DoMouseLeave() override { FLog.push_back(Name + ":leave"); }
    void MouseWheel(TShiftState S, int32_t D, bool& Handled) override {
        FLog.push_back(Name + ":wheel " + std::to_string(D) + ((S & ssHorizontal) ? " horizontal" : ""));
        LastShift = S;
        // Overwrites what the caller passed in; by default the wheel is reported as not handled.
        Handled = HandlesWheel;
    }
    void KeyDown(uint16_t& K, char32_t& C, TShiftState) override {
        FLog.push_back(Name + ":key " + std::to_string(K) + " " + std::to_string(uint32_t(C)));
    }
    void DoGesture(const TGestureEventInfo& I, bool& Handled) override {
        // Indexed by GestureID, so the order must follow that enum's values.
        static const char* names[] = {"none", "pan", "zoom", "longhold", "shorthold", "doubletap"};
        FLog.push_back(Name + ":gesture " + names[int(I.GestureID)] + " f" + std::to_string(I.Fingers) +
                       ((I.Flags & gfBegin) ? " begin" : "") + ((I.Flags & gfInertia) ? " inertia" : "") +
                       ((I.Flags & gfEnd) ? " end" : ""));
        LastGesture = I;
        Handled = true;
    }
    TGestureEventInfo LastGesture;
    bool HandlesWheel = false;
    // Set by presses and the wheel only; moves and releases leave it as it was.
    TShiftState LastShift = 0;

  protected:
    void Add(const char* What, float X, float Y, TShiftState, int) {
        // Rounds to whole pixels, halves away from zero: a press at 10.5, 3.2 on node "a" logs
        // "a:down 11,3".
        FLog.push_back(Name + ":" + What + " " + std::to_string(int(std::lround(X))) + "," +
                       std::to_string(int(std::lround(Y))));
    }
    std::vector<std::string>& FLog;
};

} // namespace tarvo::uitest

#pragma once
// Test support of the control model: a registry and message queues per test,
// controls that record what reaches their CallBack, a panel stand-in, and a
// visual factory whose visuals record what the model asks of them (the model
// runs headless; these stand where the window would be).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/base/uControlBase.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"

namespace tarvo::testing {

struct TReceived {
    TuComponent* Sender;
    intptr_t Msg, WParam, LParam;
    bool operator==(const TReceived&) const = default;
};

// A control that records its CallBack and then handles it as any control does.
class TuRecControl : public TuControlBase {
  public:
    TuRecControl(TuComponent* AOwner, float L = 0, float T = 0, float W = 100, float H = 50,
                 const std::string& Capt = "rec")
        : TuControlBase(AOwner, L, T, W, H, Capt) {}
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        {
            std::lock_guard<std::mutex> g(Guard);
            Received.push_back({Sender, Msg, WParam, LParam});
        }
        TuControlBase::CallBack(Sender, Msg, WParam, LParam);
    }
    std::vector<TReceived> Got() {
        std::lock_guard<std::mutex> g(Guard);
        return Received;
    }
    void Forget() {
        std::lock_guard<std::mutex> g(Guard);
        Received.clear();
    }
    std::mutex Guard;
    std::vector<TReceived> Received;
};

// What a panel offers the model: a caption strip, minimising, auto-sizing.
class TuTestPanel : public TuRecControl {
  public:
    using TuRecControl::TuRecControl;
    bool IsPanel() const override { return true; }
    bool GetAutoSize() const override { return AutoSize; }
    void AutoResize() override { ++AutoResizes; }
    bool AutoSize = false;
    int AutoResizes = 0;
};

class TuTestForm : public TuFormBase {
  public:
    float GetClientWidth() const override { return 640; }
    float GetClientHeight() const override { return 480; }
};

// A visual that records the model's requests.
class TFakeVisual : public TuControlVisualIntf {
  public:
    explicit TFakeVisual(TuControlBase& AControl, std::vector<TFakeVisual*>& ALive)
        : Control(AControl), Live(ALive) {
        Live.push_back(this);
    }
    ~TFakeVisual() override { std::erase(Live, this); }
    bool IsAlive() const override { return true; }
    bool HasVisualParent() const override { return Host != nullptr; }
    void PlaceInto(TuComponent* AHost) override { Host = AHost; }
    void Detach() override { Host = nullptr; }
    bool IsShown() const override { return Shown; }
    void SetShown(bool V) override { Shown = V; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void ApplyIsOnTop() override {}
    void BringToFront() override {}
    void SendToBack() override {}
    TPointF Position() const override { return Pos; }
    void SetPosition(const TPointF& P) override {
        Pos = P;
        ++Moves;
    }
    float Width() const override { return W; }
    void SetWidth(float A) override { W = A; }
    float Height() const override { return H; }
    void SetHeight(float A) override { H = A; }
    float RotationAngle() const override { return Rot; }
    void SetRotationAngle(float D) override { Rot = D; }
    void SetScale(float S) override { Scale = S; }
    float AbsoluteScaleX() const override { return Scale; }
    void SetAlign(TAlignLayout A) override { Align = A; }
    TRectF AbsoluteRect() const override { return {}; }
    TRectF BoundsRect() const override { return {}; }
    void SetFillColor(TAlphaColor C) override { Fill = C; }
    void SetStrokeColor(TAlphaColor C) override { Stroke = C; }
    void SetStrokeThickness(float B) override { Thickness = B; }
    void SetCornerRadius(float R) override { Radius = R; }
    void SetOpacity(float O) override { Opacity = O; }
    void SetClipChildren(bool) override {}
    void SetPadding(float) override {}
    void UpdateBlur() override {}
    void Invalidate() override {
        ++Paints;
        Control.PaintAsked = 0;
    }
    void CreateSelector() override { Selector = true; }
    void DestroySelector() override { Selector = false; }
    void UpdateSelectorsPosition() override {}
    void EditCaption() override { ++CaptionEdits; }
    void ClearWheelProcessing() override {}
    void ForceRealign() override {}
    bool IsMouseDown(int32_t) const override { return false; }
    void ResetMouseUp() override {}
    TuComponent* TopForm() const override { return nullptr; }
    // Texts measure TextW wide and TextH high; a negative TextW cannot measure.
    bool MeasureText(const std::string&, float, const std::string&, uint32_t, float& AWidth,
                     float& AHeight) const override {
        ++Measures;
        if (TextW < 0) return false;
        AWidth = TextW;
        AHeight = TextH;
        return true;
    }
    float TextW = -1, TextH = 12;
    mutable int Measures = 0; // texts measured

    TuControlBase& Control;
    std::vector<TFakeVisual*>& Live;
    TuComponent* Host = nullptr;
    bool Shown = false, Selector = false;
    TPointF Pos;
    float W = 0, H = 0, Rot = 0, Scale = 1, Thickness = 0, Radius = -1, Opacity = 1;
    TAlignLayout Align = TAlignLayout::None;
    TAlphaColor Fill = 0, Stroke = 0;
    int Paints = 0, Moves = 0, CaptionEdits = 0;
};

class TFakeFactory : public TuVisualFactory {
  public:
    TuControlVisualIntf* CreateVisual(TuControlBase& AControl) override {
        ++Created;
        return new TFakeVisual(AControl, Live);
    }
    int Created = 0;
    std::vector<TFakeVisual*> Live;
};

inline TFakeVisual* FakeOf(const TuControlBase& C) {
    return static_cast<TFakeVisual*>(C.ControlVisual());
}

// A fresh registry, message queues and selection per test; headless unless
// a test installs Factory with UseVisuals().
class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedRegistry = GetGlobalIDList();
        SetGlobalIDList(&registry);
        // The queues live for the whole run (they are large); each test starts them empty.
        CreateMessagesHandlers();
        ClearQueues();
        CurrentSelectedControl().clear();
        ControlServices() = TControlServices{};
    }
    void TearDown() override {
        SetVisualFactory(nullptr);
        ControlServices() = TControlServices{};
        CurrentSelectedControl().clear();
        ClearQueues();
        SetGlobalIDList(savedRegistry);
    }
    static void ClearQueues() {
        for (int32_t q = 0; q < MessagesQueueCount; ++q)
            MessagesHandler(static_cast<TMessagesQueueType>(q))->ClearPostedMsg();
    }
    void UseVisuals() { SetVisualFactory(&Factory); }
    static int64_t Pending(TMessagesQueueType Q) { return MessagesHandler(Q)->Queue.length(); }
    static void Drain(TMessagesQueueType Q, int Passes = 1) {
        for (int i = 0; i < Passes; ++i)
            ProcessMessagesQueue(Q);
    }

    TuIDList registry;
    TuIDList* savedRegistry = nullptr;
    TFakeFactory Factory;
};

} // namespace tarvo::testing

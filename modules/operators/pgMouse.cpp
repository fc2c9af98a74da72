// The mouse modules: Get Mouse reports the pointer relative to a chosen area
// (the window, a control panel or container of the patch, or the main screen),
// the buttons, the modifier keys and the wheel; Set Mouse moves the pointer to
// a point of such an area and presses or releases the left button.
//
// Threads. Get Mouse runs in its patch's block, which never touches a window:
// it reads the pointer the main thread cached (TuMousePosition) and an area
// and button snapshot that the main thread fills on request. Each Get Mouse
// keeps the wheel total it saw last, so every module sees every wheel step.
// Set Mouse moves and clicks only on the main thread, and only while the setup
// allows patches to drive the mouse (never in kiosk mode): a show cannot take
// over a user's pointer unless they chose so.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "controls/base/uControlBase.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uMousePosition.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

constexpr const char* TargetItems = "current window,top control panel,control panel,container,top container,"
                                    "main screen";
enum TMouseTarget : int32_t {
    mtCurrentWindow = 0,
    mtTopControlPanel = 1,
    mtControlPanel = 2,
    mtContainer = 3,
    mtTopContainer = 4,
    mtMainScreen = 5
};

// A touch holds the left button this long.
constexpr double TouchHoldMs = 100;

// The panel or container a target names, or null (targets 0 and 5, or no patch).
TuControlBase* TargetPanel(TuModule& M, int32_t ATarget) {
    TuModuleOwner* p = M.Patch();
    if (!p) return nullptr;
    TuModuleOwner* root = p->getRootPatch();
    switch (ATarget) {
    case mtTopControlPanel:
        return root ? root->GetControlPanel() : nullptr;
    case mtControlPanel:
        return p->GetControlPanel();
    case mtContainer:
        return p->GetContainer();
    case mtTopContainer:
        return p->GetTopParentContainer();
    default:
        return nullptr;
    }
}

TuListBox* AddTargetList(TuModule& M, const char* ACaption) {
    TuListBox* l = TuListBox::CreateComboBox(&M, ACaption, 0, 0, TargetItems);
    M.registerControl(l, true, false, false);
    l->setItemIndex(0);
    M.SetSeparator(l, true, "");
    return l;
}

float MainScreenW() {
    return TarvoSettings.MainScreenWidth;
}
float MainScreenH() {
    return TarvoSettings.MainScreenHeight;
}

// ---- Get Mouse ----

class TpgExternal_Device_Get_Mouse : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idReadTarget = 0x4D0501;

    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        Xpos = AddPosition("X");
        Ypos = AddPosition("Y");
        LeftBtn = AddLed("left");
        RightBtn = AddLed("right");
        MiddleBtn = AddLed("middle");
        X1Btn = AddLed("X1");
        X2Btn = AddLed("X2");
        Wheel = TuFader::CreateIntValue<TuOpFader>(this, "wheel delta", 0, 0, "");
        Wheel->SetEditEnabled(false);
        Wheel->DontNeedSave = LongBoolTrue;
        Wheel->SavedName = "delta";
        Wheel->EVT->MinMaxNoLimit = LongBoolTrue;
        registerControl(Wheel, false, true, true);
        Action = AddLed("mouse changed");
        Shift = AddLed("shift");
        Ctrl = AddLed("ctrl");
        Alt = AddLed("alt");
        target = AddTargetList(*this, "target");
        OldMouseTime = TarvoSettings.TickCountMs;
        WheelSeen = MousePosition.WheelTotal();
        Snap.Area = {0, 0, MainScreenW(), MainScreenH()};
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idReadTarget) {
            ReadTarget(true);
        } else if (target && WParam == target->CallBackID && LParam == 0) {
            ReadTarget(false);
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void Process() override {
        TTarvoSettings& S = TarvoSettings;
        Wheel->EVT->Pvalue[0] = 0;
        const double mouseTime = S.MouseTime;
        const bool changed = mouseTime != OldMouseTime;
        // "mouse changed" tells this block's event only, also on a block
        // that refreshes the target without one.
        Action->EVT->Pvalue[0] = changed ? 1 : 0;
        if (changed) Action->Flash();
        if (changed || needCptRefresh()) {
            cptTargetCalc = (cptTargetCalc + 1) % 5;
            const int32_t t = target->getItemIndex();
            // The main thread refreshes the area every fifth time, and the
            // target's buttons every time; the block uses the last snapshot.
            if (cptTargetCalc == 0) AreaDue.store(true, std::memory_order_relaxed);
            if (t >= mtTopControlPanel && t <= mtTopContainer && !Posted.exchange(true)) PostRead();
            TTargetSnapshot snap;
            {
                std::unique_lock<std::mutex> g(SnapGuard, std::try_to_lock);
                if (g.owns_lock()) LastSnap = Snap;
                snap = LastSnap;
            }
            WritePosition(t, snap);
            if (snap.HasTarg) {
                LeftBtn->EVT->Pvalue[0] = snap.Left;
                RightBtn->EVT->Pvalue[0] = snap.Right;
                MiddleBtn->EVT->Pvalue[0] = snap.Middle;
            } else {
                // A touch holds "left" a moment (no touch yet: none).
                const double touched = S.TouchTime;
                const bool touch = touched > 0 && S.TickCountMs - touched < TouchHoldMs;
                LeftBtn->EVT->Pvalue[0] = (S.MouseDownLeft.IsOn() || touch) ? 1 : 0;
                RightBtn->EVT->Pvalue[0] = S.MouseDownRight.IsOn() ? 1 : 0;
                MiddleBtn->EVT->Pvalue[0] = S.MouseDownMiddle.IsOn() ? 1 : 0;
            }
            const double total = MousePosition.WheelTotal();
            Wheel->EVT->Pvalue[0] = float(total - WheelSeen);
            WheelSeen = total;
            OldMouseTime = mouseTime;
        }
        Ctrl->EVT->Pvalue[0] = S.CtrlPressed.IsOn() ? 1 : 0;
        Alt->EVT->Pvalue[0] = S.AltPressed.IsOn() ? 1 : 0;
        Shift->EVT->Pvalue[0] = S.ShiftPressed.IsOn() ? 1 : 0;
    }

    // What the main thread found of the target: its area on screen and, for a
    // panel, its buttons.
    struct TTargetSnapshot {
        TRectF Area;
        bool HasTarg = false;
        float Left = 0, Right = 0, Middle = 0;
    };

    TuFader *Xpos = nullptr, *Ypos = nullptr, *Wheel = nullptr;
    TuSwitch *LeftBtn = nullptr, *RightBtn = nullptr, *MiddleBtn = nullptr, *X1Btn = nullptr,
             *X2Btn = nullptr;
    TuSwitch *Shift = nullptr, *Ctrl = nullptr, *Alt = nullptr, *Action = nullptr;
    TuListBox* target = nullptr;

  private:
    TuFader* AddPosition(const char* ACaption) {
        TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(this, ACaption, 0, 0, "", "%.2f");
        f->SetMinMax(0, 1);
        f->SetEditEnabled(false);
        registerControl(f, false, true, true);
        return f;
    }
    TuSwitch* AddLed(const char* ACaption) {
        TuSwitch* s = TuSwitch::CreateActivityLed<TuOpSwitch>(this, ACaption, 0, 0);
        registerControl(s, false, true, true);
        return s;
    }
    void PostRead() {
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgControl, idReadTarget, 0, 0);
        else
            Posted.store(false);
    }
    // Main thread: the target's area (when due or asked for) and its buttons.
    void ReadTarget(bool AFromBlock) {
        if (AFromBlock) Posted.store(false);
        const bool areaDue = !AFromBlock || AreaDue.exchange(false, std::memory_order_relaxed);
        TuControlBase* targ = TargetPanel(*this, target->getItemIndex());
        TRectF r;
        const bool shown = ControlScreenRect(targ, r);
        std::lock_guard<std::mutex> g(SnapGuard);
        if (areaDue) Snap.Area = shown ? r : TRectF{};
        Snap.HasTarg = targ != nullptr;
        Snap.Left = targ && targ->IsMouseDownLeft() ? 1 : 0;
        Snap.Right = targ && targ->IsMouseDownRight() ? 1 : 0;
        Snap.Middle = targ && targ->IsMouseDownMiddle() ? 1 : 0;
    }
    void WritePosition(int32_t ATarget, const TTargetSnapshot& ASnap) {
        const TTarvoSettings& S = TarvoSettings;
        float x = 0, y = 0;
        if (ATarget == mtCurrentWindow) {
            x = S.MouseXpc, y = S.MouseYpc;
        } else if (ATarget == mtMainScreen) {
            const TPointF p = MousePosition.GetCursorPos();
            const float w = MainScreenW(), h = MainScreenH();
            if (w <= 0 || h <= 0) return;
            x = p.X / w, y = p.Y / h;
        } else {
            // Screen points of the pointer against the panel's area on screen;
            // outside it (or with no area) the position keeps its last value.
            const TPointF p = MousePosition.GetCursorPos();
            const TRectF& a = ASnap.Area;
            const float dx = p.X - a.Left, dy = p.Y - a.Top, w = a.Width(), h = a.Height();
            if (w == 0 || h == 0 || dx < 0 || dy < 0 || dx > w || dy > h) return;
            x = std::clamp(dx / w, 0.0f, 1.0f), y = std::clamp(dy / h, 0.0f, 1.0f);
        }
        Xpos->EVT->Pvalue[0] = x;
        Ypos->EVT->Pvalue[0] = y;
        X1Btn->EVT->Pvalue[0] = 0;
        X2Btn->EVT->Pvalue[0] = 0;
    }

    double OldMouseTime = 0;
    double WheelSeen = 0;
    int32_t cptTargetCalc = 0;
    std::mutex SnapGuard;
    TTargetSnapshot Snap;     // written by the main thread
    TTargetSnapshot LastSnap; // the block's copy
    std::atomic<bool> AreaDue{true};
    std::atomic<bool> Posted{false};
};

// ---- Set Mouse ----

class TpgExternal_Device_Set_Mouse : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idMove = 1034753;
    static constexpr intptr_t idLeft = 1034754;
    static constexpr intptr_t idTarget = 1034757;
    static constexpr intptr_t idPress = 834049;
    static constexpr intptr_t idRelease = 834050;

    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        Xpos = AddPosition("X");
        Ypos = AddPosition("Y");
        LeftBtn = TuSwitch::CreateActivityLed<TuOpSwitch>(this, "left", 0, 0);
        registerControl(LeftBtn, true, false, true);
        LeftBtn->CallBackID = idLeft;
        SetDirectCallBack(*this, LeftBtn);
        Target = AddTargetList(*this, "target");
        Target->CallBackID = idTarget;
        RefreshArea();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        switch (WParam) {
        case idMove:
            Move();
            break;
        case idLeft:
            // The click itself happens on the main thread.
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this,
                                MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                                MsgControl, LeftBtn->EVT->Pvalue[0] != 0 ? idPress : idRelease, 0, 0);
            break;
        case idPress:
        case idRelease:
            if (Move()) {
                if (WParam == idPress)
                    MousePosition.SendMouseDown(currentPos);
                else
                    MousePosition.SendMouseUp(currentPos);
            }
            break;
        case idTarget:
            RefreshArea();
            break;
        default:
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    // Main thread: the area of the target; a panel not shown keeps the last one.
    void RefreshArea() {
        TRectF r;
        switch (Target->getItemIndex()) {
        case mtCurrentWindow:
            if (MainFormClientRect(r)) Area = r;
            break;
        case mtMainScreen:
            Area = {0, 0, MainScreenW(), MainScreenH()};
            break;
        default:
            if (ControlScreenRect(TargetPanel(*this, Target->getItemIndex()), r)) Area = r;
            break;
        }
    }
    // Main thread: moves the pointer to the point of the area that "X" and
    // "Y" give; false (and traced once) while patches may not drive the mouse.
    bool Move() {
        if (!MouseControlAllowed()) {
            if (!Refused) TraceWarningModule("the setup does not allow patches to move the mouse", "");
            Refused = true;
            return false;
        }
        RefreshArea();
        currentPos = {Area.Left + Xpos->EVT->Pvalue[0] * Area.Width(),
                      Area.Top + Ypos->EVT->Pvalue[0] * Area.Height()};
        MousePosition.SetCursorPos(currentPos);
        return true;
    }
    static bool MouseControlAllowed() { return MousePosition.PatchesMayDrive(); }

    TuFader *Xpos = nullptr, *Ypos = nullptr;
    TuSwitch* LeftBtn = nullptr;
    TuListBox* Target = nullptr;
    TPointF currentPos;
    TRectF Area;

  private:
    TuFader* AddPosition(const char* ACaption) {
        TuFader* f = TuFader::CreateFloatSlider<TuOpFader>(this, ACaption, 0, 0, "", "%.2f");
        f->SetMinMax(0, 1);
        f->DontNeedSave = LongBoolTrue;
        f->SetValueOnlyIfChanged = LongBoolTrue;
        registerControl(f, true, false, true);
        f->CallBackID = idMove;
        return f;
    }
    bool Refused = false;
};

} // namespace

void MouseKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgExternal_Device_Get_Mouse>({74, "TpgExternal_Device_Get_Mouse", "Get Mouse", "System"}));
    Out.push_back(
        MakeKind<TpgExternal_Device_Set_Mouse>({869, "TpgExternal_Device_Set_Mouse", "Set Mouse", "System"}));
}

} // namespace tarvo

// Small routines shared by the control visuals.
#include "controls/visual/uControlUnitRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/base/uControlBase.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uListboxVisual.h"
#include "controls/visual/uVisualForm.h"
#include "controls/visual/uVisualServices.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"

namespace tarvo {

namespace {
// The hook lives in a function-local static, built on first call, so it can be set even during
// another file's static initialisation.
TDragObjectNameHook& NameHook() {
    static TDragObjectNameHook hook;
    return hook;
}
} // namespace

void SetDragObjectNameHook(TDragObjectNameHook AHook) {
    NameHook() = std::move(AHook);
}

bool GetDragObjectFileName(const TDragObject& Data, std::string& AName) {
    AName.clear();
    // The hook is asked first and wins over both the list box and the files; whatever it wrote
    // before returning false is cleared below.
    if (NameHook() && NameHook()(Data, AName)) return true;
    AName.clear();
    // A list box dragged out gives the item it shows.
    if (auto* lv = dynamic_cast<const TuListBoxVisual*>(Data.Source); lv && !lv->IsDestroyed()) {
        AName = lv->listbox->GetDisplayText();
        return true;
    }
    if (!Data.Files.empty()) {
        AName = Data.Files.front();
        return true;
    }
    return false;
}

std::vector<std::string> GetDragObjectFileList(const TDragObject& Data) {
    std::string first;
    GetDragObjectFileName(Data, first);
    // The first entry is the resolved name, which may come from the hook or a list box instead of
    // Files[0], so the loop starts at 1. With no name found, it is an empty string.
    std::vector<std::string> list{first};
    for (size_t i = 1; i < Data.Files.size(); ++i)
        list.push_back(Data.Files[i]);
    return list;
}

TRectF GetSelectorRect(const TControl& AVisual) {
    TRectF r = AVisual.AbsoluteRect();
    float z = 1;
    if (TForm* f = AVisual.Form())
        if (TuVisualForm* vf = TuVisualForm::OfForm(f); vf && vf->BackPanelZoom > 0) z = vf->BackPanelZoom;
    // Edges are put in order first, so the width and height below cannot be negative.
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    // The size is taken before Left and Top are scaled. At zoom 2, edges 100 and 300 become 50 and
    // 50 + 200 / 2 = 150.
    const float w = r.Width(), h = r.Height();
    r.Left /= z;
    r.Top /= z;
    r.Right = r.Left + w / z;
    r.Bottom = r.Top + h / z;
    return r;
}

std::string GetBoundsText(const TuControlBase& AControl) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "left-top : %.0f x %.0f, width-height : %.0f x %.0f",
                  double(AControl.FLeft), double(AControl.FTop), double(AControl.FWidth),
                  double(AControl.GetHeight()));
    return buf;
}

TSizeF DragImageSize(float W, float H) {
    // Wide controls get width 40 and a clamped proportional height: 200 x 50 gives 10, raised to
    // 20.
    if (W >= 41) return {40, std::clamp(H * 40 / W, 20.0f, 80.0f)};
    const float s = std::max(W, H);
    if (s > 40) {
        // Narrow but tall controls shrink by a square root, so less than proportionally: 20 x 160
        // has k = 0.5 and gives 10 x 80.
        const float k = std::sqrt(40.0f) / std::sqrt(s);
        return {W * k, H * k};
    }
    return {W, H};
}

void PostToControl(TuControlBase& AControl, TMessagesQueueType AQueue, intptr_t WParam, intptr_t LParam,
                   int32_t ADelayMs) {
    // Without a handler for the queue, the message is silently dropped.
    if (TuMessagesHandler* h = MessagesHandler(AQueue))
        h->uPostMessage(&AControl, &AControl,
                        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&AControl)),
                        MsgControl, WParam, LParam, ADelayMs);
}

float GridSnapped(TuControlBase& P, float V) {
    return P.GetGridPosition(V);
}

void ControlsCleanUp() {}

void DragHintKey(const std::string& AKey) {
    if (const auto& f = VisualServices().SetDragHint) f(AKey.empty() ? std::string() : Translate(AKey));
}

bool LearnModeOn() {
    const TVisualServices& s = VisualServices();
    // The kiosk policy overrides the switch, and with no switch service installed learn mode
    // counts as off.
    return !KioskPolicy.ModeNoLearn.IsOn() && s.LearnSwitchOn && s.LearnSwitchOn();
}

} // namespace tarvo

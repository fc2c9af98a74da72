// The info line: what it shows for each message, where it sits, and how it
// hides (through the "async" queue, several hides in a row costing one).
#include "app/mainform/uInfoMessagePanel.h"

#include <algorithm>
#include <atomic>

#include <cmath>

#include "app/mainform/fMain.h"
#include "app/mainform/uMainFramePanels.h"
#include "controls/base/uControlMessages.h"
#include "core/base/uBasicUtils.h"
#include "controls/standard/uFader.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {
// The line that shows, for the posts of any thread.
std::atomic<TuInfoMessagePanel*> gLine{nullptr};
} // namespace

// The message is posted rather than handled here, so the panel is changed where the main queue
// runs and not on the calling thread. Without a line or a queue the call does nothing.
void PostToInfoLine(intptr_t AId) {
    TuInfoMessagePanel* l = gLine.load(std::memory_order_acquire);
    if (!l) return;
    // A message for a line freed meanwhile is dropped by the queue.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(l, l, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(l)), MsgControl,
                        AId, 0, 0);
}

TuInfoMessagePanel::TuInfoMessagePanel(TMainForm& AForm, TuComponent* AOwner)
    : TuPanel(AOwner, 0, 0, 200, 28), FForm(AForm) {
    SetShowHeader(false);
    SetBorderWidth(0);
    SetCanShow(false);
    SetRoundSize(0);
    SetCaption("");
    // A click comes back to this panel's own CallBack as idInfoClick. The progress bar gets the
    // same id and procedure below, so clicking on it works like clicking on the line.
    CallBackID = idInfoClick;
    CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    IgnoredInReorganization = LongBoolTrue;
    FaderProgress = TuFader::CreateIntSlider(this, "", 0, 14, "");
    FaderProgress->SetMinMax(0, 100);
    FaderProgress->SetShowCaption(false);
    FaderProgress->CallBackID = idInfoClick;
    FaderProgress->CallBackProc = CallBackProc;
    FaderProgress->SetCanShow(false);
    // Published last: the release store pairs with the acquire load in PostToInfoLine, so another
    // thread that sees the pointer also sees the finished panel.
    gLine.store(this, std::memory_order_release);
}

TuInfoMessagePanel::~TuInfoMessagePanel() {
    TuInfoMessagePanel* self = this;
    // The pointer is cleared only if it still names this panel; a line created later keeps its
    // place.
    gLine.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Hides wait in the async queue and the other messages in the main one, so both are emptied of
    // messages for this panel.
    for (TMessagesQueueType q : {qtMain, qtAsync})
        if (TuMessagesHandler* h = MessagesHandler(q)) h->DeleteAllMessages(this);
}

// The base class handles the message first and may leave the panel destroyed, so that is tested
// before the switch. The cases that show a text post no hide of their own: the text stays until a
// click, a HideQuantize or a hide already pending removes it.
void TuInfoMessagePanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed() || Msg != MsgControl) return;
    switch (WParam) {
    case idInfoQuantize:
        ShowQuantize(tarvo::Translate("caption_quantize"), DarkerColor(Palette(clMIDIFlow)), false, 100, 100);
        break;
    case idInfoHide:
        // Forgetting the time keeps a later RepostHide from posting a hide that has already
        // happened.
        FHideAtMs.store(-1.0);
        SetCanShow(false);
        SetVisible(false);
        break;
    case idInfoCpuOverload:
        ShowQuantize(tarvo::Translate("trace_cpu_overload"), Palette(clRed), false, 100, 100);
        break;
    case idInfoPrelisten:
        ShowQuantize(tarvo::Translate("pre-listen"), DarkerColor(Palette(clAudioFlow)), false, 100, 100);
        break;
    case idInfoCancelFade:
        ShowQuantize(tarvo::Translate("caption_cancel_fade"), DarkerColor(Palette(clMIDIFlow)), false, 100,
                     260);
        break;
    case idInfoClick:
        // Other values of LParam are ignored, so only that click event stops the pre-listening and
        // hides the line.
        if (LParam != 1) break;
        if (!KioskPolicy.ModeNoAudio.IsOn() && FForm.WavePool) FForm.WavePool->StopPrelisten();
        HideQuantize();
        break;
    default:
        break;
    }
}

void TuInfoMessagePanel::ShowQuantize(const std::string& AText, TAlphaColor AColor, bool AShowProgress,
                                      float AProgress, float AWidth) {
    SetBackColor(AColor);
    SetWidth(AWidth);
    SetRoundSize(2);
    const float zoom = FForm.GetGlobalZoomScale() > 0 ? FForm.GetGlobalZoomScale() : 1.0f;
    SetLeft(float(FForm.Form().ClientWidth()) / zoom - AWidth - 4);
    SetTop(2);
    FaderProgress->SetWidth(AWidth - GetBorderWidth());
    // idInfoHide takes away both the permission to show and the visibility, so both have to be
    // given back.
    SetCanShow(true);
    SetVisible(true);
    SetCaptionFontColor(ContrastFontColor(AColor));
    // The progress bar takes the lower half: the text keeps to the upper one.
    CaptionVAlignment = AShowProgress ? 1 : 0;
    FaderProgress->SetCanShow(AShowProgress);
    FaderProgress->SetVisible(AShowProgress);
    SetQuantizeLabel(AText);
    // Kept for setProgress, which receives only a percentage and shows this text again beside it.
    LastText = AText;
    FaderProgress->SetValue(AProgress, false);
    BringToFront();
    uFullPaint();
}

void TuInfoMessagePanel::SetQuantizeLabel(const std::string& AText) {
    SetShowCaption(!AText.empty());
    SetCaption(AText);
}

// A negative delay only cancels. Otherwise the older hide is removed before the new one is posted,
// so the latest call decides the moment. FHideAtMs keeps that moment as absolute time: 3000 ms
// asked for at 10000 is stored as 13000.
void TuInfoMessagePanel::PostHide(int32_t ADelayMs) {
    TuMessagesHandler* h = MessagesHandler(qtAsync);
    if (!h) return;
    FHideAtMs.store(ADelayMs >= 0 ? GetElapsedMs() + ADelayMs : -1.0);
    h->DeleteMessage(this, MsgControl, idInfoHide);
    if (ADelayMs >= 0)
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idInfoHide, 0, ADelayMs);
}

void TuInfoMessagePanel::RepostHide() {
    // The hide is posted again with the time that remains: due at 13000 and called at 11000, it
    // gets 2000 ms; called at 15000, it gets 0. A value of -1 means that no hide is pending.
    const double at = FHideAtMs.load();
    if (at >= 0) PostHide(int32_t(std::max(0.0, at - GetElapsedMs())));
}

void TuInfoMessagePanel::HideQuantize() {
    PostHide(0);
}

void TuInfoMessagePanel::ShowMessage(const std::string& AText, bool AAutoHide, int32_t ADelayMs,
                                     int32_t AColorIndex) {
    // An index outside the colour set, such as -1, falls back to the hint background colour.
    const bool known = AColorIndex >= 0 && AColorIndex < ColorSetCount;
    ShowQuantize(AText, Palette(known ? TColorSet(AColorIndex) : clHintsBack), true, 0, 300);
    // An older delayed hide must not cut this message short.
    PostHide(AAutoHide ? ADelayMs : -1);
}

// The bar shows the percentage rounded to a whole number, while the test for the end uses the
// value as it came in. At exactly 100 the line hides one second later.
void TuInfoMessagePanel::setProgress(float APercent) {
    const float p = std::nearbyint(APercent);
    ShowQuantize(LastText, Palette(clHintsBack), true, p, 300);
    if (APercent == 100) PostHide(1000);
}

namespace {

// The info line seen by the main form; the line lives in the top header (or
// the back panel) and goes with it.
class TInfoLineIntf : public TuInfoMessagePanelIntf {
  public:
    explicit TInfoLineIntf(TuInfoMessagePanel* P) : FLine(P) {}
    ~TInfoLineIntf() override {
        // The owning header or back panel may have freed the line already; Line() is then null and
        // nothing is freed twice.
        if (TuInfoMessagePanel* l = Line()) l->Free();
    }
    void ShowMessage(const std::string& AText, bool AAutoOff, int32_t AOffTimeOutMs,
                     int32_t AColor) override {
        if (TuInfoMessagePanel* l = Line()) l->ShowMessage(AText, AAutoOff, AOffTimeOutMs, AColor);
    }
    void HideQuantize() override {
        if (TuInfoMessagePanel* l = Line()) l->HideQuantize();
    }
    void setProgress(float APercent) override {
        if (TuInfoMessagePanel* l = Line()) l->setProgress(APercent);
    }
    void RepostHide() override {
        if (TuInfoMessagePanel* l = Line()) l->RepostHide();
    }
    void ShowCpuOverload() override {
        // Calls the handler directly, so the text shows at once, whereas PostInfo goes through the
        // main queue.
        if (TuInfoMessagePanel* l = Line()) l->CallBack(l, MsgControl, idInfoCpuOverload, 0);
    }
    void PostInfo(intptr_t ACode) override {
        TuInfoMessagePanel* l = Line();
        TuMessagesHandler* h = MessagesHandler(qtMain);
        if (l && h)
            h->uPostMessage(l, l, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(l)), MsgControl,
                            ACode, 0, 0);
    }
    bool GetVisible() const override { return Line() && Line()->GetVisible(); }
    // Each call asks again whether the line still lives, so this interface may outlast it: the
    // calls then do nothing and GetVisible answers false.
    TuInfoMessagePanel* Line() const { return IsLive(FLine) ? FLine : nullptr; }

  private:
    TuInfoMessagePanel* FLine;
};

} // namespace

std::unique_ptr<TuInfoMessagePanelIntf> MakeInfoMessagePanel(TMainForm& AForm) {
    TuComponent* owner = AForm.TopHeader ? static_cast<TuComponent*>(AForm.TopHeader)
                                         : static_cast<TuComponent*>(AForm.backPanel);
    // With neither a top header nor a back panel there is no owner for the line, and the caller
    // gets null.
    if (!owner) return nullptr;
    return std::make_unique<TInfoLineIntf>(new TuInfoMessagePanel(AForm, owner));
}

} // namespace tarvo

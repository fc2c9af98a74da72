// TuMasterPanel: construction, the per-block stage on the device outputs, the
// level meters, the buttons and the saved state.
#include "app/panels/uMasterPanel.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "controls/base/uControlMessages.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "controls/values/uPresetFades.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSetupFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uRackStripItem.h"

namespace tarvo {

namespace {
// The finished panel, for callers on any thread. The constructor sets it once the controls exist
// and the destructor takes it back.
std::atomic<TuMasterPanel*> gMaster{nullptr};
// These two ids are private to this file; they reach CallBack as WParam beside the idMaster ones,
// so their values must differ from those.
constexpr intptr_t idShowLineChanged = 0xBFFB01;
constexpr intptr_t idMasterSlowRefresh = 0xBFFB02;
constexpr float SilenceValue = 1e-10f;

// Puts AComponent, the last AOwner made, just before ABefore in the order the
// panel lays out: what follows ABefore is put back after it, in its order.
void PlaceBefore(TuComponent* AOwner, TuComponent* AComponent, const TuComponent* ABefore) {
    // With children a, S, b, m and ABefore S, the tail is S, b; taking both out and putting them
    // back gives a, m, S, b. The tail is collected first because removing while counting would
    // shift the indexes. If ABefore is not a child, the tail is empty and nothing moves.
    std::vector<TuComponent*> tail;
    bool from = false;
    for (int32_t i = 0; i < AOwner->ComponentCount(); ++i) {
        TuComponent* c = AOwner->Components(i);
        from = from || c == ABefore;
        if (from && c != AComponent) tail.push_back(c);
    }
    for (TuComponent* c : tail) {
        AOwner->RemoveComponent(c);
        AOwner->InsertComponent(c);
    }
}
} // namespace

// Null until the constructor has published the panel and again after its destructor, so callers
// must test the result. The acquire pairs with the release store there, so a caller that sees the
// pointer also sees the finished controls.
TuMasterPanel* TheMasterPanel() {
    return gMaster.load(std::memory_order_acquire);
}

TuMasterPanel::TuMasterPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    SetAutoReorganization(true);
    CanEditSettings = CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    SetCaption("master panel");
    SetShowHeader(false);
    SetShowCaption(false);
    SetBorderWidth(1);
    FHelpKey = "master-panel";
    SetSnapshotName("TARVO_MASTER_PANEL");
    ReorgAdjustHeightForAll = LongBoolTrue;
    ReorganizeMargin = 1;
    CanReorganize = CanAutoSize = LongBoolTrue;
    SetAutoSize(true);
    PanicMsg = tarvo::Translate("trace_panic");
    CreateControls();
    // Room for a gain value per sample of the largest block, and at least one so that the write to
    // Pvalue[0] below has a place.
    CurrCoeff.setMaxLen(std::max<int32_t>(1, TarvoSettings.MAXBLOC));
    CurrCoeff.setLen(1);
    // CreateControls must have run by now, since it stores the default gain in Coeffdb. Curve and
    // old value both start from that gain, so the first block does not begin with a jump from some
    // other level.
    CurrCoeff.Pvalue[0] = Coeffdb.load();
    OldCoeff = Coeffdb.load();
    doReorganize(false);
    // Published only after controls and gain buffer are ready, because the engine may use the
    // pointer at once.
    gMaster.store(this, std::memory_order_release);
    ChangeDisplayAudioFromAudioDevice();
}

TuMasterPanel::~TuMasterPanel() {
    TuMasterPanel* self = this;
    // Clears the pointer only while it still names this panel; if another panel has published
    // itself since, its pointer stays.
    gMaster.compare_exchange_strong(self, nullptr);
}

// The order of creation is the order of the layout, so moving a line here moves a control on
// screen. Controls that a kiosk mode rules out are not made, which is why later code tests
// wkpSelector, Update and the light and laser lights for null.
void TuMasterPanel::CreateControls() {
    const TKioskPolicy& K = KioskPolicy;
    const TCallBackProc own = MakeCallBack<&TuMasterPanel::CallBack>(this);
    // Sends a control's events to CallBack, where the id given here selects the case.
    auto report = [&](TuFader* C, intptr_t AId) {
        C->CallBackID = AId;
        C->CallBackProc = own;
    };
    new TuColumnSeparator(this); // sep0
    cpuUsage = TuFader::CreateFloatSlider(this, "cpu", 0, 0, "%", "%.0f");
    cpuUsage->SetSnapshotName("TARVO_MASTER_PANEL_CPU");
    memUsage = TuFader::CreateFloatSlider(this, "mem", 0, 0, "GB", "%.1f");
    memUsage->SetSnapshotName("TARVO_MASTER_PANEL_MEM");
    for (TuFader* f : {cpuUsage, memUsage}) {
        f->EVT->FMin = 0;
        f->EVT->FMax = 100;
        // The caption and "100.0 GB" side by side.
        f->SetWidth(80);
        // Readings rather than settings: DisplayCpuUsage and DisplayMemUsage write them, so they
        // take no input and need no saving.
        f->SetEnabled(false);
        f->DontNeedSave = LongBoolTrue;
        f->SetCanShow(true);
    }

    ShowMenu = TuButton::CreateBigMenuButton(this, tarvo::Translate("show menu"), 0, 0, "menu.png", false);
    // Within the standard header height.
    ShowMenu->SetWidth(28);
    ShowMenu->SetHeight(28);
    report(ShowMenu, idMasterShowMenu);
    ShowMenu->SetCanShow(true);

    if (!K.ModeNoMultiWkp.IsOn()) {
        wkpSelector = TuSwitch::CreateSwitch(this, "wkp", 0, 0);
        wkpSelector->SetSnapshotName("TARVO_MASTER_PANEL_WKP");
        wkpSelector->SetWidth(40);
        report(wkpSelector, idMasterWorkspace);
        wkpSelector->SetCanShow(true);
    }

    Solo = TuSwitch::CreateSwitch(this, "S", 0, 0);
    Solo->SetSnapshotName("TARVO_MASTER_PANEL_SOLO");
    Solo->SetWidth(16);
    Solo->FOnColor = Palette(clRed);
    report(Solo, idMasterSolo);
    Solo->SetCanShow(true);

    new TuColumnSeparator(this); // sep1
    // The MIDI and audio meters come between these as devices use them.
    FEndMIDIIn = new TuColumnSeparator(this);   // sep2
    FEndMIDIOut = new TuColumnSeparator(this);  // Sep3
    FEndAudioIn = new TuColumnSeparator(this);  // sep4
    FEndAudioOut = new TuColumnSeparator(this); // sep5
    // Makes one activity light and stores it in the member passed by reference; it is shown but
    // cannot be operated.
    auto led = [&](TuSwitch*& S, const char* ACaption) {
        S = TuSwitch::CreateActivityLed(this, ACaption, 0, 0);
        S->SetWidth(14);
        // Too narrow for its words: the light alone, named under the mouse.
        S->SetShowCaption(false);
        S->MouseOverHint = tarvo::Translate(ACaption);
        S->SetEnabled(false);
        S->DontNeedSave = LongBoolTrue;
        S->SetCanShow(true);
    };
    led(LedNetworkIn, "network activity in");
    led(LedNetworkOut, "network activity out");
    new TuColumnSeparator(this); // sep7
    if (!K.ModeNoLight.IsOn()) {
        led(LedLightMasterIn, "DMX activity in");
        led(LedLightMasterOut, "DMX activity out");
        new TuColumnSeparator(this); // sep8
    }
    if (!K.ModeNoLaser.IsOn()) {
        led(LedLaserMasterOut, "Laser activity out");
        new TuColumnSeparator(this); // sep9
    }

    MasterVolume = TuFader::CreateGainSlider(this, "MASTER VOLUME", 0, 0);
    MasterVolume->DefaultValue = -6;
    MasterVolume->SetValueNoCallBack(-6);
    // SetValueNoCallBack does not reach the idMasterVolume case, so the gain has to be stored by
    // hand; -6 dB is a factor of about 0.5.
    Coeffdb.store(DBToGain(-6));
    MasterVolume->SetSnapshotName("TARVO_MASTER_PANEL_VOLUME");
    // Wide enough for the caption and the longest value ("-84.0 dB") side by side.
    MasterVolume->SetWidth(156);
    report(MasterVolume, idMasterVolume);
    // Without audio the fader is hidden but still made, so SaveData, LoadData and CallBack can use
    // it without a null test.
    MasterVolume->SetCanShow(!K.ModeNoAudio.IsOn());

    CreateMoreButton();

    // These buttons start hidden; ShowMore shows and hides them together.
    auto more = [&](TuButton*& B, const char* AKey, const char* ASnapshot, intptr_t AId) {
        B = TuButton::CreateButton(this, tarvo::Translate(AKey), 0, 0, false);
        B->SetWidth(40);
        B->SetSnapshotName(ASnapshot);
        report(B, AId);
        B->SetCanShow(false);
    };
    if (!K.ModeNoLearn.IsOn()) more(Update, "update", "TARVO_MASTER_PANEL_UPDATE", idMasterUpdate);
    more(panic, "panic", "TARVO_MASTER_PANEL_PANIC", idMasterPanic);
    // Pressing panic must not wait for the main queue.
    panic->CallBackProc = TCallBackProc{};
    // The id set by report stays, so a press still arrives in CallBack as idMasterPanic, only by
    // the direct way.
    panic->DirectCallBackProc = own;
    more(CancelFade, "fade", "TARVO_MASTER_PANEL_CANCEL_FADE", idMasterCancelFade);
    new TuColumnSeparator(this); // sep10
    // One pass at the end brings every control's visibility in line with the CanShow value it was
    // given above.
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(Components(i))) c->SetVisible(c->GetCanShow());
}

// Channels count from 0 and captions from 1, so channel 0 of the inputs reads "audio in 1". The
// meter is returned hidden; showing it and entering it in inputsAudio or outputsAudio is left to
// the caller.
TuVuMeter* TuMasterPanel::MakeAudioMeter(bool AOutput, int32_t AChannel) {
    TuVuMeter* m = TuVuMeter::CreateVertPCM(
        this, (AOutput ? "audio out " : "audio in ") + std::to_string(AChannel + 1), 0, 0);
    // Turned upright: 28 long, 7 thick.
    m->SetWidth(28);
    m->SetHeight(7);
    m->CallBackID = -1;
    m->SetCanShow(false);
    m->SetVisible(false);
    // A meter made before the block size is known gets its length later from SetBlocSize, provided
    // it is in one of the meter lists by then.
    if (FBlocSize > 0) m->EVT->setLen(FBlocSize);
    m->EVT->ClearAudio();
    PlaceBefore(this, m, AOutput ? FEndAudioOut : FEndAudioIn);
    return m;
}

// Unlike the audio meters, the caption takes the port number as given: port 1 reads "MIDI In 1".
TuFader* TuMasterPanel::MakeMIDIMeter(bool AOutput, int32_t APort) {
    TuFader* f =
        TuFader::CreateMIDIVumeter(this, (AOutput ? "MIDI Out " : "MIDI In ") + std::to_string(APort), 0, 0);
    f->SetWidth(40);
    f->SetCanShow(false);
    f->SetVisible(false);
    PlaceBefore(this, f, AOutput ? FEndMIDIOut : FEndMIDIIn);
    return f;
}

// Handles control messages with an LParam of 0 and passes the rest to TuPanel. User actions and
// the messages the panel posts to itself both end here, told apart by WParam alone.
void TuMasterPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A posted message can arrive when the panel is already going away; its controls must not be
    // touched then.
    if (IsDestroyed()) return;
    if (Msg != MsgControl || LParam != 0) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idMasterPanic:
        // Only the request: the master synchro takes it at the next block.
        FPanicRequested.store(true, std::memory_order_release);
        TraceToPanel(PanicMsg, false, tmTraceOnly);
        break;
    case idMasterUpdate:
        TraceToPanel(tarvo::Translate("trace_remote_update"), false, tmTraceOnly);
        if (OnRemoteUpdate) OnRemoteUpdate();
        break;
    case idMasterUpdateGridRacks:
        if (OnRemoteUpdateGridRacks) OnRemoteUpdateGridRacks();
        break;
    case idMasterSolo:
        // Every soloed strip item switches its solo off, in both workspaces.
        for (TObject* o : SoloListItems()) {
            if (auto* item = dynamic_cast<TuItemDeviceRackInOut*>(o); item && IsLive(item) && item->Solo)
                item->Solo->SetValue(0, true);
            // Done for each entry, including those that are not live strip items, so that no
            // leftover keeps the solo light on.
            SoloListRemoveAll(o);
        }
        // Without the callback, since a callback would enter this same case again.
        Solo->SetValueNoCallBack(0);
        Solo->uFullPaint();
        break;
    case idMasterWorkspace:
        if (OnToggleWorkspace) OnToggleWorkspace();
        break;
    case idMasterShowMenu:
        if (OnShowMenu) OnShowMenu();
        break;
    case idMasterCancelFade:
        // The stop request that running fades and long operations poll: the
        // fades end at their end values at their next step.
        CancelRequested = true;
        break;
    case idMasterVolume:
        // Only the target changes here; processAudioOut picks it up at its next block and smooths
        // towards it. Relaxed order is enough because no other data depends on this number.
        Coeffdb.store(DBToGain(MasterVolume->EVT->GetValue()), std::memory_order_relaxed);
        break;
    case idMasterSlowRefresh:
        // Cleared before the work, so a request raised during the refresh posts a new message
        // instead of being lost. While the flag is set, processAudioOut posts no second one, so
        // slow painting cannot fill the queue.
        FSlowPosted.store(false);
        DisplayCpuUsage(TarvoSettings.CpuUsage);
        DisplayMemUsage(TarvoSettings.MemUsage);
        // Compared first, so the light is repainted only when it disagrees with the solo list.
        if ((SoloListCount() > 0) != Solo->IsOn()) SoloListChanged();
        break;
    case idMasterAudioChannelsChanged:
        // Cleared first for the same reason: a channel change during the rebuild must be able to
        // post another one.
        FRebuildPosted.store(false);
        ChangeDisplayAudioFromAudioDevice();
        break;
    // The settings lines write straight into FCanShow, past the setters. Passing the stored value
    // through SetCanShow and SetVisible makes the change take effect, and the layout then closes
    // or opens the gaps.
    case idShowLineChanged:
        for (TuControlBase* c :
             {static_cast<TuControlBase*>(wkpSelector), static_cast<TuControlBase*>(cpuUsage),
              static_cast<TuControlBase*>(memUsage), static_cast<TuControlBase*>(Solo),
              static_cast<TuControlBase*>(MasterVolume), static_cast<TuControlBase*>(LedNetworkIn),
              static_cast<TuControlBase*>(LedNetworkOut), static_cast<TuControlBase*>(LedLightMasterIn),
              static_cast<TuControlBase*>(LedLightMasterOut), static_cast<TuControlBase*>(LedLaserMasterOut)})
            if (c) {
                c->SetCanShow(c->FCanShow != 0);
                c->SetVisible(c->FCanShow != 0);
            }
        doReorganize(false);
        break;
    default:
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

// Queues an id for CallBack on the main thread, in the form its switch accepts: MsgControl with
// LParam 0. Engine code uses this instead of touching controls itself.
void TuMasterPanel::PostToSelf(intptr_t AWParam) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuMasterPanel::CallBack>(this), MsgControl, AWParam, 0, 0);
}

// The same route by way of the display messages, used for the slow refresh of the readings.
void TuMasterPanel::PostDisplayToSelf(intptr_t AWParam) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostDisplayMessage(this, this, MakeCallBack<&TuMasterPanel::CallBack>(this), MsgControl, AWParam, 0);
}

// ---- the engine block ----

void TuMasterPanel::FollowDeviceChannels() {
    // The clamp keeps a device with more channels than MasterAudioChannels inside the fixed range,
    // and turns a negative count into 0.
    const int32_t ins = std::clamp<int32_t>(TarvoSettings.AudioNumOfInputs, 0, MasterAudioChannels);
    const int32_t outs = std::clamp<int32_t>(TarvoSettings.AudioNumOfOutputs, 0, MasterAudioChannels);
    // The usual case: the counts match those of the last build, so a block costs two comparisons
    // and nothing is posted.
    if (ins == FBuiltInputs && outs == FBuiltOutputs) return;
    // Every channel the device opened is in use (the block holds MainAudioLock).
    ActiveInputsCount = ActiveOutputsCount = 0;
    for (int32_t r = 0; r < ins; ++r)
        ActiveInputsAudioList[size_t(ActiveInputsCount++)] = r;
    for (int32_t r = 0; r < outs; ++r)
        ActiveOutputsAudioList[size_t(ActiveOutputsCount++)] = r;
    // With 2 inputs and 8 outputs the lists now hold 0 to 1 and 0 to 7. Remembering the counts
    // makes the next block return early.
    FBuiltInputs = ins;
    FBuiltOutputs = outs;
    // The meters and the name lists follow on the main thread.
    if (!FRebuildPosted.exchange(true)) PostToSelf(idMasterAudioChannelsChanged);
}

// Follows the device before clearing, so a channel that has just been opened is silenced in this
// same block. Standard exceptions are traced here and do not reach the engine.
void TuMasterPanel::ClearAudioOut() {
    try {
        FollowDeviceChannels();
        TuAudioDeviceChannels* ch = AudioDeviceChannels();
        // Without a device there are no buffers to clear.
        if (!ch) return;
        for (int32_t i = 0; i < ActiveOutputsCount; ++i)
            ch->outputsAudio[size_t(ActiveOutputsAudioList[size_t(i)])]->EVT->ClearAudio();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ClearAudioOut", E);
    }
}

void TuMasterPanel::processAudioOut() {
    try {
        // One gain curve is computed per block and applied to all active outputs, so a volume move
        // keeps their balance. Smoothing from the old gain avoids the click of a sudden step.
        SmoothValueToEVT(OldCoeff, CurrCoeff, Coeffdb.load(std::memory_order_relaxed), 0.9f);
        if (TuAudioDeviceChannels* ch = AudioDeviceChannels())
            for (int32_t i = 0; i < ActiveOutputsCount; ++i)
                ch->outputsAudio[size_t(ActiveOutputsAudioList[size_t(i)])]->EVT->MultEVTAudio(CurrCoeff);
        // After the gain, so the output meters show the level that includes the master volume.
        updateVuMeters();
        // The CPU and memory displays and the solo light follow on the main thread.
        if (needSlowCptRefresh() && !FSlowPosted.exchange(true)) PostDisplayToSelf(idMasterSlowRefresh);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ProcessAudioOut", E);
    }
}

// Has two modes. With APaint, only meters that are visible are measured and asked to repaint;
// without it, every existing meter is measured and none is painted, which keeps the readings
// current for a hidden panel.
void TuMasterPanel::FeedMeters(bool AOutputs, bool APaint) {
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    if (!ch) return;
    const auto& list = AOutputs ? ActiveOutputsAudioList : ActiveInputsAudioList;
    const int32_t n = AOutputs ? ActiveOutputsCount : ActiveInputsCount;
    auto& shown = AOutputs ? outputsAudio : inputsAudio;
    auto& engine = AOutputs ? ch->outputsAudio : ch->inputsAudio;
    for (int32_t i = 0; i < n; ++i) {
        // The list turns a position into a device channel, and that channel indexes both the meter
        // and the engine buffer.
        const size_t c = size_t(list[size_t(i)]);
        TuVuMeter* m = shown[c];
        // A channel the device took since the last main-thread pass has no meter yet.
        if (!m) continue;
        const TEVT& block = *engine[c]->EVT;
        // Only a shown meter measures when painting: it shows this block.
        if (APaint && !m->isVisibleAndParentsVisible()) continue;
        // Measured in place: the meter's state stays with this thread, and
        // painting on the main thread reads only the reading it publishes.
        m->MeasureBlock(block.Pvalue, block.Flen);
        if (APaint) m->PostPaintIfMoved();
    }
}

void TuMasterPanel::updateVuMeters() {
    if (!needCptRefresh()) return;
    // With AlwaysUpdateVumeters off this is true, and FeedMeters skips hidden meters. With it on
    // and the panel hidden it is false, and all meters are measured without painting.
    const bool paint = !AlwaysUpdateVumeters.load(std::memory_order_relaxed) || GetVisible();
    FeedMeters(true, paint);
    FeedMeters(false, paint);
}

// ---- main thread ----

void TuMasterPanel::ClearAudioIn() {
    // Uses the same active list that FollowDeviceChannels fills, so channels outside it are left
    // as they are.
    TuAudioDeviceChannels* ch = AudioDeviceChannels();
    if (!ch) return;
    for (int32_t i = 0; i < ActiveInputsCount; ++i)
        ch->inputsAudio[size_t(ActiveInputsAudioList[size_t(i)])]->EVT->ClearAudio();
}

void TuMasterPanel::DisplayCpuUsage(float APercent) {
    cpuUsage->SetValueNoCallBack(APercent);
}

void TuMasterPanel::DisplayMemUsage(float AGiB) {
    // Above 90 the border turns red; at exactly 90 or less it takes the background colour and so
    // disappears.
    memUsage->SetBorderColor(AGiB > 90 ? Palette(clRed) : memUsage->GetBackColor());
    memUsage->SetValueNoCallBack(AGiB);
}

void TuMasterPanel::SoloListChanged() {
    // The callback must stay out: idMasterSolo switches every solo off whatever the new value, so
    // lighting the button with it would undo the solo that was just set.
    Solo->SetValueNoCallBack(SoloListCount() > 0 ? 1 : 0);
    Solo->uFullPaint();
}

void TuMasterPanel::SetBlocSize(int32_t ASize) {
    TuPanel::SetBlocSize(ASize);
    // Kept for meters made later; MakeAudioMeter reads it. The loop below brings the existing ones
    // to the new length, and the lists hold null for channels without a meter.
    FBlocSize = ASize;
    for (auto* list : {&inputsAudio, &outputsAudio})
        for (TuVuMeter* m : *list)
            if (m) m->EVT->setLen(ASize);
}

void TuMasterPanel::ShowMore(bool AShow) {
    TuPanel::ShowMore(AShow);
    // Update is null when learning is ruled out, hence the test.
    for (TuButton* b : {panic, CancelFade, Update})
        if (b) {
            b->SetCanShow(AShow);
            b->SetVisible(AShow);
        }
    // Switches in this list may have been destroyed since they were entered, so each is checked
    // before use.
    for (TuShowSwitch* s : MenuShowSwitches)
        if (IsLive(s)) {
            s->SetCanShow(AShow);
            s->SetVisible(AShow);
        }
    doReorganize(false);
}

void TuMasterPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const TKioskPolicy& K = KioskPolicy;
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "visible controls", 0);
    const TCallBackProc own = MakeCallBack<&TuMasterPanel::CallBack>(this);
    // APresent carries the kiosk rule and C may be null, so a control that the mode rules out gets
    // no line in the settings.
    auto line = [&](TuControlBase* C, const char* AName, bool APresent) {
        if (!C || !APresent) return;
        // The setting edits the control's own FCanShow through its address, so the control must
        // outlive the settings page. The next call applies to the line added last and has to
        // follow directly; it leads to idShowLineChanged, which applies the new value.
        AddLineLongBool(t, &C->FCanShow, AName);
        SetLastSettingCallback(this, own, idShowLineChanged);
    };
    line(wkpSelector, "show workspace selector", !K.ModeNoMultiWkp.IsOn());
    line(cpuUsage, "show cpu usage", true);
    line(memUsage, "show mem usage", true);
    line(Solo, "show solo", true);
    line(MasterVolume, "show master volume", !K.ModeNoAudio.IsOn());
    line(LedNetworkIn, "show network in led", true);
    line(LedNetworkOut, "show network out led", true);
    line(LedLightMasterIn, "show dmx in led", !K.ModeNoLight.IsOn());
    line(LedLightMasterOut, "show dmx out led", !K.ModeNoLight.IsOn());
    line(LedLaserMasterOut, "show laser out led", !K.ModeNoLaser.IsOn());
}

// The key endings here and in LoadData must stay the same, or a saved state is no longer found.
void TuMasterPanel::SaveData(TuMemIniFile& AIniFile, const std::string& P) {
    TuPanel::SaveData(AIniFile, P);
    ShowMenu->SaveData(AIniFile, P + "SHOWIBMENU");
    MasterVolume->SaveData(AIniFile, P + "VOLUME");
    panic->SaveData(AIniFile, P + "PANIC");
    if (Update) Update->SaveData(AIniFile, P + "UPD");
    Solo->SaveData(AIniFile, P + "SOLO");
    if (wkpSelector) wkpSelector->SaveSettingsData(AIniFile, P + "WKPSEL");
}

void TuMasterPanel::LoadData(TuMemIniFile& AIniFile, const std::string& P) {
    TuPanel::LoadData(AIniFile, P);
    ShowMenu->LoadData(AIniFile, P + "SHOWIBMENU");
    MasterVolume->LoadData(AIniFile, P + "VOLUME");
    // A setup value fixes the master volume at every start.
    const std::string setup = ReadSetupString("master volume");
    char* end = nullptr;
    const float v = setup.empty() ? 0.0f : std::strtof(setup.c_str(), &end);
    // Accepted only if the whole text is a number: "-12" sets the fader to -12 dB, while "-12 dB"
    // stops at the blank and leaves the loaded volume. It comes after the fader's LoadData so that
    // it wins over the saved value.
    if (!setup.empty() && end && *end == 0) MasterVolume->SetValueNoCallBack(v);
    // Neither way of setting the fader above can be relied on to run the volume callback, so the
    // gain is taken from its final value here.
    Coeffdb.store(DBToGain(MasterVolume->EVT->GetValue()), std::memory_order_relaxed);
    panic->LoadData(AIniFile, P + "PANIC");
    if (Update) Update->LoadData(AIniFile, P + "UPD");
    Solo->LoadData(AIniFile, P + "SOLO");
    // Tested like Update above: in a mode without several workspaces there is no selector to load
    // into.
    if (wkpSelector) wkpSelector->LoadSettingsData(AIniFile, P + "WKPSEL");
}

} // namespace tarvo

/*
 * Builds one entry of a rack strip with the controls its source calls for, and turns them into the
 * gain that the strip multiplies by. Control changes arrive in CallBack, which stores a new
 * FCoeffGain and then brings the linked partner into line; GetCoeffGain later combines that stored
 * number with the VCA and the solo list. The solo list belongs to the whole process and sits
 * behind one mutex. Sources and partners are plain pointers that the item does not own, so later
 * uses test IsLive first, and srcUID is what survives in a saved file.
 */
#include "engine/structure/uRackStripItem.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRackInOut.h"

namespace tarvo {

namespace {

// Guards TarvoSettings.SoloList; the count is mirrored so that the block step
// of every strip takes no lock while no solo is on.
std::mutex& SoloLock() {
    // A function-local static is built on the first call, and C++ makes that thread-safe, so the
    // mutex exists however early an item asks for it.
    static std::mutex m;
    return m;
}
// Stored here only with SoloLock held, straight after the list changes, so the count follows the
// list in the same order.
std::atomic<int32_t> gSoloCount{0};

TuPatch* AsPatch(TuControlBase* c) {
    return c ? dynamic_cast<TuPatch*>(c) : nullptr;
}

} // namespace

int32_t SoloListCount() {
    return gSoloCount.load(std::memory_order_acquire);
}

// Without a solo the answer comes from the count alone and no lock is taken. Otherwise the lock is
// held for the search, so the list cannot change under it.
bool SoloListContains(const TObject* AItem) {
    if (SoloListCount() == 0) return false;
    std::lock_guard<std::mutex> g(SoloLock());
    auto* l = TarvoSettings.SoloList;
    return l && l->Contains(const_cast<TObject*>(AItem));
}

bool SoloListAdd(TObject* AItem) {
    std::lock_guard<std::mutex> g(SoloLock());
    auto* l = TarvoSettings.SoloList;
    if (!l) return false;
    l->Add(AItem);
    gSoloCount = l->Count();
    return true;
}

// Lets a caller walk the items without holding the lock. Only pointers are copied, so they must
// not be used once an item has been destroyed.
std::vector<TObject*> SoloListItems() {
    std::lock_guard<std::mutex> g(SoloLock());
    std::vector<TObject*> items;
    if (auto* l = TarvoSettings.SoloList)
        for (int32_t i = 0; i < l->Count(); ++i)
            items.push_back((*l)[i]);
    return items;
}

void SoloListRemoveAll(const TObject* AItem) {
    std::lock_guard<std::mutex> g(SoloLock());
    auto* l = TarvoSettings.SoloList;
    if (!l) return;
    // Remove gives a negative result when it finds nothing, which ends the loop. An item listed
    // twice is removed twice, and the third call stops.
    while (l->Remove(const_cast<TObject*>(AItem)) >= 0) {
    }
    gSoloCount = l->Count();
}

// The first test that fits decides the kind of source: patch, then rack host, then grid line, then
// unbound.
TuItemDeviceRackInOut::TuItemDeviceRackInOut(TuRackInOutPanel* AOwner, TuControlBase* Ctrl)
    : TuPanel(AOwner, 0, 0, 106, 35), Strip(AOwner) {
    CurrCoeff.create(this, std::max<int32_t>(TarvoSettings.MAXBLOC, TarvoSettings.BLOC));
    CurrCoeff.setLen(1);
    CurrCoeff.Pvalue[0] = 1;
    typ = AOwner ? AOwner->Typ() : tisInput;
    MinWidth = MinimizedWidth = 106;
    CanEditSettings = LongBoolTrue;
    HasSaveInPresetOptions = SavedInPreset = HasFadePresetOptions = FadePresets = LongBoolTrue;
    const bool output = typ == tisOutput;
    if (TuPatch* p = AsPatch(Ctrl)) {
        const TPatchType t = p->PatchType();
        // Patches of other types get no gain controls: GainItem, Mute, PreFader and Solo stay
        // null, which is why the other methods test them before use.
        if (t == ptNormal || t == ptAudioInDevice || t == ptAudioOutDevice) {
            CreateGainFader();
            if (output) CreatePreFaderAndMuteSwitch();
        } else {
            SetHeight(15);
        }
        srcpatch = p;
        SetCaption(p->GetCaption());
        SetHeaderColor(p->GetHeaderColor());
        srcUID = p->UID();
    } else if (TuRackStripHost* h = Ctrl ? RackHostOf(Ctrl) : nullptr) {
        srcrack = h->RackControl();
        CreateGainFader();
        if (output) CreatePreFaderAndMuteSwitch();
        SetCaption(srcrack->GetCaption());
        if (auto* rp = dynamic_cast<TuPanel*>(srcrack)) SetHeaderColor(rp->GetHeaderColor());
        srcUID = srcrack->UID();
    } else if (dynamic_cast<TRackLineSource*>(Ctrl)) {
        srcGridHeader = Ctrl;
        FromGridLine = true;
        CreateGainFader();
        if (output) CreatePreFaderAndMuteSwitch();
        SetCaption(Ctrl->GetCaption());
        srcUID = Ctrl->UID();
    } else {
        // Ctrl is null or of no known kind. The item still gets its controls, and srcUID stays 0
        // until LoadData reads the saved id.
        CreateGainFader();
        if (output) CreatePreFaderAndMuteSwitch();
        SetHeaderColor(0xFFFF0000);
        srcUID = 0;
    }
    CanDrag = LongBoolTrue;
}

TuItemDeviceRackInOut::~TuItemDeviceRackInOut() {
    SoloListRemoveAll(this);
    // The partner is unlinked only if it still points back here, so a partner since linked to
    // another item keeps that link. Its fader also holds a pointer to this item's fader, which is
    // about to go.
    if (PendingItem && IsLive(PendingItem) && PendingItem->PendingItem == this) {
        PendingItem->PendingItem = nullptr;
        if (PendingItem->GainItem) PendingItem->GainItem->PendingParam = nullptr;
    }
    // The controls are owned and go with the panel; the solo list must not
    // keep the item past this point.
}

void TuItemDeviceRackInOut::CreateGainFader() {
    GainItem = TuFader::CreateGainSlider(this, "gain", 2, 14);
    GainItem->SetWidth(102);
    GainItem->SetBorderWidth(0);
    // Its cursor shows the gain; no filled bar.
    GainItem->ShowFader = 0;
    GainItem->ShowCursor = LongBoolTrue;
    GainItem->CursorColor = Palette(clCursor);
    GainItem->SavedName = "gain";
    GainItem->CallBackID = idItemGain;
    // Changes go straight to CallBack on the changing thread; the empty CallBackProc below keeps
    // them from being queued as well.
    GainItem->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    GainItem->CallBackProc = {};
}

void TuItemDeviceRackInOut::CreatePreFaderAndMuteSwitch() {
    // The row is placed under the gain fader, so CreateGainFader has to run first.
    const float top = GainItem ? GainItem->GetTop() + GainItem->GetHeight() + 2 : 30;
    auto make = [&](const std::string& capt, float left, float width) {
        TuSwitch* s = TuSwitch::CreateSwitch(this, capt, left, top);
        s->SetWidth(width);
        s->DefaultValue = 0;
        s->SetValueNoCallBack(0);
        return s;
    };
    // The left edges leave a gap of 2 between switches: M covers 2 to 17, PRE 19 to 49, and S
    // starts at 51.
    Mute = make("M", 2, 15);
    Mute->CallBackID = idItemMute; // queued to the main queue (the owner's CallBackProc)
    PreFader = make("PRE", 19, 30);
    PreFader->CallBackID = -1; // read by the block step only
    Solo = make("S", 51, 15);
    // The item grows to hold the row, so that what the strip lays out under
    // it does not cover the switches.
    SetHeight(std::max(GetHeight(), top + Mute->GetHeight() + 2));
    Solo->CallBackID = idItemSolo;
    Solo->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    Solo->CallBackProc = {};
}

// Mute replaces the fader's gain with 0 without moving the fader, so unmuting brings the same gain
// back. VCA and solo are left out because GetCoeffGain applies them at each read.
void TuItemDeviceRackInOut::UpdateCoeffGain() {
    float c = GainItem ? DBToGain(GainItem->EVT->GetValue()) : 1.0f;
    if (Mute && Mute->IsOn()) c = 0;
    FCoeffGain.store(c, std::memory_order_relaxed);
}

// Both items of a pair act on the same signal, so two stored gains would multiply: 0.5 on each
// side would give 0.25. Setting the partner's to 1 leaves 0.5. The value is set without a
// callback, otherwise the partner would mirror it back and reset this item's gain to 1.
void TuItemDeviceRackInOut::MirrorToPartner() {
    TuItemDeviceRackInOut* p = PendingItem;
    if (!p || !IsLive(p) || !p->GainItem || !GainItem) return;
    // The partner shows the same value without a report of its own, and passes
    // its signal at unity: of a pair only the item changed last carries the gain.
    p->GainItem->SetValueNoCallBack(GainItem->EVT->GetValue());
    p->GainItem->NeedUpdate = true;
    p->GainItem->uFullPaint();
    p->FCoeffGain.store(1.0f, std::memory_order_relaxed);
}

// A stored gain of 0.5 with a VCA of 0.8 gives 0.4, or 0 when other items are soloed and this one
// is not. Items without a Solo switch, such as those of an input strip, are not silenced by the
// rule.
float TuItemDeviceRackInOut::GetCoeffGain() const {
    float c = FCoeffGain.load(std::memory_order_relaxed);
    if (GainItem) c *= GainItem->RemoteLine().VCACoeff;
    if (Solo && SoloListCount() > 0 && !SoloListContains(this)) c = 0;
    return c;
}

float TuItemDeviceRackInOut::GetSmooth() const {
    // Either flag is enough, the item's own or its rack's. This method only reads them.
    if (JustActivated) return 0;
    TuRackStripHost* h = Strip ? Strip->Host() : nullptr;
    if (h && h->RackJustActivated()) return 0;
    return 0.9995f;
}

TuRackStripHost* TuItemDeviceRackInOut::SrcRackHost() const {
    return srcrack && IsLive(srcrack) ? RackHostOf(srcrack) : nullptr;
}

TuPatch* TuItemDeviceRackInOut::SrcPatch() const {
    return srcpatch && IsLive(srcpatch) ? srcpatch : nullptr;
}

TRackLineSource* TuItemDeviceRackInOut::SrcLineSource() const {
    return srcGridHeader && IsLive(srcGridHeader) ? dynamic_cast<TRackLineSource*>(srcGridHeader) : nullptr;
}

// The signal leaves one rack and enters the other, so an input item here is paired with an item in
// the other rack's first output strip, and the reverse. If a host, the strip or the new item is
// missing, the existing links stay as they are.
void TuItemDeviceRackInOut::AddPendingItem(TuControlBase* ACtrl) {
    TuRackStripHost* other = ACtrl ? RackHostOf(ACtrl) : nullptr;
    TuRackStripHost* mine = Strip ? Strip->Host() : nullptr;
    if (!other || !mine) return;
    TuRackInOutPanel* s = typ == tisInput ? other->FirstOutStrip() : other->FirstInStrip();
    if (!s) return;
    TuItemDeviceRackInOut* p = s->AddDeviceFrom(mine->RackControl(), true, false, true);
    if (!p) return;
    PendingItem = p;
    p->PendingItem = this;
    if (GainItem && p->GainItem) {
        GainItem->PendingParam = p->GainItem;
        p->GainItem->PendingParam = GainItem;
    }
}

void TuItemDeviceRackInOut::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    switch (WParam) {
    case idItemDelete:
        // Nothing after this call touches the item, since the strip may have let go of it.
        if (Strip) Strip->RemoveDevice(this);
        break;
    case idItemGain:
    case idItemMute:
        UpdateCoeffGain();
        MirrorToPartner();
        break;
    case idItemSolo:
        if (Solo && Solo->IsOn())
            SoloListAdd(this);
        else
            SoloListRemoveAll(this);
        break;
    case idItemEnableSwitch:
        if (Strip) Strip->UpdateMIDIDevicesList();
        // The comparison ends the exchange: once both sides agree, neither calls the other again.
        if (PendingItem && IsLive(PendingItem) && PendingItem->GetEnabled() != GetEnabled())
            PendingItem->SetEnabled(GetEnabled());
        break;
    case idItemEnabledChanged:
        if (Strip && Strip->Host()) Strip->Host()->NeedCalcProcessOrder();
        break;
    default:
        break;
    }
}

void TuItemDeviceRackInOut::SetEnabled(bool V) {
    if (V == GetEnabled()) return;
    // Set before the panel is enabled, so that a block step that finds the item enabled also finds
    // the flag.
    if (V) JustActivated = true;
    TuPanel::SetEnabled(V);
    if (Strip) {
        Strip->UpdateVumeterList();
        Strip->UpdateMIDIDevicesList();
        if (Strip->Host()) Strip->Host()->NeedCalcProcessOrder();
    }
    // Enabling A enables B; B then looks back, finds A already enabled and stops.
    if (PendingItem && IsLive(PendingItem) && PendingItem->GetEnabled() != V) PendingItem->SetEnabled(V);
}

// A live source is asked each time, so a renamed patch or rack shows its new name. Once it is
// gone, the panel's own caption is used.
std::string TuItemDeviceRackInOut::GetCaption() const {
    if (TuPatch* p = SrcPatch()) return p->GetCaption();
    if (TuRackStripHost* h = SrcRackHost()) return h->RackControl()->GetCaption();
    return TuPanel::GetCaption();
}

void TuItemDeviceRackInOut::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::SaveData(AIniFile, AName);
    AIniFile.WriteInteger(AName, "SRCUID", srcUID);
}

void TuItemDeviceRackInOut::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::LoadData(AIniFile, AName);
    srcUID = AIniFile.ReadInteger(AName, "SRCUID", 0);
}

void TuItemDeviceRackInOut::GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext,
                                                 int32_t /*AScope*/) {
    // The value is rounded before the test, so 0.7 is written as on. A switch the item does not
    // have writes no key.
    auto writeSwitch = [&](TuSwitch* s, const char* key) {
        if (s) AIniFile.WriteBool(AContext, key, std::nearbyint(s->EVT->GetValue()) == 1.0f);
    };
    if (GainItem) AIniFile.WriteData(AContext, "GAIN", GainItem->EVT->GetValue());
    writeSwitch(Mute, "MUTE");
    writeSwitch(Solo, "SOLO");
    writeSwitch(PreFader, "PRE");
    AIniFile.WriteBool(AContext, "ENABLED", GetEnabled());
}

void TuItemDeviceRackInOut::SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext,
                                                 float AFadeTime, int32_t /*AScope*/, int32_t AShape) {
    if (!SavedInPreset) return;
    auto readSwitch = [&](TuSwitch* s, const char* key) {
        if (!s) return;
        // A key missing from the preset falls back to the present state, so older or partial
        // presets leave that switch as it is.
        const bool on = AIniFile.ReadBool(AContext, key, s->IsOn());
        s->SetValue(on ? 1.0f : 0.0f, true);
    };
    if (GainItem) {
        const float g = AIniFile.ReadData(AContext, "GAIN", GainItem->EVT->GetValue());
        GainItem->SetValuePresetFade(g, AFadeTime, AShape, FadePresets);
    }
    readSwitch(Mute, "MUTE");
    readSwitch(Solo, "SOLO");
    readSwitch(PreFader, "PRE");
    // Goes through SetEnabled so that the strip's lists and the partner follow. Only the gain uses
    // the fade time; switches and enabling change at once.
    SetEnabled(AIniFile.ReadBool(AContext, "ENABLED", GetEnabled()));
    uFullPaint();
}

} // namespace tarvo

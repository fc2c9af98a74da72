// TuMixerPanel and TuItemMixerPanel: the items, their pairing with the rack
// strips, the VCA items, and the saved "MIXER" section.
#include "app/panels/uMixerPanel.h"

#include <array>

#include <algorithm>

#include "app/panels/uPanelsDragDrop.h"
#include "app/panels/uVCAList.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackGainFader.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

namespace {

// The fixed positions of the controls in both item constructors are measured against this box, so
// a new size means moving them too.
constexpr float ItemW = 42, ItemH = 241;

// Gives null for a missing strip and for one of another class alike, so callers need a single
// test.
TuRackInOutPanel* Strip(TuRackStripIntf* S) {
    return S ? dynamic_cast<TuRackInOutPanel*>(S) : nullptr;
}

// Links two faders both ways through PendingParam. If either is missing nothing is written, so a
// one-sided link is not made here.
void Pair(TuFader* A, TuFader* B) {
    if (!A || !B) return;
    A->PendingParam = B;
    B->PendingParam = A;
}

// The partner may have been freed with its rack, so IsLive is asked before it is read. Its link is
// cleared only if it still points back at A; a partner since paired with another fader keeps that
// newer link.
void Unpair(TuFader* A) {
    if (!A) return;
    if (TuFader* b = A->PendingParam; b && IsLive(b) && b->PendingParam == A) b->PendingParam = nullptr;
    A->PendingParam = nullptr;
}

} // namespace

// ---- TuItemMixerPanel ----

void TuItemMixerPanel::SetUpItem() {
    InstallPanelsDragDrop();
    // Dragged to reorder it, into the trash to delete it; what is dropped on
    // it goes to the mixer.
    CanDrag = CanSendToTrash = CanDropSwap = LongBoolTrue;
    DropTarget = FMixer;
    SourceZoom = FMixer;
    CallBackProc = MakeCallBack<&TuItemMixerPanel::CallBack>(this);
    // The controls of an item sit at fixed positions, so the item does not lay itself out; only
    // the mixer around it arranges its children.
    SetAutoReorganization(false);
    SetShowCaption(false);
    SetBorderWidth(0);
    SetSnapshotName("TARVO_MIXER_PANEL_ITEM");
    FHelpKey = "mixer-panel";
    MinWidth = 5;
    CanRemote = 0;
}

// The controls are created first and SetRack is called after them, because it uses them without
// null tests. ARack must not be null, but either of its strips may be missing: the gain fader is
// then still made, with no strip and no meters behind it. The constructor does not enter the item
// in the mixer's Items; AddItem does that.
TuItemMixerPanel::TuItemMixerPanel(TuMixerPanel* AOwner, TuRack* ARack)
    : TuPanel(AOwner, 0, 0, ItemW, ItemH), FMixer(AOwner) {
    SetUpItem();
    const TCallBackProc own = MakeCallBack<&TuItemMixerPanel::CallBack>(this);
    TuRackInOutPanel* in = Strip(ARack->FirstIn());
    TuRackInOutPanel* out = Strip(ARack->FirstOut());
    auto gain = [&](TuRackInOutPanel* S, float L, float T, float W, const char* ASnapshot) {
        TuRackGainFader* f =
            TuRackGainFader::CreateRackGainSlider(this, "", L, T, S, S ? &S->VuMeters : nullptr, false);
        f->SetWidth(W);
        f->SetHeight(40);
        f->SetVertical(true);
        f->FaderColor = Palette(clWhite);
        f->SetShowCaption(false);
        f->CanRemote = LongBoolTrue;
        f->CanVCA = 0;
        f->SetSnapshotName(ASnapshot);
        // The strips' meters are measured even while the strips are hidden.
        if (S && S->MasterGain()) S->MasterGain()->AlwaysCalcRMS = true;
        return f;
    };
    MainGainIn = gain(in, 1, 20, 40, "TARVO_MIXER_PANEL_GAIN_IN");
    // The negative left edge centres the fader: a vertical fader is given its length as width, and
    // the middle of this one is at -45 + 132 / 2 = 21, half of the item's width of 42.
    MainGainOut = gain(out, -45, 107, 132, "TARVO_MIXER_PANEL_GAIN_OUT");
    MainGainOut->ShowFader = 0;
    MainGainOut->ShowCursor = LongBoolTrue;
    MainGainOut->ValueFontSizeFactor = MainGainOut->CaptionFontSizeFactor = 0.4f;

    Onoff = TuSwitch::CreateSwitch<TuRackOnOffSwitch>(this, "on", 0, 195);
    Onoff->SetWidth(40);
    Onoff->SetHeight(25);
    Onoff->SetSnapshotName("TARVO_MIXER_PANEL_ONOFF");
    Onoff->CallBackID = idMixerOnOff;
    Onoff->CallBackProc = own;
    auto sw = [&](TuSwitch*& S, const char* ACaption, float L, intptr_t AId) {
        S = TuSwitch::CreateSwitch(this, ACaption, L, 220);
        // 40 / 2 - 1 is 19, so the solo switch at 0 and the mute switch at 20 fit side by side
        // with a gap of one.
        S->SetWidth(40 / 2 - 1);
        S->CanRemote = LongBoolTrue;
        S->DefaultValue = 0;
        S->SetSnapshotName(AId == idMixerMute ? "TARVO_RACKIO_MUTE" : "TARVO_RACKIO_SOLO");
        S->CallBackID = AId;
        S->CallBackProc = own;
    };
    sw(Mute, "M", 20, idMixerMute);
    sw(Solo, "S", 0, idMixerSolo);
    Solo->FOnColor = Palette(clRed);
    SetRack(ARack);
    // Runs after all controls exist, so that each of them passes a drop on to the mixer just as
    // the item itself does.
    for (int32_t i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(Components(i))) {
            c->SetVisible(true);
            c->DropTarget = FMixer;
        }
    SetCanShow(true);
}

// Builds an item that stands for a VCA name instead of a rack. A decibel VCA gets a gain slider
// resting at 0; any other type gets a plain number from 0 to 2 resting at 1. The header colour
// tells the two apart.
TuItemMixerPanel::TuItemMixerPanel(TuMixerPanel* AOwner, const std::string& AVCA, TVCAType AVCAType)
    : TuPanel(AOwner, 0, 0, ItemW, ItemH), FMixer(AOwner) {
    SetUpItem();
    if (AVCAType == tvcatDecibel) {
        VCAFader = TuFader::CreateGainSlider(this, AVCA, -87, 110);
        VCAFader->DefaultValue = 0;
        // Set without a callback, as creating an item is no change of the VCA's value, and the
        // item does not hold its name yet.
        VCAFader->SetValueNoCallBack(0);
        SetHeaderColor(Palette(clAudioFlow));
    } else {
        VCAFader = TuFader::CreateFloatSlider(this, AVCA, -87, 110, "", "%.2f");
        VCAFader->EVT->FMin = 0;
        VCAFader->EVT->FMax = 2;
        VCAFader->DefaultValue = 1;
        VCAFader->SetValueNoCallBack(1);
        SetHeaderColor(Palette(clDataFlow));
    }
    VCAFader->SetWidth(215);
    VCAFader->SetHeight(40);
    VCAFader->SetVertical(true);
    VCAFader->CanRemote = LongBoolTrue;
    VCAFader->ShowFader = 0;
    VCAFader->ShowCursor = LongBoolTrue;
    VCAFader->ValueFontSizeFactor = VCAFader->CaptionFontSizeFactor = 0.4f;
    VCAFader->CallBackID = idMixerVCAFader;
    VCAFader->CallBackProc = MakeCallBack<&TuItemMixerPanel::CallBack>(this);
    VCAFader->SetSnapshotName("TARVO_MIXER_PANEL_VCA");
    VCAFader->SetVisible(true);
    VCAFader->DropTarget = FMixer;
    VCAType = AVCAType;
    VCA = AVCA;
    SetCanShow(true);
}

// The strips can outlive the item, so their links back to its faders are cleared before those
// faders go. Forget then removes the item from Items, which matters when something other than the
// mixer frees it.
TuItemMixerPanel::~TuItemMixerPanel() {
    for (TuFader* f : {static_cast<TuFader*>(MainGainIn), static_cast<TuFader*>(MainGainOut),
                       static_cast<TuFader*>(Mute), static_cast<TuFader*>(Solo)})
        Unpair(f);
    if (FMixer && IsLive(FMixer)) FMixer->Forget(this);
}

// Rack is a plain pointer and may outlast the rack it names, so it has to be tested here before
// anything is read through it.
TuRack* TuItemMixerPanel::LiveRack() const {
    return Rack && IsLive(Rack) ? Rack : nullptr;
}

// Links the item's controls with the rack's first output and input strips and takes over their
// gains, so at pairing the strip's value wins over the item's. Mute and solo are only linked here;
// AddItem copies their values. A VCA item or a null rack changes nothing.
void TuItemMixerPanel::SetRack(TuRack* ARack) {
    if (IsVCA() || !ARack) return;
    Rack = ARack;
    TuRackInOutPanel* in = Strip(ARack->FirstIn());
    TuRackInOutPanel* out = Strip(ARack->FirstOut());
    if (out) {
        Pair(MainGainOut, out->Gain);
        Pair(Mute, out->Mute);
        Pair(Solo, out->Solo);
        if (out->Gain) MainGainOut->SetValue(out->Gain->EVT->GetValue(), false);
    }
    if (in) {
        Pair(MainGainIn, in->Gain);
        if (in->Gain) MainGainIn->SetValue(in->Gain->EVT->GetValue(), false);
    }
    // Assigned outside the test above, so a rack without an output strip sets it to null instead
    // of leaving an earlier strip in place.
    Onoff->rackIO = out;
}

std::string TuItemMixerPanel::GetCaption() const {
    if (TuRack* r = LiveRack()) return r->RackOrderStr;
    return "VCA";
}

void TuItemMixerPanel::CreateCommands() {
    TuPanel::CreateCommands();
    AddCommSep("cmd_mixer_item");
    AddCommand("cmd_delete", MakeCallBack<&TuItemMixerPanel::CallBack>(this), idMixerItemDelete, 0,
               "cm-delete.png", false, false);
}

void TuItemMixerPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    // Only a double click sent by the item itself counts. One on a fader or switch inside it has
    // another sender and goes on to TuPanel.
    if (Msg == MsgControl && LParam == ncDblClick && Sender == this) {
        // The rack container shows this item's rack alone.
        if (TuRack* r = LiveRack(); r && FMixer && IsLive(FMixer) && FMixer->OnShowRackAlone)
            FMixer->OnShowRackAlone(r);
        return;
    }
    if (Msg != MsgControl || LParam != 0) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idMixerItemDelete:
        ProcessSendToTrash(this);
        return; // freed
    case idMixerVCAFader:
        // The fader's value goes to the VCA list under the item's name, so the name must match a
        // record of that list.
        if (VCAFader) VCAList().SetVCAValue(VCA, VCAFader->EVT->GetValue());
        break;
    case idMixerOnOff:
        if (TuRack* r = LiveRack()) {
            // The switch already holds its new state here. Rack and item are set from the same
            // value, so the item's look follows the rack.
            const bool on = Onoff->IsOn();
            r->SetEnabled(on);
            SetEnabled(on);
        }
        break;
    default:
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TuItemMixerPanel::ProcessSendToTrash(TuControlBase*) {
    if (IsVCA()) {
        // The name leaves every control; the item goes with the name, so
        // nothing of it is read after.
        TuMixerPanel* mixer = FMixer;
        VCAList().DeleteVCAstring(VCA);
        // ApplyVCAChanges frees the items whose name has left the list, so this removes the item
        // if deleting the name has not done so yet.
        if (mixer && IsLive(mixer)) mixer->ApplyVCAChanges();
        return;
    }
    // Remove frees this item, so nothing may be added after this call that touches its members.
    if (FMixer && IsLive(FMixer)) FMixer->Remove(UID());
}

// The strips are looked up again at each refresh and the number of visible meters is copied before
// painting, so the item follows a change of the rack's channels. A VCA item or one whose rack is
// gone is skipped.
void TuItemMixerPanel::RefreshVumeters() {
    if (IsVCA() || !LiveRack()) return;
    try {
        TuRackInOutPanel* out = Strip(Rack->FirstOut());
        TuRackInOutPanel* in = Strip(Rack->FirstIn());
        if (out && out->MasterGain())
            MainGainOut->ANumVisibleVumeters = out->MasterGain()->ANumVisibleVumeters;
        if (in && in->MasterGain()) MainGainIn->ANumVisibleVumeters = in->MasterGain()->ANumVisibleVumeters;
        MainGainOut->uFullPaint();
        MainGainIn->uFullPaint();
    } catch (const std::exception&) {
    }
}

// The item's controls whose remote tabs it saves, each under its own key.
std::array<TuItemMixerPanel::TRemoteRow, 5> TuItemMixerPanel::RemoteRows() const {
    // These keys end up in the names of saved sections, so changing one leaves settings saved
    // under the old key unread.
    return {{{MainGainIn, "-GAININ-"},
             {MainGainOut, "-GAINOUT-"},
             {Solo, "-SOLO-"},
             {Mute, "-MUTE-"},
             {Onoff, "-ON-"}}};
}

// A VCA item saves its fader whole. A rack item saves just the remote tab of each control, because
// gain, mute, solo and on/off are read back from the rack when the item is made.
void TuItemMixerPanel::SaveRemote(TuMemIniFile& AIniFile, const std::string& ASection) {
    if (IsVCA()) {
        VCAFader->SaveData(AIniFile, ASection + "-VCA-");
        return;
    }
    for (const TRemoteRow& r : RemoteRows()) {
        // The settings are made on demand, so this comes before the tab is looked up. A negative
        // tab number means the control has no remote tab, and nothing is written for it.
        r.C->CreateSettingsIfNeeded();
        const int32_t tab = r.C->GetSettingsTabNum("tab_remote");
        if (tab >= 0) r.C->SaveSettings(AIniFile, tab, ASection + r.Key, false, llAll);
    }
}

void TuItemMixerPanel::LoadRemote(TuMemIniFile& AIniFile, const std::string& ASection) {
    if (IsVCA()) {
        VCAFader->LoadData(AIniFile, ASection + "-VCA-");
        // The loaded value is handed to the VCA list explicitly, so the list and the fader agree
        // after a load.
        VCAList().SetVCAValue(VCA, VCAFader->EVT->GetValue());
        return;
    }
    for (const TRemoteRow& r : RemoteRows()) {
        r.C->CreateSettingsIfNeeded();
        const int32_t tab = r.C->GetSettingsTabNum("tab_remote");
        // A section absent from the file leaves the control's remote settings as they are.
        if (tab >= 0 && AIniFile.SectionExists(ASection + r.Key))
            r.C->LoadSettings(AIniFile, tab, ASection + r.Key, false, llAll);
    }
}

// ---- TuMixerPanel ----

TuMixerPanel::TuMixerPanel(TuComponent* AOwner, TuWorkspace_panel* AWorkspace, float L, float T, float W,
                           float H)
    : TuPanel(AOwner, L, T, W, H), FWorkspace(AWorkspace) {
    SetAutoReorganization(true);
    CanEditSettings = CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    SetCanShow(false);
    ReorgAdjustHeightForPanels = LongBoolTrue;
    dontDrawSelected = LongBoolTrue;
    CanZoom = LongBoolTrue;
    CanDropSwap = CanDrag = LongBoolTrue;
    InstallPanelsDragDrop();
    SetSnapshotName("TARVO_MIXER_PANEL");
    FHelpKey = "mixer-panel";
    ReorganizeMargin = 4;
    ReorganizeInterspaceV = ReorganizeInterspaceH = 4;
    SetCaption(tarvo::Translate("caption_mixer"));
    MinHeight = 200;
    SetHeight(200);
    MinWidth = 145;
    SetCommentText(tarvo::Translate("comment_mixer"));
    CommentTextTopMargin = 50;
    // The workspace reports racks that are about to go so that their items go too. The callback
    // holds this mixer's pointer, which is why the destructor has to take it back.
    if (FWorkspace) {
        FWorkspace->MixerPanel = this;
        FWorkspace->OnRacksGoing = [this](const std::vector<TuRack*>& ARacks) { LetGoOf(ARacks); };
    }
}

// FClearing keeps Forget from reorganizing a panel that is being destroyed. The workspace's links
// are cleared only while they still belong to this mixer, so another mixer set there since is left
// alone. Clearing Items drops pointers and frees nothing.
TuMixerPanel::~TuMixerPanel() {
    FClearing = true;
    if (FWorkspace && IsLive(FWorkspace) && FWorkspace->MixerPanel == this) {
        FWorkspace->MixerPanel = nullptr;
        FWorkspace->OnRacksGoing = nullptr;
    }
    Items.clear();
}

// Works in separate passes: choose the items, take them out of Items, then free them. Each item's
// destructor calls Forget, which edits Items; freeing inside the first loop would change the list
// while it is walked. Returns how many went, so callers can skip the reordering when nothing did.
size_t TuMixerPanel::FreeItemsIf(const std::function<bool(const TuItemMixerPanel*)>& AGoes) {
    std::vector<TuItemMixerPanel*> gone;
    for (TuItemMixerPanel* it : Items)
        if (AGoes(it)) gone.push_back(it);
    std::erase_if(Items, [&](TuItemMixerPanel* it) { return std::count(gone.begin(), gone.end(), it) > 0; });
    for (TuItemMixerPanel* it : gone)
        it->Free();
    return gone.size();
}

// Compares the rack pointers without reading through them, so it does not depend on the racks
// still being whole. VCA items have no rack to lose and are passed over.
void TuMixerPanel::LetGoOf(const std::vector<TuRack*>& ARacks) {
    if (IsDestroyed()) return;
    if (FreeItemsIf([&](const TuItemMixerPanel* it) {
            return !it->IsVCA() && std::count(ARacks.begin(), ARacks.end(), it->Rack) > 0;
        }) > 0)
        ReorderChilds();
}

// Called from the item's destructor. When the mixer itself frees an item it has already left the
// list, so the erase finds nothing and only the layout is redone.
void TuMixerPanel::Forget(TuItemMixerPanel* AItem) {
    std::erase(Items, AItem);
    if (!FClearing && !IsDestroyed()) doReorganize(false);
}

void TuMixerPanel::CreateCommands() {
    TuPanel::CreateCommands();
    AddCommand("cmd_clear", MakeCallBack<&TuMixerPanel::CallBack>(this), idMixerClear, 0, "cm-clear.png",
               false, false);
}

void TuMixerPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    if (Msg == MsgControl && LParam == 0 && WParam == idMixerClear) {
        // False makes ClearAll ask the user before anything is removed.
        ClearAll(false);
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

bool TuMixerPanel::CanShowCommentText() const {
    return !FMinimized && Items.empty() && !ExpertPolicy.DisableTips.IsOn();
}

// Accepts the id of an item or of the rack it shows. Item ids are searched through the whole list
// first, so an item match wins over a rack match. Gives -1 when neither fits.
int32_t TuMixerPanel::IndexOf(int64_t AId) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->UID() == AId) return int32_t(i);
    for (size_t i = 0; i < Items.size(); ++i)
        if (TuRack* r = Items[i]->LiveRack(); r && r->UID() == AId) return int32_t(i);
    return -1;
}

// Keeps at most one item per rack: a rack already shown gives a warning and false. An id that no
// rack of the workspace has also gives false, so the racks must exist before a saved mixer is
// loaded.
bool TuMixerPanel::AddItem(int64_t ARackId) {
    if (IndexOf(ARackId) != -1) {
        TraceWarning(tarvo::Translate("warning_mixer_exists"));
        return false;
    }
    TuRack* rack = nullptr;
    if (FWorkspace)
        for (TuRack* r : FWorkspace->Racks())
            if (r->UID() == ARackId) rack = r;
    if (!rack) {
        uFullPaint();
        return false;
    }
    auto* item = new TuItemMixerPanel(this, rack);
    // Set without callbacks: the on/off callback would enable or disable the rack again, while
    // these lines only copy the state the rack and its strip already have.
    item->Onoff->SetValueNoCallBack(rack->GetEnabled() ? 1 : 0);
    if (TuRackInOutPanel* out = Strip(rack->FirstOut())) {
        if (out->Solo) item->Solo->SetValueNoCallBack(out->Solo->EVT->GetValue());
        if (out->Mute) item->Mute->SetValueNoCallBack(out->Mute->EVT->GetValue());
    }
    Items.push_back(item);
    ReorderChilds();
    uFullPaint();
    return true;
}

// The item leaves Items before it is freed, so the Forget call from its destructor finds nothing
// to erase and the index stays valid until then. An unknown id does nothing.
void TuMixerPanel::Remove(int64_t AId) {
    const int32_t i = IndexOf(AId);
    if (i < 0) return;
    TuItemMixerPanel* item = Items[size_t(i)];
    Items.erase(Items.begin() + i);
    item->Free();
    ReorderChilds();
}

// Removes rack items only. VCA items follow the VCA list, and ApplyVCAChanges first brings them in
// line with it, so what is left afterwards is the VCA items. LoadData builds on that. If the user
// declines, nothing is changed.
void TuMixerPanel::ClearAll(bool ANoPrompt) {
    if (!ANoPrompt && !DocumentConfirm(tarvo::Translate("dlg_delete_all_mixer") + " ?")) return;
    ApplyVCAChanges();
    FreeItemsIf([](const TuItemMixerPanel* it) { return !it->IsVCA(); });
    ReorderChilds();
}

void TuMixerPanel::MoveBefore(TuItemMixerPanel* ASrc, TuItemMixerPanel* ATarg) {
    const int32_t a = ASrc ? IndexOf(ASrc->UID()) : -1, b = ATarg ? IndexOf(ATarg->UID()) : -1;
    if (a >= 0 && b >= 0 && a != b) {
        TuItemMixerPanel* moved = Items[size_t(b)];
        Items.erase(Items.begin() + b);
        Items.insert(Items.begin() + a, moved);
    }
    ReorderChilds();
}

void TuMixerPanel::ReorderChilds() {
    // An item whose rack went goes with it.
    FreeItemsIf([](const TuItemMixerPanel* it) { return !it->IsVCA() && !it->LiveRack(); });
    // The component order follows the list order.
    for (TuItemMixerPanel* it : Items) {
        // Taking each item out and putting it back in turn leaves the components in the order of
        // Items, whatever their order was before.
        RemoveComponent(it);
        InsertComponent(it);
        it->SetVisible(true);
    }
    doReorganize(false);
    // Comes last, so the addresses are rebuilt from the final order. The service is optional and
    // is tested before the call.
    TControlServices& svc = ControlServices();
    if (svc.RebuildObjectAddresses && FWorkspace) svc.RebuildObjectAddresses(FWorkspace);
}

// The result says whether there was anything to refresh: false while the mixer is hidden or has no
// items.
bool TuMixerPanel::RefreshVumeters() {
    if (!GetVisible()) return false;
    for (TuItemMixerPanel* it : Items)
        it->RefreshVumeters();
    return !Items.empty();
}

// Brings the VCA items in line with the VCA list both ways and keeps the matching ones with their
// value and place. With A and B in the list and items for A and C, an item for B is added at the
// end and C's is freed. The layout is redone only if something changed.
void TuMixerPanel::ApplyVCAChanges() {
    TuVCAList& list = VCAList();
    bool changed = false;
    for (const TRemoteArrayTokken& r : list.Records())
        if (!VCAmixerItemExists(r.Identifiant)) {
            Items.push_back(new TuItemMixerPanel(this, r.Identifiant, r.VCAtype));
            changed = true;
        }
    const size_t gone =
        FreeItemsIf([&](const TuItemMixerPanel* it) { return it->IsVCA() && !list.VCAExists(it->VCA); });
    if (changed || gone > 0) ReorderChilds();
}

bool TuMixerPanel::VCAmixerItemExists(const std::string& AName) const {
    return std::any_of(Items.begin(), Items.end(),
                       [&](const TuItemMixerPanel* it) { return it->IsVCA() && it->VCA == AName; });
}

// Gives 1 when no item has the name, so a caller that must tell this from a real 1 asks
// VCAmixerItemExists first, as the VCA service below does.
float TuMixerPanel::GetVCAmixerItemValue(const std::string& AName) const {
    float v = 1;
    for (const TuItemMixerPanel* it : Items)
        if (it->IsVCA() && it->VCA == AName) v = it->VCAFader->EVT->GetValue();
    return v;
}

// Positions are indices in Items, shared by both kinds of item. For rack 7, VCA A and rack 9 it
// writes RACKUID-0 = 7, RACKUID-2 = 9, RACKORDER-7 = 0, VCAORDER-A = 1, RACKORDER-9 = 2 and COUNT
// = 3. There is no RACKUID-1, and LoadData passes over that gap.
void TuMixerPanel::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::SaveData(AIniFile, AName);
    for (size_t i = 0; i < Items.size(); ++i) {
        TuItemMixerPanel* it = Items[i];
        const std::string n = std::to_string(i);
        if (it->IsVCA()) {
            AIniFile.WriteInteger(AName, "VCAORDER-" + it->VCA, int64_t(i));
            it->SaveRemote(AIniFile, AName + "-REMOTE-" + it->VCA);
        } else if (TuRack* r = it->LiveRack()) {
            const std::string uid = std::to_string(r->UID());
            AIniFile.WriteInteger(AName, "RACKUID-" + n, r->UID());
            AIniFile.WriteInteger(AName, "RACKORDER-" + uid, int64_t(i));
            it->SaveRemote(AIniFile, AName + "-REMOTE-" + uid);
        }
    }
    AIniFile.WriteInteger(AName, "COUNT", int64_t(Items.size()));
}

void TuMixerPanel::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::LoadData(AIniFile, AName);
    // Leaves the VCA items in front, so the rack items added below come after them until the saved
    // order is applied. The VCA list therefore has to be loaded before the mixer.
    ClearAll(true);
    const int64_t n = std::clamp<int64_t>(AIniFile.ReadInteger(AName, "COUNT", 0), 0, 100000);
    for (int64_t i = 0; i < n; ++i) {
        // A position held by a VCA item has no RACKUID key, reads as 0 and is skipped. LoadRemote
        // runs only after a successful AddItem, when the new item is the last in Items.
        const int64_t id = AIniFile.ReadInteger(AName, "RACKUID-" + std::to_string(i), 0);
        if (id != 0 && AddItem(id))
            Items.back()->LoadRemote(AIniFile, AName + "-REMOTE-" + std::to_string(id));
    }
    for (TuItemMixerPanel* it : Items)
        if (it->IsVCA()) it->LoadRemote(AIniFile, AName + "-REMOTE-" + it->VCA);
    // COUNT includes the VCA items. If a saved rack is missing or the VCA list differs in size,
    // the numbers disagree and the items stay in the order they were built.
    if (n == int64_t(Items.size())) {
        // The saved positions, trusted only as far as they are sound: a
        // position outside the list or taken twice goes after the others,
        // so every item stays exactly once.
        std::vector<std::pair<int64_t, size_t>> order; // (position, current index)
        for (size_t i = 0; i < Items.size(); ++i) {
            TuItemMixerPanel* it = Items[i];
            const std::string key =
                it->IsVCA() ? "VCAORDER-" + it->VCA : "RACKORDER-" + std::to_string(it->LiveRack()->UID());
            order.push_back({AIniFile.ReadInteger(AName, key, int64_t(i)), i});
        }
        std::vector<bool> taken(Items.size(), false);
        for (auto& [pos, idx] : order) {
            // The first item to claim a position keeps it. With three items whose saved positions
            // are 2, 2 and 0, the second is moved to 3 + 1 = 4, and sorting gives the third, the
            // first, then the second.
            if (pos < 0 || pos >= int64_t(Items.size()) || taken[size_t(pos)])
                pos = int64_t(Items.size()) + int64_t(idx); // after the others, in build order
            else
                taken[size_t(pos)] = true;
        }
        // Pairs compare by position first, and the loop above has made all positions different, so
        // the order is fully determined.
        std::stable_sort(order.begin(), order.end());
        std::vector<TuItemMixerPanel*> sorted;
        for (const auto& [pos, idx] : order)
            sorted.push_back(Items[idx]);
        Items = std::move(sorted);
    }
    ReorderChilds();
}

// ---- the VCA services ----

namespace {

// Gives null for a null workspace, a control of another class, a workspace without a mixer, or a
// mixer that is gone, so callers test just the result.
TuMixerPanel* MixerOf(TuControlBase* AWorkspace) {
    auto* w = AWorkspace ? dynamic_cast<TuWorkspace_panel*>(AWorkspace) : nullptr;
    auto* m =
        w && w->MixerPanel && IsLive(w->MixerPanel) ? dynamic_cast<TuMixerPanel*>(w->MixerPanel) : nullptr;
    return m;
}

} // namespace

// Connects the control services to the VCA list and the mixer, so controls can reach both without
// knowing their classes. Has to run before a control uses these services.
void InstallVCAServices() {
    TControlServices& svc = ControlServices();
    svc.RemoteAddToVCAList = [](const std::string& ANames, TuControlBase* AControl) {
        TuControlBase* ws =
            ControlServices().CurrentWorkspace ? ControlServices().CurrentWorkspace() : nullptr;
        TuMixerPanel* mixer = KioskPolicy.ModeNoMixer.IsOn() ? nullptr : MixerOf(ws);
        // The callback holds a plain pointer to the mixer, so it asks IsLive at each call. It
        // writes AValue only when an item with that name exists; otherwise it returns false and
        // leaves the value as it was.
        VCAList().AddToVCAList(ANames, AControl, [mixer](const std::string& AName, float& AValue) {
            if (!mixer || !IsLive(mixer) || !mixer->VCAmixerItemExists(AName)) return false;
            AValue = mixer->GetVCAmixerItemValue(AName);
            return true;
        });
    };
    svc.MixerApplyVCAChanges = [](TuControlBase* AWorkspace) {
        if (TuMixerPanel* m = MixerOf(AWorkspace)) m->ApplyVCAChanges();
    };
    svc.RemoveFromRemote = [](TuControlBase* AControl) { VCAList().DeleteFromVCAList(AControl); };
}

} // namespace tarvo

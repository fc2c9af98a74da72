// The binds panel and its items: which buses are listed, the items kept in
// caption order, their values refreshed every block and the bus binds run.
#include "app/remote/panBinds.h"

#include <algorithm>
#include <exception>

#include "app/remote/panRemote.h"
#include "controls/base/uControlMessages.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uFaderVisual.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchFileDrop.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uBusRegistry.h"

namespace tarvo {

namespace {

// The bus that a dragged item names (trimmed and upper-cased, as buses are
// named); empty when ASource is no live item.
std::string DraggedBusName(TControl* ASource) {
    auto* v = dynamic_cast<TuItemBindingVisual*>(ASource);
    if (!v || v->IsDestroyed() || !IsLive(v->fader)) return {};
    return UpperCaseASCII(TrimControls(v->fader->GetCaption()));
}

// A Get Bus module of the bus's kind (audio with the bus's channels), named
// after the bus and reading it at once.
TuModule* MakeGetBus(TuPatch& APatch, const std::string& AName, float X, float Y) {
    const TBusRec* b = BusAt(ListedBusIndex(AName));
    TuModule* made = b && b->typ == gvAudio ? APatch.AddModule(ModuleTypeGetAudioBus, X, Y, "", "", true,
                                                               AudioBusChannels(b->nbChannels))
                                            : APatch.AddModule(ModuleTypeGetBus, X, Y, "", "", true);
    auto* m = dynamic_cast<TpgBus_Get_Data_or_Array*>(made);
    if (m && m->NameInlet) {
        m->NameInlet->SetTextValue(AName);
        m->ApplyChanges();
    }
    return made;
}

// Items are drawn by the visual that other controls accept as a bus to bind to.
void InstallItemBindingVisual() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* it = dynamic_cast<TuItemBinding*>(&C)) return new TuItemBindingVisual(*it);
        return nullptr;
    });
    // Dragged onto a patch, an item becomes a Get Bus module reading its bus.
    PatchItemDrops().push_back(
        {[](TControl* S) { return !DraggedBusName(S).empty(); },
         [](TControl* S, TuPatch& P, float X, float Y) { return MakeGetBus(P, DraggedBusName(S), X, Y); }});
}

} // namespace

// ---- TuItemBinding ----

TuItemBinding* TuItemBinding::CreateBindFader(TuComponent* AOwner, const std::string& Capt, TBusType AType) {
    TuItemBinding* f = nullptr;
    if (AType == gvText)
        f = CreateTextField<TuItemBinding>(AOwner, Capt, "", 0, 0);
    else if (AType == gvColor)
        f = CreateColorFader<TuItemBinding>(AOwner, Capt, 0, 0);
    else
        f = CreateFloatSlider<TuItemBinding>(AOwner, Capt, 0, 0, "", "%.3f");
    f->VarIndex = -1;
    f->CanDrag = LongBoolTrue;
    // Shown, not moved by the user: its value is the bus's.
    f->SetEnabled(false);
    f->ReportEnabledOpacity = 0;
    f->CanRemote = 0;
    f->CanEditCaption = LongBoolTrue;
    f->Handlers().SetTextProc = [f](const std::string& T) { f->doSetTextProc(T); };
    f->ForceQuickColorSet = LongBoolTrue;
    f->SourceSettings = dynamic_cast<TuControlBase*>(AOwner);
    f->FBorderWidth = 0;
    f->SetWidth(250);
    return f;
}

void TuItemBinding::doSetTextProc(const std::string& AText) {
    TpgBus_Set_Data_or_Array* m = BusSetModule(VarIndex);
    if (!m || !m->NameInlet) return;
    m->NameInlet->SetTextValue(UpperCaseASCII(TrimControls(AText)));
    // The module takes its new name through its own callback; the old bus goes.
    DeleteBus(VarIndex);
}

void TuItemBinding::SetQuickColor(TAlphaColor Col) {
    const int32_t bus = VarIndex;
    TBusRec* b = BusAt(bus);
    if (!b || b->destroyed || !FModuleParent || Col == FaderColor) return;
    if (TpgBus_Set_Data_or_Array* m = BusSetModule(bus)) {
        m->bindColor = Col;
        TBusLock l(*b);
        if (b->Id == bus) b->bindColor = Col;
    }
    TuFader::SetQuickColor(Col);
    uFullPaint();
}

// ---- TuBindsPanel ----

TuBindsPanel::TuBindsPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    InstallItemBindingVisual();
    SetAutoReorganization(true);
    CanEditSettings = LongBoolTrue;
    CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    SetCaption(tarvo::Translate("caption_binds"));
    FHelpKey = "binds-panel";
    ReorgAdjustHeightForPanels = LongBoolTrue;
    dontDrawSelected = LongBoolTrue;
    AutoShowMenu = LongBoolTrue;
    DontNeedSaveFormPosition = true;
    SetCanShow(false);
    SetVisible(false);
    SetFloatingWindow(true);
    SetSnapshotName("TARVO_BINDS_PANEL");
    MinHeight = 400;
    MaxHeight = 800;
    MinWidth = 160;
}

TuBindsPanel::~TuBindsPanel() {
    BeforeDestruction();
    std::lock_guard g(FItemsLock);
    BindingItemsList.clear(); // the items go with the panel's components
}

std::vector<TuItemBinding*> TuBindsPanel::Items() const {
    std::lock_guard g(FItemsLock);
    return BindingItemsList;
}

void TuBindsPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (IsDestroyed()) return;
    if (WParam == idBusListChanged && LParam == 0) {
        if (GetVisible()) Reorganize();
        UpdateBusesNames();
    }
}

void TuBindsPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "binds active", 0);
    AddPropertyLongBool(t, nullptr, "Enabled", "enabled");
}

void TuBindsPanel::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::SaveData(AIniFile, AName);
    AIniFile.WriteBool(AName, "BINDSENABLED", GetEnabled());
}

void TuBindsPanel::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::LoadData(AIniFile, AName);
    SetEnabled(AIniFile.ReadBool(AName, "BINDSENABLED", true));
    Reorganize();
}

void TuBindsPanel::doReorganize(bool AForce) {
    ReorderChilds();
    // An empty list says what fills it.
    SetCommentText(BindingItemsList.empty() ? tarvo::Translate("comment_binds") : std::string());
    TuPanel::doReorganize(AForce);
}

void TuBindsPanel::ReorderChilds() {
    UpdateBusesNames();
}

void TuBindsPanel::UpdateBusesNames() {
    // A reorganisation of the panel asked while the items are made again.
    if (IsDestroyed() || FRebuilding) return;
    FRebuilding = true;
    std::vector<TuItemBinding*> items = Items();
    for (TuItemBinding* it : items)
        it->Marked = false;
    for (const int32_t i : BusIds()) {
        try {
            TBusRec* b = BusAt(i);
            if (!b || !BusListedForBinds(*b)) continue;
            const std::string name = UpperCaseASCII(b->Name);
            auto found = std::find_if(items.begin(), items.end(), [&](TuItemBinding* it) {
                return UpperCaseASCII(it->GetCaption()) == name;
            });
            TuItemBinding* item = found != items.end() ? *found : nullptr;
            TpgBus_Set_Data_or_Array* owner = BusSetModule(i);
            if (!item) {
                item = TuItemBinding::CreateBindFader(this, name, b->typ);
                item->CanFindInPatch = LongBoolTrue;
                items.push_back(item);
            }
            item->Marked = true;
            item->VarIndex = ListedBusIndex(item->GetCaption());
            // Listed buses of one name (of other types) share the item: it is the last one's.
            if (item->VarIndex != i) continue;
            item->FModuleParent = owner;
            if (owner) item->SetQuickColor(owner->bindColor);
            item->HilitedColor = MuchLighterColor(item->FaderColor);
        } catch (const std::exception&) {
            // That bus is skipped; the next ones are listed.
        }
    }
    std::vector<TuItemBinding*> gone;
    std::erase_if(items, [&](TuItemBinding* it) {
        if (it->Marked) return false;
        gone.push_back(it);
        return true;
    });
    {
        std::lock_guard g(FItemsLock);
        BindingItemsList = items;
    }
    // The engine block walks the list under the lock: none of these is in it now.
    for (TuItemBinding* it : gone)
        it->Free();
    SortBindingItems();
    if (TuRemotePanel* r = TheRemotePanel()) r->RefreshAllBindBusIndex();
    FRebuilding = false;
}

void TuBindsPanel::SortBindingItems() {
    try {
        std::vector<TuItemBinding*> sorted = Items();
        std::stable_sort(sorted.begin(), sorted.end(), [](TuItemBinding* a, TuItemBinding* b) {
            return LowerCaseASCII(a->GetCaption()) < LowerCaseASCII(b->GetCaption());
        });
        // Laid out in component order: taken out and put back in caption order.
        for (TuItemBinding* it : sorted)
            RemoveComponent(it);
        for (TuItemBinding* it : sorted)
            InsertComponent(it);
    } catch (const std::exception& E) {
        TraceExceptionProc("TuBindsPanel.SortBindingItems", E);
    }
}

void TuBindsPanel::ProcessBinding() {
    if (!GetVisible() || !GetEnabled()) return;
    std::lock_guard g(FItemsLock);
    try {
        // An item keeps the bus the last rebuild gave it: a bus that goes
        // leaves its item still until the rebuild its going asks for, and
        // another bus of the name (another scope or type) is never taken for it here.
        for (TuItemBinding* it : BindingItemsList)
            if (GetBusEVT(it->VarIndex, 0, *it->EVT) && BusChangedRecently(it->VarIndex)) it->Hilite(true);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ProcessBinding", E);
    }
}

void TuBindsPanel::Process(TuRemotePanel* ARemote) {
    ProcessBinding();
    if (!GetEnabled()) return;
    if (TuRemotePanel* r = ARemote ? ARemote : TheRemotePanel()) r->ProcessBindBus();
}

} // namespace tarvo

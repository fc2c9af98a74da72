// Drag and drop on the mixer and the playlist, and on their items.
#include "app/panels/uPanelsDragDrop.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/panels/uDevicesPanel.h"
#include "app/panels/uDirectToDisk.h"
#include "app/panels/uMixerPanel.h"
#include "app/panels/uPlayListPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uFader.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"

namespace tarvo {

namespace {

// Turns a drag's source or sender into its control. The result is null for a null node, for a node
// that is no control's visual and for a visual already destroyed. The callers pass it straight to
// dynamic_cast, which takes null, so they need no test of their own.
TuControlBase* ControlOf(const TControl* ANode) {
    auto* v = dynamic_cast<const TuControlBaseVisual*>(ANode);
    return v && !v->IsDestroyed() ? v->ControlBase : nullptr;
}

// The item of AList that holds the control C (or is C), else null.
template <class TItem, class TList> TItem* ItemOf(TuControlBase* C, const TList& AList) {
    // The first TItem met on the way up decides. If it belongs to another list the answer is null
    // and the climb stops. Each step tests IsLive before the cast and before Parent() is read.
    for (; C && IsLive(C); C = C->Parent())
        if (auto* it = dynamic_cast<TItem*>(C)) return it->Owner() == &AList ? it : nullptr;
    return nullptr;
}

// An item of the list dragged over another one (or over one of its controls):
// the dragged one and the one it would take the place of.
template <class TItem, class TList>
bool ItemMove(const TList& AList, TControl* Sender, const TDragObject& Data, TItem*& ADragged,
              TItem*& ATarget) {
    // The source must be the item itself, while the target may be a control inside an item. Both
    // must be owned by AList, so an item can't move from one list to another. The two outputs are
    // written even when the result is false, so read them only after true.
    ADragged = dynamic_cast<TItem*>(ControlOf(Data.Source));
    ATarget = ItemOf<TItem>(ControlOf(Sender), AList);
    return ADragged && ATarget && ADragged != ATarget && ADragged->Owner() == &AList;
}

// The wording follows the positions in the list. With items A, B, C, dragging C onto A compares 0
// < 2 and says "before"; dragging A onto C compares 2 < 0 and says "after".
template <class TItem> void MoveHint(const std::vector<TItem*>& AItems, TItem* ADragged, TItem* ATarget) {
    const auto a = std::find(AItems.begin(), AItems.end(), ATarget),
               b = std::find(AItems.begin(), AItems.end(), ADragged);
    DragHintKey(a < b ? "draghint_move_before" : "draghint_move_after");
}

} // namespace

// ---- the mixer ----

TuMixerPanelVisual::TuMixerPanelVisual(TuMixerPanel& AMixer) : TuPanelVisual(AMixer), Mixer(AMixer) {}

// Tests the source in the same order as doOnDragDrop (rack, fader, item), so the hint names what
// the drop will do. Keep the two in step when adding a kind.
bool TuMixerPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return false;
    TuControlBase* src = ControlOf(Data.Source);
    if (dynamic_cast<TuRack*>(src)) {
        DragHintKey("draghint_add_rack_to_mixer");
        return true;
    }
    // A fader that can't join a VCA group isn't refused here: it falls through to the item test
    // and then to the base panel.
    if (auto* f = dynamic_cast<TuFader*>(src); f && f->CanVCA) {
        DragHintKey("draghint_add_gain_vca_to_mixer");
        return true;
    }
    TuItemMixerPanel *dragged = nullptr, *target = nullptr;
    if (ItemMove(Mixer, Sender, Data, dragged, target)) {
        MoveHint(Mixer.Items, dragged, target);
        return true;
    }
    return TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
}

// MoveBefore takes the item being replaced first and the dragged one second, hence (target,
// dragged), the reverse of ItemMove's order.
void TuMixerPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    try {
        TuControlBase* src = ControlOf(Data.Source);
        TuItemMixerPanel *dragged = nullptr, *target = nullptr;
        // Any rack is accepted while it is dragged; one that already has an item is turned down
        // only now, by AddItem, with its warning.
        if (auto* r = dynamic_cast<TuRack*>(src))
            Mixer.AddItem(r->UID());
        else if (auto* f = dynamic_cast<TuFader*>(src); f && f->CanVCA)
            f->SetVCAasCaption(); // its group's item comes with it
        else if (ItemMove(Mixer, Sender, Data, dragged, target))
            Mixer.MoveBefore(target, dragged);
        else
            TuPanelVisual::doOnDragDrop(Sender, Data, Point);
    } catch (const std::exception& e) {
        // The exception ends here, so the drag-over mark below is cleared after a failed drop too.
        TraceExceptionObjProcIdent(&Mixer, "doOnDragDrop", Mixer.FCaption, e);
    }
    // Tested again because the drop has run code that may have destroyed this visual since the
    // first test.
    if (!IsDestroyed()) SetIsDragedOver(false);
}

// ---- the playlist ----

TuPlayListPanelVisual::TuPlayListPanelVisual(TuPlayListPanel& AList) : TuPanelVisual(AList), List(AList) {}

// Unlike the mixer, this never asks the base panel: a drag that is neither an item of this list
// nor a file with one of the two endings is refused.
bool TuPlayListPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF&) {
    if (IsDestroyed()) return false;
    TuItemPlayListPanel *dragged = nullptr, *target = nullptr;
    if (ItemMove(List, Sender, Data, dragged, target)) {
        MoveHint(List.Items, dragged, target);
        return true;
    }
    std::string name;
    if (!GetDragObjectFileName(Data, name)) return false;
    // Lower case makes the match ignore case, so "Show.WKP" counts as "wkp".
    const std::string ext = LowerCaseASCII(uFileGetExt(name));
    if (ext == "wkp") {
        DragHintKey("draghint_add_workspace_to_playlist");
        return true;
    }
    if (ext == "playlist") {
        DragHintKey("draghint_open_playlist");
        return true;
    }
    return false;
}

void TuPlayListPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    try {
        TuItemPlayListPanel *dragged = nullptr, *target = nullptr;
        std::string name;
        // The item move comes first, so a file name is looked for only when no item of this list
        // is being moved.
        if (ItemMove(List, Sender, Data, dragged, target)) {
            List.MoveBefore(target, dragged);
        } else if (!GetDragObjectFileName(Data, name)) {
            TuPanelVisual::doOnDragDrop(Sender, Data, Point);
        } else {
            // A file with any other ending does nothing here; it isn't handed to the base panel.
            const std::string ext = LowerCaseASCII(uFileGetExt(name));
            if (ext == "wkp")
                List.AddItem(name);
            else if (ext == "playlist")
                List.OpenName(name);
        }
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(&List, "doOnDragDrop", List.FCaption, e);
    }
    if (!IsDestroyed()) SetIsDragedOver(false);
}

// ---- the direct-to-disk recorder ----

namespace {

// What a control dragged onto the recorder records: a rack or an audio device
// patch (through its control panel or the show switch of either); else null.
TuControlBase* RecordedSourceOf(TuControlBase* C, bool& AIsRack) {
    // A switch stands for the panel it shows, so it is swapped for that panel before the casts
    // below. A switch whose panel is null or gone is not followed.
    if (auto* s = dynamic_cast<TuShowSwitch*>(C); s && s->panel && IsLive(s->panel)) C = s->panel;
    if (auto* r = dynamic_cast<TuRack*>(C)) {
        AIsRack = true;
        return r;
    }
    // The patch is returned, not the control panel that was dragged. Patches of other types give
    // null. AIsRack is set only together with a non-null result, which is why the callers start it
    // at false.
    if (auto* cp = dynamic_cast<TuControlPanel*>(C))
        if (TuPatch* p = cp->Patch();
            p && (p->PatchType() == ptAudioInDevice || p->PatchType() == ptAudioOutDevice)) {
            AIsRack = false;
            return p;
        }
    return nullptr;
}

} // namespace

TuDirectToDiskPanelVisual::TuDirectToDiskPanelVisual(TuDirectToDiskPanel& APanel)
    : TuPanelVisual(APanel), Recorder(APanel) {}

bool TuDirectToDiskPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data,
                                                 const TPointF& Point) {
    if (IsDestroyed()) return false;
    bool rack = false;
    // The flag only picks the hint; the drop passes on the source whichever kind it is.
    if (RecordedSourceOf(ControlOf(Data.Source), rack)) {
        DragHintKey(rack ? "draghint_record_rack" : "draghint_record_device");
        return true;
    }
    return TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
}

void TuDirectToDiskPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data,
                                             const TPointF& Point) {
    if (IsDestroyed()) return;
    try {
        bool rack = false;
        if (TuControlBase* src = RecordedSourceOf(ControlOf(Data.Source), rack))
            Recorder.AddItem(src, false);
        else
            TuPanelVisual::doOnDragDrop(Sender, Data, Point);
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(&Recorder, "doOnDragDrop", Recorder.FCaption, e);
    }
    if (!IsDestroyed()) SetIsDragedOver(false);
}

// ---- the items ----

TuListItemPanelVisual::TuListItemPanelVisual(TuPanel& AItem) : TuPanelVisual(AItem) {}

// Finds the visual of the list this item belongs to, through the control's DropTarget. It is null
// when there is no target or the target is gone, so both callers test it. CreateDropTarget runs
// before VisualOf is asked for the list's visual.
TuControlBaseVisual* TuListItemPanelVisual::ListVisual() {
    TuControlBase* l = ControlBase->DropTarget;
    if (!l || !IsLive(l)) return nullptr;
    CreateDropTarget();
    return VisualOf(l);
}

bool TuListItemPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data,
                                             const TPointF& Point) {
    if (IsDestroyed()) return false;
    TuControlBaseVisual* l = ListVisual();
    // Sender goes on unchanged: the list climbs from it to find which item lies under the drag.
    // Passing the list's own visual instead would leave no target item to move to.
    return l && l->doAcceptDragOver(Sender, Data, Point);
}

void TuListItemPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    if (TuControlBaseVisual* l = ListVisual()) l->doOnDragDrop(Sender, Data, Point);
    // The list clears its own drag-over mark in its drop; this clears the item's. The drop may
    // have destroyed this item, hence the second test.
    if (!IsDestroyed()) SetIsDragedOver(false);
}

// ---- the devices panel ----

TuDevicesPanelVisual::TuDevicesPanelVisual(TuPanel& AControl, TuDevices_Panel& APanel)
    : TuPanelVisual(AControl), Devices(APanel) {}

bool TuDevicesPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    // For a column or an item, Devices is another object than the control of this visual, so its
    // life is tested separately.
    if (IsDestroyed() || !IsLive(&Devices)) return false;
    // The base panel is asked first here; file names are looked at only when it refuses.
    if (TuPanelVisual::doAcceptDragOver(Sender, Data, Point)) return true;
    std::string name;
    if (!GetDragObjectFileName(Data, name)) return false;
    const std::string ext = LowerCaseASCII(uFileGetExt(name));
    if (ext == DeviceFileExt) {
        DragHintKey("draghint_add_device");
        return true;
    }
    if (ext == DeviceSetFileExt) {
        DragHintKey("draghint_open_devices_set");
        return true;
    }
    return false;
}

void TuDevicesPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed() || !IsLive(&Devices)) return;
    try {
        std::string name;
        // Here the file name decides first, and the ending isn't checked: DropFile receives
        // whatever file was dropped.
        if (!GetDragObjectFileName(Data, name))
            TuPanelVisual::doOnDragDrop(Sender, Data, Point);
        else
            Devices.DropFile(name);
    } catch (const std::exception& e) {
        TraceExceptionObjProcIdent(&Devices, "doOnDragDrop", Devices.FCaption, e);
    }
    if (!IsDestroyed()) SetIsDragedOver(false);
}

void TuDevicesPanelVisual::DblClick() {
    if (IsDestroyed()) return;
    // This visual also serves the panel and its columns, so the cast picks out the items. An item
    // whose patch is gone gets the base panel's double click.
    if (auto* it = dynamic_cast<TuDeviceItemPanel*>(ControlBase); it && IsLive(it->Patch) && IsLive(&Devices))
        Devices.OpenDevice(it->Patch);
    else
        TuPanelVisual::DblClick();
}

void InstallPanelsDragDrop() {
    // A second call returns before adding the creator again. The flag has no lock, which fits
    // main-thread use.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Picks the visual by the control's real type and returns null for a control of any other
    // kind.
    AddVisualCreator([](TuControlBase& C) -> TuControlVisualIntf* {
        if (auto* m = dynamic_cast<TuMixerPanel*>(&C)) return new TuMixerPanelVisual(*m);
        if (auto* l = dynamic_cast<TuPlayListPanel*>(&C)) return new TuPlayListPanelVisual(*l);
        if (auto* i = dynamic_cast<TuItemMixerPanel*>(&C)) return new TuListItemPanelVisual(*i);
        if (auto* i = dynamic_cast<TuItemPlayListPanel*>(&C)) return new TuListItemPanelVisual(*i);
        if (auto* d = dynamic_cast<TuDirectToDiskPanel*>(&C)) return new TuDirectToDiskPanelVisual(*d);
        if (auto* i = dynamic_cast<TuItemDirectToDisk*>(&C)) return new TuListItemPanelVisual(*i);
        // The devices panel, its columns and its items: all answer as the panel.
        if (auto* d = dynamic_cast<TuDevices_Panel*>(&C)) return new TuDevicesPanelVisual(*d, *d);
        // Columns and items climb their owners to the devices panel, however many levels up it is;
        // without one the result is null. The static_cast relies on both types being TuPanels, so
        // a type added to this test must be one too.
        if (dynamic_cast<TuDevicesContainerPanel*>(&C) || dynamic_cast<TuDeviceItemPanel*>(&C))
            for (TuComponent* o = C.Owner(); o; o = o->Owner())
                if (auto* d = dynamic_cast<TuDevices_Panel*>(o))
                    return new TuDevicesPanelVisual(static_cast<TuPanel&>(C), *d);
        return nullptr;
    });
}

} // namespace tarvo

// What may be dropped on the grid and the element a drop makes.
#include <exception>
#include <string>
#include <typeinfo>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridPanelVisual.h"
#include "app/grid/uRecorderPanel.h"
#include "app/panels/uMixerPanel.h"
#include "app/panels/uPlotPanel.h"
#include "audio/files/uAudioFile.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uKnob.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uHintManager.h"
#include "controls/visual/uListboxVisual.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackGainFader.h"
#include "engine/structure/uRackStripItem.h"
#include "engine/usermodules/uModuleFiles.h"

namespace tarvo {

// Works out what a dragged object means to the grid and turns a drop into a grid element.
// GridDropOf sorts the drag source into a kind with a target or a file; the hover handler uses the
// kind to choose a hint, and the drop handler sorts again before it acts. A drop that makes an
// element takes an undo point, calls AddElement and then the setter for its kind. The
// std::function held here is a hook for asking how a plain fader should play, and the drop handler
// takes an empty one as a cancel.
std::function<int64_t(TuGridPanel&, float, float)>& GridFaderTemplate() {
    static std::function<int64_t(TuGridPanel&, float, float)> f;
    return f;
}

namespace {

// A visual already destroyed, or one whose control is no longer live, gives null, so a control
// that went away during the drag is not touched.
TuControlBase* DraggedControl(const TDragObject& Data) {
    auto* v = dynamic_cast<const TuControlBaseVisual*>(Data.Source);
    return v && !v->IsDestroyed() && IsLive(v->ControlBase) ? v->ControlBase : nullptr;
}

// Controls of the editors (settings, command menu, left menu) are their copies, never targets.
bool InAnEditor(const TuControlBase* C) {
    const TControlServices& s = ControlServices();
    const auto* owner = dynamic_cast<const TuControlBase*>(C->Owner());
    // The service hooks may be unset, so each is tested before its call. The left menu test also
    // needs an owner that is itself a control.
    return (s.IsEditorPanel && s.IsEditorPanel(C->Owner())) ||
           (s.IsInsideSettingsPanel && s.IsInsideSettingsPanel(C)) ||
           (owner && s.IsLeftMenuPanel && s.IsLeftMenuPanel(owner));
}

// Relies on the device types standing together in the enumeration; a type added between these two
// would count as a device.
bool IsDevicePatch(TPatchType T) {
    return T >= ptAudioInDevice && T <= ptDataOutDevice;
}

} // namespace

// Tries a control first, then a list box item, then a file name. A control that gets no kind falls
// through to the later tests.
TGridDrop GridDropOf(const TDragObject& Data) {
    TGridDrop d;
    if (TuControlBase* c = DraggedControl(Data); c && !InAnEditor(c)) {
        d.Target = c;
        if (dynamic_cast<TuRack*>(c)) {
            d.Kind = gdkRack;
        } else if (auto* m = dynamic_cast<TuItemMixerPanel*>(c)) {
            // A mixer strip stands for its rack, so the rack becomes the target.
            d.Target = m->LiveRack();
            d.Kind = d.Target ? gdkRack : gdkNone;
        } else if (auto* p = dynamic_cast<TuPatch*>(c)) {
            // Sub-patches and procedures live inside another patch.
            d.Kind = p->PatchType() == ptNormal      ? gdkPatch
                     : IsDevicePatch(p->PatchType()) ? gdkDevice
                                                     : gdkNone;
        } else if (dynamic_cast<TuPresetButton*>(c)) {
            d.Kind = gdkPreset;
        } else if (auto* pp = dynamic_cast<TuPresetPanel*>(c)) {
            // A preset panel stands for its current button; without one the control gets no kind.
            d.Target = pp->GetCurrentButton();
            d.Kind = d.Target ? gdkPreset : gdkNone;
        } else if (dynamic_cast<TuFader*>(c) || dynamic_cast<TuItemDeviceRackInOut*>(c) ||
                   dynamic_cast<TuFixturePanel*>(c) || dynamic_cast<TuItemFixtureGroupPanel*>(c) ||
                   dynamic_cast<TuRecorder_panel*>(c)) {
            // Switches, buttons and list boxes are faders too.
            d.Kind = gdkItem;
        }
        if (d.Kind != gdkNone) return d;
        // The drop handler looks at Target whatever the kind, so a refused control, such as a
        // sub-patch, must not stay in a result that a later test completes.
        d.Target = nullptr;
    }
    if (TuItemListBoxObject* item = DraggedListBoxItem(Data)) {
        d.Kind = gdkListItem;
        d.Target = item;
        return d;
    }
    if (!GetDragObjectFileName(Data, d.File)) return d;
    const std::string ext = LowerCaseASCII(uFileGetExt(d.File));
    if (ext == "grid")
        d.Kind = gdkGridFile;
    else if (uFileIsAudio(d.File))
        d.Kind = gdkAudio;
    else if (ext == "plg" && ModuleFileIsInGrid(d.File))
        d.Kind = gdkModule;
    else if (ext == "fastscript")
        d.Kind = gdkScript;
    // An unknown extension comes back with File filled in and no kind, so callers must test Kind
    // and not File.
    return d;
}

bool TuGridPanelVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed() || !GridPanel->GetEnabled() || GridPanel->IsLocked()) return false;
    // What the base panel accepts keeps the base panel's hint.
    if (TuPanelVisual::doAcceptDragOver(Sender, Data, Point)) return true;
    // Indexed by the numeric value of the kind, so the entries must follow the order of that
    // enumeration.
    static const char* const hints[] = {
        "",
        "draghint_add_rack_to_grid",
        "draghint_add_patch_to_grid",
        "draghint_add_preset_recall_to_grid",
        "draghint_add_device_to_grid",
        "draghint_add_item_to_grid",
        "draghint_add_item_to_grid",
        "draghint_open_grid",
        "draghint_open_file_grid",
        "draghint_add_module_grid",
        "draghint_add_script_grid",
    };
    const TGridDrop d = GridDropOf(Data);
    if (d.Kind == gdkNone) return false;
    SetDragHintText(this, hints[d.Kind], true);
    return true;
}

namespace {

// A fader of one of the plain kinds may become a goal-value element; any
// other (switches, buttons, list boxes and the like) plays as it is.
bool IsPlainFader(const TuComponent* C) {
    if (!C) return false;
    // Compares the exact class, so a class derived from TuFader does not match as it would with
    // dynamic_cast. typeid throws on a dereferenced null pointer, hence the test above.
    const std::type_info& t = typeid(*C);
    return t == typeid(TuFader) || t == typeid(TuFaderVertical) || t == typeid(TuFaderColor) ||
           t == typeid(TuKnob) || t == typeid(TuRackGainFader);
}

} // namespace

void TuGridPanelVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return;
    TuGridPanel& g = *GridPanel;
    const TGridDrop d = GridDropOf(Data);
    if (d.Kind == gdkNone || g.IsLocked()) {
        TuPanelVisual::doOnDragDrop(Sender, Data, Point);
        return;
    }
    // Clears the flag on each way out, early returns included.
    struct TDropMode {
        TuGridPanel& G;
        explicit TDropMode(TuGridPanel& AG) : G(AG) { G.FWeAreInDropMode = true; }
        ~TDropMode() { G.FWeAreInDropMode = false; }
    } dropMode(g);
    try {
        if (d.Kind == gdkGridFile) {
            if (DocumentConfirm(tarvo::Translate("cmd_open_grid") + " " + uFileExtractName(d.File) + " ?"))
                g.OpenNameAll(d.File);
            return;
        }
        // The result is a position in sections: 2.5 is the middle of section 2.
        const float x = g.doSnapToGrid(true, nullptr, Point.X);
        const double start = g.XToSection(x);
        if (start < 0 || g.NbSections() == 0) return; // on the line headers
        double length = d.Kind == gdkPreset ? 0.5 : 1;
        bool simple = false;
        if (IsPlainFader(d.Target)) {
            // 1 asks for a goal-value element one section long, 2 for simple mode at half a
            // section. A colour fader skips the question and keeps 2.
            int64_t result = 2;
            if (!static_cast<TuFader*>(d.Target)->EVT->FlowType.isType(COLOR)) {
                g.BringToFront();
                const TPointF at = LocalToAbsolute(Point);
                result = GridFaderTemplate() ? GridFaderTemplate()(g, at.X, at.Y) : -1;
                // The visual, the target and the lock are tested again because they may have
                // changed during the call.
                if (IsDestroyed() || !IsLive(d.Target) || g.IsLocked()) return;
            }
            if (result != 1 && result != 2) return; // cancelled: nothing, not even an undo point
            simple = result == 2;
            if (simple) length = 0.5;
        }
        // Comes after the last cancel and before AddElement, so undoing brings back the grid
        // without the element.
        g.StoreForUndo();
        const int32_t line = g.GetLine(Point.Y);
        // Below the elements already in the cell.
        const auto [top, height] = g.GetBestBoundsPC(line, int32_t(start));
        TuGridElement* e = g.AddElement(line, start, length);
        e->FaderSimpleMode = simple;
        bool made = true;
        switch (d.Kind) {
        case gdkAudio:
            // An unreadable file leaves no element behind (setAudioFile traced why).
            made = e->setAudioFile(d.File);
            if (made) e->SetLine(line);
            break;
        case gdkModule:
            made = e->SetModule(GetModuleFileID(d.File), d.File);
            break;
        case gdkScript:
            made = e->SetScript(d.File);
            break;
        case gdkListItem: {
            auto* item = static_cast<TuItemListBoxObject*>(d.Target);
            e->SetAbstract(item->stringValue, item->ListBoxParent && IsLive(item->ListBoxParent)
                                                  ? item->ListBoxParent->GetCaption()
                                                  : std::string());
            break;
        }
        default:
            e->SetTargetObject(d.Target);
            break;
        }
        if (!made) {
            g.RemoveElement(e);
            return;
        }
        e->FLocalToppc = top;
        e->FLocalHeightpc = height;
        e->CreateSettings();
        g.RealignAll();
        if (d.Kind == gdkAudio) g.AddLineHeaderRack(line);
    } catch (const std::exception& ex) {
        TraceExceptionObjProcIdent(&g, "doOnDragDrop", g.FCaption, ex);
    }
}

} // namespace tarvo

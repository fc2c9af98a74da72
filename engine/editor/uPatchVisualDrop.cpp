// TuPatchVisual: dropped files, hints, wire monitors and the template list.
#include <algorithm>
#include <memory>

#include "controls/standard/uFader.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uHintManager.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uFlowTypes.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/editor/uPatchVisual.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatchFileDrop.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {
// Handles what reaches the patch view from outside and what it tells the user about the things
// under the pointer. A drop is offered first to the module beneath it, then to the patch's drop
// table, then to the template list, and one that carries no file is tried as a panel item.
// Captions and flows of terminals come from two shared helpers, which prefer the live control over
// the stored fader entry; hints, wire refusals, wire monitors and template variables build on
// them. Template, monitor and learning features run through optional callbacks in
// PatchEditorServices, so each is tested before it is called.
constexpr const char* HintsFile = "/Contents/Resources/Help/hints-modules.txt";

// The hints file, read once per path.
TuMemIniFile* Hints() {
    // Both statics outlive the call, so the returned pointer stays owned here and holds until a
    // changed ApplicationPath makes a later call replace the file. Callers use it at once and do
    // not keep it.
    static std::string path;
    static std::unique_ptr<TuMemIniFile> ini;
    const std::string want = TarvoSettings.ApplicationPath + HintsFile;
    if (!ini || path != want) {
        path = want;
        // A missing file leaves ini null, which also makes the test above true on the next call,
        // so the file is looked for again rather than being remembered as absent.
        ini = uFileExists(want) ? TuMemIniFile::LoadForRead(want, "hints") : nullptr;
    }
    return ini.get();
}

// A terminal's name as the hints file keys it: without its trailing digits,
// "-", "_" and blanks.
std::string HintKey(std::string S) {
    // Strips from the end until another character stops it, so numbered terminals share one entry:
    // "Gain 12" loses "2", "1" and the blank and becomes "Gain". Digits inside a name stay, and a
    // name made of nothing but these characters ends empty, which GetHintModule treats as having
    // no hint.
    while (!S.empty()) {
        const char c = S.back();
        if ((c >= '0' && c <= '9') || c == '-' || c == '_' || c == ' ' || c == '\t')
            S.pop_back();
        else
            break;
    }
    return S;
}

// The file list wins; the single name from GetDragObjectFileName is a fallback for drags that
// carry no list. An empty result is meaningful to the drop methods: it marks the drag as a
// possible panel item.
std::vector<std::string> DroppedFiles(const TDragObject& Data) {
    if (!Data.Files.empty()) return Data.Files;
    std::string name;
    if (GetDragObjectFileName(Data, name) && !name.empty()) return {name};
    return {};
}
} // namespace

std::string TuPatchVisual::TerminalCaption(const TuModule& M, int32_t T) const {
    // An index outside the fader table gives an empty caption, so callers may pass the -1 of a hit
    // without a terminal.
    if (T < 0 || T >= M.LengthTabFaders) return {};
    const TTabFaderElmt& e = M.TabFaders[size_t(T)];
    if (e.Control && !e.Control->IsDestroyed()) return e.Control->GetCaption();
    return e.Caption;
}

std::string TuPatchVisual::WireRefusal(int32_t M1, int32_t T1, TTerminalType K1, int32_t M2, int32_t T2,
                                       TTerminalType K2) const {
    // Puts the outlet first, as TryConnect does, so the message reads from outlet to inlet
    // whichever end the drag began at. After this, equal kinds mean two outlets or two inlets.
    if (K1 == TTIn && K2 == TTout) {
        std::swap(M1, M2);
        std::swap(T1, T2);
        std::swap(K1, K2);
    }
    const TuModule* src = ModuleAt(M1);
    const TuModule* dst = ModuleAt(M2);
    // A missing module or terminal kind gives no text, because there is no pair of terminals to
    // explain. A wire that already exists also gets an empty text: its flows fit, although
    // TryConnect returns false for it.
    if (!src || !dst || K1 == TTNone || K2 == TTNone) return {};
    if (K1 == K2) return tarvo::Translate("hint_wire_outlet_to_inlet");
    const uint32_t from = TerminalFlow(*src, T1), to = TerminalFlow(*dst, T2);
    if (FlowTypesCompatible(from, to)) return {};
    return tarvo::Translate("hint_wire_flows_differ") + ": " + TerminalCaption(*src, T1) + " (" +
           TFlowType(from).getCaption() + ") -> " + TerminalCaption(*dst, T2) + " (" +
           TFlowType(to).getCaption() + ")";
}

// ---- Drops ------------------------------------------------------------------------------

bool TuPatchVisual::doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed()) return false;
    // Any file goes to the templates when they run; otherwise the table decides.
    const bool templates = bool(PatchEditorServices().CreateTemplateList);
    const std::vector<std::string> files = DroppedFiles(Data);
    // One acceptable file is enough to accept the whole drag; the drop itself sorts out which
    // files are taken.
    for (const std::string& f : files)
        if (templates || FindPatchDropRule(f)) return true;
    // No file: an item of another panel the patch makes a module of.
    if (files.empty() && FindPatchItemDrop(Data.Source)) return true;
    return TuPanelVisual::doAcceptDragOver(Sender, Data, Point);
}

void TuPatchVisual::doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) {
    if (IsDestroyed() || !Patch) return;
    try {
        const TPointF at = ToContent(Point.X, Point.Y);
        std::vector<std::string> files = DroppedFiles(Data);
        // On a module that plays files: it opens those of its kinds itself.
        const TPatchHit hit = files.empty() ? TPatchHit{} : HitTest(at.X, at.Y);
        if (TuModule* m = hit.Kind == TPatchHit::hkModule || hit.Kind == TPatchHit::hkTerminal
                              ? ModuleAt(hit.ModuleIndex)
                              : nullptr) {
            std::vector<std::string> rest;
            DropFilesOnModule(*m, files, rest);
            // A shorter rest means the module took at least one file, and the drop is then
            // finished here. With three files of which the module opens one, the other two go to
            // DropFiles at the same point. If it took none, all the files go on to the steps below
            // as if no module had been hit.
            if (rest.size() < files.size()) {
                if (!rest.empty()) DropFiles(rest, at.X, at.Y);
                SetIsDragedOver(false);
                Changed(); // the drop's highlight goes
                return;
            }
        }
        if (DropFiles(files, at.X, at.Y) > 0) {
            // The handled branches return without calling the panel's own drop handler, so each
            // ends the drag-over state itself.
            SetIsDragedOver(false);
            return;
        }
        // A file of no known kind: the templates written for its kind, if any.
        if (!files.empty() && PatchEditorServices().CreateTemplateList) {
            // The template variables hold one file name, so a drop of several unknown files offers
            // templates for the first. The modifier keys come from the last mouse event the view
            // saw.
            ShowTemplates(at.X, at.Y, HitTest(at.X, at.Y), files.front(), FLastShift);
            SetIsDragedOver(false);
            return;
        }
        if (files.empty() && DropItemOnPatch(*Patch, Data.Source, at.X, at.Y)) {
            UnSelectAll();
            SetIsDragedOver(false);
            return;
        }
    } catch (const std::exception& e) {
        // An exception from a dropped file or item is logged against the patch and goes no
        // further; the panel's handler is then not tried either.
        TraceExceptionObjProcIdent(Patch, "doOnDragDrop", Patch->FCaption, e);
        return;
    }
    TuPanelVisual::doOnDragDrop(Sender, Data, Point);
}

int32_t TuPatchVisual::DropFiles(const std::vector<std::string>& Files, float X, float Y) {
    if (!Patch) return 0;
    const int32_t made = DropFilesOnPatch(*Patch, Files, X, Y);
    // The selection is cleared only when something was taken, so a drop that the table refuses
    // leaves it as it was.
    if (made > 0) UnSelectAll();
    return made;
}

// ---- Hints ------------------------------------------------------------------------------

std::string TuPatchVisual::GetHintModule(TuModule& M, int32_t Terminal) {
    TuMemIniFile* ini = Hints();
    if (!ini) return {};
    // The section name is the module's class name in lower case, found through the type table by
    // the module's number and its two query indices. The caption plays no part, so renaming a
    // module does not lose its hints.
    const auto entry = TModuleTypeTable::Global().Resolve(M.Num, M.QueryIdx1, M.QueryIdx2);
    if (!entry) return {};
    const std::string section = LowerCaseASCII(entry->Entry.ClassName);
    const std::string key = Terminal < 0 ? "module description" : HintKey(TerminalCaption(M, Terminal));
    return key.empty() ? std::string() : ini->ReadString(section, key, "");
}

// Runs on mouse moves with no button held. A terminal without an entry in the hints file falls
// back to its caption, while a module shows at least the line on how to reach its values.
void TuPatchVisual::ShowHintAt(float X, float Y) {
    const TPatchHit h = HitTest(X, Y);
    std::string text;
    if (h.Kind == TPatchHit::hkTerminal) {
        TuModule& m = *ModuleAt(h.ModuleIndex);
        text = GetHintModule(m, h.Terminal);
        if (text.empty()) text = TerminalCaption(m, h.Terminal);
    } else if (h.Kind == TPatchHit::hkModule) {
        text = GetHintModule(*ModuleAt(h.ModuleIndex), -1);
        text += (text.empty() ? "" : "\n") + std::string(ModuleValuesHint);
    }
    // The pointer can cross one box in many small moves; comparing texts keeps the hint from being
    // set and shown again for each of them.
    if (text == FHintShown) return;
    FHintShown = text;
    SetDragHintText(this, text, false);
    ShowDragHint(Patch); // an empty text hides it
}

// ---- Search filter ----------------------------------------------------------------------

void TuPatchVisual::EditModuleSearchFilter(TuModule& M) {
    if (IsDestroyed() || !Patch) return;
    CreateEdit();
    TMemo* ed = SharedCaptionEditor();
    if (!ed) return;
    // Through the patch, so a text applied after the module or the view went does nothing.
    Patch->Handlers().SetTextProc = [patch = Patch, id = M.UID()](const std::string& S) {
        if (auto* m = dynamic_cast<TuModule*>(patch->FindCtrlById(id))) {
            m->SetModuleSearchFilter(S);
            patch->uInvalidate();
        }
    };
    // ModuleRect is in content coordinates, so the scroll position comes off before the conversion
    // to absolute ones: a box at Left 300 with the view scrolled to 250 starts 50 from the view's
    // edge. The field is at least 80 wide so that a narrow module still leaves room to type.
    const TRectF r = ModuleRect(M);
    const TPointF a = LocalToAbsolute({r.Left - FScroll.X, r.Top - FScroll.Y});
    ed->SetBounds({a.X, a.Y, a.X + std::max(r.Width(), 80.0f), a.Y + modulebox::RowsTop});
    ed->SetText(M.FSearchFilter);
    ed->SelectAll();
}

// ---- Wire monitors ----------------------------------------------------------------------

bool TuPatchVisual::GetWireMonitorItem(TWireItem& Item) {
    // The wire is remembered by its index, so the index is checked against the present wire list
    // before it is used.
    if (!Patch || FSelectedWire < 0 || FSelectedWire >= int32_t(Patch->Wires().size())) return false;
    const TPatchWire& w = Patch->Wires()[size_t(FSelectedWire)];
    TuModule* src = ModuleAt(w.SrcModule);
    if (!src || w.SrcTerm < 0 || w.SrcTerm >= src->LengthTabFaders) return false;
    const TTabFaderElmt& e = src->TabFaders[size_t(w.SrcTerm)];
    // Cleared first because only one way of naming the source is filled in below: the event of a
    // live control, or else the module with its setting index. A reused item would otherwise keep
    // the other one from an earlier wire.
    Item = {};
    Item.Caption = src->GetCaption() + "-" + TerminalCaption(*src, w.SrcTerm);
    if (e.Control && !e.Control->IsDestroyed()) {
        Item.EVT = e.Control->EVT;
    } else {
        Item.Module = src;
        Item.SettingIndex = e.SettingIndex;
    }
    return true;
}

void TuPatchVisual::CreateGlobalWireMonitor() {
    TWireItem item;
    if (const auto& add = PatchEditorServices().AddWireMonitor; add && GetWireMonitorItem(item))
        add(Patch, item);
}

// ---- Templates --------------------------------------------------------------------------

uint32_t TuPatchVisual::TerminalFlow(const TuModule& M, int32_t T) const {
    if (T < 0 || T >= M.LengthTabFaders) return 0;
    const TTabFaderElmt& e = M.TabFaders[size_t(T)];
    // The flow of the control's event comes before the one stored in the fader entry, which serves
    // while there is no live control or it has no event.
    return e.Control && !e.Control->IsDestroyed() && e.Control->EVT ? uint32_t(e.Control->EVT->FlowType)
                                                                    : e.FlowType;
}

void TuPatchVisual::LearnAttachment(int32_t FromModule, int32_t FromTerm, TTerminalType FromKind,
                                    int32_t ToModule, int32_t ToTerm) {
    const auto& learn = PatchEditorServices().LearnAttachment;
    // Learning needs both the callback and the user's template mode; otherwise a wire drawn by
    // hand leaves no trace here.
    if (!learn || !TarvoSettings.CreateAITemplatesMode.IsOn()) return;
    TuModule* from = ModuleAt(FromModule);
    TuModule* to = ModuleAt(ToModule);
    if (!from || !to || FromTerm < 0 || FromTerm >= from->LengthTabFaders) return;
    // From and To follow the drag, not the signal. A wire pulled from an inlet of A to an outlet
    // of B records B as the module to attach, with A's inlet kind, flow and caption as the
    // situation it fits.
    learn(to->Num, to->GetCaption(), int32_t(FromKind), TerminalFlow(*from, FromTerm),
          TerminalCaption(*from, FromTerm), ToTerm);
}

void TuPatchVisual::ShowTemplates(float X, float Y, const TPatchHit& Hit, const std::string& DropFile,
                                  TShiftState Shift) {
    const TPatchEditorServices& s = PatchEditorServices();
    if (!Patch || !s.CreateTemplateList) return;
    // Each setter may be absent on its own; the variables it would set are then skipped and the
    // list is still shown.
    const auto setInt = [&](const char* n, int64_t v) {
        if (s.SetIntegerVar) s.SetIntegerVar(n, v);
    };
    const auto setStr = [&](const char* n, const std::string& v) {
        if (s.SetStringVar) s.SetStringVar(n, v);
    };
    // The same patch id goes to the target variable and to the list, and the variables are set
    // before CreateTemplateList is called.
    const int64_t uid = Patch->UID();
    if (s.SetTargetPatchVar) s.SetTargetPatchVar(uid, Patch);
    setInt("MOUSE_X", int64_t(X));
    setInt("MOUSE_Y", int64_t(Y));
    setInt("CONTROL_PRESSED", (Shift & (ssCtrl | ssCommand)) ? 1 : 0);
    setInt("SHIFT_PRESSED", (Shift & ssShift) ? 1 : 0);
    setInt("ALT_PRESSED", (Shift & ssAlt) ? 1 : 0);
    setInt("ON_WIRE", Hit.Kind == TPatchHit::hkWire ? 1 : 0);
    setInt("EMPTY_ZONE", Hit.Kind == TPatchHit::hkNone ? 1 : 0);
    // The source: the terminal clicked, or the outlet of the wire clicked.
    int32_t mi = Hit.ModuleIndex, ti = Hit.Terminal;
    TTerminalType kind = Hit.TerminalKind;
    // A wire hit is described by its outlet end, so a template sees the same source variables as
    // for a click on that outlet; ON_WIRE tells the two apart.
    if (Hit.Kind == TPatchHit::hkWire) {
        const TPatchWire& w = Patch->Wires()[size_t(Hit.WireIndex)];
        mi = w.SrcModule;
        ti = w.SrcTerm;
        kind = TTout;
    }
    TuModule* m = ModuleAt(mi);
    // Set even when no module was hit, with null here and -1, 0 or an empty text below, so that
    // values from an earlier click do not linger.
    if (s.SetModuleVar) s.SetModuleVar("SRC_MODULE", m);
    setInt("SRC_MODULE_ID", m ? m->Num : -1);
    setInt("SRC_TERM_NUM", m ? ti : -1);
    setInt("SRC_TERM_IN_OUT", m && ti >= 0 ? int64_t(kind) : 0);
    const TTabFaderElmt* e = m && ti >= 0 && ti < m->LengthTabFaders ? &m->TabFaders[size_t(ti)] : nullptr;
    setStr("SRC_TERM_NAME", e ? TerminalCaption(*m, ti) : "");
    // SRC_TERM_NAME holds the caption of the live control if there is one, while this is the
    // caption stored in the fader entry; the two can differ.
    setStr("SRC_SAVED_NAME", e ? e->Caption : "");
    setInt("SRC_TERM_FLOW_TYPE", e ? int64_t(TerminalFlow(*m, ti)) : 0);
    setStr("DROP_FILENAME", DropFile);
    setStr("DROP_FILEEXT", DropFile.empty() ? "" : uFileGetExt(DropFile));
    s.CreateTemplateList(Patch, X, Y, (Shift & ssAlt) != 0, uid);
}

} // namespace tarvo

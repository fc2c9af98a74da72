// Generated workspaces saved, opened again and saved again: every saved
// setting of every rack, patch, control panel, module, control, grid section
// and grid element comes back with the value it was given, every bus module
// writes or reads the same bus with the colour the binds panel gave it, and
// a file saved again after it was opened is the same byte for byte; what a
// panel was given in the interface builder is kept too, and so are the
// fixtures of the plots. A patch duplicated, copied and pasted or brought
// back by an undo holds what it held, as a saved and opened one does.
// TARVO_DOCUMENT_SEEDS gives how many seeds run (a handful by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "app/grid/uGridElement.h"
#include "app/panels/panIB.h"
#include "app/remote/panBinds.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uShowSwitch.h"
#include "core/model/uEVT.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uSubPatch.h"
#include "modules/panels/papgDrawStep.h"
#include "modules/presets/pgPreset.h"
#include "primitives/uBlockRoutines.h"
#include "tests/app/GridTestSupport.h"
#include "tests/app/LightRigSupport.h"

namespace tarvo::test {
namespace {

constexpr int32_t SubPatchNum = 6;

// Module types left out of generated patches: they open devices, windows or
// other programs when they are made, which a document test has no use for;
// the settings modules ("Preset Settings", grid section settings) show the
// lines of another panel as their own.
bool LeftOutOfGeneratedPatches(int32_t Num) {
    const std::optional<TModuleTypeResolved> r = TModuleTypeTable::Global().Resolve(Num, -1, -1);
    if (!r) return true;
    const std::string& c = r->Entry.ClassName;
    for (const char* word :
         {"Device",  "Camera",   "NDI",      "Web",       "Shell",     "Shutdown", "Video", "Player",
          "Sampler", "Recorder", "Script",   "Serial",    "Network",   "UDP",      "TCP",   "MQTT",
          "Modbus",  "HID",      "Joystick", "Procedure", "Load",     "Laser", "_Settings"})
        if (c.find(word) != std::string::npos) return true;
    return false;
}

// A line a user sets and the document keeps (buttons, captions, file names
// and embedded panels aside: they name other files or have their own tests).
bool Settable(const TuControlBase& C, const TSettingsType& S) {
    // The names of a "Preset" module's presets are those of the presets it holds.
    if (S.SavedName == "comma text" && dynamic_cast<const TpgTarvo_Preset_Module*>(&C)) return false;
    // A step panel can be edited while its module's lock is off: the lock is what is kept.
    if (S.SavedName == "edition enabled" &&
        dynamic_cast<const TuStepPanel*>(S.PropTarget ? S.PropTarget : &C))
        return false;
    // Only what sits on a patch's face (or a rack) goes into the builder too.
    if (S.SavedName == "also visible in IB" && !dynamic_cast<const TuControlPanel*>(C.Owner()) &&
        !dynamic_cast<const TuRack*>(&C) && !dynamic_cast<const TuControlPanel*>(&C))
        return false;
    if (S.DontSave || S.ReadOnly || S.Invisible) return false;
    // The grid lays out what it holds: an element's place and size follow from
    // its line, start and duration, a section's from the grid's.
    if (S.SavedName == "left" || S.SavedName == "top" || S.SavedName == "width" || S.SavedName == "height")
        for (const TuComponent* o = C.Owner(); o; o = o->Owner())
            if (dynamic_cast<const TuGridPanel*>(o)) return false;
    // Where a panel sits in the interface builder and back home: written by
    // the save from the places it has, never typed.
    for (const char* kept :
         {"IB left", "IB top", "IB width", "IB height", "location left", "location top", "location width",
          "location height", "memo minimized in IB", "memo minimized", "memo reduced"})
        if (S.SavedName == kept) return false;
    switch (S.SettingType) {
    case llColor:
    case llBoolean:
    case llInteger:
    case llList:
    case llFloat:
        return true;
    case llString:
        return S.SubType == stNormal;
    default:
        return false;
    }
}

int32_t ListCount(const std::string& AList) {
    if (AList.empty()) return 0;
    int32_t n = 1;
    for (char c : AList)
        n += c == ',';
    return n;
}

// One line given a value of its kind other than the one it has.
void GiveLine(TuControlBase& C, int32_t I, std::mt19937& R) {
    TSettingsType& s = C.Settings[size_t(I)];
    TEVT now(nullptr, 1), ev(nullptr, 1);
    C.GetSettingValue(I, &now);
    ev.setLen(1);
    auto between = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(R); };
    switch (s.SettingType) {
    case llColor:
        ev.SetColorArrayValue(0, TAlphaColor(R() | 0xFF000000u));
        break;
    case llBoolean:
        ev.Pvalue[0] = now.GetValue() != 0 ? 0.0f : 1.0f;
        break;
    case llInteger: {
        const float lo = s.Max > s.Min ? s.Min : 0, hi = s.Max > s.Min ? s.Max : 1000;
        ev.Pvalue[0] = std::round(between(lo, hi));
        break;
    }
    case llList: {
        const int32_t n = std::max(ListCount(s.List), 2);
        ev.Pvalue[0] = float((int32_t(now.GetValue()) + 1 + int32_t(R() % uint32_t(n - 1))) % n);
        break;
    }
    case llFloat: {
        // Unbounded lines (places, sizes, times) take what a user types: positive numbers above the
        // smallest sizes panels keep.
        const float lo = s.Max > s.Min ? s.Min : 120, hi = s.Max > s.Min ? s.Max : 400;
        ev.Pvalue[0] = between(lo, hi);
        break;
    }
    case llString:
        ev.SetText("text " + std::to_string(R() % 100000));
        break;
    default:
        return;
    }
    C.SetSettingValue(I, &ev);
}

std::string LineValue(TuControlBase& C, int32_t I) {
    const TSettingsType& s = C.Settings[size_t(I)];
    TEVT ev(nullptr, 1);
    C.GetSettingValue(I, &ev);
    std::ostringstream o;
    switch (s.SettingType) {
    case llColor:
        o << std::hex << ev.GetColorValue();
        break;
    case llString:
        o << '"' << ev.GetText() << '"';
        break;
    default:
        o << ev.GetValue();
        break;
    }
    return o.str();
}

// The controls and panels of a sub-patch's later voices are copies of
// voice 1's, made again as it loads (in an order of their own).
bool LaterVoiceCopy(TuComponent* C) {
    auto* b = dynamic_cast<TuControlBase*>(C);
    if (!b) return false;
    auto* mp = dynamic_cast<TuModulePanel*>(C);
    auto* m = dynamic_cast<TuModule*>(mp && mp->Module() ? mp->Module() : b->GetModuleParent());
    auto* sp = m ? dynamic_cast<TSubPatch*>(m->Patch()) : nullptr;
    auto* h = sp ? dynamic_cast<TpgSub_Patch*>(sp->Holder()) : nullptr;
    return h && h->patch() != sp;
}

// "module N" for what a patch's module shows on a panel (N its rank in its
// patch; "module N / module M" inside a sub-patch), empty for anything else.
std::string ModuleOf(TuComponent* C) {
    auto* b = dynamic_cast<TuControlBase*>(C);
    if (!b) return {};
    auto* mp = dynamic_cast<TuModulePanel*>(C);
    auto* m = dynamic_cast<TuModule*>(mp && mp->Module() ? mp->Module() : b->GetModuleParent());
    std::string name;
    while (m) {
        auto* p = dynamic_cast<TuPatch*>(m->Patch());
        int32_t at = -1;
        for (int32_t i = 0; p && i < p->TabModulesLength(); ++i)
            if (p->findModuleByIndex(i) == m) at = i;
        if (at < 0) return {};
        name = "module " + std::to_string(at) + (name.empty() ? "" : " / " + name);
        auto* sp = dynamic_cast<TSubPatch*>(p);
        m = sp ? dynamic_cast<TuModule*>(sp->Holder()) : nullptr;
    }
    return name;
}

// Every object of the racks' tree with settings, named by its place: the
// kind of each owner down from the rack and its rank among its kind.
// A module's controls and a control panel's are walked, not the parts they
// are made of (a piano roll's pattern panes save their notes, not lines).
void Walk(TuComponent* C, const std::string& APath,
          const std::function<void(TuControlBase&, const std::string&)>& F, int32_t ALevels = -1) {
    // A patch's preset strip is kept with its patch once it holds a preset.
    if (auto* ps = dynamic_cast<TuPresetPanel*>(C);
        ps && ps->GetNbPresets() == 0 && dynamic_cast<TuControlPanel*>(ps->Owner()))
        return;
    // A panel without its tool bar shown makes no tool-bar control when it
    // loads: the lines of those it has are of no control that shows.
    if (auto* b = dynamic_cast<TuControlBase*>(C); b && b->isToolBarControl)
        if (auto* p = dynamic_cast<TuPanel*>(C->Owner()); p && !(p->GetShowHeader() && p->ShowToolBar))
            return;
    // The switch that stands for a hidden panel comes and goes with it.
    if (dynamic_cast<TuShowSwitch*>(C)) return;
    if (LaterVoiceCopy(C)) return;
    // Lines of a control whose settings are not edited are no user's.
    if (auto* b = dynamic_cast<TuControlBase*>(C); b && b->CanEditSettings) F(*b, APath);
    if (ALevels == 0) return;
    const int32_t below =
        dynamic_cast<TuModule*>(C) || dynamic_cast<TuControlPanel*>(C) ? 0 : (ALevels > 0 ? ALevels - 1 : -1);
    std::map<std::string, int32_t> rank;
    for (int32_t i = 0; i < C->ComponentCount(); ++i) {
        TuComponent* k = C->Components(i);
        // Ranked among the objects walked: the copies are not.
        if (LaterVoiceCopy(k)) continue;
        const std::string kind = k->ClassName();
        // A tool-bar control by its caption: the others keep their ranks whether it was made or not.
        if (auto* b = dynamic_cast<TuControlBase*>(k); b && b->isToolBarControl)
            Walk(k, APath + "/" + b->GetCaption(), F, below);
        // A rack's patch panel by its patch: the interface builder gives it back at the end.
        else if (auto* cp = dynamic_cast<TuControlPanel*>(k); cp && dynamic_cast<TuRack*>(C)) {
            const auto& ps = static_cast<TuRack*>(C)->Patches;
            const auto at = std::find(ps.begin(), ps.end(), cp->Patch());
            Walk(k, APath + " patch " + std::to_string(at - ps.begin() + 1) + " panel", F, below);
        }
        // What a module shows on a patch's panel by its module: the interface
        // builder gives it back at the end.
        else if (const std::string m = dynamic_cast<TuControlPanel*>(C) ? ModuleOf(k) : std::string();
                 !m.empty())
            Walk(k, APath + "/" + kind + " of " + m + "#" + std::to_string(rank[kind + m]++), F, below);
        // A grid element by its place in the grid: a loaded grid holds them in the order of time.
        else if (auto* e = dynamic_cast<TuGridElement*>(k))
            Walk(k,
                 APath + "/element line " + std::to_string(e->FLine) + " at " +
                     std::to_string(e->FStartSection),
                 F, below);
        else
            Walk(k, APath + "/" + kind + "#" + std::to_string(rank[kind]++), F, below);
    }
}

// The modules of a patch, and those of voice 1 of each sub-patch in it (the
// other voices are its copies).
void WalkModules(TuPatch& P, TuRack* ARack, const std::string& APath,
                 const std::function<void(TuControlBase&, const std::string&)>& F) {
    for (int32_t m = 0; m < P.TabModulesLength(); ++m) {
        auto* mod = dynamic_cast<TuModule*>(P.findModuleByIndex(m));
        if (!mod) continue;
        const std::string mp = APath + " module " + std::to_string(m);
        if (mod->Owner() != &P && mod->Owner() != ARack) Walk(mod, mp, F);
        if (auto* h = dynamic_cast<TInnerPatchHolder*>(mod); h && h->InnerPatchCount() > 0)
            WalkModules(*h->InnerPatch(0), ARack, mp + " voice 1", F);
    }
}

void WalkDocument(TuWorkspace_panel& W, const std::function<void(TuControlBase&, const std::string&)>& F) {
    if (TuPresetPanel* ps = W.Presets(); ps && ps->GetNbPresets() > 0) Walk(ps, "workspace presets", F);
    if (auto* g = dynamic_cast<TuGridPanel*>(W.GridPanel)) Walk(g, "grid", F);
    for (size_t r = 0; r < W.Racks().size(); ++r) {
        TuRack* rack = W.Racks()[r];
        const std::string rp = "rack " + std::to_string(r + 1);
        Walk(rack, rp, F);
        for (size_t p = 0; p < rack->Patches.size(); ++p) {
            TuPatch* patch = rack->Patches[p];
            const std::string pp = rp + " patch " + std::to_string(p + 1);
            if (patch->Owner() != rack) Walk(patch, pp, F);
            if (TuControlPanel* cp = patch->ControlPanel(); cp && cp->Owner() != rack && cp->Owner() != patch)
                Walk(cp, pp + " panel", F);
            WalkModules(*patch, rack, pp, F);
        }
    }
}

// A control's place and size in the interface builder: laid out there, not typed.
bool IBPlace(const TSettingsType& S) {
    return !S.DontSave && (S.SavedName == "IB left" || S.SavedName == "IB top" || S.SavedName == "IB width" ||
                           S.SavedName == "IB height");
}

using TDump = std::map<std::string, std::string>;

constexpr int32_t PlotCount = 2;

// What a fixture's panel sets, by plot and rank.
void DumpFixtures(TuMasterLightPanel& AMaster, TDump& D) {
    for (int32_t p = 0; p < PlotCount; ++p) {
        const auto& list = AMaster.Plot(p).FixturesList();
        for (size_t i = 0; i < list.size(); ++i) {
            const TuFixture& f = *list[i];
            std::ostringstream o;
            o << f.Caption() << " | " << f.Model << " | ramp " << f.RampCount << " | from " << f.BaseChannel
              << " | " << f.GetParametersListCommaText() << " | all " << f.VerboseMode << " | at " << f.Left
              << "," << f.Top << " | border " << std::hex << f.BorderColor;
            const std::string name = "plot " + std::to_string(p + 1) + " fixture " + std::to_string(i + 1);
            D[name] = o.str();
            for (size_t k = 0; k < f.Params().size(); ++k)
                D[name + " value " + std::to_string(k + 1)] = std::to_string(f.Params()[k]->Value());
        }
    }
}

// Every kept line of C, the bus of a bus module and the colour the binds panel gave it.
void DumpLines(TDump& d, TuControlBase& C, const std::string& APath) {
    C.CreateSettingsIfNeeded();
    // A panel that sizes itself (a module's shows its panel's line) has no size of its own to keep.
    TEVT autoSize(nullptr, 1);
    const bool sized =
        C.GetAutoSize() || (C.GetSettingIndex("auto resize") >= 0 &&
                            (C.GetSettingValueByName("auto resize", &autoSize), autoSize.GetValue() != 0));
    for (int32_t i = 0; i < int32_t(C.Settings.size()); ++i)
        if (const TSettingsType& s = C.Settings[size_t(i)];
            IBPlace(s) || (Settable(C, s) && !(sized && (s.SavedName == "width" || s.SavedName == "height"))))
            d[APath + " \"" + C.Settings[size_t(i)].SavedName + "\""] = LineValue(C, i);
    // The bus a bus module writes or reads, with the colour the binds panel gave it.
    const TBusRec* bus = nullptr;
    if (auto* set = dynamic_cast<TpgBus_Set_Data_or_Array*>(&C)) {
        bus = set->Bus();
        std::ostringstream o;
        o << std::hex << set->bindColor;
        d[APath + " bind colour"] = o.str();
    } else if (auto* get = dynamic_cast<TpgBus_Get_Data_or_Array*>(&C)) {
        bus = get->Bus();
    }
    if (bus || dynamic_cast<TpgBus_Get_Data_or_Array*>(&C)) {
        std::ostringstream o;
        if (bus)
            o << bus->Name << " in scope " << bus->targetindex << " colour " << std::hex << bus->bindColor;
        d[APath + " bus"] = bus ? o.str() : "none";
    }
}

TDump Dump(TuWorkspace_panel& W) {
    TDump d;
    if (auto* m = dynamic_cast<TuMasterLightPanel*>(W.DMXPanel)) DumpFixtures(*m, d);
    WalkDocument(W, [&](TuControlBase& C, const std::string& APath) { DumpLines(d, C, APath); });
    return d;
}

// One patch of a rack: the patch, its control panel wherever it sits, its modules.
TDump DumpPatch(TuPatch& P, TuRack& ARack) {
    TDump d;
    const auto lines = [&](TuControlBase& C, const std::string& APath) { DumpLines(d, C, APath); };
    Walk(&P, "patch", lines);
    if (TuControlPanel* cp = P.ControlPanel(); cp && cp->Owner() != &P) Walk(cp, "patch panel", lines);
    WalkModules(P, &ARack, "patch", lines);
    return d;
}

// The first item of ABefore that AAfter lacks or holds otherwise; empty when none.
std::string FirstDifference(const TDump& ABefore, const TDump& AAfter) {
    for (const auto& [item, value] : ABefore) {
        const auto it = AAfter.find(item);
        if (it == AAfter.end()) return item + " is gone (was " + value + ")";
        if (it->second != value) return item + " was " + value + ", came back " + it->second;
    }
    return {};
}

class DocumentRoundTrip : public GridDocumentTest {
  protected:
    // Array modules compute through the block routines as their values load.
    void SetUp() override {
        GridDocumentTest::SetUp();
        InitVector(false);
        Rig = std::make_unique<TGridLightRig>(Main());
        Binds = new TuBindsPanel(nullptr, 0, 0, 260, 400);
        IB = new TuIBPanel(nullptr, &Main());
        // As the main window says: the workspace in front is this one.
        ControlServices().CurrentWorkspace = [this]() -> TuControlBase* { return &Main(); };
        BusServices().BindsPanel = [this] { return static_cast<TuComponent*>(Binds); };
    }
    void TearDown() override {
        BusServices().BindsPanel = nullptr;
        ControlServices().CurrentWorkspace = nullptr;
        delete std::exchange(Binds, nullptr);
        delete std::exchange(IB, nullptr);
        Rig.reset();
        GridDocumentTest::TearDown();
    }
    // What the main window does once it shows the workspace: runs its queues,
    // and each patch's control panel takes its place in its rack.
    void ShowWorkspace() {
        ServeMainWindow();
        for (TuRack* rack : Main().Racks())
            for (TuPatch* p : rack->Patches)
                if (TuControlPanel* cp = p->ControlPanel(); IsLive(cp) && !cp->Owner()) {
                    cp->ChangeOwner(rack);
                    cp->SetParent(rack);
                }
    }
    TuBindsPanel* Binds = nullptr;
    TuIBPanel* IB = nullptr;
    std::unique_ptr<TGridLightRig> Rig;
    // Racks of every calculation mode, patches of modules of every family
    // with wires between them, and every line of every object set anew.
    void Generate(uint32_t ASeed) {
        std::mt19937 r(ASeed);
        std::vector<int32_t> types;
        for (int32_t n : TModuleTypeTable::Global().Numbers())
            if (!LeftOutOfGeneratedPatches(n)) types.push_back(n);
        std::sort(types.begin(), types.end());
        ASSERT_FALSE(types.empty());
        RecordProperty("module types", int(types.size()));
        const int32_t racks = 1 + int32_t(r() % 3);
        for (int32_t i = 0; i < racks; ++i) {
            TuRack* rack = Main().AddEmptyRack();
            rack->CalculationMode = TRackCalculationMode(r() % 3);
            const int32_t patches = 1 + int32_t(r() % 3);
            for (int32_t p = 0; p < patches; ++p) {
                TuPatch* patch = p == 0 ? rack->Patches[0] : rack->AddPatch();
                const int32_t modules = int32_t(r() % 5);
                for (int32_t m = 0; m < modules; ++m)
                    patch->AddModule(types[r() % types.size()], float(r() % 400), float(r() % 300));
                // A sub-patch of one to three voices, modules put into its first voice.
                if (r() % 3 == 0)
                    if (auto* sub = dynamic_cast<TpgSub_Patch*>(
                            patch->AddModule(SubPatchNum, float(r() % 400), float(r() % 300), "", "", false,
                                             1 + int32_t(r() % 3)))) {
                        const int32_t inner = 1 + int32_t(r() % 3);
                        for (int32_t m = 0; m < inner; ++m)
                            sub->patch()->AddModule(types[r() % types.size()], float(r() % 400),
                                                    float(r() % 300));
                    }
                // Presets stored as a person stores them: the patch as it stands.
                for (int32_t k = int32_t(r() % 3); k > 0 && patch->Presets(); --k)
                    patch->Presets()->AddNewPreset();
                for (int32_t w = 0; w < 2 * modules && patch->TabModulesLength() > 1; ++w) {
                    const int32_t n = patch->TabModulesLength();
                    patch->addConnexion(int32_t(r() % uint32_t(n)), int32_t(r() % 3), TTout,
                                        int32_t(r() % uint32_t(n)), int32_t(r() % 3), TTIn);
                }
            }
        }
        // Buses: writers in some patches, named from a few names in a scope
        // of their choosing, and readers of those names elsewhere; each bus
        // listed on the binds panel is given a colour there.
        std::vector<TpgBus_Get_Data_or_Array*> readers;
        for (TuRack* rack : Main().Racks())
            for (TuPatch* patch : rack->Patches)
                for (int32_t k = int32_t(r() % 4); k > 0; --k) {
                    const bool writer = r() % 2 == 0;
                    const std::string name = "BUS " + std::to_string(r() % 4);
                    if (writer) {
                        auto* m = dynamic_cast<TpgBus_Set_Data_or_Array*>(
                            patch->AddModule(r() % 2 ? ModuleTypeSetBus : ModuleTypeSetColorBus,
                                             float(r() % 400), float(r() % 300)));
                        if (!m) continue;
                        m->AddToBindsList = ToLongBool(r() % 3 != 0);
                        // Global buses (those the binds panel lists) as often as the other scopes.
                        m->target->setItemIndex(r() % 2 ? 0 : 1 + int32_t(r() % 3));
                        m->NameInlet->SetTextValue(name);
                    } else if (auto* m = dynamic_cast<TpgBus_Get_Data_or_Array*>(
                                   patch->AddModule(ModuleTypeGetBus, float(r() % 400), float(r() % 300)))) {
                        m->NameInlet->SetTextValue(name);
                        readers.push_back(m);
                    }
                }
        ServeMainWindow();
        // A reader named before its writer existed finds it at its next slow tick.
        for (TpgBus_Get_Data_or_Array* m : readers)
            m->ApplyChanges();
        Binds->UpdateBusesNames();
        for (TuItemBinding* item : Binds->Items())
            if (r() % 2 == 0) item->SetQuickColor(TAlphaColor(r() | 0xFF000000u));
        // Rack and workspace presets over what was built.
        for (TuRack* rack : Main().Racks())
            for (int32_t k = int32_t(r() % 3); k > 0 && rack->Presets(); --k)
                rack->Presets()->AddNewPreset();
        for (int32_t k = int32_t(r() % 3); k > 0 && Main().Presets(); --k)
            Main().Presets()->AddNewPreset();
        // Sections added to the grid by its command.
        for (int32_t k = int32_t(r() % 5); k > 0; --k)
            Grid->CallBack(Grid, MsgControl, idGridAddSection, 0);
        // Fixtures in both plots, of a few definitions, one to two copies
        // each, given what their panels set.
        static const std::vector<std::string> definitions[] = {
            {"Dimmer"}, {"Dim", "d,0,255", "R", "G", "B"}, {"Dimmer", "Pan", "Tilt", "Zoom"}};
        std::vector<TuFixture*> fixtures;
        for (int32_t p = 0; p < PlotCount; ++p)
            for (int32_t k = int32_t(r() % 4); k > 0; --k) {
                TuFixture* f = Rig->Master->Plot(p).CreateFixtureFromCommaText(
                    JoinCommaText(definitions[r() % std::size(definitions)], true), 1 + int32_t(r() % 2));
                if (!f) continue;
                f->SetCaption("FIX " + std::to_string(r() % 1000));
                f->Model = "model " + std::to_string(r() % 100);
                f->BorderColor = r() | 0xFF000000u;
                f->Left = float(r() % 600);
                f->Top = float(r() % 400);
                f->VerboseMode = r() % 2 == 0;
                for (TuFixtureParameter* prm : f->Params())
                    prm->SetValueDirect(float(r() % 101) / 100);
                fixtures.push_back(f);
            }
        // Grid elements on random lines and sections, each aimed at what a
        // person drops on a grid: a preset, a rack, a patch or a module's control.
        std::vector<TuComponent*> targets;
        auto presetsOf = [&](TuPresetPanel* APresets) {
            for (int32_t k = 0; APresets && k < APresets->GetNbPresets(); ++k)
                targets.push_back(APresets->PresetAt(k));
        };
        presetsOf(Main().Presets());
        for (TuRack* rack : Main().Racks()) {
            targets.push_back(rack);
            presetsOf(rack->Presets());
            for (TuPatch* patch : rack->Patches) {
                targets.push_back(patch);
                presetsOf(patch->Presets());
                for (int32_t m = 0; m < patch->TabModulesLength(); ++m)
                    if (TuModule* mod = patch->findModuleByIndex(m))
                        for (int32_t f = 0; f < mod->LengthTabFaders; ++f)
                            if (TuFader* c = mod->TabFader(f).Control) targets.push_back(c);
            }
        }
        for (int32_t k = int32_t(r() % 6); k > 0; --k)
            if (TuGridElement* e = Grid->AddElement(int32_t(r() % 4), double(r() % 12), 1 + double(r() % 4)))
                e->SetTargetObject(targets[r() % targets.size()]);
        // And some playing a fixture.
        for (int32_t k = fixtures.empty() ? 0 : int32_t(r() % 3); k > 0; --k)
            if (TuGridElement* e = Grid->AddElement(int32_t(r() % 4), double(r() % 12), 1 + double(r() % 4)))
                e->SetFixture(*fixtures[r() % fixtures.size()]);
        WalkDocument(Main(), [&](TuControlBase& C, const std::string&) {
            C.CreateSettingsIfNeeded();
            std::vector<int32_t> given;
            for (int32_t i = 0; i < int32_t(C.Settings.size()); ++i)
                if (Settable(C, C.Settings[size_t(i)]) && r() % 2 == 0) {
                    GiveLine(C, i, r);
                    given.push_back(i);
                }
            if (given.empty()) return;
            // As the settings inspector does after an edit: the control takes
            // the new values, then each edited line's own reaction runs.
            C.EditSettingsCallBackProc();
            for (int32_t i : given) {
                if (i >= int32_t(C.Settings.size())) break;
                const TSettingsType& s = C.Settings[size_t(i)];
                const TCallBackProc cb = s.AsyncCallBackProc    ? s.AsyncCallBackProc
                                         : s.DirectCallBackProc ? s.DirectCallBackProc
                                                                : s.CallbackProc;
                if (cb) cb(&C, MsgControl, s.CallbackID, 0);
            }
        });
        // The interface builder shown: what was set "also visible in IB" comes
        // in and is laid out there as the mouse does; hidden, each goes home
        // and keeps its place and size in the builder.
        ShowWorkspace();
        IB->SetCanShow(true);
        IB->SetVisible(true);
        for (TuControlBase* c : IB->IBControls()) {
            if (c->Owner() != IB) continue;
            c->SetLeft(float(r() % 900));
            c->SetTop(float(r() % 600));
            c->SetWidth(float(60 + r() % 400));
            c->SetHeight(float(40 + r() % 300));
        }
        IB->SetVisible(false);
    }
};

// The first line where two files part, with the section it is in; empty when they are the same.
std::string FirstDifferingLine(const std::string& A, const std::string& B) {
    std::istringstream a(A), b(B);
    std::string la, lb, section;
    for (int32_t n = 1;; ++n) {
        const bool ma = bool(std::getline(a, la)), mb = bool(std::getline(b, lb));
        if (!ma && !mb) return {};
        if (!ma || !mb || la != lb)
            return "line " + std::to_string(n) + " in " + section + ": \"" + (ma ? la : "<end>") +
                   "\" then \"" + (mb ? lb : "<end>") + "\"";
        if (!la.empty() && la[0] == '[') section = la;
    }
}

uint32_t SeedCount() {
    const char* n = std::getenv("TARVO_DOCUMENT_SEEDS");
    return n && *n ? uint32_t(std::strtoul(n, nullptr, 10)) : 4u;
}

// TARVO_DOCUMENT_SEED runs that one seed alone (the one a failure printed),
// or the first of those up to TARVO_DOCUMENT_SEEDS.
uint32_t FirstSeed() {
    const char* n = std::getenv("TARVO_DOCUMENT_SEED");
    return n && *n ? uint32_t(std::strtoul(n, nullptr, 10)) : 1u;
}

TEST_F(DocumentRoundTrip, EverySettingComesBackAndTheSecondSaveIsTheFirst) {
    size_t compared = 0;
    const uint32_t first = FirstSeed(),
                   last = std::getenv("TARVO_DOCUMENT_SEED") && !std::getenv("TARVO_DOCUMENT_SEEDS")
                              ? first
                              : std::max(first, SeedCount());
    for (uint32_t seed = first; seed <= last; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generate(seed);
        ASSERT_FALSE(HasFatalFailure());
        ShowWorkspace();
        const TDump before = Dump(Main());
        const std::string a = Dir + "/generated.wkp", b = Dir + "/generated-again.wkp";
        ASSERT_TRUE(Main().SaveName(a, true, false));
        ASSERT_TRUE(Main().ClearAll(true, false));
        ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
        EXPECT_FALSE(Main().LastLoadPartial);
        ShowWorkspace();
        const TDump after = Dump(Main());
        compared += before.size();
        // The smallest differing item first: the first line in order that differs.
        EXPECT_EQ(FirstDifference(before, after), "") << "seed " << seed;
        // Controls made only once shown (tool bars) may first appear in the
        // second file; from then on each save is the one before.
        ASSERT_TRUE(Main().SaveName(b, true, false));
        ASSERT_TRUE(Main().ClearAll(true, false));
        ASSERT_TRUE(Main().OpenName(b, false, false, true, -1));
        ShowWorkspace();
        const std::string c = Dir + "/generated-third.wkp";
        ASSERT_TRUE(Main().SaveName(c, true, false));
        EXPECT_EQ(FirstDifferingLine(FileBytes(b), FileBytes(c)), "") << "seed " << seed;
        ASSERT_TRUE(Main().ClearAll(true, false));
        // What the main loop runs between one document and the next: left
        // waiting, the messages of every seed would pile up in the queues.
        ServeMainWindow();
        if (HasFailure()) break;
    }
    RecordProperty("settings compared", int(compared));
    std::printf("%zu settings compared over %u seeds\n", compared, last - first + 1);
}

// A patch duplicated, copied and pasted, or brought back by an undo holds
// what it held, line for line, as it does once saved and opened: its modules,
// its panel, the buses its modules write and read with their colours.
TEST_F(DocumentRoundTrip, APatchDuplicatedPastedOrUndoneKeepsWhatAFileKeeps) {
    enum TWay { wDuplicate, wCopyAndPaste, wUndo };
    const struct {
        TWay Way;
        const char* Name;
    } ways[] = {{wDuplicate, "duplicated"}, {wCopyAndPaste, "copied and pasted"}, {wUndo, "undone"}};
    // Readers find their buses again, as their slow ticks would: a reader
    // made again finds a bus that one left waiting has not found yet.
    auto resolve = [this] {
        WalkDocument(Main(), [](TuControlBase& C, const std::string&) {
            if (auto* get = dynamic_cast<TpgBus_Get_Data_or_Array*>(&C)) get->ApplyChanges();
        });
    };
    size_t compared = 0;
    for (uint32_t seed = FirstSeed(); seed < FirstSeed() + 4; ++seed)
        for (const auto& way : ways) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + way.Name);
            Generate(seed);
            ASSERT_FALSE(HasFatalFailure());
            ShowWorkspace();
            for (TuRack* rack : Main().Racks())
                for (TuPatch* p : std::vector<TuPatch*>(rack->Patches)) {
                    resolve();
                    TDump before = DumpPatch(*p, *rack);
                    const std::vector<TuPatch*> had = rack->Patches;
                    TuPatch* other = p;
                    if (way.Way == wDuplicate) {
                        other = rack->DuplicatePatch(p);
                    } else if (way.Way == wCopyAndPaste) {
                        TuControlPanel* cp = p->ControlPanel();
                        ASSERT_NE(cp, nullptr);
                        cp->CallBack(cp, MsgControl, idCpCopyPatch, 0);
                        cp->CallBack(cp, MsgControl, idCpPastePatch, 0);
                        other = nullptr;
                        for (TuPatch* q : rack->Patches)
                            if (std::find(had.begin(), had.end(), q) == had.end()) other = q;
                    } else {
                        ASSERT_TRUE(p->StoreUndoStep());
                        ASSERT_NE(p->AddModule(38, 5, 5), nullptr);
                        ASSERT_TRUE(p->UndoStep());
                    }
                    ASSERT_NE(other, nullptr);
                    ShowWorkspace();
                    resolve();
                    TDump after = DumpPatch(*other, *rack);
                    // A copy is captioned after its source with its number.
                    if (other != p)
                        for (TDump* d : {&before, &after})
                            d->erase("patch \"caption\"");
                    compared += before.size();
                    EXPECT_EQ(FirstDifference(before, after), "") << "seed " << seed << ", " << way.Name;
                }
            ASSERT_TRUE(Main().ClearAll(true, false));
            ServeMainWindow();
            if (HasFailure()) return;
        }
    std::printf("%zu settings compared\n", compared);
}

} // namespace
} // namespace tarvo::test

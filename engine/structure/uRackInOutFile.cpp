// TuRackInOutPanel: the strip's data inside a rack or workspace document, the
// strip on its own in a file, and its part of rack presets.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/services/uIDList.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackStripItem.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

namespace {

// The racks of the workspace that holds the strip's rack (none for a strip
// outside a workspace).
const std::vector<TuRack*>* WorkspaceRacks(TuRackStripHost* AHost) {
    // A null host, a host whose control is not a TuRack and a rack outside a workspace all give
    // null. Otherwise the result points at the workspace's own list, so a position found in it
    // holds only while no rack is added, removed or moved.
    auto* rack = AHost ? dynamic_cast<TuRack*>(AHost->RackControl()) : nullptr;
    return rack && rack->Workspace() ? &rack->Workspace()->Racks() : nullptr;
}

// Rounds before comparing, so 0.8 counts as on and 0.3 as off.
bool SwitchOn(const TuFader* S) {
    return std::nearbyint(S->EVT->GetValue()) == 1.0f;
}

} // namespace

// A function-local static, made on the first call: what is installed through the returned
// reference is what LoadStrip later reads.
TStripDeviceServices& StripDeviceServices() {
    static TStripDeviceServices s;
    return s;
}

// A listed character becomes one blank instead of vanishing, and only the outer blanks are
// trimmed: "Out:1*" turns into "Out 1 " and then "OUT 1". Runs of blanks inside the name stay as
// they are.
std::string CleanStripDeviceName(const std::string& AName) {
    std::string s = AName;
    for (char& ch : s) {
        // The tests against 145 and 147 need the unsigned value, since a signed char could never
        // equal them.
        const auto c = static_cast<unsigned char>(ch);
        if (std::string_view("\"%'*/:<=>?\\`{}|").find(ch) != std::string_view::npos || c == 145 || c == 147)
            ch = ' ';
    }
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(' ');
    // A name of blanks alone has no first non-blank, and substr would throw on npos; the test
    // gives an empty string instead.
    s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Item controls go to sections named from S, a key and the item's position, while counts, flags
// and sources are keys of section S. With S "RA", the second item's gain is section RAGAIN1 and
// its caption key SPA1 of RA. An item gets just one of SRA, SLH and SPA, because LoadStrip picks
// its branch by which of them exists.
void TuRackInOutPanel::SaveData(TuMemIniFile& AIniFile, const std::string& S) {
    TuPanel::SaveData(AIniFile, S);
    Gain->SaveData(AIniFile, S + "GAIN");
    if (ftyp == tisOutput) {
        if (Solo) Solo->SaveData(AIniFile, S + "SOLO");
        if (Mute) Mute->SaveData(AIniFile, S + "MUTE");
        if (Onoff) Onoff->SaveData(AIniFile, S + "ONOFF");
    }
    AIniFile.WriteInteger(S, "CNT", int32_t(Devices.size()));
    const std::vector<TuRack*>* racks = WorkspaceRacks(FHost);
    for (size_t k = 0; k < Devices.size(); ++k) {
        TuItemDeviceRackInOut* it = Devices[k];
        const std::string i = std::to_string(k);
        it->SaveData(AIniFile, S + "ITEM" + i);
        AIniFile.WriteBool(S, "ENABLED" + i, it->GetEnabled());
        if (it->GainItem) it->GainItem->SaveData(AIniFile, S + "GAIN" + i);
        if (it->Mute) it->Mute->SaveData(AIniFile, S + "MUTE" + i);
        if (it->Solo) it->Solo->SaveData(AIniFile, S + "SOLO" + i);
        if (it->PreFader) it->PreFader->SaveData(AIniFile, S + "PRE" + i);
        AIniFile.WriteBool(S, "MINI" + i, it->GetMinimizedProp());
        // A source rack is saved as its position in the workspace, so the racks must stand in the
        // same order when LoadStrip reads it. A rack outside the list is written as -1, which
        // LoadStrip leaves out.
        if (it->srcrack) {
            int32_t idx = -1;
            if (racks)
                if (auto pos = std::find(racks->begin(), racks->end(), it->srcrack); pos != racks->end())
                    idx = int32_t(pos - racks->begin());
            AIniFile.WriteInteger(S, "SRA" + i, idx);
        } else if (it->FromGridLine) {
            const TRackLineSource* l = it->SrcLineSource();
            // LoadStrip only tests that SLH exists; it finds the header by SLHID.
            AIniFile.WriteInteger(S, "SLH" + i, l ? l->LineIndex() : -1);
            AIniFile.WriteString(S, "SLHID" + i, std::to_string(it->srcUID));
        } else {
            // Reached also by an item without a source, whose caption LoadStrip set to the saved
            // name.
            AIniFile.WriteString(S, "SPA" + i, it->GetCaption());
        }
    }
}

bool TuRackInOutPanel::LoadStrip(TuMemIniFile& AIniFile, const std::string& S) {
    bool whole = true;
    try {
        Gain->LoadData(AIniFile, S + "GAIN");
        if (ftyp == tisOutput) {
            // The default stereo output made at creation gives way to the saved items.
            ClearDevices();
            if (Solo) Solo->LoadData(AIniFile, S + "SOLO");
            if (Mute) Mute->LoadData(AIniFile, S + "MUTE");
            if (Onoff) Onoff->LoadData(AIniFile, S + "ONOFF");
        }
        // Comes after the gain and the mute are read, so that the strip's coefficient follows the
        // loaded values.
        RecomputeCoeffGain();
        // Bounds the loop whatever the file says: a missing count gives 0, -3 gives 0 and 5000
        // gives 4096.
        const int32_t n = std::clamp<int32_t>(int32_t(AIniFile.ReadInteger(S, "CNT", 0)), 0, 4096);
        const std::vector<TuRack*>* racks = WorkspaceRacks(FHost);
        for (int32_t k = 0; k < n; ++k) {
            const std::string i = std::to_string(k);
            TuItemDeviceRackInOut* it = nullptr;
            if (AIniFile.ValueExists(S, "SPA" + i) && !KioskPolicy.ModeNoDevice.IsOn()) {
                const std::string name = AIniFile.ReadString(S, "SPA" + i, "");
                const auto& named = StripDeviceServices().Named;
                // Named compares with upper-cased captions, so the saved name is cleaned first.
                // Without the service, dev stays null and a placeholder is added.
                TuPatch* dev = named ? named(CleanStripDeviceName(name)) : nullptr;
                it = AddDeviceFrom(dev, true, true, true);
                // The placeholder carries the saved name, which RetreiveRackPatchDevicesByCaptions
                // later matches against a patch's caption.
                if (!dev && it) it->SetCaption(name);
            } else if (AIniFile.ValueExists(S, "SRA" + i)) {
                const int64_t idx = AIniFile.ReadInteger(S, "SRA" + i, -1);
                // Without a workspace, or with an index outside its list, no item is made and the
                // rest of this entry is skipped.
                if (racks && idx >= 0 && idx < int64_t(racks->size())) {
                    TuRack* src = (*racks)[size_t(idx)];
                    AddDeviceFrom(src, true, true, false);
                    // AddDeviceFrom answers null for a rack already listed, so the item is looked
                    // up; a repeated entry then loads onto the existing item.
                    it = GetDeviceItem(src);
                }
            } else if (AIniFile.ValueExists(S, "SLH" + i) && !KioskPolicy.ModeNoGrid.IsOn()) {
                // Line headers come with the grid; until then the item waits
                // for its header by id.
                const int64_t id = AIniFile.ReadInteger(S, "SLHID" + i, 0);
                TuComponent* found =
                    id != 0 && GetGlobalIDList() ? GetGlobalIDList()->GetComponent(id) : nullptr;
                auto* header = dynamic_cast<TuControlBase*>(found);
                // The id may belong to some other kind of component, so the header is taken only
                // if it is a live control that is also a line source.
                if (header && !header->IsDestroyed() && dynamic_cast<TRackLineSource*>(header)) {
                    AddDeviceFrom(header, true, false, false);
                    it = GetDeviceItem(header);
                } else if ((it = AddDeviceFrom(nullptr, true, true, true))) {
                    it->SetCaption("invalid");
                    it->srcUID = id;
                    // With this flag and srcUID set, SaveData takes its grid line branch for the
                    // item and writes the id again, with SLH as -1 while no header is bound.
                    it->FromGridLine = true;
                }
            }
            if (!it) continue;
            it->SetMinimized(AIniFile.ReadBool(S, "MINI" + i, true));
            it->SetEnabled(AIniFile.ReadBool(S, "ENABLED" + i, true));
            // Taken before the item's LoadData, which can replace the id that AddDeviceFrom left.
            const int64_t keepUID = it->srcUID;
            const std::string item = S + "ITEM" + i;
            if (AIniFile.SectionExists(item)) it->LoadData(AIniFile, item);
            // A live source keeps its own id; the saved one only binds a missing source.
            if (it->SrcPatch() || it->SrcRackHost()) it->srcUID = keepUID;
            // A missing section leaves the control at the value it got when the item was made; the
            // three controls below follow the same rule.
            if (it->GainItem && AIniFile.SectionExists(S + "GAIN" + i))
                it->GainItem->LoadData(AIniFile, S + "GAIN" + i);
            if (it->Mute && AIniFile.SectionExists(S + "MUTE" + i))
                it->Mute->LoadData(AIniFile, S + "MUTE" + i);
            if (it->Solo && AIniFile.SectionExists(S + "SOLO" + i))
                it->Solo->LoadData(AIniFile, S + "SOLO" + i);
            if (it->PreFader && AIniFile.SectionExists(S + "PRE" + i))
                it->PreFader->LoadData(AIniFile, S + "PRE" + i);
        }
        TuPanel::LoadData(AIniFile, S);
        // Needs the loop finished, as it binds by the saved ids that the items' LoadData brought
        // in. The layout comes last, when the list and its sources are settled.
        FindPatchDevices();
        ReorderChilds();
    } catch (const std::exception& E) {
        // The exception ends here, so a caller learns of the failure only from the result, which
        // LoadData drops.
        whole = false;
        TraceExceptionObjProcIdent(this, "LoadData", S, E);
    }
    return whole;
}

bool TuRackInOutPanel::SaveName(const std::string& AFilename) {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFilename, false);
    if (!ini) return false;
    try {
        // OpenName must read under the same name, since "RA" also begins the section names of the
        // controls and items, such as RAGAIN and RAITEM0.
        SaveData(*ini, "RA");
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "SaveName", AFilename, E);
    }
    return FinalSaveData(std::move(ini), "RACK", false);
}

bool TuRackInOutPanel::OpenName(const std::string& AFilename) {
    if (!uFileExists(AFilename)) return false;
    ClearDevices();
    // Devices still listed after the clearing would mix with those of the file, so the load is
    // refused.
    if (!IsEmpty()) return false;
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFilename, false);
    const bool ok = ini && LoadStrip(*ini, "RA");
    FinalLoadData(ini, false);
    return ok;
}

void TuRackInOutPanel::GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext,
                                            int32_t AScope) {
    if (Gain && Gain->SavedInPreset) AIniFile.WriteData(AContext, "GAIN", Gain->EVT->GetValue());
    auto sw = [&](TuSwitch* s, const char* key) {
        if (s && s->SavedInPreset) AIniFile.WriteBool(AContext, key, SwitchOn(s));
    };
    sw(Mute, "MUTE");
    sw(Solo, "SOLO");
    sw(Onoff, "ONOFF");
    // Items are keyed by position ("item0", "item1"), so a preset fits the list order it was
    // stored with.
    for (size_t i = 0; i < Devices.size(); ++i)
        Devices[i]->GetPresetStrRecursif(AIniFile, AContext + "item" + std::to_string(i), AScope);
}

void TuRackInOutPanel::SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext,
                                            float AFadeTime, int32_t AScope, int32_t AShape) {
    // The strip's own flag stops the whole recall, its items included.
    if (!SavedInPreset) return;
    if (Gain && Gain->SavedInPreset) {
        // A key missing from the preset falls back to the present value, so the control keeps its
        // setting; the switches below do likewise.
        const float g = AIniFile.ReadData(AContext, "GAIN", Gain->EVT->GetValue());
        // The gain gets the fade time and shape, while the switches are set directly to 0 or 1.
        Gain->SetValuePresetFade(g, AFadeTime, AShape, FadePresets);
        Gain->uFullPaint();
    }
    auto sw = [&](TuSwitch* s, const char* key) {
        if (!s || !s->SavedInPreset) return;
        s->SetValue(AIniFile.ReadBool(AContext, key, SwitchOn(s)) ? 1.0f : 0.0f, true);
        s->uFullPaint();
    };
    sw(Mute, "MUTE");
    sw(Solo, "SOLO");
    // A rack the grid plays keeps its switch: the grid decides.
    if (!(FHost && FHost->RackInGrid())) sw(Onoff, "ONOFF");
    for (size_t i = 0; i < Devices.size(); ++i)
        Devices[i]->SetPresetStrRecursif(AIniFile, AContext + "item" + std::to_string(i), AFadeTime, AScope,
                                         AShape);
}

} // namespace tarvo

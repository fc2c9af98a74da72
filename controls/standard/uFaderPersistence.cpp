// TuFader: the saved keys of a value (prefix + the fader's name + suffix, in
// the owner's section) and preset recall with fades.
#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uOwnRecord.h"
#include "controls/values/uPresetFades.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uIDList.h"

namespace tarvo {

namespace {

// Flows whose single value is a plain number (the "V" key).
constexpr uint32_t NumberFlows = ALL_DATA | SWITCH | ALL_NUMBER | GENERIC;
// Flows that preset fades move.
constexpr uint32_t FadingFlows = ALL_DATA | ALL_NUMBER;

bool RecordsAutomation(const TuControlBase& c) {
    return c.CanRecord && !KioskPolicy.ModeNoRecAutomation.IsOn();
}

// A stored length: a block count (read with its elements) or 0 / -1.
// Elements come only through ReadEVTArray, which refuses absurd counts.
void ReadStoredLength(TuMemIniFile& AIniFile, const std::string& S, const std::string& AKey, int64_t n,
                      TEVT& E) {
    // Any other length leaves E as it was, for example the -2 with which ReadValueKeys marks a
    // missing key.
    if (n > 0)
        AIniFile.ReadEVTArray(S, AKey, E);
    else if (n == 0 || n == -1)
        E.setLen(static_cast<int32_t>(n));
}

} // namespace

// A plain save also writes the fader's own record through SaveOwnRecord. The preset variant goes
// through the same doSaveData but leaves that record out, so a preset holds values and not
// settings.
void TuFader::SaveData(TuMemIniFile& AIniFile, const std::string& name) {
    doSaveData(AIniFile, name, false);
}

void TuFader::LoadData(TuMemIniFile& AIniFile, const std::string& name) {
    doLoadData(AIniFile, name, false);
}

void TuFader::SaveDataPreset(TuMemIniFile& AIniFile, const std::string& name) {
    doSaveData(AIniFile, name, true);
}

void TuFader::LoadDataPreset(TuMemIniFile& AIniFile, const std::string& name) {
    doLoadData(AIniFile, name, true);
}

// One query shared by the whole program, made on the first call and returned by reference so that
// it can be assigned. While it is empty, SaveOwnRecord treats no fader as a grid target.
std::function<bool(const TuControlBase*)>& GridTargetQuery() {
    static std::function<bool(const TuControlBase*)> query;
    return query;
}

// A fader that saves its settings writes the full record under nam. One that does not still gets
// its UID written, in the section nam + "SE", when the query calls it a grid target.
void SaveOwnRecord(TuFader& AControl, TuMemIniFile& AIniFile, const std::string& nam) {
    if (!AControl.SaveSettingsDisabled && !AControl.DontNeedSave)
        AControl.SaveSettingsData(AIniFile, nam);
    else if (GridTargetQuery() && GridTargetQuery()(&AControl))
        AControl.SaveUID(AIniFile, nam + "SE");
}

// The same flags choose the branch as in SaveOwnRecord, but the UID branch goes by the section
// found in the file and does not ask the query. The "SE" suffix must stay equal in both functions.
void LoadOwnRecord(TuFader& AControl, TuMemIniFile& AIniFile, const std::string& nam) {
    if (!AControl.SaveSettingsDisabled && !AControl.DontNeedSave)
        AControl.LoadSettingsData(AIniFile, nam);
    else if (AIniFile.SectionExists(nam + "SE"))
        AControl.LoadUID(AIniFile, nam + "SE");
}

// Writes the value under a key whose prefix depends on the flow type, and ReadValueKeys has to
// look for the same prefix. The own record comes before the DontNeedSave test, because a fader
// that keeps no value may still have to save its UID. A fader without a key name writes nothing.
void TuFader::doSaveData(TuMemIniFile& AIniFile, const std::string& S, bool AIsPreset) {
    const std::string N = SavedKeyName();
    if (N.empty()) return;
    if (!AIsPreset) SaveOwnRecord(*this, AIniFile, S + N);
    if (DontNeedSave) return;
    if (RecordsAutomation(*this)) SaveRecord(AIniFile, S + N);
    const TEVT& e = *EVT;
    const TFlowType ft = e.FlowType;
    const int32_t len = e.Flen;
    if (ft.isType(COLOR)) {
        if (len == 1)
            AIniFile.WriteColor(S, "COL" + N, e.RawCell(0));
        else if (len > 1)
            AIniFile.WriteDataArray(S, "COL" + N, e.DATA, len);
        else
            AIniFile.WriteInteger(S, "COL" + N + "L", static_cast<int64_t>(len));
    } else if (ft == ARRAY || SavedAsArray) {
        // An array that is null (-1) is stored with length 0, so it comes back empty rather than
        // null.
        if (len >= 1)
            AIniFile.WriteDataArray(S, "TAB" + N, e.DATA, len);
        else
            AIniFile.WriteInteger(S, "TAB" + N + "L", int64_t{0});
    } else if (ft.isType(ALL_TEXT)) {
        AIniFile.WriteString(S, "T" + N, e.GetText());
    } else if (ft.isType(HEXA) || ft.isType(BITWISE)) {
        // The 32 bits are written as an unsigned number: $FFFFFFFF becomes 4294967295, and the
        // cast in ReadValueKeys turns it back into the same bits.
        AIniFile.WriteInteger(S, "H" + N, static_cast<int64_t>(e.RawCell(0)));
    } else if (ft.isType(TRIGGER) || ft.isType(MIDI)) {
        // Nothing: a trigger or a MIDI message is no state.
    } else if (len == 1) {
        AIniFile.WriteFloat(S, "V" + N, e.Pvalue[0]);
    } else if (len > 1) {
        AIniFile.WriteDataArray(S, "TAB" + N, e.DATA, len);
    } else {
        // Only lengths below 1 arrive here. The length itself is stored, so an empty value (0) and
        // a null one (-1) stay distinct after loading.
        AIniFile.WriteInteger(S, "TAB" + N + "L", static_cast<int64_t>(len));
    }
}

// Loads in the order in which doSaveData writes: own record, automation record, value. With
// DontNeedSave the value is skipped, but the fader is still marked for repaint.
void TuFader::doLoadData(TuMemIniFile& AIniFile, const std::string& S, bool AIsPreset) {
    // The callbacks of loaded values may free the fader. When no component
    // began its destruction meanwhile, its own flags tell (no registry look-up
    // for each of the thousands of values a workspace loads).
    const uint64_t destroyed = ComponentDestructionCount();
    const std::string N = SavedKeyName();
    if (!AIsPreset && !N.empty()) LoadOwnRecord(*this, AIniFile, S + N);
    if (!DontNeedSave) {
        if (N.empty()) return;
        if (RecordsAutomation(*this)) LoadRecord(AIniFile, S + N);
        ReadValueKeys(AIniFile, S, N);
    }
    // IsDestroyed reads the fader's own memory, which is allowed only while the destruction count
    // has not moved. After a change, IsLive is asked instead, and the members below are touched
    // only if the fader is still there.
    if (ComponentDestructionCount() == destroyed ? IsDestroyed() : !IsLive(this)) return;
    RepaintIfVisible();
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
}

// Each branch ends right after its callback or setter, since those may free the fader. Code added
// behind them must not use e or a member without a new check.
void TuFader::ReadValueKeys(TuMemIniFile& AIniFile, const std::string& S, const std::string& N) {
    TEVT& e = *EVT;
    const TFlowType ft = e.FlowType;
    if (ft.isType(MIDI) || ft.isType(TRIGGER)) return;
    if (ft.isType(COLOR)) {
        if (AIniFile.ValueExists(S, "COL" + N)) {
            // The present colour is taken before setLen changes the length, and serves as the
            // default for ReadColor. An empty or null event has no cell to read, hence the 0.
            const uint32_t current = e.Flen > 0 ? e.RawCell(0) : 0;
            e.setLen(1);
            e.SetRawCell(0, AIniFile.ReadColor(S, "COL" + N, current));
        } else if (AIniFile.ValueExists(S, "COL" + N + "L")) {
            ReadStoredLength(AIniFile, S, "COL" + N, AIniFile.ReadInteger(S, "COL" + N + "L", int64_t{0}), e);
        }
        doCallBack1(0);
        return;
    }
    if (ft == ARRAY || SavedAsArray) {
        // Without a stored length the array keeps what it holds, and no callback is made.
        if (!AIniFile.ValueExists(S, "TAB" + N + "L")) return;
        const int64_t n = AIniFile.ReadInteger(S, "TAB" + N + "L", int64_t{0});
        ReadStoredLength(AIniFile, S, "TAB" + N, n, e);
        if (n > 0) doCallBack1(0);
        return;
    }
    if (ft.isType(HEXA) || ft.isType(BITWISE)) {
        const int64_t bits = AIniFile.ReadInteger(S, "H" + N, static_cast<int64_t>(e.RawCell(0)));
        e.SetRawCell(0, static_cast<uint32_t>(bits));
        doCallBack1(0);
        return;
    }
    if (ft.isType(ALL_TEXT)) {
        if (!AIniFile.ValueExists(S, "T" + N)) return;
        std::string text = AIniFile.ReadString(S, "T" + N, "");
        // A file the document names that moved since it was saved is searched
        // for; one that stays missing keeps its saved name.
        if (ft.isType(FILENAME)) LocateDocumentFile(text, this);
        SetTextValue(text);
        return;
    }
    if (!ft.isType(NumberFlows)) return; // list boxes restore their own value
    // -2 stands for "no length key", as doSaveData writes no length below -1 for a null value. A
    // missing key then counts as length 1, which leads to the "V" key of a single number.
    int64_t n = AIniFile.ReadInteger(S, "TAB" + N + "L", int64_t{-2});
    if (n == -2) n = 1;
    if (n > 1) {
        AIniFile.ReadEVTArray(S, "TAB" + N, e);
        doCallBack1(0);
    } else if (n == 1) {
        e.setLen(1);
        // The saved number is taken without the fader's limits. When the "V" key is missing,
        // DefaultValue is set.
        SetValueNoLimit(AIniFile.ReadData(S, "V" + N, DefaultValue));
    } else {
        ReadStoredLength(AIniFile, S, "TAB" + N, n, e);
    }
}

// Recalls a preset value, with a fade only for a single plain number. Text, colours, triggers and
// a recall with fades switched off go through LoadDataPreset and change at once.
void TuFader::LoadDataFade(TuMemIniFile& AIniFile, const std::string& S, float AFadeTime, int32_t AShape,
                           TLongBool AFadeEnabled) {
    const std::string N = SavedKeyName();
    if (N.empty()) return;
    const TFlowType ft = EVT->FlowType;
    if (!AFadeEnabled || !ft.isType(FadingFlows) || ft.isType(TRIGGER)) {
        LoadDataPreset(AIniFile, S);
        return;
    }
    int64_t n = AIniFile.ReadInteger(S, "TAB" + N + "L", int64_t{-2});
    if (n == -2) n = 1;
    if (n > 1) {
        // Arrays never fade.
        AIniFile.ReadEVTArray(S, "TAB" + N, *EVT);
        doCallBack1(0);
    } else if (n == 1) {
        EVT->setLen(1);
        // A fade still running on this fader is ended before the new one starts; otherwise two
        // fades could write the same value.
        SetFadeInactiveForTarget(this);
        // A missing "V" key yields the present value, so the fader fades to where it already is.
        // ReadValueKeys would go to DefaultValue instead.
        const float v = AIniFile.ReadData(S, "V" + N, EVT->Pvalue[0]);
        SetValuePresetFade(v, AFadeTime, AShape, AFadeEnabled);
    } else {
        ReadStoredLength(AIniFile, S, "TAB" + N, n, *EVT);
    }
}

// Reads the stored number without changing the fader. Here name is the section, and 0 is returned
// both for a fader without a key name and for a missing key.
float TuFader::ReadFloatValue(TuMemIniFile& AIniFile, const std::string& name) {
    const std::string N = SavedKeyName();
    if (N.empty()) return 0;
    return AIniFile.ReadData(name, "V" + N, 0);
}

} // namespace tarvo

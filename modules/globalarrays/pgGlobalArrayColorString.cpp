// The colour and string array owners: the data array module with other cells.
#include <algorithm>

#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/globalarrays/pgGlobalArrayUtils.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

namespace {

constexpr uint32_t OpaqueBlack = 0xFF000000u;

// Works on raw bits because a colour cell is not a number: white, 0xFFFFFFFF, is a NaN pattern
// when taken as a float. A null event, of length -1, gets no pass.
void FillBits(TEVT& E, uint32_t bits) {
    for (int32_t i = 0; i < E.Flen; ++i)
        E.SetRawCell(i, bits);
}

// Item i of a comma text, with wrap-around; empty for an empty text.
std::string WrappedItem(const std::vector<std::string>& items, int32_t i) {
    if (items.empty() || i < 0) return {};
    return items[size_t(i) % items.size()];
}

} // namespace

// ---- TpgGlobal_Array_Color ----

void TpgGlobal_Array_Color::CreateControls() {
    // Set before the base call, so that whatever the base creates can go by it. The colour
    // settings follow that call because the faders do not exist earlier.
    typ = tgvtColor;
    TpgGlobal_Array_Data::CreateControls();
    SetBackColor(Palette(clColorModuleColor));
    theInOutFader->EVT->FlowType = COLOR;
    FillBits(*theInOutFader->EVT, OpaqueBlack);
    for (int32_t i = 0; i < nbValues; ++i) {
        TuFader* f = valuesFader[i];
        f->EVT->FlowType = COLOR;
        f->ColorDialogEnabled = LongBoolTrue;
        PutRaw(*f, OpaqueBlack);
    }
    resetValues->EVT->FlowType = COLOR;
    resetValues->ColorDialogEnabled = LongBoolTrue;
    PutRaw(*resetValues, OpaqueBlack);
}

// With DontSaveDefaultValues on, cells equal to their reset colour are left out. The loader fills
// such gaps from the reset colours it has at that time, so the option and those colours must stay
// the same for a preset to come back as saved. The length is written in either case, since the
// remaining cells do not show it.
void TpgGlobal_Array_Color::SavePreset(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                       int32_t /*AScope*/) {
    try {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        const TEVT& e = *theInOutFader->EVT;
        const int32_t n = std::max(e.Flen, 0);
        AIniFile.WriteInteger(FName, "L", n);
        for (int32_t i = 0; i < n; ++i) {
            if (DontSaveDefaultValues && e.RawCell(i) == WrappedBits(resetValues->EVT, i)) continue;
            AIniFile.WriteColor(FName, std::to_string(i), e.RawCell(i));
        }
    } catch (const std::exception& ex) {
        TraceExceptionObjProc(this, "SavePreset", ex);
    }
}

// The fade time is not used: colours change at once. An isolated cell keeps its content but does
// not hold the length: if the preset is shorter, it is cut off with the rest.
void TpgGlobal_Array_Color::LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                               float /*AFadeTime*/, int32_t /*AScope*/, int32_t /*AShape*/,
                                               const TEVT* AIsolated) {
    try {
        const std::string section = GetPresetSection(AIniFile);
        if (section.empty() || !AIniFile.SectionExists(section)) return;
        {
            TGlobalArrayLock l(FName, FHash, FbusIndex);
            TEVT& e = *theInOutFader->EVT;
            const int32_t rs = int32_t(resetSize->EVT->GetValue());
            // With a reset size of 8 and a stored length of 5, the forced case gives 8 and the
            // other 5. Without a stored length, the forced case takes the reset size and the other
            // keeps the current length.
            const int64_t L = ForceResetSizeWhenLoading
                                  ? std::max<int64_t>(rs, AIniFile.ReadInteger(section, "L", rs))
                                  : AIniFile.ReadInteger(section, "L", std::max(e.Flen, 0));
            // Clamped while still 64 bits wide, so that a huge stored length cannot wrap when
            // narrowed.
            const int32_t n = int32_t(std::clamp<int64_t>(L, 0, GlobalArrayMaxValues));
            const int32_t old = std::max(e.Flen, 0);
            e.setLen(n);
            // Cells the array grew by are zeroed first, because isolated ones are skipped below
            // and others may take their present content as default.
            for (int32_t i = old; i < n; ++i)
                e.SetRawCell(i, 0);
            for (int32_t i = 0; i < n; ++i) {
                if (Isolated(AIsolated, i)) continue;
                const uint32_t d = DontSaveDefaultValues ? WrappedBits(resetValues->EVT, i) : e.RawCell(i);
                const uint32_t c = AIniFile.ReadColor(section, std::to_string(i), d);
                e.SetRawCell(i, c);
                if (i < nbValues) PutRaw(*valuesFader[i], c);
            }
            theInOutFader->NeedUpdate = LongBoolTrue;
            globalArraySetAll(FName, FHash, FbusIndex, e, true, false, false);
        }
        // The inner block ends before this call, so the lock taken there is released before
        // sending.
        processSendToNetwork(false);
    } catch (const std::exception& ex) {
        TraceExceptionObjProc(this, "LoadPreset", ex);
    }
}

// ---- TpgGlobal_Array_String ----

TuFader* TpgGlobal_Array_String::MakeField(int32_t AKind, const std::string& ACaption) {
    TuFader* f = TuFader::CreateTextField(this, AKind == 2 ? "reset comma text" : ACaption, "", 0, 0);
    f->EVT->FlowType = TEXT;
    if (AKind == 1) f->AllowZeroLenAsInput = LongBoolTrue;
    return f;
}

void TpgGlobal_Array_String::CreateControls() {
    typ = tgvtString;
    TpgGlobal_Array_Data::CreateControls();
    SetBackColor(Palette(clTextModuleColor));
    HasFadePresetOptions = 0;
    FadePresets = 0;
    // Four values need three commas, ",,,", to make four empty items. The max keeps a count of 0
    // from turning into a huge size_t.
    theInOutFader->EVT->SetText(std::string(size_t(std::max(nbValues - 1, 0)), ','));
    for (int32_t i = 0; i < nbValues; ++i)
        valuesFader[i]->EVT->SetText("");
    resetValues->EVT->SetText("");
}

// Copies the registry's list to the faders; faders past its end are emptied. Callers hold the
// array's lock, since the list is read by reference and must not change meanwhile.
void TpgGlobal_Array_String::ShowStrings() {
    int32_t cache = FbusIndex;
    PTGlobalArray a = globalArrayGetRecord(FName, FHash, cache);
    if (!a || !a->SL) return;
    const std::vector<std::string>& sl = *a->SL;
    for (int32_t i = 0; i < nbValues; ++i) {
        valuesFader[i]->EVT->SetText(size_t(i) < sl.size() ? sl[size_t(i)] : std::string());
        valuesFader[i]->NeedUpdate = LongBoolTrue;
    }
}

// The fader is the source here: its text goes into the registry, and the comma text is then read
// back from there so that both agree. One lock spans both steps, or another writer could come in
// between.
void TpgGlobal_Array_String::SetSingleValue(int32_t indexArray) {
    if (indexArray < 0 || indexArray >= nbValues) return;
    const std::string text = valuesFader[indexArray]->EVT->GetText();
    {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        globalArraySetString(FName, FHash, FbusIndex, indexArray, text, false, false);
        globalArrayGetAll(FName, FHash, FbusIndex, *theInOutFader->EVT);
        theInOutFader->NeedUpdate = LongBoolTrue;
    }
    processSendToNetwork(false);
}

// Goes the opposite way to SetSingleValue: the comma text is the source, and the faders follow
// from the list the registry holds afterwards.
void TpgGlobal_Array_String::SetAllValues() {
    {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        globalArraySetAll(FName, FHash, FbusIndex, *theInOutFader->EVT, false, false, false);
        ShowStrings();
    }
    processSendToNetwork(false);
}

// Pdata points to a std::string: the whole comma text for index -1, otherwise one item. Text that
// is already there returns early, so a change coming back is neither shown nor sent again.
void TpgGlobal_Array_String::notifyChanged(int32_t index, const void* Pdata, int32_t /*size*/,
                                           bool ASendToNetwork) {
    if (!Pdata) return;
    const std::string& s = *static_cast<const std::string*>(Pdata);
    TEVT& e = *theInOutFader->EVT;
    if (index == -1) {
        if (e.GetText() == s) return;
        e.SetText(s);
        theInOutFader->NeedUpdate = LongBoolTrue;
        {
            // The registry holds this lock already: it is re-entrant.
            TGlobalArrayLock l(FName, FHash, FbusIndex);
            ShowStrings();
        }
        if (ASendToNetwork) processSendToNetwork(false);
    } else if (index >= 0 && index < GlobalArrayMaxValues) {
        if (WrappedItem(SplitCommaText(e.GetText(), true), index) == s && !e.GetText().empty()) return;
        if (index < nbValues) {
            valuesFader[index]->EVT->SetText(s);
            valuesFader[index]->NeedUpdate = LongBoolTrue;
        }
        globalArrayGetAll(FName, FHash, FbusIndex, e);
        theInOutFader->NeedUpdate = LongBoolTrue;
        if (ASendToNetwork) processSendToNetwork(false);
    }
}

// Lays the reset texts over the comma text and leaves isolated items alone. It does not shorten
// the comma text: with 6 items and a reset size of 4, items 4 and 5 stay, unless the caller
// empties the text first, as doReset does.
void TpgGlobal_Array_String::fillDefaultInOutFader(const TEVT* AIsolated) {
    try {
        std::vector<std::string> R = SplitCommaText(resetValues->EVT->GetText(), true);
        if (R.size() == 1 && R[0].empty() && resetValues->EVT->GetText().empty()) R.clear();
        for (int32_t i = 0; i < nbValues; ++i)
            if (!Isolated(AIsolated, i)) valuesFader[i]->EVT->SetText("");
        const int32_t rs = std::clamp(int32_t(resetSize->EVT->GetValue()), 0, GlobalArrayMaxValues);
        const int32_t m = std::min(nbValues, rs);
        if (!R.empty())
            for (int32_t i = 0; i < m; ++i)
                if (!Isolated(AIsolated, i)) valuesFader[i]->EVT->SetText(R[size_t(i) % R.size()]);
        if (rs == 0) {
            R.clear();
        } else if (rs < int32_t(R.size())) {
            R.resize(size_t(rs));
        } else {
            if (R.empty()) R.emplace_back();
            // The count is taken before the list grows, so the given texts repeat: "a,b" with a
            // reset size of 5 becomes a, b, a, b, a. Without a reset text, all items are empty.
            const size_t k = R.size();
            for (size_t i = k; i < size_t(rs); ++i)
                R.push_back(R[i % k]);
        }
        std::vector<std::string> items = SplitCommaText(theInOutFader->EVT->GetText(), true);
        if (theInOutFader->EVT->GetText().empty()) items.clear();
        if (items.size() < R.size()) items.resize(R.size());
        for (size_t i = 0; i < R.size(); ++i)
            if (!Isolated(AIsolated, int32_t(i))) items[i] = R[i];
        theInOutFader->EVT->SetText(JoinCommaText(items, true));
        theInOutFader->NeedUpdate = LongBoolTrue;
    } catch (const std::exception& ex) {
        TraceExceptionProc("TpgGlobal_Array_String.fillDefaultInOutFader", ex);
    }
}

// The fields are filled first and the registry last, under one lock, so that no other holder of it
// meets half a reset. Sending waits until the lock is released.
void TpgGlobal_Array_String::doReset() {
    {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        theInOutFader->EVT->SetText("");
        fillDefaultInOutFader(nullptr);
        fillDefaultValuesFader(nullptr);
        globalArraySetAll(FName, FHash, FbusIndex, *theInOutFader->EVT, false, false, false);
    }
    processSendToNetwork(false);
}

// Takes the items from the registry's list instead of splitting the comma text. Empty items are
// stored too, so that the loader can tell them from missing ones.
void TpgGlobal_Array_String::SavePreset(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                        int32_t /*AScope*/) {
    TGlobalArrayLock l(FName, FHash, FbusIndex);
    PTGlobalArray a = l.Record();
    if (!a || !a->SL) return;
    const std::vector<std::string>& sl = *a->SL;
    AIniFile.WriteInteger(FName, "L", int64_t(sl.size()));
    for (size_t i = 0; i < sl.size(); ++i)
        AIniFile.WriteString(FName, std::to_string(i), sl[i]);
}

void TpgGlobal_Array_String::LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                                float /*AFadeTime*/, int32_t /*AScope*/, int32_t /*AShape*/,
                                                const TEVT* AIsolated) {
    try {
        const std::string section = GetPresetSection(AIniFile);
        if (section.empty() || !AIniFile.SectionExists(section)) return;
        {
            TGlobalArrayLock l(FName, FHash, FbusIndex);
            int64_t L;
            if (ForceResetSizeWhenLoading) {
                const int32_t rs = int32_t(resetSize->EVT->GetValue());
                L = std::max<int64_t>(rs, AIniFile.ReadInteger(section, "L", rs));
                // Must come before the text is read below: items the preset lacks then fall back
                // to the reset texts instead of the current ones.
                fillDefaultInOutFader(AIsolated);
            } else {
                L = AIniFile.ReadInteger(section, "L", nbValues);
            }
            const int32_t n = int32_t(std::clamp<int64_t>(L, 0, GlobalArrayMaxValues));
            const std::string current = theInOutFader->EVT->GetText();
            std::vector<std::string> items = SplitCommaText(current, true);
            if (current.empty()) items.clear();
            std::vector<std::string> S;
            S.reserve(size_t(n));
            for (int32_t i = 0; i < n; ++i) {
                const std::string ident = std::to_string(i);
                // Isolated and missing items take the present text, with wrap-around: if that is
                // "a,b", missing item 3 becomes b. ValueExists is asked because a stored empty
                // text is a value and must replace the old one.
                if (Isolated(AIsolated, i) || !AIniFile.ValueExists(section, ident)) {
                    S.push_back(WrappedItem(items, i));
                    continue;
                }
                std::string v = AIniFile.ReadString(section, ident, "");
                if (i < nbValues) {
                    valuesFader[i]->EVT->SetText(v);
                    valuesFader[i]->NeedUpdate = LongBoolTrue;
                }
                // Moved last, because the fader above still needs the text.
                S.push_back(std::move(v));
            }
            theInOutFader->EVT->SetText(JoinCommaText(S, true));
            theInOutFader->NeedUpdate = LongBoolTrue;
            globalArraySetAll(FName, FHash, FbusIndex, *theInOutFader->EVT, true, false, false);
        }
        processSendToNetwork(false);
    } catch (const std::exception& ex) {
        TraceExceptionObjProcIdent(this, "LoadPreset", FName, ex);
    }
}

} // namespace tarvo

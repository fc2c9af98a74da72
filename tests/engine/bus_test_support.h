#pragma once
// Test support of the bus modules: the bus families registered for a test,
// a bus module made in a patch with its name (and target) given as a user
// would, and MIDI events written and read as note numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uMIDIBusModules.h"

namespace tarvo::testing {

inline constexpr int32_t BusModuleNumbers[] = {ModuleTypeSetBus,      ModuleTypeGetBus,     ModuleTypeSetAudioBus,
                                               ModuleTypeGetAudioBus, ModuleTypeSetColorBus, ModuleTypeSetMIDIBus,
                                               ModuleTypeGetMIDIBus};

// The bus numbers a test's registration brought that the process did not
// know before: only these go again, so the program's own families (a form
// started by an earlier test of the process) stay for the tests after it.
inline std::vector<int32_t>& BusNumbersAddedByTests() {
    static std::vector<int32_t> added;
    return added;
}

inline void RegisterBusFamilies() {
    std::vector<int32_t>& added = BusNumbersAddedByTests();
    for (int32_t n : BusModuleNumbers)
        if (!TModuleTypeTable::Global().Known(n) && std::find(added.begin(), added.end(), n) == added.end())
            added.push_back(n);
    TModuleTypeTable::AddFamily(RegisterBusModules);
    TModuleTypeTable::AddFamily(RegisterMIDIBusModules);
}

inline void UnregisterBusFamilies() {
    for (int32_t n : BusNumbersAddedByTests())
        TModuleTypeTable::Global().Unregister(n);
    BusNumbersAddedByTests().clear();
}

// A bus module of type Num in P, named (and, for a Set module, scoped) through
// its inlets; the queued reports are delivered.
template <class M>
M* AddBusModule(TuPatch* P, int32_t Num, const std::string& Name, int32_t Target = btGlobal) {
    auto* m = dynamic_cast<M*>(P->AddModule(Num, 0, 0));
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    if constexpr (std::is_base_of_v<TpgBus_Set_Data_or_Array, M>) m->target->setItemIndex(Target);
    m->NameInlet->SetTextValue(Name);
    for (int i = 0; i < 2; ++i)
        ProcessMessagesQueue(qtMain);
    return m;
}

// Note-on messages (channel 1, velocity 100) of these note numbers.
inline void SetNotes(TuFader* F, const std::vector<uint8_t>& N) {
    F->EVT->setLen(static_cast<int32_t>(N.size()));
    for (size_t i = 0; i < N.size(); ++i)
        F->EVT->SetMIDIArrayValue(static_cast<int32_t>(i), TMIDI{1, 0x90, N[i], 100});
}

inline std::vector<int> Notes(const TEVT& E) {
    std::vector<int> n;
    for (int32_t i = 0; i < E.Flen; ++i)
        n.push_back(E.GetMIDIArrayValue(i)->Data1);
    return n;
}

} // namespace tarvo::testing

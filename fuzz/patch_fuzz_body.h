#pragma once
// One fuzz input as a patch file: loaded through the module factory with the
// structure families (sub-patches with their voices, procedures, ports, buses,
// quick links), run one block, saved again and emptied. Sub-patch voices and
// nesting are what make a small file ask for a huge tree, so the bounds of a
// patch tree are set low enough for one input to stay quick.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/model/uLists.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTreeBudget.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uMIDIBusModules.h"
#include "engine/structure/uMIDIPortModules.h"
#include "engine/structure/uPortBase.h"
#include "engine/structure/uPortModules.h"
#include "engine/structure/uProcedure.h"
#include "engine/structure/uQuickLink.h"
#include "engine/structure/uSubPatch.h"

namespace tarvo {

// The bounds each input loads under: a tree of this size loads in a few milliseconds.
inline constexpr int64_t FuzzPatchMaxModules = 2000;
inline constexpr int32_t FuzzPatchMaxDepth = 16;

// The families the inputs are made of.
inline void RegisterFuzzPatchFamilies() {
    for (TModuleTypeTable::TFamily family :
         {&RegisterPortBaseModules, &RegisterBusModules, &RegisterMIDIBusModules, &RegisterSubPatchModules,
          &RegisterProcedureModules, &RegisterQuickLinkModules, &RegisterAudioPortModules,
          &RegisterMIDIPortModules})
        TModuleTypeTable::AddFamily(family);
}

// What the modules need around them, made once for a fuzzing process (the
// engine tests have their own fixtures).
inline void PrepareFuzzPatchProcess() {
    static const bool ready = [] {
        SetGlobalIDList(new TuIDList);
        CreateMessagesHandlers();
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        TarvoSettings.SwitchesModulesList = new TModuleRefList;
        RegisterFuzzPatchFamilies();
        return true;
    }();
    (void)ready;
}

inline void FuzzPatchOnce(const uint8_t* data, size_t size) {
    TuMemIniFile ini("");
    ini.Items().SetText(std::string_view(reinterpret_cast<const char*>(data), size));
    SetPatchTreeLimits(FuzzPatchMaxModules, FuzzPatchMaxDepth);
    {
        TuPatch patch(nullptr);
        if (patch.LoadPatchData(ini, PatchKeyPrefix)) {
            patch.Process(false);
            TuMemIniFile out("");
            patch.SavePatchData(out, PatchKeyPrefix);
        }
    }
    SetPatchTreeLimits(0, 0);
    // What the modules posted for later concerns patches that are gone.
    for (int32_t q = 0; q < MessagesQueueCount; ++q)
        if (auto* h = MessagesHandler(static_cast<TMessagesQueueType>(q))) h->ClearPostedMsg();
}

} // namespace tarvo

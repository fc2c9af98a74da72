#pragma once
// One fuzz input as a global-array list file and as a value file: the bytes
// written as a list file inside a private bundle and expanded (with an include
// of itself and patterns over a few registered arrays), then read as a value
// file into a data, a colour and a string array with an isolation mask, each
// saved back.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayLists.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

namespace tarvo {

struct TGlobalArrayFuzzRig {
    TuPatch* patch = nullptr;
    TpgGlobal_Array_Data* owners[3] = {};
    std::string root;
};

// The bundle folder (made by the caller) and the three owners, made once.
inline TGlobalArrayFuzzRig& GlobalArrayFuzzRig(const std::string& ARoot) {
    static TGlobalArrayFuzzRig* r = [&] {
        static TuIDList ids;
        if (!GetGlobalIDList()) SetGlobalIDList(&ids);
        if (!MessagesHandler(qtMain)) CreateMessagesHandlers();
        globalArrayCreateList();
        TModuleTypeTable::AddFamily(RegisterGlobalArrayModules);
        auto* rig = new TGlobalArrayFuzzRig;
        rig->root = ARoot;
        rig->patch = new TuPatch(nullptr);
        const int32_t nums[3] = {730, 739, 743};
        const char* names[3] = {"FUZZ", "FUZZC", "FUZZS"};
        for (int i = 0; i < 3; ++i) {
            rig->owners[i] =
                dynamic_cast<TpgGlobal_Array_Data*>(rig->patch->AddModule(nums[i], 0, 0, "", "", false, 4));
            if (!rig->owners[i]) continue;
            rig->owners[i]->globalArrayName->EVT->SetText(names[i]);
            rig->owners[i]->SetGlobalVariableName();
        }
        return rig;
    }();
    return *r;
}

inline void FuzzGlobalArrayFilesOnce(TGlobalArrayFuzzRig& R, const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string saved = TarvoSettings.ApplicationPath;
    TarvoSettings.ApplicationPath = R.root;
    {
        std::ofstream f(R.root + "/list.txt", std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    globalArrayExpandListText(nullptr, "FUZZ.*,INCLUDE:./list.txt," + bytes.substr(0, 256));
    TuMemIniFile ini("");
    ini.Items().SetText(bytes);
    TEVT mask(nullptr, 2);
    mask.setLen(2);
    mask.Pvalue[0] = 0;
    mask.Pvalue[1] = 1;
    for (TpgGlobal_Array_Data* o : R.owners) {
        if (!o) continue;
        o->LoadPresetIsolated(ini, o->FName, 0, 0, 0, &mask);
        // A save writes a key a cell: a length read from the input (up to
        // millions) would spend the run on that loop and find nothing more.
        if (o->theInOutFader && o->theInOutFader->EVT->Flen > 4096) continue;
        TuMemIniFile out("");
        o->SavePreset(out, o->FName, 0);
    }
    TarvoSettings.ApplicationPath = saved;
    for (int32_t q = 0; q < MessagesQueueCount; ++q)
        if (TuMessagesHandler* h = MessagesHandler(static_cast<TMessagesQueueType>(q))) h->ClearPostedMsg();
}

} // namespace tarvo

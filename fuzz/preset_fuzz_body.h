#pragma once
// One fuzz input as a saved preset list and as a preset file: read into the
// preset list of a patch, every preset recalled, the list saved again; then
// the same bytes written to a file and loaded into the current preset.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "fuzz/posted_messages.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

// The patch whose list takes the inputs, made once for the process.
inline TuPatch& FuzzPresetPatch() {
    static TuPatch* p = [] {
        static TuIDList ids;
        if (!GetGlobalIDList()) SetGlobalIDList(&ids);
        CreateMessagesHandlers();
        return new TuPatch(nullptr);
    }();
    return *p;
}

inline void FuzzPresetOnce(TuPatch& P, const uint8_t* data, size_t size, const std::string& AFile) {
    TuPresetPanel* list = P.Presets();
    if (!list) return;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TuMemIniFile ini("");
    ini.Items().SetText(bytes);
    list->LoadData(ini, "PRESETS");
    for (int32_t i = 0; i < list->GetNbPresets(); ++i)
        list->RecallPreset(i, 0, 0);
    TuMemIniFile out("");
    list->SaveData(out, "PRESETS");
    {
        std::ofstream f(AFile, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    list->doLoadPresetFromFile(AFile);
    FuzzDropPostedMessages();
    list->ClearAll();
    FuzzDropPostedMessages();
}

} // namespace tarvo

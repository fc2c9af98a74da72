#pragma once
// One fuzz input as a workspace file and as a rack file: read into a
// workspace (its racks, strips and patches), written again, and cleared.
// Module types the input names that the program does not hold load as
// placeholders that keep their sections.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspaceList.h"

namespace tarvo {

// The services a workspace needs, made once for the process.
inline TuWorkspace_panel& FuzzWorkspace() {
    static TuWorkspaceList* list = [] {
        static TuIDList ids;
        if (!GetGlobalIDList()) SetGlobalIDList(&ids);
        CreateMessagesHandlers();
        TarvoSettings.StartupLoadingDone = true;
        auto* l = new TuWorkspaceList();
        l->CreateWorkspaces();
        return l;
    }();
    return *list->mainWorkspace;
}

inline void FuzzWorkspaceOnce(TuWorkspace_panel& W, const uint8_t* data, size_t size) {
    TuMemIniFile ini("");
    ini.Items().SetText(std::string_view(reinterpret_cast<const char*>(data), size));
    W.LoadData(ini, "WK");
    TuMemIniFile out("");
    W.SaveData(out, "WK");
    W.ClearAll(true, false);
    TuRack* r = W.AddEmptyRack();
    r->LoadData(ini, "RA");
    r->LoadDeviceData(ini, "RAD");
    r->LoadDataAtTheEnd(ini, "RA");
    TuMemIniFile rack("");
    r->SaveData(rack, "RA");
    r->SaveDeviceData(rack, "RAD");
    W.ClearAll(true, false);
    for (int32_t q = 0; q < MessagesQueueCount; ++q)
        if (TuMessagesHandler* h = MessagesHandler(static_cast<TMessagesQueueType>(q))) h->ClearPostedMsg();
}

} // namespace tarvo

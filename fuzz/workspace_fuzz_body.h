#pragma once
// One fuzz input as a workspace file and as a rack file: read into a
// workspace (its racks, strips and patches), written again, and cleared.
// Module types the input names that the program does not hold load as
// placeholders that keep their sections.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "controls/base/uControlBase.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "fuzz/posted_messages.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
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

// Whether the ini holds a section a rack read under APrefix looks at: every
// section a rack reads is named by that prefix (compared as the ini compares
// names, ASCII letters in either case).
inline bool FuzzHasSectionsOf(TuMemIniFile& AIni, std::string_view APrefix) {
    TStringList sections;
    AIni.ReadSections(sections);
    for (const std::string& s : sections)
        if (s.size() >= APrefix.size() && SameTextASCII(std::string_view(s).substr(0, APrefix.size()), APrefix))
            return true;
    return false;
}

inline void FuzzWorkspaceOnce(TuWorkspace_panel& W, const uint8_t* data, size_t size) {
    TuMemIniFile ini("");
    ini.Items().SetText(std::string_view(reinterpret_cast<const char*>(data), size));
    {
        // As an open does: loaded with the engine keeping out of the
        // workspace's order, each snapshot folder searched once and no
        // snapshot loaded, and its saved state taken (a save of the whole
        // workspace, digested rack by rack). The open's clear is the one the
        // input before left.
        TWorkspaceLoadingScope loading(&W);
        TSnapshotSearchScope snapshots;
        TarvoSettings.DisableSnapshotLoading = true;
        W.LoadData(ini, "WK");
        TarvoSettings.DisableSnapshotLoading = false;
        W.RememberSavedState();
        FuzzDropPostedMessages();
        W.ClearContent(false);
    }
    // Without a section of its own a rack reads only its defaults, the same
    // for every input.
    if (FuzzHasSectionsOf(ini, "RA")) {
        // As a rack's open does, into a new rack.
        TuRack* r = W.AddEmptyRack();
        {
            TWorkspaceLoadingScope loading(&W);
            TSnapshotSearchScope snapshots;
            r->LoadData(ini, "RA");
            r->LoadDeviceData(ini, "RAD");
            r->LoadDataAtTheEnd(ini, "RA");
        }
        TuMemIniFile rack("");
        r->SaveData(rack, "RA");
        r->SaveDeviceData(rack, "RAD");
        FuzzDropPostedMessages();
        W.ClearContent(false);
    }
    FuzzDropPostedMessages();
}

} // namespace tarvo

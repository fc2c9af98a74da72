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

// How the sections of an input stand to the rack's prefix "RA": every
// section a rack reads is named by it (compared as the ini compares names,
// ASCII letters in either case), and no section a workspace reads is.
struct TFuzzSections {
    bool AnyOfRack = false;   // a rack read from the input reads one of them
    bool OnlyOfRack = true;   // a workspace read from it reads none of them
};

inline TFuzzSections FuzzSectionsOf(TuMemIniFile& AIni) {
    constexpr std::string_view rack = "RA";
    TStringList sections;
    AIni.ReadSections(sections);
    TFuzzSections r;
    for (const std::string& s : sections) {
        const bool ofRack = s.size() >= rack.size() && SameTextASCII(std::string_view(s).substr(0, rack.size()), rack);
        r.AnyOfRack = r.AnyOfRack || ofRack;
        r.OnlyOfRack = r.OnlyOfRack && ofRack;
    }
    return r;
}

inline void FuzzWorkspaceOnce(TuWorkspace_panel& W, const uint8_t* data, size_t size) {
    TuMemIniFile ini("");
    ini.Items().SetText(std::string_view(reinterpret_cast<const char*>(data), size));
    const TFuzzSections sections = FuzzSectionsOf(ini);
    // Without a section a workspace reads, it loads only its defaults and
    // saves the same empty workspace, the same for every input.
    if (!sections.OnlyOfRack) {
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
    if (sections.AnyOfRack) {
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

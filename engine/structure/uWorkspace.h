#pragma once
// TuWorkspace_panel, engine side: a workspace's racks in display order (its
// rack container's list), its number and object-address prefix, its loading
// state, and the parts of the workspace that later layers build and the
// workspace list runs each block (grid, light master, panel-level cords).
//
// Threads: the rack list is changed on the main thread under MainAudioLock, so
// the engine thread (which holds it for the whole block) reads it without
// another lock. IsLoading is written by the main thread, read by the engine.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "engine/modules/uPresetPanel.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/structure/uKeptSections.h"

namespace tarvo {

class TIniItems;
class TuRack;
class TuWorkspaceList;

// The grid of a workspace, as the block needs it.
class TuWorkspaceGridStep {
  public:
    virtual ~TuWorkspaceGridStep() = default;
    virtual void ProcessGrid() = 0;
    virtual void MasterTempoChanged() {}
    // The grid's record in the workspace file (main thread). Load: false
    // when the record was damaged and only partly read.
    virtual void SaveGridRecord(TuMemIniFile& AIniFile, const std::string& AName) = 0;
    virtual bool LoadGridRecord(TuMemIniFile& AIniFile, const std::string& AName) = 0;
    // Back to an empty grid (the workspace was cleared or has no grid record).
    virtual void ClearGrid() = 0;
    virtual bool GridIsEmpty() const = 0;
    // After a workspace file opened (main thread): a grid with something to
    // play has its play switch on when the setup asks for it, so that the
    // main switch alone starts the show.
    virtual void CheckAutoStart() {}
    // What the remote page shows (main thread): the section the cursor is in
    // and the sections list text.
    virtual int32_t GridCurrentSection() const { return 0; }
    virtual std::string GridSectionsList() const { return {}; }
};

// The light master panel of a workspace, as the block needs it.
class TuWorkspaceLightStep {
  public:
    virtual ~TuWorkspaceLightStep() = default;
    virtual void ProcessInitial() = 0;
    virtual void ProcessFinal() = 0;
    virtual void ProcessPixelMapperTokens() {}
    virtual void nbPlotsChanged() {}
    // The light master's part of the workspace file; false when it keeps
    // nothing there (the sections are then kept as read).
    virtual bool SaveData(TuMemIniFile& /*AIniFile*/, const std::string& /*AName*/) { return false; }
    virtual bool LoadData(TuMemIniFile& /*AIniFile*/, const std::string& /*AName*/) { return false; }
    // The workspace's clear empties the rig without asking; its emptiness
    // counts the rig's active plots.
    virtual void ClearAll() {}
    virtual bool IsEmpty() const { return true; }
};

// The panel-level patch cords of a workspace. Per block: PreProcessAll of
// one manager (it covers every jack), Process of each workspace's, then
// PostProcessAll of one.
class TuWorkspaceModularStep {
  public:
    virtual ~TuWorkspaceModularStep() = default;
    virtual void PreProcessAll() {}
    virtual void Process() = 0;
    virtual void PostProcessAll() {}
};

class TuWorkspace_panel : public TuPanel {
  public:
    TuWorkspace_panel(TuComponent* AOwner, TuWorkspaceList* AList, int32_t AWorkspaceOrder,
                      const std::string& AObjectPrefix);
    ~TuWorkspace_panel() override;

    // ---- Racks (main thread) ----
    // A new rack at the end of the display order, with its thread; the
    // process order is rebuilt before the next block.
    TuRack* AddRack();
    // Takes the rack out of the list and the process order, then destroys it.
    void RemoveRack(TuRack* ARack);
    // A rack dropped on another: ATarg leaves the list and takes ASrc's
    // place, the racks between shift by one. False when either is not listed
    // or both are the same.
    bool MoveRackBefore(TuRack* ASrc, TuRack* ATarg);
    void ClearRacks();
    // Racks in display order; the workspace owns them.
    const std::vector<TuRack*>& Racks() const { return FRacks; }
    // The racks' numbers follow the display order, from 1.
    void RenumberRacks();
    // Told after a rack joined or left the list (main thread): the rack
    // container on screen follows.
    std::function<void()> OnRacksChanged;
    // Told before racks leave the list and are freed (main thread): what
    // points at them (the mixer's items) lets go first, so that nothing takes
    // a rack made later at the same address for one of these.
    std::function<void(const std::vector<TuRack*>&)> OnRacksGoing;

    // The racks' device lists refreshed: an unbound strip item whose caption
    // ends in "-" and a rack's caption binds to that rack (and its partner
    // item is made in that rack's opposite strip).
    void UpdateDevicesList();
    // Every rack marked just activated.
    void SetJustActivated();
    void SetBlocSize(int32_t ASize) override;
    void SetSamplerate(double ASampleRate) override;

    TuWorkspaceList* List() const { return FList; }
    int32_t WorkspaceOrder = 0; // 0 main, 1 additional
    std::atomic<bool> IsLoading{false};
    std::string TarvoObjectEntete; // object-address prefix
    bool IgnoredInTarvoObjectsList = false;
    // ---- Object addresses (uWorkspaceObjects.cpp) ----
    // Builds a new dictionary (the workspace under its address head, then the
    // user addresses, then the listing) and swaps it in; readers of the old
    // one keep it until they drop it.
    void BuildTarvoObject();
    // Asks for BuildTarvoObject 1000 ms later on the "main" queue (any thread).
    void PostMessageCreateTarvoObject();
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    static constexpr intptr_t idBuildTarvoObject = 0xFABD1B2;
    // The dictionary in place; null before the first build.
    std::shared_ptr<TuTarvoObject> TarvoObject() const { return FTarvoObject.Get(); }
    // The dictionary of AWorkspace when it is a workspace (any thread).
    static std::shared_ptr<TuTarvoObject> TarvoObjectOf(TuControlBase* AWorkspace);
    // What the walk finds below a workspace (its racks) and a rack (its patches).
    static bool HeldTarvoObjectChildren(TuControlBase* AObject, std::vector<TuControlBase*>& AChildren);
    // The listing of the last build (the inspector's object list).
    std::string TarvoObjectsText() const;
    // Built by later layers; none until they exist. The grid and light
    // panels are not owned; the cord manager is, and goes after the racks
    // (whose modules unplug their cords from it).
    TuWorkspaceGridStep* GridPanel = nullptr;
    TuWorkspaceLightStep* DMXPanel = nullptr;
    TuWorkspaceModularStep* ModularWireManager = nullptr;
    // The workspace's mixer: it saves and loads itself in the section
    // "MIXER" (after the racks); without one the section is kept as read.
    TuControlBase* MixerPanel = nullptr;
    // The workspace's interface builder: it saves and loads itself in the
    // section "IB"; without one the sections are kept as read.
    TuControlBase* IBPanel = nullptr;

    // ---- The workspace document (uWorkspaceFile.cpp) ----
    // A new rack at the end with its input and output strips.
    TuRack* AddEmptyRack();
    // The body of a workspace file under AName ("WK").
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadDataAtTheEnd(TuMemIniFile& AIniFile, const std::string& AName);
    // Writes the file through the atomic save; never runs pending interface
    // events while it holds the document. False when nothing was saved.
    bool SaveName(const std::string& AFilename, bool ASetFileName, bool AAddToRecent);
    bool Save();
    bool SaveAs();
    bool Open();
    bool OpenWorkSpace(const std::string& AFilename, bool AClearFileName, bool AAddToRecent);
    // Replaces the content by a workspace file. False when the file is
    // missing or the user declined; a damaged file loads what it can, leaves
    // LastLoadPartial set and the file on disk untouched.
    bool OpenName(const std::string& AFilename, bool AClearFileName, bool AAddToRecent, bool ANoPrompt,
                  int32_t APlayListNum);
    bool Reload();
    // Appends the racks of another workspace file.
    bool OpenAndMerge(const std::string& AFilename);
    // What a file counting ACounted racks loses to the bound of racks a
    // workspace holds, said as the window says it; empty when nothing.
    static std::string RacksLeftOut(int64_t ACounted);
    bool ClearAll(bool noPrompt, bool addNewEmpty);
    // What ClearAll empties, without taking the saved state: an open takes
    // it once, of what it opened.
    void ClearContent(bool addNewEmpty);
    // No rack holds a module and nothing of the other panels was kept.
    bool IsEmpty() const;
    // Copies the workspace file into ADir (its information and racks beside it).
    bool doExport(const std::string& ADir, bool AExportMedias, bool AExportUser);
    void addToRecentWorkspace(const std::string& AFileName);
    // The status text for the global-information module and the remote socket.
    std::string GetJsonWorkspaceInfo() const;
    void ClearTimeControl();
    // What the time control asks for at ANowSeconds (seconds since midnight)
    // with the main switch AMainOn: tcMainOn inside the window between
    // "time start" and "time end" (both included; past midnight when the
    // start is later) with the switch off, tcMainOff outside it with the
    // switch on, else tcNothing. Nothing while disabled, loading or saving;
    // a time that is not H:MM or H:MM:SS is warned of on each call. Main thread.
    enum TTimeControlAction { tcNothing, tcMainOn, tcMainOff };
    TTimeControlAction ProcessTimeControl(int32_t ANowSeconds, bool AMainOn);
    void CreateSettings() override;
    bool ismainWorkspace() const { return WorkspaceOrder == 0; }

    // What differs from the workspace as it was last saved, opened or
    // cleared: "rack <caption>" for each rack changed, added or gone, and
    // "workspace" for the rest of the file (grid, builder, presets, light...).
    // Found by saving it into memory. Main thread.
    std::vector<std::string> UnsavedItems();
    // Takes the workspace as it is now as the one saved.
    void RememberSavedState();
    // Takes ALines, as a file holds them (just written, or about to be read),
    // as the workspace saved: no save of it is made for this.
    void RememberSavedState(const TIniItems& ALines);
    // Up to this many racks, as the file counts them, an open saves the
    // workspace into memory for its saved state (a few milliseconds a hundred
    // racks, and exact for any file); a larger workspace of a file this build
    // wrote takes the file's lines.
    static constexpr size_t RacksSavedAgainAtOpen = 256;

    int32_t SaveVersion = 124;
    bool HasChanged = false;
    // Counts the edits (main thread): a kept copy is written again only after one.
    uint32_t ChangeCount = 0;
    void MarkChanged() {
        HasChanged = true;
        ++ChangeCount;
    }
    bool LastLoadPartial = false;
    // The file last opened only in part: a save over it asks first, since it
    // would lose what the load left out. Empty once the workspace is cleared.
    std::string PartialFile;
    // What the last load left out and why; once the open ends, what the
    // window says of it (empty after a whole load).
    std::string PartialWhy;
    std::string PartialNotice;
    std::string Thumbnail;
    // The digests of each rack's sections and of the others, as last saved.
    std::vector<size_t> FSavedRackDigests;
    size_t FSavedRestDigest = 0;
    bool FSavedStateKnown = false;
    TLongBool timeControlEnabled = 0;
    std::string timeControlStart = "00:00:00", timeControlEnd = "00:00:00";

    // The workspace's preset list (none under "nopreset"); its presets hold
    // the racks that are saved in presets.
    TuPresetPanel* Presets() const { return FPresets; }
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) override;
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                              int32_t AScope, int32_t AShape) override;

  private:
    // The parts of the file whose panels this program does not hold yet,
    // kept as read and written back in their place.
    TuPresetPanel* FPresets = nullptr;
    enum TKept { kPlot, kContainer, kGrid, kIB, kMixer, kWires, kGlobSync, kDirectToDisk, kKeptCount };
    TuKeptSections FKept[kKeptCount];
    bool LoadRacks(TuMemIniFile& AIniFile, const std::string& AName, bool AMerge);
    TuWorkspaceList* FList = nullptr;
    std::vector<TuRack*> FRacks;
    TTarvoObjectSlot FTarvoObject;
    mutable std::mutex FTarvoObjectsTextGuard;
    std::string FTarvoObjectsText;
};

// While it lives, the workspace is loading as the engine sees it: the engine
// leaves it out of the order it builds. Scopes nest; a null workspace is none.
class TWorkspaceLoadingScope {
  public:
    explicit TWorkspaceLoadingScope(TuWorkspace_panel* W);
    ~TWorkspaceLoadingScope();
    TWorkspaceLoadingScope(const TWorkspaceLoadingScope&) = delete;
    TWorkspaceLoadingScope& operator=(const TWorkspaceLoadingScope&) = delete;

  private:
    TuWorkspace_panel* FW;
    bool FWas = false;
};

} // namespace tarvo

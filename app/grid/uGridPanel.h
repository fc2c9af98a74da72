#pragma once
// TuGridPanel: the grid arranger of a workspace (or of a grid module): the
// sections (columns), the lines with their headers, the elements, the play
// cursor, the transport switches, the lock that guards all of them against
// the grid block, and the grid's record in workspace, grid and undo files.
//
// Threads:
//   - ProcessGrid runs once per engine block (engine thread, or the thread of
//     the grid module that owns a stand-alone grid). It only tries GridLocker
//     and skips the whole block when the lock is taken.
//   - The cursor (its sample position, the current section) is changed only
//     by the block, or by the main thread while it holds GridLocker. Goto,
//     next, restart and tempo changes from any thread are requests that the
//     next block consumes (RequestGotoSection, RequestNextSection,
//     RequestRestartCurrentSection, MasterTempoChanged).
//   - Lists (sections, lines, elements) change on the main thread under
//     GridLocker, taken with waiting.
//   - The registry of live grids (GridPanelsRegistry) has its own lock.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "controls/panels/uPanel.h"
#include "controls/visual/uSplitter.h"
#include "core/base/uShared.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

class TuGridPanel;
class TuGridSection;
class TuLineHeader;
class TuGridElement;
class TuSwitch;
class TuFader;
class TuButton;
class TuListBox;
class TuSynchroPanel;
class TuLocker;
class TuPatch;
class TuPresetButton;
class TuModule;

// The grid's play cursor.
struct TCursorInfo {
    int64_t GlobalSamplePos = 0;
    int64_t OldGlobalSamplePos = 0;
    // Moved by the block; also read by the main thread (the workspace's
    // information for remote peers).
    TShared<int32_t> CurrentSectionNum{-1};
    int32_t OldCurrentSectionNum = -1;
    TuGridSection* CurrentSectionButton = nullptr;
};

// Every grid that exists, by id: grids register at creation and leave before
// their parts go, so a walk never meets a half-destroyed grid.
class TGridPanelsRegistry {
  public:
    int64_t Add(TuGridPanel* AGrid);
    void Remove(int64_t AId);
    // AProc for every live grid, under the registry's lock (AProc must not
    // create or destroy grids).
    void ForEach(const std::function<void(TuGridPanel*)>& AProc);
    TuGridPanel* Find(int64_t AId);
    size_t Count();

  private:
    // Re-entrant: an element freed during a walk frees controls, which leave
    // every grid through the same walk.
    std::recursive_mutex FLock;
    std::vector<std::pair<int64_t, TuGridPanel*>> FGrids;
    int64_t FNextId = 1;
};
TGridPanelsRegistry& GridPanelsList();
// Fills the module services' grid entries: a module reaches the grid of its
// own workspace, else the grid of ACurrentWorkspace().
void InstallGridModuleServices(std::function<TuWorkspace_panel*()> ACurrentWorkspace);

// The grid of a module's workspace (the one it was made in, else its rack's); null without one.
TuGridPanel* WorkspaceGridOf(TuModule* AModule);

// Runs the template of internal commands "GRIDFADER" for a fader dropped on
// the grid at the window point (X, Y) and gives its "TEMPLATE_RESULT": 1 an
// element following a curve, 2 one fading to a value, anything else cancels
// (the main form installs it; without it every such drop is cancelled).
std::function<int64_t(TuGridPanel&, float X, float Y)>& GridFaderTemplate();

// Runs the template of internal commands of that name for the grid ("GRIDRACK2"
// and the like); false when there is none (the main form installs it).
std::function<bool(TuGridPanel&, const std::string& AName)>& GridRackTemplate();

// How grids tell other computers their current section and their sections
// list (the instance network fills it); called on the main thread only.
std::function<void(int32_t ACurrent, const std::string& AList)>& GridSectionsInfoSender();
// F shows ASeconds in whole seconds, a new text only when the second changes
// (AShown: the second shown last).
void ShowWholeSeconds(TuFader* F, int64_t& AShown, double ASeconds);
// MasterTempoChanged of every grid.
void NotifyGridsTempoChanged();

// Callback ids of the grid panel.
inline constexpr intptr_t idGridFitSize = 4081, idGridDescription = 4082, idGridOnOff = 4090,
                          idGridPrevious = 4091, idGridNext = 4092, idGridReplay = 4093, idGridClear = 65280,
                          idGridAddLine = 65281, idGridAddSection = 65282, idGridOpen = 65287,
                          idGridSaveAs = 65288, idGridNextWorkspace = 65299, idGridInfoHeight = 65300,
                          idGridUpdateMinimized = 65313, idGridRestartFromTop = 65489, idGridGotoLast = 65490,
                          idGridSectionCombo = 65491, idGridRealign = 262918277,
                          idGridScrollAtCursor = 1048234, idGridScrollSection = 1048235,
                          // Apart from the ids every control answers (the help page's is 0xFABD086).
    idGridSendSections = 1048236;
// Structure edits queued to the grid's own callback on the main queue, where
// the control that asked (a section, a line header, an element) may go:
// idGridEdit | op << 16 | index.
inline constexpr intptr_t idGridNbLines = 65283; // the "number of lines" line was edited
inline constexpr intptr_t idGridEdit = 0x40000000, idGridPasteElement = 65297;
enum TGridEditOp : int32_t {
    geoDeleteSection = 1,
    geoDeleteSectionNoConfirm,
    geoDeleteLine,
    geoDeleteLineNoConfirm,
    geoDeleteSelection,
    geoCutSelection,
    geoUpdateRackIO,
};
inline constexpr const char* GridFilter = "Grid files (*.grid)| *.grid";

class TuGridPanel : public TuPanel, public TuWorkspaceGridStep {
  public:
    TuGridPanel(TuComponent* AOwner, TuWorkspace_panel* AWorkspace, bool AStandAlone, float L, float T,
                float W, float H);
    ~TuGridPanel() override;

    int64_t GridId() const { return FGridId; }
    TuWorkspace_panel* Workspace() const { return FWorkspace; }
    std::string GetTarvoObjectCaption() const override { return "grid"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    void CreateCommands() override;
    void SetSamplerate(double ASampleRate) override;

    // ---- Structure (main thread, under GridLocker) ----
    int32_t NbSections() const { return FNbSections; }
    int32_t NbLines() const { return FNbLines; }
    void SetNbSections(int32_t n);
    void SetNbLines(int32_t n);
    int32_t GetMaxLineIndex() const;
    bool IsEmpty() const { return ElementsList.empty(); }
    bool IsLocked() const;
    // A new element on the grid (owned), appended under GridLocker.
    TuGridElement* AddElement(int32_t ALine, double AStart, double ADuration);
    void RemoveInvalidGridElements();
    void SearchForNotFoundControls();
    // Every element whose target is ATarget goes (any grid's element being
    // freed is left to its own destruction).
    void DeleteElement(const TuComponent* ATarget);
    void RemoveElement(TuGridElement* AElement);
    void CreateCommaTextSections();
    // Grows each time the sections list is rebuilt (read from any thread).
    uint32_t SectionsListVersion() const { return FSectionsListVersion.load(std::memory_order_acquire); }
    // The current section and the sections list to other computers (main thread).
    void SendSectionsInfo();
    // A section another computer sent: a forced jump unless the grid is on it
    // already, and not sent back when the grid enters it (two computers would
    // restart each other's section for ever). Main thread.
    void GotoSectionFromNetwork(int32_t AIndex);
    // Captions from the comma text in CommaTextSectionsList, for the first
    // sections it has items for.
    void SetCommaTextSectionsList();
    // The tool bar's section list gets CommaTextSectionsList as its items.
    void SetSectionCaption();
    // The tool bar's time fields (the current section writes them, any thread).
    void ShowSectionTimes(double AElapsedSeconds, double ARemainingSeconds);
    // A sections list another computer sent renames the sections it has
    // captions for; the renamed list is not sent back (it would come back
    // renamed again for ever), and a list equal to ours changes nothing.
    // Main thread.
    void SectionsListFromNetwork(const std::string& AList);
    std::string GetCurrentCaption() const;
    std::string GetPreviousCaption() const;
    std::string GetNextCaption() const;
    TuGridSection* Section(int32_t i) const;
    TuLineHeader* LineHeader(int32_t i) const;

    // ---- Playback (playback: uGridPlayback.cpp) ----
    // One engine block. Real-time safe.
    void ProcessGrid() override;
    void MasterTempoChanged() override;
    // Requests (any thread), consumed by the next block.
    void RequestGotoSection(int32_t AIndex, bool AForce);
    // The same unless a goto already waits (the switch turned on by a
    // section press must not take the press back).
    void RequestGotoSectionUnlessPending(int32_t AIndex, bool AForce);
    void RequestNextSection(int32_t ATarget);
    void RequestRestartCurrentSection();
    // The section after the one current when the next block runs, entered
    // afresh (the last section restarts).
    void GotoNextSection();
    // Main thread: the cursor reset to section 0 under GridLocker, then a goto request.
    void RestartFromBegining();
    // Main thread: the cursor reset as for a restart, then a forced goto
    // request (the section list, "goto last").
    void GotoSectionAfterReset(int32_t AIndex);
    // Main thread: what follows the last section: the next playlist entry or
    // the next workspace opened into this grid's workspace, the cursor reset.
    void OpenNextWorkspace();
    // Opens the next entry of the playlist (the main form installs it).
    std::function<void()> OpenNextPlayListEntry;
    // The cursor moved by hand inside the current section (main thread, GridLocker).
    void MoveCursorLocked(int64_t ASamplePos);
    // The block's own transport (engine thread, GridLocker held; also the
    // main thread while it holds GridLocker and no block runs).
    void ProcessGotoSection(int32_t AIndex, bool AForce);
    void ProcessNextSection(int32_t ATarget);
    void DeActivateAll();
    void ProcessDeactivation();
    // Racks and patch panels marked "show when active on grid" are restored
    // while they play and minimized when they stop (main thread); the
    // block asks for it half a second after a rack or patch went on or off.
    void UpdateMinimizedElements();
    void PostUpdateMinimized();
    int64_t GetGlobalSpeedIncrement() const;
    void RecalcSectionsSamplePos();
    void RestartAllWaveFromStartSection(int32_t ASection);
    void SetTempo(int32_t ASection);
    std::string GetCurrentBarList(int32_t ASection) const;
    float GetCurrentTempo(int32_t ASection) const;
    double GetTotalDurationMs() const;
    double SectionToMS(double X) const;
    // Grid position (sections) of a sample of the time line. Off the block,
    // under GridLocker: they read the sections' sample spans.
    double SampleToPos(int64_t ASample) const;
    int64_t PosToSample(double APos) const;

    bool OnOffIsOn() const;
    void SetOnOff(bool AOn);
    bool ContinueIsOn() const;
    // The synchro that sections follow; the master synchro unless one was injected.
    TuSynchroPanel* Synchro() const;
    void SetSynchro(TuSynchroPanel* ASynchro) { FSynchro = ASynchro; }
    // Whether the engine's main switch is on (the main form installs it; on when none).
    std::function<bool()> MainIsOn;
    int32_t FSectionFromNetwork = -1;  // main thread
    bool FRenamingFromNetwork = false; // main thread
    // Switches the engine on when the grid is switched on (main thread; the main form installs it).
    std::function<void()> StartEngine;

    // ---- Geometry, zoom and scroll (uGridGeometry.cpp; main thread unless said) ----
    // Fixed vertical layout: section headers from y 25, 28 tall, lines from 53.
    static constexpr float SectionsTop = 25, SectionHeight = 28, LinesTop = 53, MinLineHeight = 6;
    // Places sections (chained from the first one's Left), line headers and
    // elements from the model, then repaints.
    void RealignAll();
    float SectionMostLeft() const;
    float SectionMostRight() const;
    float TotalSectionsWidth() const;
    int32_t GetSection(float X) const;
    int32_t GetLine(float Y) const;
    float GetLineTop(int32_t ALine) const;
    float GetLineHeight(int32_t ALine) const;
    float GetTotalLineHeight() const;
    float GetSectionLeft(int32_t ASection) const;
    TRectF GetSectionRect(int32_t ASection, int32_t ALine, float X) const;
    // Top and height, in tenths of the line, of a new element in a cell:
    // below those already there, from the top again once the cell is full.
    std::pair<float, float> GetBestBoundsPC(int32_t ALine, int32_t ASection) const;
    float SectionToX(double APos) const;
    double XToSection(float X) const;
    // Main thread: they read the sections' widths, which only it changes,
    // and their sample spans, which the block rewrites on a tempo or rate
    // change: call them under GridLocker (re-entrant).
    float SampleToX(int64_t ASample) const;
    // Where the play cursor is drawn; -1 without one. Main thread: the
    // cursor and the sections' sample positions are read under GridLocker.
    float PlayCursorX();
    int64_t XToSample(float X) const;
    void SetLineHeight(int32_t ALine, float H);
    void RecalcLinesTop();
    void AdaptTotalHeight(float H);
    void SetLineHeaderWidth(float W);
    // Every line header takes the colour, and so will the new ones of a stand-alone grid.
    void SetAllLineHeaderColor(TAlphaColor AColor);
    void FitAllSize(bool AUsePanelWidth);
    void fitSectionRange(int32_t AFirst, int32_t ALast);
    void centerSection(int32_t ASection, float X);
    // Zoom steps around the pointer's x (APointerX); zoom out stops once all
    // sections fit.
    void doZoom(float AFactor, float APointerX);
    void ZoomIn(float AFactor, float APointerX) { doZoom(AFactor, APointerX); }
    void ZoomOut(float AFactor, float APointerX);
    // Drags the sections by D pixels to the left (negative: right).
    void ScrollBy(float D);
    // The first x of GridSnap, else an element edge (other than AExcept),
    // within 5 pixels of X; else X.
    float doSnapToGrid(bool ASnap, const TuGridElement* AExcept, float X) const;
    void ZoomOnSectionAt(float X, bool AFromHeader);
    // Following the play cursor (AutoScrollSwitch): the block and a section
    // change post; the scrolling itself runs on the main thread.
    void ScrollAtCursorPosAtRuntime();
    void ScrollAtCursorPosOnSectionChange();
    void doScrollAtCursorPos();
    void doScrollSection();
    // Brings grid position AX (sections) into view when it lies outside.
    void doScrollAtPosition(double AX);
    // Brings the current section whole into view when it lies outside.
    void doScrollAtSection();
    bool SectionZoomed = false;
    std::vector<float> GridSnap; // tick x of the last painting
    int32_t TickWidth = 1, BigTickWidth = 1;
    TAlphaColor TickColor = 0, BigTickColor = 0;
    double LatestClickedSectionPos = 0;
    int32_t LatestClickedLine = 0;

    // ---- Structure edits (uGridEditing.cpp; main thread) ----
    // Elements change under GridLocker in short steps; a refused
    // confirmation changes nothing and takes no undo point.
    void InsertSection(int32_t ASection, bool AStoreUndo);
    void AddSection();
    void DuplicateSection(int32_t ASection, bool AStoreUndo);
    // False when refused (the last section, a refused confirmation).
    bool DeleteSection(int32_t ASection, bool AWithoutConfirmation, bool AStoreUndo);
    void MoveSection(int32_t AFrom, int32_t ATo);
    bool SectionIsEmpty(int32_t ASection) const;
    std::string SectionPositionToTimeString(double APos) const;
    void InsertLine(int32_t ALine);
    void AddLine();
    void MoveLine(int32_t AFrom, int32_t ATo);
    bool DeleteLine(int32_t ALine, bool AWithoutConfirmation, bool AStoreUndo);
    bool LineIsEmpty(int32_t ALine) const;
    // The living elements of this grid in the selection, in selection order.
    std::vector<TuGridElement*> SelectedGridElements() const;
    bool SelectionContainsGridElements() const { return !SelectedGridElements().empty(); }
    bool CopySelection();
    void CutSelection();
    void DeleteSelection();
    void PasteSelection();
    void DuplicateSelection();
    void SplitSelection();
    // One element from an element's copy file, on LatestClickedLine at
    // LatestClickedSectionPos; null (traced) when it cannot be made.
    TuGridElement* PasteSingleGridElement(const std::string& AFileName);
    void BringElementsToFront(int32_t ALine, const TuGridElement* AExcept, double APosition);
    // A rack that takes the audio of the line, named "grid line " and its
    // number, unless a rack takes it already: made by the template for the
    // line's channel count, else an empty rack, its first output the
    // stereo or surround output of that count.
    void AddLineHeaderRack(int32_t ALine);
    void FinalizeAddLineHeaderRack(int32_t ALine);
    // Racks' items waiting for a line by its id are bound to it (posted: UpdateRackIO).
    void UpdateRackIO();
    void doUpdateRackIO();
    // Runs AOp on AIndex from the main queue (the grid's callback).
    void PostEdit(TGridEditOp AOp, int32_t AIndex);
    // The grid's clipboard file of elements: private to this run.
    static const std::string& ClipboardFile();

    // ---- File (uGridFile.cpp) ----
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadDataPartial(TuMemIniFile& AIniFile, const std::string& AName);
    // Empties the grid to 5 sections and 5 lines (AResetCursor: section 0).
    void Clear(bool ANoConfirmation, bool AResetCursor);
    // False when the file is missing or unreadable; a damaged file loads
    // what it can and leaves LastLoadPartial set.
    bool OpenNameAll(const std::string& AFileName);
    bool OpenNamePartial(const std::string& AFileName);
    bool SaveName(const std::string& AFileName);
    void Open();
    void SaveAs();
    void doStoreForUndo() override;
    void Undo() override;
    void Redo() override;
    bool LastLoadPartial = false;
    // The workspace's view of the record ("GRID").
    void SaveGridRecord(TuMemIniFile& AIniFile, const std::string& AName) override {
        SaveData(AIniFile, AName);
    }
    bool LoadGridRecord(TuMemIniFile& AIniFile, const std::string& AName) override;
    void ClearGrid() override { Clear(true, true); }
    bool GridIsEmpty() const override { return IsEmpty(); }
    void CheckAutoStart() override;
    // Before the first block the cursor is on no section: it will start at 0.
    int32_t GridCurrentSection() const override { return std::max<int32_t>(0, cursor.CurrentSectionNum); }
    std::string GridSectionsList() const override { return CommaTextSectionsList; }

    // ---- Fields ----
    TCursorInfo cursor;
    std::vector<TuGridElement*> ElementsList;             // owned
    std::vector<TuGridElement*> ToDeactivateElementsList; // not owned
    std::vector<TuGridElement*> ActiveElementsList;       // not owned
    std::vector<TuLineHeader*> LineHeaders;               // owned
    std::vector<TuGridSection*> Sections;                 // owned
    TuSwitch *OnOffSwitch = nullptr, *LockSwitch = nullptr, *ContinueSwitch = nullptr,
             *AutoScrollSwitch = nullptr;
    TuButton *RestartBtn = nullptr, *ReplayBtn = nullptr, *PreviousBtn = nullptr, *NextBtn = nullptr,
             *gotoLastBtn = nullptr, *FitSizeBtn = nullptr;
    TuFader *GlobalSpeed = nullptr, *ElapsedTime = nullptr, *RemainingTime = nullptr;
    TuListBox* SectionCaption = nullptr;
    std::string NextWorkspaceName;
    std::string CommaTextSectionsList, CommaTextSectionsListWithoutIndexes;
    TLongBool LoadNextPlayList = 0;
    TLongBool backwardFadesAllowed = 0;
    TLongBool RestartFromBeginningOnActivation = LongBoolTrue;
    TLongBool showSectionNumberInCaption = LongBoolTrue;
    TAlphaColor DefaultLineHeaderColor = 0;
    bool StandAloneGrid = false;
    bool FWeAreInDropMode = false; // during a drop on the grid
    bool NeedProcessPresets = false;
    bool CursorChanged = false;
    float CurrentDescriptionHeight = 14, MaxDescriptionHeight = 60;
    float LineHeaderWidth = 40;
    float LastZoomWidth = 1100;
    TuLocker* GridLocker = nullptr;
    TuPatch* DummyPatch = nullptr;
    // Preset recalls queued by elements of this block (the preset thread or
    // this hook when one is installed: tests and the grid module).
    std::function<void(TuPresetButton*, float AFadeMs, int32_t AShape)> RecallPresetHook;

    void SetVisible(bool v) override;
    // True once the grid has first shown and drawn its pictures.
    bool PicturesGiven() const { return FPicturesGiven; }
    // The bar under the shown grid; none before the grid first showed.
    TuSplitter* Splitter() const { return FSplitter.Bar(); }

  private:
    void CreateToolBar();
    void ConsumeRequests();
    void ResetCursor();
    // Removes and frees the given elements (one short locked step).
    void RemoveElements(const std::vector<TuGridElement*>& AGone);
    bool ConfirmDelete(const std::string& AKey, const std::string& AWhat);
    void RenumberSections();
    void RenumberLines();
    void AfterStructureEdit(bool ASectionsChanged);
    void doLoadDataPartial(TuMemIniFile& AIniFile, const std::string& AName);
    void StoreStep(std::vector<std::string>& AList, const std::string& ALabel);
    bool OpenFile(const std::string& AFileName, bool APartial);
    TuWorkspace_panel* FWorkspace = nullptr;
    TuSynchroPanel* FSynchro = nullptr;
    int64_t FGridId = 0;
    int32_t FNbSections = 0, FNbLines = 0;
    std::atomic<bool> FDestroying{false};
    double FSampleRate = 0; // the rate of the time line as last computed
    // Requests: a goto (index + 1, 0 none) with its force flag, a next
    // section target, a restart and a tempo change.
    std::atomic<int64_t> FGotoRequest{0};
    std::atomic<int64_t> FNextRequest{0};
    std::atomic<bool> FRestartRequest{false};
    std::atomic<bool> FAdvanceRequest{false};
    std::atomic<bool> FTempoRequest{false};
    // The next workspace was asked for and not opened yet (asked once).
    std::atomic<bool> FNextWorkspaceAsked{false};
    std::atomic<uint32_t> FSectionsListVersion{0};
    std::vector<std::string> FUndoFiles, FRedoFiles;
    int64_t FShownElapsed = 0, FShownRemaining = 0; // the block's

  private:
    // A tool bar control's pictures, given it when the grid first shows.
    struct TPendingPicture {
        TuControlBase* Control;
        const char *Off, *On;
    };
    std::vector<TPendingPicture> FPendingPictures;
    bool FPicturesGiven = false;
    // The bar under the grid that the user drags to change its height.
    TuSplitterFollower FSplitter{TAlignLayout::Top, 130};
    void GiveToolBarPictures();
};

} // namespace tarvo

// TuGridPanel: creation, the registry of grids, structure and captions.
#include "app/grid/uGridPanel.h"

#include <algorithm>
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanelVisual.h"
#include "app/grid/uGridSection.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uOwnRecord.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uDurationUnits.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

// ---- Registry ----

int64_t TGridPanelsRegistry::Add(TuGridPanel* AGrid) {
    // The mutex is recursive so that a procedure run by ForEach can come back into the registry on
    // the same thread.
    std::lock_guard<std::recursive_mutex> g(FLock);
    // The number only counts up here, so the id of a removed grid finds nothing rather than a
    // newer grid.
    const int64_t id = FNextId++;
    FGrids.emplace_back(id, AGrid);
    return id;
}

void TGridPanelsRegistry::Remove(int64_t AId) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    std::erase_if(FGrids, [AId](const auto& p) { return p.first == AId; });
}

void TGridPanelsRegistry::ForEach(const std::function<void(TuGridPanel*)>& AProc) {
    // Held while AProc runs. A grid's destructor begins with Remove, so a grid being visited
    // cannot be freed by another thread until the visit ends. AProc itself must not add or remove
    // grids, as that would break the loop over FGrids.
    std::lock_guard<std::recursive_mutex> g(FLock);
    for (const auto& [id, grid] : FGrids)
        if (!grid->IsDestroyed()) AProc(grid);
}

TuGridPanel* TGridPanelsRegistry::Find(int64_t AId) {
    std::lock_guard<std::recursive_mutex> g(FLock);
    // Unlike ForEach this does not test IsDestroyed, and the lock ends with the call: the caller
    // has to know that the grid stays alive while it uses the pointer.
    for (const auto& [id, grid] : FGrids)
        if (id == AId) return grid;
    return nullptr;
}

size_t TGridPanelsRegistry::Count() {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return FGrids.size();
}

TGridPanelsRegistry& GridPanelsList() {
    static TGridPanelsRegistry r;
    return r;
}

void NotifyGridsTempoChanged() {
    GridPanelsList().ForEach([](TuGridPanel* g) { g->MasterTempoChanged(); });
}

namespace {

TuGridPanel* GridOfModule(TuModule* AModule, const std::function<TuWorkspace_panel*()>& ACurrent) {
    // Three sources in order: the module's own workspace, then the workspace of the rack that
    // holds its outermost patch, then ACurrent if one was given. WorkspaceGridOf gives none, so
    // there a module outside any workspace has no grid.
    TuWorkspace_panel* w = AModule ? dynamic_cast<TuWorkspace_panel*>(AModule->FParentWorkspace) : nullptr;
    if (TuModuleOwner* p = !w && AModule ? AModule->Patch() : nullptr)
        if (TuModuleOwner* root = p->getRootPatch())
            if (auto* r = dynamic_cast<TuRack*>(root->ParentRack())) w = r->Workspace();
    if (!w && ACurrent) w = ACurrent();
    auto* g = w ? dynamic_cast<TuGridPanel*>(w->GridPanel) : nullptr;
    return g && !g->IsDestroyed() ? g : nullptr;
}

// Runs AProc on the current section of the grid one of whose elements plays
// AModule or its rack, under that grid's lock: the element is looked for in
// the grid's own list before anything of it is followed. AWait: wait for the
// lock, else skip a grid whose lock is taken. False when no grid plays it.
bool WithPlayingSection(TuModule* AModule, bool AWait, const std::function<void(TuGridSection*)>& AProc) {
    if (!AModule) return false;
    TuControlBase* rack = nullptr;
    if (TuModuleOwner* p = AModule->Patch())
        if (TuModuleOwner* root = p->getRootPatch()) rack = root->ParentRack();
    bool found = false;
    GridPanelsList().ForEach([&](TuGridPanel* g) {
        // ForEach cannot be stopped early, so once the grid is found the remaining ones are passed
        // over without touching their locks.
        if (found) return;
        if (AWait)
            Lock(g->GridLocker, g);
        else if (!TryLock(g->GridLocker, g))
            return;
        for (void* e : {AModule->CurrentGridElement, rack ? rack->CurrentGridElement : nullptr}) {
            if (!e || std::find(g->ElementsList.begin(), g->ElementsList.end(), e) == g->ElementsList.end())
                continue;
            // Set before the section is looked up: true means that a grid plays the module, not
            // that AProc ran. With no current section AProc is skipped.
            found = true;
            TuGridSection* s = g->Section(g->cursor.CurrentSectionNum);
            if (s && !s->IsDestroyed()) AProc(s);
            // Leaves only the inner loop, so that the unlock below is reached. It also keeps AProc
            // from running twice when the module and its rack both have an element.
            break;
        }
        UnLock(g->GridLocker);
    });
    return found;
}

} // namespace

TuGridPanel* WorkspaceGridOf(TuModule* AModule) {
    return GridOfModule(AModule, {});
}

void InstallGridModuleServices(std::function<TuWorkspace_panel*()> ACurrentWorkspace) {
    TModuleServices& s = ModuleServices();
    // The getter is captured by value, as these services outlive this call.
    s.GridNextSection = [ACurrentWorkspace](TuModule* AModule) {
        if (TuGridPanel* g = GridOfModule(AModule, ACurrentWorkspace)) g->GotoNextSection();
    };
    s.RealignGrid = [ACurrentWorkspace](TuModule* AModule) {
        if (TuGridPanel* g = GridOfModule(AModule, ACurrentWorkspace); g && g->GetVisible()) g->RealignAll();
    };
    s.RealignWorkspaceGrid = [](TuControlBase* AWorkspace) {
        auto* w = IsLive(AWorkspace) ? dynamic_cast<TuWorkspace_panel*>(AWorkspace) : nullptr;
        auto* g = w ? dynamic_cast<TuGridPanel*>(w->GridPanel) : nullptr;
        if (g && !g->IsDestroyed() && g->GetVisible()) g->RealignAll();
    };
    s.GridSectionVideoSync = [](TuModule* AModule, double APos, bool AClaim) {
        // Stays -1 when no grid plays the module or when the grid's lock was taken at that moment,
        // so a caller cannot tell the two apart.
        double seconds = -1;
        WithPlayingSection(AModule, false, [&](TuGridSection* ASection) {
            // A claim makes this module the section's video synchro and moves the section's
            // cursor; otherwise the synchro is released and the cursor is left alone. The duration
            // is returned in both cases.
            if (AClaim) {
                ASection->CursorPos = APos;
                ASection->VideoSynchroModule.SetObject(AModule, 1000);
            } else
                ASection->VideoSynchroModule.SetObject(nullptr, 1000);
            seconds = ASection->GetRealDurationMS() / 1000;
        });
        return seconds;
    };
    s.GridSectionSetDuration = [](TuModule* AModule, double ASeconds) {
        // Waits for the lock, unlike the video sync above, because a skipped call would lose the
        // new duration.
        WithPlayingSection(AModule, true, [&](TuGridSection* ASection) {
            // The unit is set first, so that the number given next stands for seconds.
            ASection->DurationFormat = duSeconds;
            ASection->SetDuration(float(ASeconds));
            ASection->uFullPaint();
        });
    };
}

// ---- Creation ----

TuGridPanel::TuGridPanel(TuComponent* AOwner, TuWorkspace_panel* AWorkspace, bool AStandAlone, float L,
                         float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H), FWorkspace(AWorkspace) {
    InstallGridPanelVisual();
    TickColor = Palette(clg4);
    BigTickColor = Palette(clg9);
    // Made before the first sections and lines, since SetNbSections and SetNbLines both take this
    // lock.
    CreateLocker(GridLocker, this, "GridLocker");
    // Must be set before SetNbLines and CreateToolBar, which both read it.
    StandAloneGrid = AStandAlone;
    CanEditSettings = CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    SetCanShow(false);
    SetBorderWidth(0);
    // Sections and elements scrolled past the edges stay inside the grid.
    SetClipChildren(true);
    const TCallBackProc own = MakeCallBack<&TuGridPanel::CallBack>(this);
    CallBackProc = own;
    SetNbSections(5);
    SetNbLines(5);
    // -1 stands for no section playing; the captions, the Next button and the on/off switch all
    // test for it.
    cursor.CurrentSectionNum = cursor.OldCurrentSectionNum = -1;
    SetCaption(tarvo::Translate("caption_grid"));
    // The tool bar takes the top: the name is for the menus, not drawn.
    SetShowCaption(false);
    FHelpKey = "grid-panel";
    SetSnapshotName("TARVO_GRID");
    CreateToolBar();
    // A control that goes takes the elements that target it along. A grid's
    // own controls (sections, headers, elements) and the modules of its hidden
    // patch are no other element's target and go under that grid's lock or
    // its hidden patch's, which the grid block takes after the grid's own:
    // taking a grid lock from there would reverse that order.
    ControlServices().RemoveFromGrid = [](TuControlBase* AControl) {
        const TuModuleOwner* patch = nullptr;
        // Goes up the owners and keeps the patch of the innermost module on the way, which is
        // compared with each grid's hidden patch below. Meeting a grid anywhere above the control
        // ends the call.
        for (TuComponent* o = AControl; o; o = o->Owner()) {
            if (dynamic_cast<TuGridPanel*>(o)) return;
            if (!patch)
                if (auto* m = dynamic_cast<TuModule*>(o)) patch = m->Patch();
        }
        GridPanelsList().ForEach([AControl, patch](TuGridPanel* g) {
            if (!patch || patch != static_cast<const TuModuleOwner*>(g->DummyPatch))
                g->DeleteElement(AControl);
        });
    };
    GridTargetQuery() = [](const TuControlBase* AControl) {
        bool found = false;
        GridPanelsList().ForEach([&](TuGridPanel* g) {
            // Once found is true the comparison is no longer made, but the loops still run to
            // their end.
            for (const TuGridElement* e : g->ElementsList)
                found = found || e->Target() == AControl;
        });
        return found;
    };
    // The grid's own hidden patch: its control panel shows nowhere.
    DummyPatch = new TuPatch(this, ptNormal, false);
    DummyPatch->IgnoredInTarvoObjectsList = true;
    // Registered last, so that ForEach on another thread does not meet a grid whose tool bar or
    // hidden patch is not there yet.
    FGridId = GridPanelsList().Add(this);
}

// The transport tool bar, left to right on the top line of the panel, each
// control AGap pixels after the one before it.
void TuGridPanel::CreateToolBar() {
    const TCallBackProc own = MakeCallBack<&TuGridPanel::CallBack>(this);
    float right = 2;
    auto place = [&](TuControlBase* C, float AGap, float W, intptr_t AId) {
        C->SetLeft(right + AGap);
        C->SetTop(0);
        C->SetWidth(W);
        // Controls 20 wide are the square picture buttons; the others keep the height they were
        // created with.
        if (W == 20) C->SetHeight(20);
        // Read back from the control, so the next one follows its real width. From 0, the on/off
        // switch with gap 2 and width 20 sits at 2 and leaves right at 22; the restart button with
        // gap 2 then sits at 24.
        right = C->GetLeft() + C->GetWidth();
        C->CallBackID = AId;
        // An id of -1 means that the grid wants no message from the control and reads its state
        // when needed, as ContinueIsOn does.
        if (AId != -1) C->CallBackProc = own;
    };
    // The buttons' pictures are drawn when the grid first shows.
    auto button = [&](TuButton*& B, const char* ACaption, const char* APicture, intptr_t AId,
                      bool ABindable) {
        B = TuButton::CreateBigMenuButton(this, ACaption, 0, 0, "", false);
        // Buttons have no second picture, hence the null, which GiveToolBarPictures tests before
        // setting it.
        FPendingPictures.push_back({B, APicture, nullptr});
        place(B, AId == idGridFitSize ? 30 : 2, 20, AId);
        B->CanBind = B->CanQuantize = ToLongBool(ABindable);
    };
    auto menuSwitch = [&](TuSwitch*& S, const char* ACaption, const char* APicture, const char* AOnPicture,
                          float AGap) {
        S = TuSwitch::CreateBigMenuSwitch(this, ACaption, 0, 0, "", false);
        FPendingPictures.push_back({S, APicture, AOnPicture});
        place(S, AGap, 20, -1);
    };
    auto timeField = [&](TuFader*& F, const char* ACaption) {
        F = TuFader::CreateTextField(this, ACaption, DurationToText(0, false), 0, 0);
        place(F, 6, 50, -1);
        F->DontNeedSave = LongBoolTrue;
        F->SetShowCaption(false);
        // Read-outs only: ShowSectionTimes writes them through ShowWholeSeconds.
        F->SetEnabled(false);
        F->SetSnapshotName("TARVO_GRID_REMAINTIME");
    };
    right = 0;
    OnOffSwitch = TuSwitch::CreatePlaySwitch(this, "on-off", 0, 0);
    place(OnOffSwitch, 2, 20, idGridOnOff);
    OnOffSwitch->SetSnapshotName("TARVO_GRID_ONOFF");
    // No callback here: it would start the engine and request a section while the grid is still
    // being built.
    if (StandAloneGrid) OnOffSwitch->SetValueNoCallBack(1);
    button(RestartBtn, "restart from top", "restart grid.png", idGridRestartFromTop, true);
    button(ReplayBtn, "replay current", "replay grid.png", idGridReplay, true);
    button(PreviousBtn, "previous", "previous grid.png", idGridPrevious, true);
    button(NextBtn, "next", "next grid.png", idGridNext, true);
    button(gotoLastBtn, "goto last", "last grid.png", idGridGotoLast, false);
    menuSwitch(ContinueSwitch, "continue", "continue grid.png", "continue grid color.png", 2);
    ContinueSwitch->CanBind = LongBoolTrue;
    button(FitSizeBtn, "fit size", "reset size grid.png", idGridFitSize, false);
    menuSwitch(LockSwitch, "lock", "lock grid.png", "lock grid on.png", 0);
    AutoScrollSwitch = TuSwitch::CreateSwitch(this, tarvo::Translate("caption_scroll"), 0, 0);
    place(AutoScrollSwitch, 0, 60, -1);
    AutoScrollSwitch->SetValueNoCallBack(1);
    AutoScrollSwitch->DefaultValue = 1;
    AutoScrollSwitch->CanQuantize = 0;
    AutoScrollSwitch->SetSnapshotName("TARVO_GRID_AUTOSCROLL");
    GlobalSpeed = TuFader::CreateFloatSlider(this, "speed", 0, 0, "", "%.2f");
    place(GlobalSpeed, 6, 100, -1);
    GlobalSpeed->EVT->FMin = 0;
    GlobalSpeed->EVT->FMax = 10;
    GlobalSpeed->SetValueNoCallBack(1);
    GlobalSpeed->DefaultValue = 1;
    GlobalSpeed->SetSnapshotName("TARVO_GRID_GLOBAL_SPEED");
    timeField(ElapsedTime, "elapsed time");
    timeField(RemainingTime, "remaining time");
    SectionCaption = TuListBox::CreateComboBox(this, "sections", 0, 0, "");
    place(SectionCaption, 6, 200, idGridSectionCombo);
    SectionCaption->DontNeedSave = LongBoolTrue;
    SectionCaption->SetSnapshotName("TARVO_GRID_SECTION_CAPTION");
    // The list was built by SetNbSections before this box existed, so it is put in now.
    SetSectionCaption();
}

void TuGridPanel::GiveToolBarPictures() {
    // Set before the work, so SetVisible comes here only once; sections and tool bar get their
    // pictures together.
    FPicturesGiven = true;
    for (TuGridSection* s : Sections)
        s->GivePictures();
    // The exchange empties the member before the loop, so each picture is given once even if this
    // is called again.
    for (const TPendingPicture& p : std::exchange(FPendingPictures, {})) {
        if (!IsLive(p.Control)) continue;
        // A picture may size its control: the tool bar keeps its places.
        const float w = p.Control->GetWidth(), h = p.Control->GetHeight();
        p.Control->SetUserBackGroundBitmapName1(p.Off);
        if (p.On) p.Control->SetUserBackGroundBitmapName2(p.On);
        p.Control->SetWidth(w);
        p.Control->SetHeight(h);
    }
}

void TuGridPanel::SetVisible(bool v) {
    // A first show from another thread leaves the pictures out; they are given at the next
    // SetVisible(true) on the main thread.
    if (v && !FPicturesGiven && IsMainThread()) GiveToolBarPictures();
    TuPanel::SetVisible(v);
    // Asks GetVisible rather than using v, so the splitter follows what the base class made of the
    // request.
    if (IsMainThread() && !IsDestroyed()) FSplitter.Follow(this, GetVisible());
}

void TuGridPanel::SetSectionCaption() {
    if (SectionCaption) SectionCaption->SetCommaText(CommaTextSectionsList);
}

void TuGridPanel::ShowSectionTimes(double AElapsedSeconds, double ARemainingSeconds) {
    // Each read-out has its own memo of the second it shows, so one can change without redrawing
    // the other.
    ShowWholeSeconds(ElapsedTime, FShownElapsed, AElapsedSeconds);
    ShowWholeSeconds(RemainingTime, FShownRemaining, ARemainingSeconds);
    // The section box names the section the cursor plays.
    if (SectionCaption && cursor.CurrentSectionNum >= 0 &&
        SectionCaption->getItemIndex() != cursor.CurrentSectionNum) {
        // With its callback, the box would send idGridSectionCombo and make the grid go to the
        // section it is already playing.
        SectionCaption->ForceItemIndexNoCallBack(cursor.CurrentSectionNum);
        SectionCaption->uFullPaint();
    }
}

void ShowWholeSeconds(TuFader* F, int64_t& AShown, double ASeconds) {
    if (!F) return;
    // Cuts the fraction off: 12.1 and 12.9 both give 12, so the text is built and drawn once per
    // second, however often this is called.
    const int64_t s = int64_t(std::trunc(ASeconds));
    if (s == AShown) return;
    AShown = s;
    F->EVT->SetText(DurationToText(double(s), false));
    // The text changed under the read-out: it is drawn again.
    F->uFullPaint();
}

TuGridPanel::~TuGridPanel() {
    // First of all, as this waits for a ForEach running on another thread and keeps later ones
    // from finding the grid.
    GridPanelsList().Remove(FGridId);
    FDestroying = true;
    BeforeDestruction();
    // The block sees no element once the lists are empty; they are freed
    // after the grid's lock goes: an element frees its modules, whose patch
    // takes the video engine's lock, and a module's control that leaves a
    // grid takes a grid's lock inside that one.
    decltype(ElementsList) gone;
    CallLocked(GridLocker, this, [this, &gone] {
        gone.swap(ElementsList);
        ActiveElementsList.clear();
        ToDeactivateElementsList.clear();
    });
    for (TuGridElement* e : gone)
        e->Free();
    for (TuGridSection* s : Sections)
        s->Free();
    Sections.clear();
    // A header's destructor reaches the workspace's racks through the grid, so the headers are
    // freed while the grid still stands.
    for (TuLineHeader* h : LineHeaders)
        h->Free();
    LineHeaders.clear();
    if (DummyPatch) DummyPatch->Free();
    DummyPatch = nullptr;
    // The undo and redo steps are files on disk that belong to this grid, so they go with it.
    for (const std::string& f : FUndoFiles)
        uFileDeleteFile(f);
    for (const std::string& f : FRedoFiles)
        uFileDeleteFile(f);
    // Last, because what is freed above may still ask for this lock.
    FreeLocker(GridLocker);
}

// ---- Structure ----

void TuGridPanel::SetNbSections(int32_t n) {
    // A grid keeps at least one section, so Sections.back() and the clamp of the cursor below
    // always have one to use.
    n = std::max(n, 1);
    CallLocked(GridLocker, this, [&] {
        while (int32_t(Sections.size()) > n) {
            // Sections are freed from the end and under the lock, so the block cannot be using one
            // that goes.
            Sections.back()->Free();
            Sections.pop_back();
        }
        while (int32_t(Sections.size()) < n) {
            const int32_t i = int32_t(Sections.size());
            // Starts 132 further right per section: index 2 begins at LineHeaderWidth + 264.
            // RealignAll has the last word on the places.
            auto* s = new TuGridSection(this, i, LineHeaderWidth + 132.0f * float(i), SectionsTop);
            if (!Sections.empty()) s->SetWidth(Sections.back()->GetWidth());
            Sections.push_back(s);
        }
        FNbSections = n;
        // Going from 5 sections to 3 while 4 plays moves the cursor to 2. An index of -1 stays as
        // it is.
        if (cursor.CurrentSectionNum >= n) cursor.CurrentSectionNum = n - 1;
        // Fetched anew each time, since the section it pointed to may just have been freed.
        cursor.CurrentSectionButton =
            cursor.CurrentSectionNum >= 0 ? Sections[size_t(cursor.CurrentSectionNum)] : nullptr;
    });
    CreateCommaTextSections();
    RecalcSectionsSamplePos();
    RealignAll();
}

int32_t TuGridPanel::GetMaxLineIndex() const {
    // Starts at 1, so an empty grid gives 1 and SetNbLines never goes below two lines.
    int32_t m = 1;
    for (const TuGridElement* e : ElementsList)
        m = std::max(m, e->FLine);
    return m;
}

void TuGridPanel::SetNbLines(int32_t n) {
    n = std::max(n, GetMaxLineIndex() + 1);
    CallLocked(GridLocker, this, [&] {
        while (int32_t(LineHeaders.size()) > n) {
            LineHeaders.back()->Free();
            LineHeaders.pop_back();
        }
        while (int32_t(LineHeaders.size()) < n) {
            // A first place below the 53 taken at the top: the third header starts at 53 + 2 * 40
            // = 133. RecalcLinesTop follows for all lines.
            const float top = 25 + 28 + TuLineHeader::NewLineHeight * float(LineHeaders.size());
            auto* h = new TuLineHeader(this, 0, top, LineHeaderWidth - 2, TuLineHeader::NewLineHeight);
            if (StandAloneGrid && DefaultLineHeaderColor != 0) h->SetQuickColor(DefaultLineHeaderColor);
            LineHeaders.push_back(h);
        }
        // Headers are renumbered by their place in the list, because their commands name the line
        // to the grid by LineNumber.
        for (size_t i = 0; i < LineHeaders.size(); ++i)
            LineHeaders[i]->LineNumber = int32_t(i);
        FNbLines = n;
    });
    RecalcLinesTop();
    RealignAll();
}

void TuGridPanel::SetAllLineHeaderColor(TAlphaColor AColor) {
    // Kept as well as applied, so that lines added later to a stand-alone grid get the same
    // colour; 0 counts there as no colour.
    DefaultLineHeaderColor = AColor;
    for (TuLineHeader* h : LineHeaders)
        h->SetQuickColor(AColor);
}

bool TuGridPanel::IsLocked() const {
    if (!LockSwitch || !LockSwitch->IsOn()) return false;
    // The question itself warns the user, so it should be asked only where an edit is about to be
    // refused, not to poll the state.
    TraceWarning(tarvo::Translate("warning_grid_locked"));
    return true;
}

TuGridSection* TuGridPanel::Section(int32_t i) const {
    // Any index may be passed, even -1 or one past the end: callers rely on null there instead of
    // checking first.
    return i >= 0 && i < int32_t(Sections.size()) ? Sections[size_t(i)] : nullptr;
}

TuLineHeader* TuGridPanel::LineHeader(int32_t i) const {
    return i >= 0 && i < int32_t(LineHeaders.size()) ? LineHeaders[size_t(i)] : nullptr;
}

TuGridElement* TuGridPanel::AddElement(int32_t ALine, double AStart, double ADuration) {
    if (ALine >= NbLines()) SetNbLines(ALine + 1);
    // Placed before the block can see it.
    auto* e = new TuGridElement(this, 0, 0, 0, 0);
    e->SetLine(ALine);
    e->SetStartSection(AStart);
    e->SetDuration(ADuration);
    CallLocked(GridLocker, this, [&] { ElementsList.push_back(e); });
    RealignAll();
    return e;
}

void TuGridPanel::RemoveElement(TuGridElement* AElement) {
    bool found = false;
    CallLocked(GridLocker, this, [&] {
        // Only the pointer value is compared, so an element that is no longer in the list is left
        // alone and not freed twice.
        auto it = std::find(ElementsList.begin(), ElementsList.end(), AElement);
        if (it == ElementsList.end()) return;
        ElementsList.erase(it);
        // All three lists are cleaned under the same lock, so the block cannot find the element in
        // one of them after it left another.
        std::erase(ActiveElementsList, AElement);
        std::erase(ToDeactivateElementsList, AElement);
        found = true;
    });
    // Freed once the lock is released, for the same lock order as in the destructor.
    if (found) AElement->Free();
}

void TuGridPanel::RemoveInvalidGridElements() {
    // Collected first and removed afterwards, as RemoveElement erases from the very list this loop
    // walks.
    std::vector<TuGridElement*> gone;
    for (TuGridElement* e : ElementsList)
        // A fixture element waits for its fixture: it does nothing meanwhile.
        if (!e->IsAbstract() && e->TargetKind() != gtkFixture && tarvo::IsDestroyed(e->Target()))
            gone.push_back(e);
    for (TuGridElement* e : gone)
        RemoveElement(e);
}

void TuGridPanel::SearchForNotFoundControls() {
    for (TuGridElement* e : ElementsList) {
        // An element whose target is still missing keeps the flag, so a later call tries it again.
        if (!e->TargetIDNotFound) continue;
        TuComponent* c = GetGlobalIDList() ? GetGlobalIDList()->GetComponent(e->TargetID) : nullptr;
        if (c && !c->IsDestroyed()) {
            e->SetTargetObject(c);
            e->TargetIDNotFound = false;
        }
    }
}

void TuGridPanel::DeleteElement(const TuComponent* ATarget) {
    // A null target would otherwise match each element that has no target, and remove them all.
    if (IsDestroyed() || !ATarget) return;
    std::vector<TuGridElement*> gone;
    for (TuGridElement* e : ElementsList)
        if (e->Target() == ATarget && !e->IsDestroyed()) gone.push_back(e);
    for (TuGridElement* e : gone)
        RemoveElement(e);
}

void TuGridPanel::CreateCommaTextSections() {
    std::vector<std::string> withIdx, without;
    for (size_t i = 0; i < Sections.size(); ++i) {
        const std::string cap = Sections[i]->SectionCaption();
        // For a section 0 called "Intro" this list gets "0 Intro" and the other one "Intro".
        // Control characters are handled before joining, since both lists travel as one line of
        // text.
        withIdx.push_back(TrimControls(std::to_string(i) + " " + cap));
        without.push_back(TrimControls(cap));
    }
    CommaTextSectionsList = JoinCommaText(withIdx, false);
    CommaTextSectionsListWithoutIndexes = JoinCommaText(without, false);
    // Counted up after both lists are rebuilt, so a reader that compares versions learns of the
    // change once the new lists stand.
    FSectionsListVersion.fetch_add(1, std::memory_order_acq_rel);
    SetSectionCaption();
    SendSectionsInfo();
}

std::function<void(int32_t, const std::string&)>& GridSectionsInfoSender() {
    static std::function<void(int32_t, const std::string&)> f;
    return f;
}

void TuGridPanel::SendSectionsInfo() {
    // Names that just came from the network are not sent back to it, which would echo between the
    // machines.
    if (FRenamingFromNetwork) return;
    const int32_t current = cursor.CurrentSectionNum;
    // Swallows one message after a jump asked for by the network. If section 3 was asked for, the
    // first send with 3 current is dropped and the next goes out. The memo is cleared by any send
    // with a current section, even when the numbers differ.
    if (current >= 0 && current == std::exchange(FSectionFromNetwork, -1)) return;
    if (const auto& send = GridSectionsInfoSender()) send(current, CommaTextSectionsList);
}

void TuGridPanel::GotoSectionFromNetwork(int32_t AIndex) {
    // A request for the section already playing stops here, so it leaves no memo behind that would
    // swallow a later message.
    if (AIndex < 0 || AIndex >= NbSections() || AIndex == cursor.CurrentSectionNum) return;
    // Noted before the request, so that the send it leads to finds the memo.
    FSectionFromNetwork = AIndex;
    RequestGotoSection(AIndex, true);
}

void TuGridPanel::SetCommaTextSectionsList() {
    const std::vector<std::string> items = SplitCommaText(CommaTextSectionsList, false);
    // Goes as far as the shorter of the two: surplus names are ignored, and sections without a
    // name in the list keep theirs. "2 Verse" sets the caption "Verse".
    for (size_t i = 0; i < std::min(items.size(), Sections.size()); ++i)
        Sections[i]->SetCaption(RemoveLeadingIndex(items[i]));
}

void TuGridPanel::SectionsListFromNetwork(const std::string& AList) {
    // A list equal to the present one changes nothing, which also ends an exchange between two
    // grids that already agree.
    if (IsDestroyed() || AList == CommaTextSectionsList) return;
    // Covers the whole rebuild, as CreateCommaTextSections ends with SendSectionsInfo.
    FRenamingFromNetwork = true;
    CommaTextSectionsList = AList;
    SetCommaTextSectionsList();
    CreateCommaTextSections(); // the list as the sections now are
    FRenamingFromNetwork = false;
}

std::string TuGridPanel::GetCurrentCaption() const {
    const int32_t c = cursor.CurrentSectionNum;
    const TuGridSection* s = Section(c);
    return s ? std::to_string(c) + " " + s->SectionCaption() : "-";
}

std::string TuGridPanel::GetPreviousCaption() const {
    const int32_t c = cursor.CurrentSectionNum;
    // Neither the first section nor the state with no section playing has a previous one.
    const TuGridSection* s = c > 0 ? Section(c - 1) : nullptr;
    return s ? std::to_string(c - 1) + " " + s->SectionCaption() : "-";
}

std::string TuGridPanel::GetNextCaption() const {
    const int32_t c = cursor.CurrentSectionNum;
    // Without this test -1 + 1 would name section 0 as the next, although nothing plays.
    if (c < 0) return "-";
    if (const TuGridSection* s = Section(c + 1)) return std::to_string(c + 1) + " " + s->SectionCaption();
    // After the last section the next workspace takes the place of a section, marked so that it is
    // not taken for one.
    if (!NextWorkspaceName.empty()) return "[wkp] " + uFileExtractName(NextWorkspaceName);
    return "-";
}

bool TuGridPanel::OnOffIsOn() const {
    return OnOffSwitch && OnOffSwitch->IsOn();
}

void TuGridPanel::CheckAutoStart() {
    // Without its callback: the engine stays as it is until the person starts it.
    if (ExpertPolicy.AutoPlayGridAtStartUp.IsOn() && !IsEmpty() && !StandAloneGrid && OnOffSwitch)
        OnOffSwitch->SetValueNoCallBack(1);
}

void TuGridPanel::SetOnOff(bool AOn) {
    if (OnOffSwitch) OnOffSwitch->SetValue(AOn ? 1.0f : 0.0f, true);
}

bool TuGridPanel::ContinueIsOn() const {
    return ContinueSwitch && ContinueSwitch->IsOn();
}

TuSynchroPanel* TuGridPanel::Synchro() const {
    // A synchro given to this grid comes before the shared master.
    return FSynchro ? FSynchro : MasterSynchro();
}

void TuGridPanel::SetSamplerate(double ASampleRate) {
    TuPanel::SetSamplerate(ASampleRate);
    // The sections' positions are counted in samples, so a new rate makes them stale; the lock
    // keeps the block from reading them half updated.
    CallLocked(GridLocker, this, [this] { RecalcSectionsSamplePos(); });
}

// ---- Settings, commands, callback ----

void TuGridPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "grid size", 0);
    // The setting writes FNbLines directly. Only the SetNbLines that follows through the callback
    // brings the headers into line, and it corrects the number if elements need more lines.
    AddLineInteger(t, &FNbLines, "number of lines", 2, 64, 1, "", 8);
    // The line gives the number; the grid makes or frees its line headers for it.
    SetLastSettingCallback(this, MakeCallBack<&TuGridPanel::CallBack>(this), idGridNbLines);
    AddLineFloat(t, &MaxDescriptionHeight, "info height", 0, "pix", 14, 300, 50, "%.0f");
    AddLineFloat(t, &CurrentDescriptionHeight, "current info height", 0, "", 14, 300, 14, "%.0f");
    SetLastSettingInvisible();
    AddLineLongBool(t, &showSectionNumberInCaption, "show section number in caption");
    AddLineCaption(t, "next workspace", 0);
    AddLineLongBool(t, &LoadNextPlayList, "load next playlist");
    AddLineFileName(t, &NextWorkspaceName, "wkp name", sfntWorkspace, "");
    AddLineCaption(t, "global fade settings", 0);
    AddLineLongBool(t, &backwardFadesAllowed, "fades also on backward");
    if (StandAloneGrid) {
        AddLineCaption(t, "activation options", 0);
        AddLineLongBool(t, &RestartFromBeginningOnActivation, "restart from beginning");
    }
}

void TuGridPanel::CreateCommands() {
    TuPanel::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuGridPanel::CallBack>(this);
    AddCommand("cmd_add_new_line", own, idGridAddLine, 0, "", false, false);
    AddCommand("cmd_add_new_section", own, idGridAddSection, 0, "", false, false);
    AddCommSep("cmd_edit");
    AddCommand("cmd_paste_element", own, idGridPasteElement, 0, "cm-paste.png", false, false);
    AddCommSep("cmd_files");
    AddCommand("cmd_clear_grid", own, idGridClear, 0, "cm-clear.png", false, false);
    AddCommand("cmd_open_grid", own, idGridOpen, 0, "cm-open.png", false, false);
    AddCommand("cmd_save_grid_as", own, idGridSaveAs, 0, "cm-save.png", false, false);
}

void TuGridPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl || LParam != 0) return;
    // Edits posted with PostEdit carry everything in WParam: the operation in bits 16 to 23 and
    // the section or line index in the low 16 bits. Operation 2 on index 5 is 0x20005 plus the
    // idGridEdit flag. This is tested before the switch, where such a value would match no id.
    if ((WParam & idGridEdit) != 0) {
        const int32_t op = int32_t((WParam >> 16) & 0xFF), index = int32_t(WParam & 0xFFFF);
        switch (op) {
        case geoDeleteSection:
        case geoDeleteSectionNoConfirm:
            // Both operations share this call; the second argument tells whether the question to
            // the user is left out.
            DeleteSection(index, op == geoDeleteSectionNoConfirm, true);
            break;
        case geoDeleteLine:
        case geoDeleteLineNoConfirm:
            DeleteLine(index, op == geoDeleteLineNoConfirm, true);
            break;
        case geoDeleteSelection:
            DeleteSelection();
            break;
        case geoCutSelection:
            CutSelection();
            break;
        case geoUpdateRackIO:
            doUpdateRackIO();
            break;
        default:
            break;
        }
        return;
    }
    switch (WParam) {
    case idGridPasteElement:
        PasteSelection();
        break;
    case idGridSendSections:
        SendSectionsInfo();
        break;
    case idGridOnOff:
        // Only switching on acts here; the rest of the grid reads the off state through OnOffIsOn.
        if (OnOffIsOn()) {
            if (StartEngine) StartEngine();
            if (TuSynchroPanel* s = Synchro()) s->restartBeginningAsked = true;
            // With nothing playing yet, -1 becomes section 0 and the second argument is true;
            // otherwise the current section is asked for again with false. A request already
            // waiting is left in place.
            RequestGotoSectionUnlessPending(std::max<int32_t>(0, cursor.CurrentSectionNum),
                                            cursor.CurrentSectionNum < 0);
        }
        break;
    case idGridPrevious:
        RequestNextSection(cursor.CurrentSectionNum - 1);
        break;
    case idGridNext:
        // With no current section Next does nothing. On the last section the number handed over is
        // one past the end, so RequestNextSection has to cope with it.
        if (cursor.CurrentSectionNum >= 0) RequestNextSection(cursor.CurrentSectionNum + 1);
        break;
    case idGridReplay:
        RequestRestartCurrentSection();
        break;
    case idGridClear:
        Clear(false, true);
        break;
    case idGridAddLine:
        AddLine();
        break;
    case idGridNbLines:
        // The setting has already stored the wanted number in FNbLines, so it is both the argument
        // and the value to be corrected.
        SetNbLines(FNbLines);
        break;
    case idGridAddSection:
        SetNbSections(NbSections() + 1);
        break;
    case idGridOpen:
        Open();
        break;
    case idGridSaveAs:
        SaveAs();
        break;
    case idGridRestartFromTop:
        RestartFromBegining();
        break;
    case idGridFitSize:
        FitAllSize(true);
        break;
    case idGridSectionCombo:
        // An empty choice gives -1 and is ignored. The upper test matters when the box still lists
        // sections that have since been removed.
        if (const int32_t i = SectionCaption ? SectionCaption->getItemIndex() : -1;
            i >= 0 && i < NbSections())
            GotoSectionAfterReset(i);
        break;
    case idGridGotoLast:
        // The sections count from 0, so with 5 of them this goes to index 4; SetNbSections keeps
        // at least one, so the index is never negative.
        GotoSectionAfterReset(NbSections() - 1);
        break;
    case idGridNextWorkspace:
        OpenNextWorkspace();
        break;
    case idGridUpdateMinimized:
        UpdateMinimizedElements();
        break;
    case idGridScrollAtCursor:
        doScrollAtCursorPos();
        break;
    case idGridScrollSection:
        doScrollSection();
        break;
    default:
        break;
    }
}

} // namespace tarvo

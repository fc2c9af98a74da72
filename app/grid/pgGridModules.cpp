#include "app/grid/pgGridModules.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "engine/patch/uModuleEntry.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {

constexpr intptr_t idGotoSection = 4084;

TCallBackProc OwnCallBack(TuModule* M) {
    return MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(M));
}

// The "goto section" inlet: -1 (nothing) until a section number arrives.
TuFader* CreateGotoSection(TuModule& M) {
    TuFader* f = TuFader::CreateIntSlider(&M, "goto section", 0, 0, "");
    f->SetMinMax(-1, 1024);
    f->SetValueNoCallBack(-1);
    f->DontNeedSave = LongBoolTrue;
    M.registerControl(f, true, false, false);
    f->CallBackID = idGotoSection;
    return f;
}

// A jump asked from a patch, taken by the grid's next block, which leaves
// the section already playing alone.
void GotoSection(TuGridPanel* G, const TuFader* AInlet) {
    const int32_t v = int32_t(std::nearbyint(AInlet->EVT->GetValue()));
    if (G && v >= 0) G->RequestGotoSection(v, false);
}

bool Pressed(const TuFader* F) {
    return F->EVT->GetValue() > 0.5f;
}

// ---- The grid's transport as terminals: Main Grid Settings, Grid Module ----

// Over the module base, or over the base of the modules that show a panel
// (a grid module shows its grid).
template <class TBase> class TGridTransportModule : public TBase {
  public:
    using TBase::TBase;
    // The grid the terminals drive: the workspace's unless a module has one of its own.
    virtual TuGridPanel* TheGrid() { return WorkspaceGridOf(this); }
    enum : intptr_t {
        idOnOff = 4086,
        idRestart,
        idReplay,
        idPrevious,
        idNext,
        idLast,
        idContinue,
        idSpeed,
        idSections,
        idSectionsItems,
        idCaptions = 4085
    };

    void CreateControls() override {
        this->SetBackColor(Palette(clInterfaceCtrlModuleColor));
        this->DontNeedSave = LongBoolTrue;
        this->ExpandState = 2;
        CreateTransportTerminals();
        Goto = CreateGotoSection(*this);
    }

    void CreateTransportTerminals() {
        if (!KioskPolicy.ModeNoGrid.IsOn()) {
            OnOff = TuSwitch::CreatePlaySwitch(this, "on-off", 0, 0);
            Term(OnOff, idOnOff, true, true);
            Restart = Button("restart from top", idRestart);
            Replay = Button("replay current", idReplay);
            Previous = Button("previous", idPrevious);
            Next = Button("next", idNext);
            Last = Button("goto last", idLast);
            Continue = TuSwitch::CreateSwitch(this, "continue", 0, 0);
            Term(Continue, idContinue, true, true);
            ElapsedTime = TimeField("elapsed time");
            RemainingTime = TimeField("remaining time");
            Sections = TuListBox::CreateComboBox(this, "sections", 0, 0, "");
            Sections->DontNeedSave = LongBoolTrue;
            Term(Sections, idSections, true, true);
            Speed = TuFader::CreateFloatSlider(this, "speed", 0, 0, "", "%.2f");
            Speed->SetMinMax(0, 10);
            Speed->SetValueNoCallBack(1);
            Term(Speed, idSpeed, true, false);
        }
    }

    void CreateSettings() override {
        // The module base's, never the panel module's: that one merges the
        // module's lines into the grid's own, which the grid saves.
        TuModule::CreateSettings();
        TuGridPanel* g = TheGrid();
        if (!g || KioskPolicy.ModeNoGrid.IsOn()) return;
        const int32_t t = this->AddSettingsTab("tab_properties");
        this->AddLineString(t, &g->CommaTextSectionsList, "captions comma text");
        this->SetLastSettingCallback(this, OwnCallBack(this), idCaptions);
        this->SetLastSettingInOutletMode(siomOut);
        g->CreateSettingsIfNeeded();
        this->MergeSettings(g, true, false, false);
    }

    // The grid's state on the outlets, every block.
    void Process() override {
        TuGridPanel* g = TheGrid();
        if (!g || !OnOff) return;
        SetOut(OnOff, g->OnOffIsOn() ? 1.0f : 0.0f);
        SetOut(Continue, g->ContinueIsOn() ? 1.0f : 0.0f);
        // The captions change on the main thread: the items follow there.
        if (const uint32_t v = g->SectionsListVersion(); v != FItemsVersion) {
            FItemsVersion = v;
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this, OwnCallBack(this), MsgControl, idSectionsItems, 0, 0);
        }
        // The cursor is the grid block's: read between two blocks, else next time.
        if (!TryLock(g->GridLocker, g)) return;
        const int32_t cur = g->cursor.CurrentSectionNum;
        double elapsed = 0, remaining = 0;
        if (const TuGridSection* s = g->Section(cur); s && TarvoSettings.SampleRate > 0) {
            const double len = double(s->PosDurationSample) / TarvoSettings.SampleRate;
            const double p = std::clamp(s->CursorPos, 0.0, 1.0);
            elapsed = len * p;
            remaining = len * (1 - p);
        }
        UnLock(g->GridLocker);
        if (cur >= 0) Sections->ForceItemIndexNoCallBack(cur);
        // Whole seconds are shown: a new text once a second.
        ShowWholeSeconds(ElapsedTime, FShownElapsed, elapsed);
        ShowWholeSeconds(RemainingTime, FShownRemaining, remaining);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        TuGridPanel* g = TheGrid();
        if (LParam != 0 || !g || KioskPolicy.ModeNoGrid.IsOn()) {
            TBase::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        switch (WParam) {
        case idGotoSection:
            GotoSection(g, Goto);
            return;
        case idOnOff:
            // Switching the grid on starts the engine.
            if (g->OnOffIsOn() != Pressed(OnOff)) g->SetOnOff(Pressed(OnOff));
            return;
        case idRestart:
            if (Pressed(Restart)) g->RequestGotoSection(0, true);
            return;
        case idReplay:
            if (Pressed(Replay)) g->RequestRestartCurrentSection();
            return;
        case idPrevious:
            if (Pressed(Previous)) {
                // The cursor is the block's: read between two blocks.
                int32_t cur = -1;
                CallLocked(g->GridLocker, g, [&] { cur = g->cursor.CurrentSectionNum; });
                if (cur > 0) g->RequestNextSection(cur - 1);
            }
            return;
        case idNext:
            if (Pressed(Next)) g->GotoNextSection();
            return;
        case idLast:
            if (Pressed(Last)) g->RequestGotoSection(g->NbSections() - 1, true);
            return;
        case idContinue:
            if (g->ContinueSwitch) g->ContinueSwitch->SetValue(Continue->EVT->GetValue(), false);
            return;
        case idSpeed:
            if (g->GlobalSpeed) g->GlobalSpeed->SetValue(Speed->EVT->GetValue(), false);
            return;
        case idSections:
            if (const int32_t i = Sections->getItemIndex(); i >= 0 && i < g->NbSections())
                g->GotoSectionAfterReset(i);
            return;
        case idSectionsItems:
            Sections->SetCommaText(g->CommaTextSectionsList);
            return;
        case idCaptions:
            g->SetCommaTextSectionsList();
            return;
        default:
            TBase::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    TuSwitch *OnOff = nullptr, *Continue = nullptr;
    TuButton *Restart = nullptr, *Replay = nullptr, *Previous = nullptr, *Next = nullptr, *Last = nullptr;
    TuFader *Speed = nullptr, *Goto = nullptr, *ElapsedTime = nullptr, *RemainingTime = nullptr;
    TuListBox* Sections = nullptr;

  protected:
    TuFader* TimeField(const char* ACaption) {
        TuFader* f = TuFader::CreateTextField(this, ACaption, DurationToText(0, false), 0, 0);
        f->DontNeedSave = LongBoolTrue;
        this->registerControl(f, false, true, true);
        f->CallBackID = -1;
        return f;
    }
    uint32_t FItemsVersion = ~0u;
    int64_t FShownElapsed = 0, FShownRemaining = 0;

  protected:
    void Term(TuFader* F, intptr_t AId, bool AIn, bool AOut) {
        this->registerControl(F, AIn, AOut, true);
        F->CallBackID = AId;
    }
    TuButton* Button(const char* ACaption, intptr_t AId) {
        TuButton* b = TuButton::CreateButton(this, ACaption, 0, 0, false);
        Term(b, AId, true, false);
        return b;
    }
    static void SetOut(TuFader* F, float V) {
        if (F && F->EVT->GetValue() != V) F->SetValueNoCallBack(V);
    }
};

class TpgTarvo_Main_Grid_Settings : public TGridTransportModule<TuModule> {
  public:
    using TGridTransportModule::TGridTransportModule;
    void CreateControls() override { TGridTransportModule::CreateControls(); }
};

// ---- Grid Module: a grid of its own, run by the module's patch ----

// Grid modules made since the program started (each takes the next name).
int32_t& GridModuleCounter() {
    static int32_t n = 0;
    return n;
}

class TpgTarvo_Grid_Module : public TGridTransportModule<TuModuleWithCtrl> {
  public:
    using TGridTransportModule::TGridTransportModule;
    enum : intptr_t {
        idShowHide = 0x9812AA,
        idShowGrid = 0x9812AB,
        idHideGrid = 0x9812AC,
        idColor = 0x9812AD
    };
    ~TpgTarvo_Grid_Module() override {
        if (TuGridPanel* g = std::exchange(OwnGrid, nullptr)) {
            g->FModuleParent = nullptr;
            g->Free();
        }
    }
    TuGridPanel* TheGrid() override { return OwnGrid; }
    // The grid is the module's panel: "bitmap in" becomes its background,
    // "bitmap out" carries its picture.
    TuControlBase* PanelControl() const override { return OwnGrid; }
    // Saved in its own record ("-GRID"), never as the panel's.
    bool SavesItsPanelItself() const override { return true; }
    // It stays in its own window: no place to take.
    void SetCtrlLocation() override {}

    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        HasRandomizeOption = HasResetOption = SavedInPreset = HasSaveInPresetOptions = 0;
        // The number and the grid are the module's once: a rebuild of the
        // controls keeps the grid and what it holds.
        if (FGridNum == 0) FGridNum = ++GridModuleCounter();
        const int32_t n = FGridNum;
        if (!KioskPolicy.ModeNoGrid.IsOn()) {
            if (!OwnGrid) {
                OwnGrid = new TuGridPanel(nullptr, dynamic_cast<TuWorkspace_panel*>(FParentWorkspace), true,
                                          100, 100, 500, 250);
                // Its elements take the fade of the outer element that plays
                // this module; each picture of it goes to "bitmap out".
                OwnGrid->FModuleParent = this;
                OwnGrid->ReportCanvasChanged = LongBoolTrue;
                OwnGrid->SetCaption("grid " + std::to_string(n));
                // It plays while its patch runs.
                OwnGrid->MainIsOn = [] { return true; };
            }
            ShowHide = Button("show hide grid", idShowHide);
            Show = Button("show grid", idShowGrid);
            Hide = Button("hide grid", idHideGrid);
            CreatePanCtrlCaption(OwnGrid->GetCaption());
            Color = TuFader::CreateColorFader(this, "color", 0, 0);
            registerControl(Color, true, false, false);
            Color->CallBackID = idColor;
            Color->EVT->SetColorValue(DarkerColor(GetCycledColor(n)));
            ApplyColor();
        }
        CreateTransportTerminals();
        Goto = CreateGotoSection(*this);
        SetSeparator(Goto, true, "sections");
        if (OwnGrid) {
            CreateBitMapFadersIn();
            CreateBitMapFadersOut();
        }
    }

    void Process() override {
        if (OwnGrid) OwnGrid->ProcessGrid();
        TGridTransportModule::Process();
    }
    // As an outer grid's target: its own grid runs in the outer element's block.
    void ProcessGrid(float, TEVT*, TLongBool*) override {
        if (OwnGrid) OwnGrid->ProcessGrid();
    }
    void CreateSettings() override {
        TGridTransportModule::CreateSettings();
        if (!OwnGrid) return;
        // A grid of its own never opens another workspace.
        for (const char* l : {"next workspace", "load next playlist", "wkp name"})
            DeleteSettingLine(l);
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "visibility", 0);
        AddLineLongBool(t, &ShowWhenActiveOnGrid, "show when active");
    }
    void ActivateGrid() override {
        if (!OwnGrid) return;
        OwnGrid->RequestGotoSection(0, true);
        PostWindow(idShowGrid);
    }
    void deActivateGrid() override {
        TuModuleWithCtrl::deActivateGrid();
        if (!OwnGrid) return;
        // Outer block: the own grid's lists are read only between its own blocks.
        if (TryLock(OwnGrid->GridLocker, OwnGrid)) {
            OwnGrid->DeActivateAll();
            UnLock(OwnGrid->GridLocker);
        }
        PostWindow(idHideGrid);
    }
    void StartAudioEngine() override {
        TuModuleWithCtrl::StartAudioEngine();
        if (!OwnGrid) return;
        if (OwnGrid->RestartFromBeginningOnActivation)
            OwnGrid->RequestGotoSection(0, true);
        else
            OwnGrid->RequestRestartCurrentSection();
        PostWindow(idShowGrid);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && OwnGrid &&
            (WParam == idShowHide || WParam == idShowGrid || WParam == idHideGrid)) {
            auto* b = dynamic_cast<TuFader*>(Sender);
            if (b && !Pressed(b)) return;
            ShowGrid(WParam == idShowGrid || (WParam == idShowHide && !OwnGrid->GetVisible()));
            return;
        }
        if (LParam == 0 && OwnGrid && WParam == idColor) {
            ApplyColor();
            return;
        }
        if (LParam == 0 && OwnGrid && WParam == idCaptionInletChanged && PanCtrlCaption) {
            OwnGrid->SetCaption(PanCtrlCaption->EVT->GetText());
            return;
        }
        TGridTransportModule::CallBack(Sender, Msg, WParam, LParam);
    }
    // A double click shows or hides the grid.
    void doDblClick() override {
        if (OwnGrid) ShowGrid(!OwnGrid->GetVisible());
    }
    // Shown as a pop-up at the mouse, in its own window.
    void ShowGrid(bool AShow) {
        if (!AShow) {
            OwnGrid->SetVisible(false);
            return;
        }
        if (!OwnGrid->GetFloatingWindow()) OwnGrid->SetFloatingWindow(true);
        // It has no parent to be shown with: it may show before it is shown.
        OwnGrid->SetCanShow(true);
        OwnGrid->ShowAsPopup();
    }
    // The grid's line headers, and the outer element that plays this module, take the colour.
    void ApplyColor() {
        const TAlphaColor c = Color->EVT->GetColorValue();
        OwnGrid->SetAllLineHeaderColor(c);
        if (auto* e = static_cast<TuGridElement*>(GridElementParent); e && !e->IsDestroyed())
            e->SetQuickColor(c);
    }

    // The grid is saved beside the module, in its own record.
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override {
        if (OwnGrid) OwnGrid->SaveData(AIniFile, nam + "-GRID");
        TGridTransportModule::SaveData(AIniFile, nam);
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TGridTransportModule::LoadData(AIniFile, nam);
        if (OwnGrid && AIniFile.SectionExists(nam + "-GRID"))
            OwnGrid->LoadGridRecord(AIniFile, nam + "-GRID");
    }
    // Targets in racks read after this one are found once the patch has loaded.
    void LoadDataAtTheEnd() override {
        if (OwnGrid) OwnGrid->SearchForNotFoundControls();
    }

    TuGridPanel* OwnGrid = nullptr;
    int32_t FGridNum = 0; // the number its grid is named after
    TuButton *ShowHide = nullptr, *Show = nullptr, *Hide = nullptr;
    TuFader* Color = nullptr;

  private:
    // "show when active": the window follows the outer grid, from the main thread, half a second later.
    void PostWindow(intptr_t AId) {
        if (ShowWhenActiveOnGrid)
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this, OwnCallBack(this), MsgControl, AId, 0, 500);
    }
};

// ---- Main Grid Section Settings ----

class TpgTarvo_Main_Grid_Section_Settings : public TuModule {
  public:
    using TuModule::TuModule;

    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedSave = LongBoolTrue;
        ExpandState = 2;
        Goto = CreateGotoSection(*this);
        CursorsPos = TuFader::CreateFloatSlider(this, "cursor pos", 0, 0, "", "%.3f");
        CursorsPos->DontNeedSave = LongBoolTrue;
        registerControl(CursorsPos, false, true, true);
        CursorsPos->CallBackID = -1;
    }

    void CreateSettings() override {
        TuModule::CreateSettings();
        if (KioskPolicy.ModeNoGrid.IsOn()) return;
        const int32_t t = AddSettingsTab("tab_properties");
        auto out = [this] { SetLastSettingInOutletMode(siomOut); };
        AddLineInteger(t, &index, "index", 0, 1024, 1, "", 0);
        out();
        AddLineString(t, &CurrentCaption, "caption");
        out();
        AddLineString(t, &nextCaption, "next caption");
        out();
        AddLineString(t, &previousCaption, "previous caption");
        out();
        AddLineCaption(t, "duration settings", 0);
        AddLineComboBox(t, &LoopMode, "loop mode", "\"next section\",\"loop\",\"pause\"");
        out();
        AddLineFloat(t, &Duration, "duration", 1, "", 1, 6000, 4, "%.4f");
        out();
        AddLineComboBox(t, &DurationFormat, "format", "seconds,minutes,milliseconds,cycles,bars,beats");
        out();
        AddLineColor(t, &Couleur, "section color");
        out();
        AddLineString(t, &FDescription, "description");
        out();
    }

    // Copies the section being played when it changes, and its cursor every
    // block. The grid's lists change under its lock: a busy grid skips a block.
    void Process() override {
        TuGridPanel* g = WorkspaceGridOf(this);
        if (!g || KioskPolicy.ModeNoGrid.IsOn() || !g->GridLocker->TryEnter()) return;
        TuGridSection* s = g->cursor.CurrentSectionButton;
        if (s && !s->IsDestroyed()) {
            if (s != OldCurrentGridSection && !TarvoSettings.LoadingOrSaving) {
                Duration = s->Duration();
                DurationFormat = s->DurationFormat;
                LoopMode = s->LoopMode;
                CurrentCaption = g->GetCurrentCaption();
                nextCaption = g->GetNextCaption();
                previousCaption = g->GetPreviousCaption();
                FDescription = s->description;
                index = s->SectionNumber;
                Couleur = s->GetBackColor();
                OldCurrentGridSection = s;
            }
            const float pos = float(s->CursorPos);
            if (CursorsPos->EVT->GetValue() != pos) CursorsPos->SetValueNoCallBack(pos);
        }
        g->GridLocker->Release();
    }

    // The user's edits go back into the section being played (main thread).
    void EditSettingsCallBackProcModule() override {
        TuGridPanel* g = WorkspaceGridOf(this);
        if (!g || KioskPolicy.ModeNoGrid.IsOn()) return;
        TuGridSection* s = g->cursor.CurrentSectionButton;
        if (!s || s->IsDestroyed()) return;
        s->LoopMode = LoopMode;
        s->DurationFormat = DurationFormat;
        s->SetDuration(Duration);
        const size_t sp = CurrentCaption.find(' ');
        s->SetCaption(sp == std::string::npos ? CurrentCaption : CurrentCaption.substr(sp + 1));
        s->description = FDescription;
        s->SetPlainTextDescription();
        s->ApplyChangeLoopMode();
        s->uInvalidate();
        g->CreateCommaTextSections();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && WParam == idGotoSection && !KioskPolicy.ModeNoGrid.IsOn()) {
            GotoSection(WorkspaceGridOf(this), Goto);
            return;
        }
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    TuFader *Goto = nullptr, *CursorsPos = nullptr;
    const TuGridSection* OldCurrentGridSection = nullptr;
    std::string CurrentCaption, nextCaption, previousCaption;
    int32_t index = 0;
    float Duration = 10;
    int32_t DurationFormat = 0, LoopMode = 1;
    TAlphaColor Couleur = 0;
};

// ---- Grid Active Elts List ----

class TpgTarvo_Main_Grid_Active_Elements_List : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idNameFilter = 0xEDB01;

    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        NameFilter = TuFader::CreateTextField(this, "name filter", "", 0, 0);
        registerControl(NameFilter, true, false, true);
        NameFilter->CallBackID = idNameFilter;
        CaptionsList = Out(TuFader::CreateTextField(this, "captions list", "", 0, 0));
        LinesNumber = Out(TuFader::CreateArrayValue(this, "lines number", 0, 0, "", "%.0f"));
        LinesNumber->EVT->MinMaxNoLimit = 1;
        FadeCoeffs = Out(TuFader::CreateArrayValue(this, "fade coeffs", 0, 0, "", "%.3f"));
        FadeState = Out(TuListBox::CreateComboBox(this, "fade state", 0, 0, "none,fade in,fade out,stop"));
        FadeState->SetEditEnabled(false);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && WParam == idNameFilter) {
            const std::string f = UpperCaseASCII(NameFilter->EVT->GetText());
            std::lock_guard<std::mutex> g(FFilterGuard);
            Filter = f;
            return;
        }
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    void Process() override {
        std::string filter;
        {
            std::lock_guard<std::mutex> g(FFilterGuard);
            filter = Filter;
        }
        SL.clear();
        std::vector<float> lines, coeffs, states;
        // The elements each grid ran in this block (the grids run before the
        // racks), read under that grid's lock: an element goes only under it.
        GridPanelsList().ForEach([&](TuGridPanel* g) {
            if (!g->GridLocker->TryEnter()) return;
            for (TuGridElement* e : g->ActiveElementsList) {
                if (e->IsDestroyed()) continue;
                std::string s = e->GetCaption();
                if (s.empty())
                    if (auto* t = dynamic_cast<TuControlBase*>(e->Target()); t && !t->IsDestroyed())
                        s = t->GetCaption();
                std::replace(s.begin(), s.end(), '\n', '-');
                s = UpperCaseASCII(s);
                if (!filter.empty()) {
                    if (s.find(filter) == std::string::npos) continue;
                    for (size_t p; (p = s.find(filter)) != std::string::npos;)
                        s.erase(p, filter.size());
                    s = TrimControls(s);
                    if (!s.empty() && s[0] == '-') s = TrimControls(s.substr(1));
                }
                SL.push_back(s);
                lines.push_back(float(e->FLine));
                coeffs.push_back(e->GridFadeCoeff);
                states.push_back(float(e->GridFadeState));
            }
            g->GridLocker->Release();
        });
        Fill(*LinesNumber, lines);
        Fill(*FadeCoeffs, coeffs);
        Fill(*FadeState, states);
        const std::string list = JoinCommaText(SL, false);
        if (CaptionsList->EVT->GetText() != list) CaptionsList->EVT->SetText(list);
        CaptionsList->NeedUpdate = LongBoolTrue;
    }

    TuFader *NameFilter = nullptr, *CaptionsList = nullptr, *LinesNumber = nullptr, *FadeCoeffs = nullptr,
            *FadeState = nullptr;
    std::vector<std::string> SL;

  private:
    TuFader* Out(TuFader* F) {
        F->DontNeedSave = LongBoolTrue;
        registerControl(F, false, true, true);
        F->CallBackID = -1;
        return F;
    }
    static void Fill(TuFader& F, const std::vector<float>& V) {
        TEVT& e = *F.EVT;
        e.setLen(int32_t(V.size()));
        for (size_t i = 0; i < V.size(); ++i)
            e.Pvalue[i] = V[i];
        F.NeedUpdate = LongBoolTrue;
    }
    std::mutex FFilterGuard;
    std::string Filter;
};

} // namespace

TuGridPanel* OwnGridOf(TuModule* AModule) {
    auto* m = dynamic_cast<TpgTarvo_Grid_Module*>(AModule);
    return m ? m->OwnGrid : nullptr;
}

void RegisterGridModules(TModuleTypeTable& Table) {
    Table.Register(PlainModuleEntry<TpgTarvo_Main_Grid_Settings>(
        {341, "TpgTarvo_Main_Grid_Settings", "Main Grid Settings", "System"}));
    Table.Register(
        PlainModuleEntry<TpgTarvo_Grid_Module>({GridModuleNum, "TpgTarvo_Grid_Module", "Grid Module", "System"}));
    Table.Register(PlainModuleEntry<TpgTarvo_Main_Grid_Section_Settings>(
        {345, "TpgTarvo_Main_Grid_Section_Settings", "Main Grid Section Settings", "System"}));
    Table.Register(PlainModuleEntry<TpgTarvo_Main_Grid_Active_Elements_List>(
        {851, "TpgTarvo_Main_Grid_Active_Elements_List", "Grid Active Elts List", "System"}));
}

} // namespace tarvo

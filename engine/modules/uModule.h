#pragma once
// TuModule: the class every module of a patch derives from, directly or through
// TuModuleWithCtrl. A module is a panel owned by its patch (PatchParent, whose
// services it reaches through TuModuleOwner, uModuleOwner.h). It registers its
// controls as numbered inlets and outlets (TabFaders: the index is the terminal
// number that wires, patch files and internal commands use, and the control's
// CallBackID, so CallBack receives terminal numbers), creates the standard
// inlets, routes control callbacks, draws its box for the patch editor, and
// saves and loads itself into one ini section.
//
// Creation is two-phase: the constructor sets the fields, then CreateModule()
// asks the creation query (onQuery fills it), creates the controls
// (CreateControls) and adds the setting-based inlets (CreateModuleEndList).
// C++ runs no override from a constructor, so the patch calls CreateModule()
// right after construction (NewModule does both) and frees a module whose
// CreateAborted is set.
//
// Callback routing: CallBack hands every WParam from ModuleOwnIdLimit
// (0xF000000) up to BasicModuleCallBack; a concrete module overrides CallBack,
// handles its own terminal numbers and passes the rest on. Msg 0xFAB005 (with
// a WParam from ModuleOwnIdLimit up) rebuilds the terminals without touching
// the wires: they are kept by terminal number.
//
// Threads:
//   - Process, ProcessGrid, MemorizeNOTEON, StopMemorizedNOTEON: the thread
//     that processes the patch (the note-on memory belongs to it).
//   - CallBack: the main thread for queued reports; the changing thread for
//     controls registered with a direct callback (randomize, reset, and bypass
//     on request), the "async" thread for asynchronous ones.
//   - LockPatch/unLockPatch, the fade queries, IsOn, ProcessPatchDataOnly and
//     updateDevicesList: any thread.
//   - Everything else (creation, registration, ReCreateControls, saving,
//     loading, the module box): the main thread. Structural changes hold the
//     patch lock; ReCreateControls never pumps the event loop while it holds it.
//   - Edits, the one rule for every module: the patch's block holds the patch
//     lock, and a thread running a block is marked (TModuleBlockScope). Every
//     value setter of every control a module owns (TuFader, TuSwitch,
//     TuButton, TuListBox and what derives from them), and every callback or
//     entry point that writes a module's controls from outside the block,
//     holds the patch lock around both the store and the recompute it starts
//     (TModuleEditGuard, uModuleEditGuard.h), on every thread that is not
//     running the block: the main thread (typed, dragged, queued, loaded),
//     the real-time queue threads, remote and network threads. So an edit
//     lands between two blocks and never writes an outlet or inlet the block
//     is reading or writing. The preset-fade step (which holds the fade lock)
//     only tries the lock and writes again at its next step when the block
//     holds it. The block itself takes nothing, so deliveries along wires
//     cost no lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "core/base/uBlockHeap.h"
#include "core/model/uInletRoutine.h"
#include "core/model/uSharedRecords.h"
#include "engine/modules/uModuleBox.h"
#include "engine/modules/uModuleIdentity.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uTabFaderElmt.h"

namespace tarvo {

class TuFader;
class TuSwitch;
class TuButton;
class TuBitMap;
class TuMemIniFile;
class TuModulePanel;
struct TEVT;

struct TMemorizeNOTEONToken {
    int32_t ch = 0;   // MIDI channel byte
    int32_t note = 0; // note number byte
    bool operator==(const TMemorizeNOTEONToken&) const = default;
};

class TuModule : public TuPanel {
  public:
    // Kept in the block heap, beside its controls (processed every block).
    TARVO_BLOCK_HEAP_OPERATORS

    // Steps before the query: the identity being made (uModuleIdentity.h), the
    // query indices, alive marker, caption font, corner radius, back colour,
    // owner and patch (size 0 x 0 at L, T).
    TuModule(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2, bool AIsAbstractModule);
    ~TuModule() override;

    // The rest of the construction: onQuery, the defaults of the flags,
    // ProcessQuery and, unless the query was cancelled, CreateModuleEndList.
    void CreateModule();

    // ---- The patch ----
    // The owner's services; null without a live patch.
    TuModuleOwner* Patch() const;
    void LockPatch();
    void unLockPatch();

    // ---- Virtual operations of the module base, in slot order ----
    virtual void Process() {}
    // The step that lends a single wire's source to inlet Terminal (see
    // uInletRoutine.h); Proc null when the inlet must take copies. The base
    // lends to the fader inlets of a module whose InletsReadOnly is set when
    // the fader has no callback to run; a module whose inlets recompute
    // directly gives its recompute through LendAndRecompute.
    virtual TInletRoutine InletRoutine(int32_t Terminal);
    // What the recompute of that routine comes down to for a single-cell
    // operand (TScalarStep); TScalarStep::None (the default) when it is not one of them.
    virtual TScalarStep InletScalarStep(int32_t /*Terminal*/) { return TScalarStep::None; }
    // The block as a routine over fixed events (uInletRoutine.h); Proc null
    // (the default) runs Process. The events it names must stay the
    // module's while the patch's list stands (they do unless the terminals
    // are rebuilt, which rebuilds the list).
    virtual TBlockRoutine BlockRoutine() { return {}; }
    virtual void ProcessGrid(float /*AGridFadeCoeff*/, TEVT* /*APInitialValues*/, TLongBool* /*APFades*/) {}
    virtual void ActivateGrid() {}
    virtual void deActivateGrid();
    virtual void StartAudioEngine();
    virtual void OnConnectModule() {}
    virtual void OnDisConnectModule() {}
    virtual void BasicModuleCallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);
    virtual void SetAlwaysDrawn(bool /*V*/) {}
    virtual TAlphaColor GetModuleBackColor() const { return FModuleBackColor; }
    virtual void CreateControls() {}
    virtual void CreateControlsGrid() {}
    // CreateControlsGrid for a module the grid holds, keeping its identity.
    void CreateGridControls();
    virtual void ReCreateControls();
    virtual bool ProcessQuery(bool ALoadSnapShot);
    virtual void ExportMedia(const std::string& /*Dir*/) {}
    void ClearControls();
    virtual void ToggleCollapse();
    virtual void onQuery() {}
    virtual void CreateBasicModuleSettings();
    virtual std::string GetDebugName() const;
    virtual void doDblClick() {}
    virtual void BringEditorToFront() {}
    virtual void AfterPaste();
    virtual bool IsInpopup() const { return false; }
    virtual void EditSettingsCallBackProcModule() {}
    // Modules of the same patch whose block must come before this one's though
    // no wire joins them; asked when the patch rebuilds its processing list,
    // under the patch lock, on the processing thread.
    virtual void ModulesToRunFirst(std::vector<TuModule*>& /*Out*/) {}

    // ---- Overrides of the panel ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetCaption() const override;
    // The class name of the type the module was made as (its identity);
    // the C++ class's own name for a module made outside the factory.
    std::string ClassName() const override;
    std::string GetCaptionOriginal() const override { return FModuleUserName; }
    void Randomize() override {}
    void doReset() override {}
    void doFillGestureInfo(int32_t, float, float, float, float, float) override {}
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void uFullPaint() override;
    TAlphaColor GetQuickColor() const override { return GetBackColor(); }
    void AllNotesOFF() override { NeedAllNotesOff = true; }
    void ProcessPatchDataOnly() override;
    void CreateSettings() override;
    void EditCommands(bool AForceReedit) override;
    TuControlBase* GetModuleToEditSetting(int32_t, const std::string&) override { return this; }
    TuControlBase* GetPanCtrl() const override;
    void LoadDataAtTheEnd() override {}

    // ---- State queries (any thread) ----
    bool IsOn() const;
    float GetGridFadeCoeff(TGetGridFadeMode Amode) const;
    float GetGridAudioVolumeCoeff(TGetGridFadeMode Amode) const;
    int32_t GetGridFadeState() const;
    float GetAboutToStopCoeff() const;

    // ---- Names ----
    void SetModuleUserName(const std::string& C);
    const std::string& ModuleUserName() const { return FModuleUserName; }
    void SetModuleSearchFilter(const std::string& C);
    bool AlwaysDrawn() const { return FAlwaysDrawn; }

    // ---- Persistence ----
    void SaveBasicData(TuMemIniFile& AIniFile, const std::string& nam);
    void LoadBasicData(TuMemIniFile& AIniFile, const std::string& nam);
    void SaveTabFaders(TuMemIniFile& AIniFile, const std::string& nam);
    void LoadTabFaders(TuMemIniFile& AIniFile, const std::string& nam);
    void SaveTargetedIds(TuMemIniFile& AIniFile, const std::string& nam);
    void LoadTargetedIds(TuMemIniFile& AIniFile, const std::string& nam);
    void ApplyCollapseState();
    void CreateModuleEndList();

    // ---- Traces ----
    std::string FormatTraceErrorModule(const std::string& S1, const std::string& S2) const;
    void TraceErrorModule(const std::string& S1, const std::string& S2) const;
    void TraceWarningModule(const std::string& S1, const std::string& S2) const;

    // ---- Note-on memory (processing thread) ----
    void MemorizeNOTEON(const TEVT* APSrcEvt);
    bool StopMemorizedNOTEON(TEVT* APTargEvt);

    // ---- Requests (any thread: they only post) ----
    void updateDevicesList();
    void ParentProcedureChanged();

    // ---- Inlets and outlets (main thread) ----
    void registerControlNoCallBack(TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault);
    void registerControl(TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault);
    void registerControlDirectCallBack(TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault);
    void re_registerControlNoCallBack(int32_t Aindex, TuFader* Ctrl, bool TermIn, bool TermOut,
                                      bool VisibleByDefault);
    void re_registerControl(int32_t Aindex, TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault);
    void incLengthTabFaders();
    void unregisterControl(TuFader* Ctrl);
    void unregisterAllControls();
    void DeleteControl(TuFader* Ctrl);
    void registerDesignControl(int32_t index, bool sep, const std::string& sepCaption);
    void RegisterAllDesignControls(const std::string& tabname);
    void RegisterOneControl(const std::string& name, bool sep, const std::string& sepCaption);
    void FixAllSettingIndex();

    void SetTerm(TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault);
    void SetVirtualParam(TuFader* Ctrl, bool NoModuleParent);
    void SetLocation(TuFader* Ctrl, TLocation loc);
    TLocation GetLocation(const TuFader* Ctrl) const;
    void SetSeparator(TuFader* Ctrl, bool sep, const std::string& Capt);
    void SetAllTerm(bool TermIn, bool TermOut, bool VisibleByDefault);
    void SetAllVirtualParam(bool NoModuleParent);
    void SetAllLocation(TLocation loc);

    int32_t findFaderIndexByCaption(const std::string& capt) const;
    TuFader* findFaderByCaption(const std::string& capt) const;
    bool IsConnectedInput(const TuFader* Ctrl) const;
    bool IsConnectedOutput(const TuFader* Ctrl) const;
    // The used entries, in terminal order.
    const TTabFaderElmt& TabFader(int32_t i) const { return TabFaders[size_t(i)]; }

    // ---- Standard inlets ----
    void CreateOnOff();
    void CreateBypass(bool ADirectCallback);
    void CreatePanCtrlCaption(const std::string& cap);
    void CreateRandomizeInlet();
    void CreateResetInlet();
    void CreateAutoReset();

    // ---- The module box (main thread) ----
    float GetModuleWidth();
    float GetModuleHeight();
    void doCreateModuleBitMap();
    void drawTerminalNames();
    void drawModuleHeader();

    // ---- Fields (main thread unless noted) ----
    std::string FModuleUserName;
    TuModulePanel* panCtrl = nullptr;
    // Inlets and outlets in terminal order; the vector may be longer than the
    // used count LengthTabFaders.
    std::vector<TTabFaderElmt> TabFaders;
    int32_t LengthTabFaders = 0;
    std::vector<TTerminalPosition> TerminalPosition;
    // Replaces the standard box body when set.
    std::function<void()> CreateBitMapProc;
    // The module type number: the identity's, and the patch's once it holds the module.
    int32_t Num = 0;
    std::unique_ptr<TuBitMap> Bitmap;
    TAlphaColor CaptionBackColor = 0;
    TAlphaColor FModuleBackColor = 0;
    float ModuleRoundSize = 3.0f;
    int32_t Order = 0;
    bool DontNeedProcess = false;
    // Neither the module's block nor its callbacks write into its inlets'
    // values, so a wire may lend its source instead of copying into them.
    bool InletsReadOnly = false;
    bool FAlwaysDrawn = false;
    std::string QueryListCaption, QueryListValues;
    int32_t QueryListDefaultIdx = 0;
    std::string QueryLabel1;
    int32_t QueryDefaultValue1 = 0, QueryMaxValue1 = 0, QueryMinValue1 = 0, QueryIdx1 = -1;
    std::string QueryLabel2;
    int32_t QueryDefaultValue2 = 0, QueryMaxValue2 = 0, QueryMinValue2 = 0, QueryIdx2 = -1;
    bool CreateAborted = false;
    bool CanExpand = true;
    int32_t ExpandState = 0;
    std::string FSearchFilter;
    bool HasUserName = false;
    bool HasInfoInlet = false;
    bool HasOnceInPolyOption = false;
    TLongBool OnceInPoly = 0;
    TLongBool InOutLetVisible = 0;
    TLongBool dontDrawTerminalNames = 0, dontDrawModuleHeader = 0;
    bool HasRepeatForEachOption = false;
    TLongBool RepeatForEach = 0;
    TuButton* ClearBtn = nullptr;
    TuFader* AutoReset = nullptr;
    TuFader* PanCtrlCaption = nullptr;
    TuSwitch* OnOff = nullptr;
    TuSwitch* Bypass = nullptr;
    // Bypass's event, for the block test (one pointer fewer to follow).
    const TEVT* BypassEvent = nullptr;
    TuButton* RandomizeBtn = nullptr;
    TuButton* ResetBtn = nullptr;
    TuFader* ResetValue = nullptr;
    bool dontReconnectByName = false;
    bool HasInitWithResetValueOption = false;
    TLongBool InitWithResetValue = 0;
    std::string ModuleUserNameAnsi;
    std::string OptionalFileName, OptionalContent;
    bool NeedAllNotesOff = false;
    // Created on first use; processing thread only.
    std::unique_ptr<std::vector<TMemorizeNOTEONToken>> MemorizedNoteOn;
    void* GridElementParent = nullptr;
    TuModule* Group = nullptr;

    // Counts the edits that reached the module from outside its block (every
    // value setter and guarded entry point, see "Edits") and those its own
    // entry points note. A block that skips work while nothing changed keeps
    // the count it last saw and compares it.
    void NoteEdit() { FEditCount.fetch_add(1, std::memory_order_relaxed); }
    uint32_t EditCount() const { return FEditCount.load(std::memory_order_relaxed); }

  protected:
    // Once the controls are created, the module shows the caption and
    // carries the number of the identity it was made as, over those a base
    // class sets for itself in its CreateControls. A module whose caption
    // depends on more than its type (the patch it sits in) keeps its own by
    // setting this.
    bool CaptionOfItsOwn = false;
    // The look of the box for the painting unit.
    TModuleBoxLook BoxLook() const;
    std::vector<TModuleBoxRow> BoxRows() const;
    bool FIsAbstractModule = false;

  private:
    std::atomic<uint32_t> FEditCount{0};
    // The identity the module was made as; empty when made without one
    // (a module another module makes for itself). One without a class name
    // gives the number and caption of a row to a module of another class.
    TModuleIdentity FIdentity;
    // ACreate (CreateControls or CreateControlsGrid), then the identity over
    // what a base of the chain set.
    void CreateControlsAsMade(void (TuModule::*ACreate)());
    // The caption before the query, while the module is created.
    const std::string* FCaptionAsMade = nullptr;
    void SetRegisteredCallBacks(TuFader* Ctrl, int32_t AIndex);
    void Append(const TTabFaderElmt& E);
    int32_t FindLastEntry(const TuFader* Ctrl) const;
    void EnsureBitmap();

  protected:
    // A standard-inlet field that points at AControl goes back to null
    // (descendants extend it for their own standard controls).
    virtual void ForgetControl(const TuFader* AControl);
    // Each of AFields (pointers to controls of any kind) that points at
    // AControl goes back to null: a module's ForgetControl for its own fields.
    template <class... TControl> static void ForgetFields(const TuFader* AControl, TControl*&... AFields) {
        ((AFields && static_cast<const TuFader*>(AFields) == AControl ? void(AFields = nullptr) : void()), ...);
    }
};

// Holds a module's patch lock for a scope.
class TPatchLock {
  public:
    explicit TPatchLock(TuModule& M) : FM(M) { FM.LockPatch(); }
    ~TPatchLock() { FM.unLockPatch(); }
    TPatchLock(const TPatchLock&) = delete;
    TPatchLock& operator=(const TPatchLock&) = delete;

  private:
    TuModule& FM;
};

// Creates a module and completes its construction (what the patch does).
template <class M, class... A>
M* NewModule(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2, bool AIsAbstractModule,
             A&&... args) {
    M* m = new M(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule, std::forward<A>(args)...);
    m->CreateModule();
    return m;
}

} // namespace tarvo

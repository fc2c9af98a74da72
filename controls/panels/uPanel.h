#pragma once
// TuPanel: the container control. Every module, rack, workspace, application
// panel, settings page and tool window is a panel or a descendant: a control
// that owns child controls and lays them out, with a header (caption and tool
// bar), automatic reorganisation in columns or rows and automatic sizing to
// its children, a horizontal scroller, a minimised and a reduced state, a
// comment text, and the hooks through which descendants implement presets,
// undo and an information folder.
//
// Deferred work. Whatever may be asked from any thread or several times in a
// row (reorganise, auto-resize, scroller update, bounds check, minimise) is
// posted to the panel's own CallBack on the "graphic" queue (reorganise and
// friends) and runs on the main thread when that queue is served; a message
// for a panel destroyed meanwhile is dropped by the queue.
//
// Threads: every operation runs on the main thread except the requests that
// only post (Reorganize, FullReorganize, AutoResize, UpdateScroller,
// CheckBounds, SetMinimized). The panel takes no lock. SetArrayFade is called
// by the fade thread with the fade lock held.
//
// Lifetime: the destructor cancels the array fades aimed at the panel, frees
// the show switch, the screenshot, the comment list, then each child in turn
// (first to last; an error freeing one does not stop the others).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/uControlBase.h"
#include "core/model/uEVT.h"

namespace tarvo {

class TuBitMap;
class TuParameter;
class TuSwitch;
class TuButton;
class TuShowSwitch;
class TuFader;
class TuHScrollerPanel;
class TuMemIniFile;
class TuFloatingFormIntf;

enum TReorgAlignement : int32_t { traVertical, traHorizontal, traSingleColumn };

// Border styles of a floating window.
enum class TFmxFormBorderStyle : int32_t { None, Single, Sizeable, ToolWindow, SizeToolWin };

// Layout markers: owned by a panel among its children where a column break
// or a line break is wanted. Never controls, never shown.
class TuColumnSeparator : public TuComponent {
  public:
    using TuComponent::TuComponent;
};
class TuLineSeparator : public TuComponent {
  public:
    using TuComponent::TuComponent;
};

// Message codes a panel answers in its own CallBack (WParam, with MsgControl).
enum TPanelMessageId : intptr_t {
    idShowSwitchPressed = 0xFABD00A,
    idToggleReduce = 0xFABD02E,
    idPanelCallBackID = 0xFABD045, // the panel's own CallBackID
    idVScrollerMoved = 0xFABD048,  // the panel kinds that scroll vertically answer it
    idMinimize = 0xFABD049,
    idMaximize = 0xFABD04A,
    idLoadReduce = 0xFABD04B,
    idReorganize = 0xFABD04C,
    idUpdateScroller = 0xFABD04D,
    idForceReorganize = 0xFABD04E,
    idForceResize260 = 0xFABD04F,
    idForceResize520 = 0xFABD050,
    idForceResize129 = 0xFABD051,
    idForceResizePix = 0xFABD052,
    idFullReorganize = 0xFABD053,
    idAutoResize = 0xFABD054,
    idCheckBounds = 0xFABD055,
    idRandomizeDone = 0xFABD056,
    idResetDone = 0xFABD057,
    idToolBarReset = 0xFABD058,
    idToolBarAxis = 0xFABD059,
    idToolBarGroup = 0xFABD05A,
    idToolBarRandomize = 0xFABD05B,
    idToolBarEnable = 0xFABD05C,
    idToolBarClose = 0xFABD05D,
    idToolBarMinimize = 0xFABD05E,
    idToolBarReduce = 0xFABD05F,
    idToolBarLock = 0xFABD060,
    idToolBarPreset = 0xFABD061,
    idToolBarPopup = 0xFABD062,
    idToolBarPrevious = 0xFABD063,
    idToolBarNext = 0xFABD064,
    idToolBarList = 0xFABD065,
    idToolBarInfo = 0xFABD066,
    idHideToolBar = 0xFABD067,
    idShowToolBar = 0xFABD068,
    idRebuildToolBar = 0xFABD069,
    idUndo = 0xFABD090,
    idRedo = 0xFABD091,
    idShowHideMore = 0xFABD0B0,
    idUpdateCommentFont = 0xFABD0B7
};

class TuPanel : public TuControlBase {
  public:
    // CreatePanel: creates no child; the descendant's constructor or loading does.
    TuPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuPanel() override;

    const TPublishedProps& PublishedProps() const override;
    static const TPublishedProps& PanelProps();

    // ---- Virtual operations of the panel ----
    virtual void SetFileName(const std::string& AFilename);
    virtual std::string GetFileName() const { return FFileName; }
    virtual bool CanShowCommentText() const;
    float CalcClientHeight(float AZoomScale) const;
    virtual void SetScrollPositionX(float V);
    virtual void SetHeaderColor(TAlphaColor C);
    TAlphaColor GetHeaderColor() const { return FHeaderColor; }
    virtual void DoOnResize();
    // The settings data of every tool-bar member that exists, under AName
    // followed by the member's key; a member not built is neither written nor read.
    void SaveToolbar(TuMemIniFile& AIniFile, const std::string& AName);
    void LoadToolBar(TuMemIniFile& AIniFile, const std::string& AName);
    // Called by owners after all their children are loaded.
    virtual void LoadDataAtTheEnd() {}
    virtual void doAutoResize(bool AScroll);
    // Shown in its workspace's interface builder (lifted out of its home).
    bool InInterfaceBuilder() const;
    float CalcLeftMin(bool AIgnorePresetPanel);
    float CalcRightMax();
    virtual float CalcContentWidth();
    void Reorganize() override;
    virtual void doFullReorganize();
    void doReorganize() override { doReorganize(false); }
    virtual void doReorganize(bool AForce);
    virtual void GetPresetStrRecursif(TuMemIniFile& /*AIniFile*/, const std::string& /*context*/,
                                      int32_t /*AScope*/) {}
    virtual void SetPresetStrRecursif(TuMemIniFile& /*AIniFile*/, const std::string& /*context*/,
                                      float /*AFadeTime*/, int32_t /*AScope*/, int32_t /*AShape*/) {}
    // The fade step of array values (fade thread, fade lock held): the element
    // AIndex of the array ATargArray points to, when it is inside the array.
    void SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) override;
    // The floating window was closed: the panel hides, then OnFormClose.
    virtual void doOnFormClose();
    virtual void doStoreForUndo() {}
    virtual void doStoreForRedo() {}
    virtual void StoreForUndo() { doStoreForUndo(); }
    void StoreForRedo() { doStoreForRedo(); }
    void CancelLastUndo();
    virtual void Redo() {}
    virtual void Undo() {}
    virtual std::string GetInfoFileName() const;
    // Copies the information folder beside the panel's file into ADir/Info;
    // false when a copy failed (links are never followed).
    bool ExportInfo(const std::string& ADir);
    virtual void ApplyStretch(const std::string& /*ANewFileName*/) {}
    virtual void ShowMore(bool AShow) { FMoreWasVisible = AShow; }

    // ---- Overrides of the control base ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetRoundSize(float R) override;
    float GetRoundSize() const override;
    void SetVisible(bool v) override;
    void SetLeft(float L) override;
    void SetTop(float T) override;
    void SetWidth(float W) override;
    void SetHeight(float H) override;
    void SetBorderWidth(float B) override;
    float GetBorderWidth() const override;
    void SetLocked(bool V) override;
    void SetCaption(const std::string& C) override;
    bool GetVisible() const override;
    // Posts the minimising or maximising when V differs from the state the
    // panel is in, or from the one asked last while that ask is still queued:
    // the last ask wins when the queue is served.
    void SetMinimized(bool V) override;
    // The state the panel is in once the asks already posted are served.
    bool GetMinimizedAsked() const {
        const int32_t a = FMinimizeAsked.load(std::memory_order_relaxed);
        return a < 0 ? FMinimized != 0 : a != 0;
    }
    void SetIsInToolBox(bool V) override;
    void Reduce() override;
    void Enlarge() override;
    void SetEnabled(bool V) override;
    void CalcSizes() override;
    float GetRealCaptionHeight() const override;
    // The caption's text height + 4; 0 where it cannot be measured.
    float GetCaptionHeight() const;
    // The caption's text width + 4; 0 where it cannot be measured.
    float GetCaptionWidth() const;
    float GetWorkingHeight() const override;
    void ResetScale(bool recursif) override;
    void SetEditEnabled(bool V) override;
    float GetGridPosition(float APosition) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SetQuickColor(TAlphaColor C) override;
    TAlphaColor GetQuickColor() const override { return GetHeaderColor(); }
    void SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex) override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void BringToFront() override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void CreateBasicDesignSettings() override;
    void ApplyZoomScale() override;
    void Minimize() override;
    void Maximize() override;
    void ShowInfo() override;

    bool IsPanel() const override { return true; }
    bool GetAutoSize() const override { return FAutoSize != 0; }
    bool GetAutoReorganization() const override { return FAutoReorganization != 0; }
    void AutoResize() override;

    // ---- Layout (uPanelLayout.cpp) ----
    void FullReorganize();
    void doForceReorganize();
    bool IsEmpty() const;
    float CalcTotalHeight(bool AIgnorePresetPanel);
    float CalcTopMin();
    void CheckBounds();
    void doCheckBounds();
    // Scales the children's lefts and widths by ASize / width; a zero or
    // non-finite factor is refused.
    void doChangeWidth(float ASize);
    float RealTopMargin() const { return AutoSizeMargin == 0 ? 0 : FBorderWidth; }
    float RealTopIconsMargin() const { return std::max(1.0f, RealTopMargin()); }

    // ---- Scroller (uPanelScroller.cpp) ----
    void SetHasHScroller(bool V);
    bool GetHasHScroller() const { return FHasHScroller != 0; }
    void SetShowScroller(bool V);
    bool GetShowScroller() const { return FShowHScroller != 0; }
    float GetScrollPositionX() const { return FScrollPositionX; }
    void ScrollRight(float AAmount) { SetScrollPositionX(FScrollPositionX - AAmount); }
    void ScrollLeft(float AAmount) { SetScrollPositionX(FScrollPositionX + AAmount); }
    void UpdateScroller();
    void doUpdateScroller();
    void ResetScrollerLeftPosition();
    // Moves every child control horizontally by ADelta (not the scroller, not
    // tool-bar controls, not destroyed or parentless children).
    void ShiftChildControls(float ADelta);
    void CreateScrollerSettings();

    // ---- Minimise, reduce, saved state (uPanelState.cpp) ----
    void ToggleMinimizeState() { SetMinimized(!GetMinimizedAsked()); }
    void ToggleReduceState();
    void SaveReduceState(TuMemIniFile& AIniFile, const std::string& AName);
    void LoadReduceState(TuMemIniFile& AIniFile, const std::string& AName);

    // ---- Settings, commands, presets (uPanelSettings.cpp) ----
    void AddUndoCommands(bool AVisible);
    std::string GetPresetStr(const std::string& context, int32_t AScope);
    void SetPreset(const std::string& context, TuMemIniFile& SnapInifile, float AFadeTime, int32_t AScope,
                   int32_t AShape);
    void ShowHideMore() { ShowMore(!FMoreWasVisible); }
    // The "more" button (moreBtn, 28 x 28 at the panel's origin): a press
    // toggles the extended view (ShowHideMore); its settings are the panel's.
    void CreateMoreButton();

    // A preset bar kept at the panel's bottom (added to the measured height
    // instead of measured by its bottom) answers true.
    virtual bool GetAlignAtBottom() const { return false; }

    // ---- Floating window and popup (uPanelFloating.cpp) ----
    // Makes the floating window when the panel floats and has none.
    void CreateTheForm();
    // The window's client size changed: the panel takes it.
    void OnResizeFloatingForm();
    // Shows a hidden panel at the mouse (5 pixels right and down) the first
    // time, where it was left afterwards, in front of its siblings.
    void ShowAsPopup();
    // Locked children kept in front (IsOnTop 1) or behind (2).
    void doUpdateStayOnTop();
    // The floating window while it is alive, else null.
    TuFloatingFormIntf* LiveFloatingForm() const;

    // ---- Tool bar and preset bar (uPanelToolBar.cpp) ----
    // Lays the members out in the header: close, minimise, reduce from the
    // left, then the caption, then the others from the right, enable last.
    void PlaceToolBarControls();
    // Creates the members of the set that are missing, hides or frees those
    // dropped from it, lays them out and hides those the mouse shows.
    void UpdateToolBarSet();
    // Hides the members the mouse shows (all but enable, close and minimise).
    void HideToolBarControls();
    void ShowToolBarControls();
    // Docks the preset panel at the bottom when it asks to be there.
    void PlacePresetPanel();
    void FreeToolBarSet();
    // The member's control, null when it does not exist.
    TuFader* ToolBarMember(TToolBar AMember) const;
    // A TuShowSwitch for this panel in sw (a menu's switch that shows and
    // hides it); the Menu form is the menus' 45 × 14 switch.
    void CreateShowSwitch(TuShowSwitch*& sw, TuComponent* AOwner, const std::string& Caption, float W,
                          float H);
    void CreateShowSwitchMenu(TuShowSwitch*& sw, TuComponent* AOwner, const std::string& Caption);

    // ---- Properties ----
    void SetAutoReorganization(bool V);
    void SetAutoSize(bool V);
    bool GetShowHeader() const { return FShowHeader != 0; }
    void SetShowHeader(bool V);
    bool GetFloatingWindow() const { return FFloatingWindow != 0; }
    // Undocks the panel into a window of its own (made when it is next
    // shown) or docks it back into the main window, freeing the window.
    void SetFloatingWindow(bool V);
    // TToolBarSet and TToolBar: core/model/uSharedRecords.h.
    TToolBarSet GetToolBarSet() const { return FToolBarSet; }
    void SetToolBarSet(TToolBarSet V);
    uint16_t GetToolBarSetBits() const { return FToolBarSet.Bits(); }
    void SetToolBarSetBits(uint16_t V) { SetToolBarSet(TToolBarSet::FromBits(V)); }
    std::string GetCommentText() const { return FCommentText; }
    void SetCommentText(const std::string& S);
    int32_t GetUndoCount() const { return FUndoCount; }
    void SetUndoCount(int32_t V) { FUndoCount = V; }
    bool GetMinimizedProp() const { return FMinimized != 0; }
    // Bold 1, italic 2, underline 4.
    uint32_t GetCommentFontStyle() const;
    // CommentFontName from CommentFontIndex in the fonts list ("Default" and
    // the list's last entry give the platform's default font, the empty name).
    void UpdateCommentFontName();

    // ---- Fields (main thread) ----
    std::unique_ptr<std::vector<std::string>> FCommentStringList;
    TLongBool FFloatingWindow = 0;
    TToolBarSet FToolBarSet;
    std::unique_ptr<TuBitMap> FScreenShotBitmap;
    TLongBool FAutoReorganization = 0;
    float FForceResizeWidth = 0;
    TLongBool FShowHeader = 0;
    TLongBool FAutoSize = 0;
    float FHeaderWidth = 0;
    std::string FCommentText;
    bool FAlreadyShown = false;
    float FLeftMin = 0;
    bool FMoreWasVisible = false;
    TuParameter* moreBtn = nullptr;
    TLongBool FAvoidRecursiveUpdateScroller = 0;
    bool FReduceMouseUpProtection = false;
    // The pending ask of SetMinimized (-1 none, 0 maximise, 1 minimise) and
    // the number of the last one posted: an older posted ask is skipped.
    std::atomic<int32_t> FMinimizeAsked{-1};
    std::atomic<intptr_t> FMinimizeAskNumber{0};
    bool DisableOnResizeFloatingForm = false;
    std::string FFileName;
    TuHScrollerPanel* HScrollerPanel = nullptr;
    TuFormBase* FloatingForm = nullptr; // owned: the floating window (uFloatingForm.h)
    TuPanel* PresetPanel = nullptr;
    TuShowSwitch* ShowSwitch = nullptr;
    float FScrollPositionX = 0, FOldScrollPositionX = 0;
    TFmxFormBorderStyle WindowBorderStyle = TFmxFormBorderStyle::None;
    // The tool bar's members, owned by the panel; a field is emptied before
    // its control is freed.
    TuSwitch *TBEnable = nullptr, *TBClose = nullptr, *TBMinimize = nullptr, *TBReduce = nullptr,
             *TBLock = nullptr, *TBPopup = nullptr, *TBPreset = nullptr, *TBPrevious = nullptr,
             *TBNext = nullptr, *TBList = nullptr;
    TuButton *TBReset = nullptr, *TBAxis = nullptr, *TBGroup = nullptr, *TBRandomize = nullptr,
             *TBInfo = nullptr;
    TLongBool ShowToolBar = 0;
    float ToolBarSizeFactor = 0;
    TLongBool CanChangeToolBarSettings = 0;
    float AutoSizeMargin = 0;
    TLongBool AutoSizeFitStandardSize = 0;
    TLongBool AutoShowMenu = 0;
    TReorgAlignement ReorgAlignement = traVertical;
    float ReorganizeMargin = 0, ReorganizeInterspaceV = 0, ReorganizeInterspaceH = 0;
    float ColumnWidth = 0;
    TLongBool ReorgAdjustHeightForAll = 0, ReorgAdjustHeightForPanels = 0;
    float ReorgSeparatorSize = 0, ReorgBottomMargin = 0, ReorgTopMargin = 0;
    float MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    float HeightBeforeMinimize = 0, WidthBeforeMinimize = 0;
    TLongBool CanHaveHeader = 0, CanHaveBottomBar = 0, PrefereHeaderColor = 0, CanGestureScroll = 0,
              CanAutoSize = 0;
    TLongBool Randomizing = 0, Reseting = 0;
    std::function<void()> OnMinimize, OnMaximize;
    float ContentWidth = 0;
    float MinimizedWidth = 0;
    TAlphaColor FHeaderColor = 0;
    TLongBool PlainHeader = 0, ShowBottomBar = 0, WordWrapCaption = 0;
    bool AutoFocusFloatingWindow = false;
    std::string CommentFontName;
    int32_t CommentFontIndex = 0;
    float CommentTextFontSize = 0;
    TAlphaColor CommentTextFontColor = 0;
    float CommentTextLeftMargin = 0, CommentTextTopMargin = 0;
    TLongBool CommentFontBold = 0, CommentFontItalic = 0, CommentFontUnderline = 0;
    std::function<void(TuComponent* Sender)> OnFormClose;
    int32_t GridSize = 0;
    TLongBool SnapToGrid = 0;
    TLongBool VisibleByDefault = 0;
    TLongBool VScrollerEnabled = 0;
    float VScrollerSizePc = 0, VScrollerPosPc = 0, VScrollerWidth = 0;
    TAlphaColor VScrollerColor = 0, VScrollerBackColor = 0;
    float VScrollerOpacity = 0;
    TLongBool VScrollerVisible = 0;
    TLongBool FHasHScroller = 0, FShowHScroller = 0, HasVScroller = 0;
    float CaptionRightPositionMax = 0, CaptionLeftPosition = 0;
    bool DontNeedSaveFormPosition = false;
    int32_t RedoCount = 0, FUndoCount = 0;
    TUndoFileNameTab UnDoFileNameTab, reDoFileNameTab;
    float widthBeforeReduce = 0, heightBeforeReduce = 0;
    int32_t reduceDelay = 0;
    TAlphaColor backColorBeforeReduce = 0;
    bool PresetVisibleBeforeReduce = false;

  protected:
    // Posts WParam to the panel's own CallBack on the "graphic" queue, unless
    // the same request waits there already.
    void PostToPanel(intptr_t AWParam, intptr_t ALParam = 0, int32_t ADelayMs = 0);

  private:
    // A child control's visual box (turned children are a quarter turn about
    // their centre) and its placement by that box.
    struct TVisualBox {
        float L, T, W, H;
    };
    static TVisualBox VisualBox(const TuControlBase& c);
    static void PlaceVisualBox(TuControlBase& c, float X, float Y);
    bool ChildCounts(const TuComponent* c) const;
    bool MeasuredChild(const TuControlBase* c) const;
    void LayoutColumns(float startY, float H);
    void LayoutRows(float startY, float top, float H);
    void FreeChildren();
    bool MeasureCaption(float& AWidth, float& AHeight) const;
    // The header's width from the caption; AHidden: even while the panel or
    // one of its parents is hidden.
    void CalcHeaderWidth(bool AHidden);
    void FreeFloatingForm();
    TuFloatingFormIntf* FormOnMainThread() const;
    // The window's client area takes the panel's size (without feeding back).
    void SizeFloatingForm();
    // The value of a tool-bar or show switch, written without a callback.
    static void SetSwitchSilently(TuParameter* ASwitch, bool AOn);
    // Tool bar: one member made as its table row says; one member dropped.
    void CreateToolBarMember(TToolBar AMember);
    void DropToolBarMember(TToolBar AMember);
    void SetToolBarMember(TToolBar AMember, TuFader* AControl);
    // A member's action in the panel's CallBack; false for other ids.
    bool ToolBarCallBack(intptr_t WParam, intptr_t LParam);
};

// The horizontal scroller of a panel: a thin strip at the panel's bottom that
// the user drags or wheels. It only ever sets its owner's scroll position.
class TuHScrollerPanel : public TuPanel {
  public:
    TuHScrollerPanel(TuComponent* AOwner, float L, float T, float W, float H);
    // The owner panel, null when the scroller is not owned by a live panel.
    TuPanel* ScrolledPanel() const;
    // A drag to AFraction (0 left .. 1 right) of the scrollable range.
    void DragTo(float AFraction);
    // A wheel step added to the current offset.
    void WheelBy(float AStep);
    // A quick or global colour given to the owner leaves the thumb's colours.
    void SetQuickColor(TAlphaColor) override {}
    void SetGlobalColor(TAlphaColor, int32_t) override {}
    // When set, the wheel over the scroller zooms the owner instead.
    bool wheelMouseProcessedByTarget = false;
};

} // namespace tarvo

#pragma once
// TuControlBase: the model half of every on-screen element (value controls,
// panels, modules, racks, application panels). It holds what the element is:
// geometry in pixels and in fractions of its parent, caption and look, flags,
// settings lines and tabs, and the callback slots through which it reports.
// Drawing and input belong to its visual (uControlVisualIntf.h), which exists
// only while the control is shown.
//
// Two trees. The owner tree (TuComponent's owned list, in creation order) says
// who destroys whom and, by default, whom a control reports to: a control
// created under a control owner reports to that owner's CallBack. The parent
// tree (Parent) says inside which control it is laid out; its fractions are
// relative to the parent. Usually both are the same; ChangeOwner moves a
// control to another owner without touching its parent.
//
// Reporting. A control never calls its owner's logic while a user drags it or
// a worker thread changes it: it reports through the first callback slot that
// is set, in this order: DirectCallBackProc (called at once, in the calling
// thread), VideoCallBackProc ("video" queue, doCallBack3 only),
// AsyncCallBackProc ("async" queue), CallBackProc ("main" queue). Posted
// reports name the control as sender and target, so a report of a control
// destroyed before delivery is dropped. Repaints are requested, never done in
// place: at most one paint message per control waits on the "graphic" queue.
//
// Threads:
//   - any thread: the reports (doCallBack1, doCallBack3, Notify), the paint
//     requests (uFullPaint, uCursorPaint, uPaintParent, Hilite), SetVisible
//     and SetCanShow(false) (they post to the main thread when called
//     elsewhere), postSetVisible, UpdateVisibility, the notification of
//     SetEnabled, and the position setters listed under Geometry, which write
//     the fields and post the visual update. Their fields are plain floats: a
//     reader elsewhere may see a new left with an old top.
//   - main thread: everything else (creation, destruction, parent and owner,
//     size, zoom, alignment, caption and look, selection, settings lines,
//     saving and loading), and every call into the visual.
//   - CallBack runs on the main thread except for reports an owner routes
//     through DirectCallBackProc (caller's thread) or VideoCallBackProc (the
//     video queue's thread).
//
// Lifetime: destroy with Free() (or delete). Destruction leaves the remote and
// grid lists, frees the visual, leaves the selection, deletes every message
// still queued for the control and then, through TuComponent, destroys what it
// owns (last created first). C++ runs a destructor's virtual calls at its own
// class, so descendants undo their own state in their own destructors.
// Descendants likewise see only the base versions of the virtual calls made
// by the constructor.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/base/uCommands.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/base/uControlVisualIntf.h"
#include "controls/base/uPublishedProps.h"
#include "controls/base/uRemoteLine.h"
#include "controls/base/uSettingsTypes.h"
#include "core/base/uAlignedArray.h"
#include "core/base/uPointTypes.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uComponent.h"

namespace tarvo {

class TEVT;
class TuMemIniFile;
class TuCurveRecord;
class TuBitMap;
class TuImagePool;

struct TPoint3DF {
    float X = 0, Y = 0, Z = 0;
};

// Modifier keys of a key event.
struct TKeyModifiers {
    bool Shift = false, Alt = false, Ctrl = false; // Ctrl: Control or Command
};

// The key code of a shortcut: the arrow keys 37..40 become 237..240, a
// lower-case letter character gives its upper-case code, the character is
// used when the key code is 0.
int32_t NormalizeShortcutKey(uint16_t AKey, char32_t AKeyChar);
// Stores the modifier state in TarvoSettings (Shift, Alt, Ctrl/Command).
void UpdateModifierKeys(const TKeyModifiers& AShift);

// True when AComp is a component whose memory is still in use and that is not
// being destroyed (asked of the id registry, never of freed memory).
bool IsLive(const TuComponent* AComp);

// A snapshot's bare name: no folder (either separator) and no extension, never
// "." or "..". Names come from users and saved files, so nothing of them may
// steer a snapshot file into another folder.
std::string BareSnapshotName(const std::string& AName);

// While one lives on a thread, a snapshot search there that was already made
// answers from memory: opening a workspace names thousands of controls after
// snapshots, and the folders searched do not change during one open. The
// outermost scope forgets every answer when it ends.
class TSnapshotSearchScope {
  public:
    TSnapshotSearchScope();
    ~TSnapshotSearchScope();
    TSnapshotSearchScope(const TSnapshotSearchScope&) = delete;
    TSnapshotSearchScope& operator=(const TSnapshotSearchScope&) = delete;
};

class TuControlBase : public TuComponent {
  public:
    // CreateControl: the constructor of every control. Under a control owner
    // the control gets that owner as parent and its CallBack as CallBackProc,
    // and CallBackID = the owner's component count minus 2 (counting this
    // one); owners that dispatch on ids of their own set CallBackID after.
    // The control starts hidden: no visual exists until SetVisible(true).
    TuControlBase(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);
    ~TuControlBase() override;

    // The class's published properties (see uPublishedProps.h); descendants
    // that publish more return their own list chained to this one.
    virtual const TPublishedProps& PublishedProps() const;
    static const TPublishedProps& ControlBaseProps();

    // ---- Parent and owner (main thread) ----
    TuControlBase* Parent() const { return FParent; }
    // Places the visual inside P's visual when both are shown, records P and
    // recomputes the fractions (also of the owned controls). The owner stays.
    void SetParent(TuControlBase* P);
    // Moves the control to another live owner; parent, callback and
    // CallBackID stay. Null, the current owner or a dead owner: nothing.
    void ChangeOwner(TuComponent* ANew);
    virtual void SetIsInToolBox(bool V);
    TuControlBase* GetModuleParent() const;
    TuControlBase* GetParentWorkspace() const;
    // Tells the parent workspace that it has unsaved changes (when there is one).
    void MarkWorkspaceChanged() const;
    // While one lives on this thread, MarkWorkspaceChanged marks nothing
    // (a control reading its saved state back).
    struct TNoWorkspaceChange {
        TNoWorkspaceChange();
        ~TNoWorkspaceChange();
        TNoWorkspaceChange(const TNoWorkspaceChange&) = delete;
        TNoWorkspaceChange& operator=(const TNoWorkspaceChange&) = delete;
    };
    bool isOwnedBy(const TuComponent* P) const;
    // Where the visual goes: the owner when it is a window, the owner's
    // visual when the owner control is shown, else none.
    TuComponent* GetVisualParent() const;
    TuComponent* GetParentForm() const;
    TuControlBase* GetTopLockableParent();
    TuControlBase* GetFirstVisibleParent();
    bool isVisibleAndParentsVisible() const;
    // Visible, and every parent up to the top too.
    bool isVisibleWithAllParents() const;
    bool ParentEnabled() const;
    bool ParentEditEnabled() const;

    // ---- Showing and hiding ----
    // From another thread SetVisible posts itself to the main thread.
    virtual void SetVisible(bool v);
    void postSetVisible(bool V);
    // FVisible and a visual exists (so always false headless).
    virtual bool GetVisible() const;
    void SetCanShow(bool V);
    bool GetCanShow() const { return FCanShow != 0; }
    // Whether the control shows when its parent does, as its "is visible"
    // line says: hidden so, it stays hidden when the parent shows again.
    void SetShown(bool V);
    void UpdateVisibility();
    // Creates the visual through the visual factory when there is none.
    virtual void TestAndCreateCtrl();
    // After FVisible or the visual changed (what GetVisible answers).
    virtual void VisibilityChanged() {}
    virtual void BringToFront();
    void BringToBack();
    virtual void SendOnTop();
    virtual void SendToBack();
    void BeginUpdate();
    void EndUpdate();
    void ReorganizeParent();
    void AutoSizeParent();
    TuControlVisualIntf* ControlVisual() const { return FControlVisual.load(std::memory_order_acquire); }

    // ---- Enabling, locking, selection (main thread) ----
    virtual void SetEnabled(bool V);
    bool GetEnabled() const { return FEnabled.load(std::memory_order_relaxed) != 0; }
    virtual void SetEditEnabled(bool V) { FEditEnabled = ToLongBool(V); }
    bool GetEditEnabled() const { return FEditEnabled != 0; }
    virtual void SetLocked(bool V);
    bool GetLocked() const { return FLocked != 0; }
    void SetSelected(bool V);
    // Whether the control is in the process-wide selection.
    bool GetSelected() const;
    virtual void SetIsInGrid(bool V) { FisInGrid = ToLongBool(V); }
    bool GetIsInGrid() const { return FisInGrid != 0; }
    // A position through the control's grid (positions are fractional pixels).
    virtual float GetGridPosition(float APosition) { return APosition; }
    bool JustActivatedInTheGrid() const;
    void SetSnapshotName(const std::string& S);
    std::string GetSnapshotName() const { return FSnapshotName; }
    void SetCollide(bool V);
    bool GetCollide() const { return FCollide != 0; }
    int32_t GetCollideInfo() const { return FCollideInfo; }
    void SetCollideInfo(int32_t V) { FCollideInfo = V; }

    // Copy and paste of size, design and colour between controls (the size
    // in a process-wide pair, design and colour through files in the
    // temporary folder, so they travel between classes and workspaces).
    void CopyControlSize();
    void PasteControlSize();
    void CopyControlDesign();
    void PasteControlDesign();
    void CopyControlColor();
    void PasteControlColor();
    // TempPath/<class name><ASuffix>.tmp: clipboard files of descendants.
    std::string GetClipboardFilename(const std::string& ASuffix) const;

    // Hooks that panels override (a TuPanel answers true to IsPanel).
    virtual bool IsPanel() const { return false; }
    virtual bool GetAutoSize() const { return false; }
    virtual bool GetAutoReorganization() const { return false; }
    virtual void AutoResize() {}
    virtual void Reorganize() {}
    virtual void doReorganize() {}
    // The fade step of array values (fade thread, fade lock held); panels
    // that show arrays override it.
    virtual void SetArrayFade(TDataArray* /*ATargArray*/, int32_t /*AIndex*/, float /*value*/) {}
    // Modules override: the module's own panel control (its selection routes
    // key notifications), and the change of a caption of one of its controls.
    virtual TuControlBase* GetPanCtrl() const { return nullptr; }
    virtual void ModuleControlCaptionChanged(TuControlBase* AControl, const std::string& ACaption);

    // Empty here; panels, modules and value controls override them.
    virtual void CalcSizes() {}
    virtual void SetMinimized(bool) {}
    bool GetMinimized() const { return FMinimized != 0; }
    bool GetReduced() const { return FReduced != 0; }
    void SetReduced(bool V) { FReduced = ToLongBool(V); }
    virtual void Reduce() {}
    virtual void Enlarge() {}
    virtual void Minimize() {}
    virtual void Maximize() {}
    virtual void UpdDisp() {}
    virtual void AllNotesOFF() {}
    void ProcessGesture(int32_t) {}
    virtual void ProcessSendToTrash(TuControlBase*) {}
    void SetAutoRecOnClick() {}
    virtual void updateCluster() {}
    // Passed down to every owned control.
    virtual void SetBlocSize(int32_t ASize);
    virtual void SetSamplerate(double ASampleRate);
    virtual void doFillGestureInfo(int32_t ID, float D1, float D2, float D3, float D4, float D5);
    virtual void CanvasChanged();
    void CallBackSendToTrash(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);
    virtual bool IsMouseDownLeft() const;
    bool IsMouseDownRight() const;
    bool IsMouseDownMiddle() const;
    void ResetMouseUp();
    bool IsBuffered() const;
    TRectF GetAbsoluteRect() const;
    TRectF GetBoundRect() const;

    // ---- Change delivery (any thread) ----
    // The control's own handler: deferred work and commands (main thread).
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void doCallBack3(intptr_t Msg, intptr_t WParam, intptr_t LParam);
    // A value report: MsgControl with WParam CallBackID, unless CallBackID is -1.
    void doCallBack1(intptr_t LParam);
    // An interaction code (TNotifyCode) to the owner, and on "main" to the module.
    void Notify(intptr_t ALParam);
    // Main thread: the focused control's key events, reported as idKeyDown/idKeyUp.
    void NotifyKeyDown(TuComponent* Sender, uint16_t Key, char32_t KeyChar, const TKeyModifiers& Shift);
    void NotifyKeyUp(TuComponent* Sender, uint16_t Key, char32_t KeyChar, const TKeyModifiers& Shift);
    virtual void ProcessPatchDataOnly();

    // ---- Paint requests (any thread; painting itself is main-thread only) ----
    virtual void uFullPaint();
    virtual void CallBackPaint(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);
    void uFullPaintAllChilds();
    void uFullPaintAllChilds2();
    void uCursorPaint();
    void uInvalidate();
    void uPaintParent();

    // ---- Geometry ----
    // Any thread: they write the fields and post the visual update off the
    // main thread (idApplyGeometry, idApplyPosition, idApplyPositionNow).
    virtual void SetLeft(float L);
    virtual void SetTop(float T);
    void SetLeftTop(float L, float T);
    void SetLeftSlow(float L);
    void SetTopSlow(float T);
    void SetLeftTopFast(float L, float T, bool AQueued, bool ANotify);
    void SetBoundsFast(float L, float T, float W, float H);
    void SetBounds(const TRectF& R);
    void SetRotationAngle(float A);
    void SetLeftTopPcFast(float L, float T, bool ANotify, bool AForce);
    void SetCenterPosXYpc(float X, float Y);
    void SetCenterPosXpc(float X);
    void SetCenterPosYpc(float Y);
    // Main thread: they touch the visual directly.
    virtual void SetWidth(float W);
    virtual void SetHeight(float H);
    void SetHeightFast(float H);
    void SetLeftpc(float L);
    void SetToppc(float T);
    void SetWidthpc(float W);
    void SetHeightpc(float H);
    void SetWidthpcFast(float W);
    void SetHeightpcFast(float H);
    virtual void SetZoomScale(float S);
    virtual void ApplyZoom(float S) { SetZoomScale(S); }
    virtual void ResetScale(bool /*recursif*/);
    virtual void ApplyZoomScale();
    void DoZoomPlusTouch();
    void DoZoomMoinsTouch();
    virtual void SetAlign(TAlignLayout A);
    TAlignLayout GetAlign() const { return FAlign; }
    void SetVertical(bool V);
    bool GetVertical() const { return FVertical != 0; }
    // Fractions from pixels (pixels are the master values); also for owned
    // controls unless minimised. Nothing without a live parent of non-zero size.
    void CalcPcCoordinates();
    // The visual takes the stored rotation, position and size (main thread).
    void ApplyGeometry();
    void ApplyPosition();

    virtual float GetHeight() const { return FHeight; }
    virtual float GetRealCaptionHeight() const { return HeaderHeight; }
    float GetWorkingWidth() const { return FWidth - BorderWidthx2; }
    virtual float GetWorkingHeight() const { return GetHeight() - BorderWidthx2; }
    float GetLeft() const { return FLeft; }
    float GetTop() const { return FTop; }
    float GetWidth() const { return FWidth; }
    float GetLeftpc() const { return FLeftpc; }
    float GetToppc() const { return FToppc; }
    float GetWidthpc() const { return FWidthpc; }
    float GetHeightpc() const { return FHeightpc; }
    float GetZoomScale() const { return FZoomScale; }
    float GetRotationAngle() const { return FRotationAngle; }
    float GetCenterPosX() const;
    float GetCenterPosY() const;
    void SetCenterPosX(float X);
    void SetCenterPosY(float Y);
    float GetCenterPosXpc() const;
    float GetCenterPosYpc() const;
    float XpcToCenterPos(float X) const;
    float YpcToCenterPos(float Y) const;
    // Fractions of the working area (inside the border, below the caption) and pixels.
    TPointF PointPCToPix(const TPointF& P) const;
    TPointF PointPixToPC(const TPointF& P) const;
    TPoint3DF PointPCToPix3D(const TPoint3DF& P) const;
    TPoint3DF PointPixToPC3D(const TPoint3DF& P) const;
    TRectF RectPCToAbsolute(const TRectF& R) const;
    float ValuePCToAbsolute(float S) const;
    float HorizValuePCToAbsolute(float S) const;
    float VertValuePCToAbsolute(float S) const;

    // ---- Caption and look (main thread) ----
    virtual void SetCaption(const std::string& C);
    virtual std::string GetCaption() const { return FCaption; }
    virtual std::string GetCaptionOriginal() const;
    virtual std::string GetTarvoObjectCaption() const { return GetCaptionOriginal(); }
    virtual std::string GetDescription() const { return FDescription; }
    virtual TuControlBase* GetRenameTarget() { return this; }
    // Bit 0 bold, bit 1 italic, bit 2 underline.
    uint32_t GetCaptionFontStyle() const;
    virtual void SetBackColor(TAlphaColor C);
    virtual TAlphaColor GetBackColor() const { return FBackColor; }
    void SetBorderColor(TAlphaColor C);
    TAlphaColor GetBorderColor() const { return FBorderColor; }
    virtual void SetBorderWidth(float B);
    virtual float GetBorderWidth() const { return FBorderWidth; }
    virtual void SetRoundSize(float R);
    virtual float GetRoundSize() const { return FRoundSize; }
    void SetOpacity(float x);
    virtual float GetOpacity() const { return FOpacity; }
    void SetShowBorder(bool V) { FShowBorder = ToLongBool(V); }
    bool GetShowBorder() const { return FShowBorder != 0; }
    void SetClipChildren(bool V);
    bool GetClipChildren() const { return FClipChildren != 0; }
    void SetPadding(float x);
    float GetPadding() const { return FPadding; }
    void SetBlurSoftness(float x);
    float GetBlurSoftness() const { return FBlurSoftness; }
    // ---- Background images (uControlImages.cpp) ----
    // Setting a name loads its image (once per change of name): 1 is the
    // background (and sizes the control with FitBackGroundSize), 2 the
    // second state's, 3 and 4 the foreground and mouse-over looks.
    std::string GetUserBackGroundBitmapName1() const { return FUserBackGroundBitmapName1; }
    virtual void SetUserBackGroundBitmapName1(const std::string& S);
    std::string GetUserBackGroundBitmapName2() const { return FUserBackGroundBitmapName2; }
    void SetUserBackGroundBitmapName2(const std::string& S);
    std::string GetUserBackGroundBitmapName3() const { return FUserBackGroundBitmapName3; }
    void SetUserBackGroundBitmapName3(const std::string& S);
    std::string GetUserBackGroundBitmapName4() const { return FUserBackGroundBitmapName4; }
    void SetUserBackGroundBitmapName4(const std::string& S);
    // Loads one background image into ABitmap (null when fname is empty or
    // cannot be found or decoded): from the image pool when allowed, else
    // from the file, the control's patch locations or the snapshots folder.
    void LoadUserBackGroundBitMap(const std::string& fname, TuBitMap*& ABitmap, bool fitSize,
                                  bool useImagePool);
    // The process's pool, or null for a control that may not use it.
    TuImagePool* GetImagePool() const;
    // Background image I (1 to 4), or null.
    TuBitMap* UserBackGroundBitmap(int32_t I) const;
    // Makes B one of the control's own images (freed with the control, or
    // when it replaces an image of its own); false when B is null.
    bool KeepOwnBitmap(TuBitMap* B);
    void FreeOwnBitmaps();
    TAlphaColor GetCaptionFontColor() const { return FCaptionFontColor; }
    void SetCaptionFontColor(TAlphaColor C) { FCaptionFontColor = C; }
    bool GetShowCaption() const { return FShowCaption != 0; }
    void SetShowCaption(bool V) { FShowCaption = ToLongBool(V); }
    std::string GetCaptionFontName() const { return FCaptionFontName; }
    void SetCaptionFontName(const std::string& S) { FCaptionFontName = S; }
    TAlphaColor GetDragOverColor() const { return FDragOverColor; }
    void SetDragOverColor(TAlphaColor C) { FDragOverColor = C; }
    // FHelpKey, else the parent's help key (recursively); empty at the top.
    std::string GetHelpKey() const;
    // Back colour from the palette's clg2, the global colour C, a lighter flash colour.
    virtual void SetQuickColor(TAlphaColor C);
    virtual TAlphaColor GetQuickColor() const { return GetBackColor(); }
    virtual void SetGlobalColor(TAlphaColor C, int32_t RecursiveIndex);
    // A 100 ms flash (any thread; only posts): remote control shows where a value went.
    void Hilite(bool Arepaint);

    // ---- Settings lines and tabs (main thread) ----
    bool SettingsIsEmpty() const;
    void ClearSettings();
    void AddSetting(const TSettingsType& ASetting);
    PTSettingsType GetSetting(const std::string& name);
    int32_t GetSettingIndex(const std::string& name) const;
    int32_t GetSettingIndexFixture(const std::string& name) const;
    bool SettingExists(const TSettingsType& ASetting) const;
    bool SettingNameExists(const std::string& Caption) const;
    bool SettingNameVisible(const std::string& Caption) const;
    bool SettingInfoButtonExists(const std::string& SavedName, const std::string& Info) const;
    void RenameSettingLine(const std::string& AOldCaption, const std::string& ANewCaption);
    void DeleteSettingLine(const std::string& Caption);
    void DeleteSettingLine(int32_t AIdx);
    void MoveSettingUp(const std::string& Caption);
    void MoveSettingDown(const std::string& Caption);
    void IncNbOfSettings();
    void TranslateSetting();
    TSettingsType& LastSetting();

    int32_t AddSettingsTab(const std::string& name);
    int32_t GetSettingsTabNum(const std::string& name) const;
    std::string GetSettingsTabName(int32_t num) const;
    int32_t GetSettingsTabsCount() const { return static_cast<int32_t>(SettingTabs.size()); }
    int32_t GetFirstVisibleTabNum() const;
    std::string GetFirstVisibleTabName() const;
    void SetSettingsTabVisibility(const std::string& name, bool Avisible);
    bool SettingsTabVisible(const std::string& name) const;
    void ClearSettingsTabs() { SettingTabs.clear(); }

    // Line constructors: each appends one line to tab ATab.
    void AddLineSeparator(int32_t ATab);
    int32_t AddLineCaption(int32_t ATab, const std::string& SavedName, TAlphaColor Color);
    int32_t AddLineTextLine(int32_t ATab, const std::string& SavedName, TAlphaColor Color);
    void AddLineButton(int32_t ATab, const std::string& SavedName, const TCallBackProc& CallBackProc,
                       intptr_t CallbackID);
    void AddLineSmallButton(int32_t ATab, const std::string& SavedName, const TCallBackProc& CallBackProc,
                            intptr_t CallbackID);
    void AddLineMediumButton(int32_t ATab, const std::string& SavedName, const TCallBackProc& CallBackProc,
                             intptr_t CallbackID);
    void AddLineVerySmallButton(int32_t ATab, const std::string& SavedName, const TCallBackProc& CallBackProc,
                                intptr_t CallbackID);
    void AddLineInfoButton(int32_t ATab, const std::string& SavedName, const std::string& Info,
                           const TCallBackProc& CallBackProc, intptr_t CallbackID);
    void AddLineAsyncButton(int32_t ATab, const std::string& SavedName, const TCallBackProc& CallBackProc,
                            intptr_t CallbackID);
    void AddLineFileName(int32_t ATab, std::string* PFileName, const std::string& SavedName,
                         TSettingFileNameType typ, const std::string& ADefaultFolder);
    void AddLineFileDir(int32_t ATab, std::string* PFileName, const std::string& SavedName,
                        const std::string& ADefaultFolder);
    void AddLineString(int32_t ATab, std::string* PTheString, const std::string& SavedName);
    void AddLineStringLightBackground(int32_t ATab, std::string* PTheString, const std::string& SavedName);
    void AddLineLargeString(int32_t ATab, std::string* PTheString, const std::string& SavedName);
    void AddLinePassword(int32_t ATab, std::string* PTheString, const std::string& SavedName);
    void AddLineCommaText(int32_t ATab, std::string* PTheString, const std::string& SavedName, float AHeight,
                          bool AShowLineNumber);
    void AddLineComboBox(int32_t ATab, int32_t* Pval, const std::string& SavedName, const std::string& list);
    void AddLineListBox(int32_t ATab, int32_t* Pval, const std::string& SavedName, const std::string& list);
    void AddLinePanel(int32_t ATab, TuControlBase* Content, const std::string& SavedName,
                      bool AAdjustPanelHeight);
    void AddLineTimecode(int32_t ATab, float* Pval, const std::string& SavedName);
    void AddLineLongBool(int32_t ATab, TLongBool* Pval, const std::string& SavedName);
    // A switch bound to a flag that other threads read (the flag is written whole).
    void AddLineSharedBool(int32_t ATab, TSharedBool32* Pval, const std::string& SavedName);
    void AddLineLongBoolTrigger(int32_t ATab, TLongBool* Pval, const std::string& SavedName);
    void AddLineLongBoolSmallSize(int32_t ATab, TLongBool* Pval, const std::string& SavedName);
    void AddLineLongBoolLargeSize(int32_t ATab, TLongBool* Pval, const std::string& SavedName);
    // The default passed in is replaced by the variable's value.
    void AddLineInteger(int32_t ATab, int32_t* Pval, const std::string& SavedName, float min, float max,
                        int32_t scale, const std::string& symbol, float ADefault);
    void AddLineIntegerValue(int32_t ATab, int32_t* Pval, const std::string& SavedName, float min, float max,
                             const std::string& Symbol, float ADefault);
    void AddLineIntegerValueSmallSize(int32_t ATab, int32_t* Pval, const std::string& SavedName, float min,
                                      float max, const std::string& Symbol, float ADefault);
    void AddLineIntegerValueMedSize(int32_t ATab, int32_t* Pval, const std::string& SavedName, float min,
                                    float max, const std::string& Symbol, float ADefault);
    void AddLineColor(int32_t ATab, TAlphaColor* Pval, const std::string& SavedName);
    // The float constructors keep the default passed in.
    void AddLineFloat(int32_t ATab, float* Pval, const std::string& SavedName, int32_t scale,
                      const std::string& symbol, float min, float max, float ADefault,
                      const std::string& format);
    void AddLineFloatMedSize(int32_t ATab, float* Pval, const std::string& SavedName, int32_t scale,
                             const std::string& symbol, float min, float max, float ADefault,
                             const std::string& format);
    void AddLineFloatSmallSize(int32_t ATab, float* Pval, const std::string& SavedName, int32_t scale,
                               const std::string& symbol, float min, float max, float ADefault,
                               const std::string& format);
    void AddLineFloatValue(int32_t ATab, float* Pval, const std::string& SavedName, float min, float max,
                           const std::string& Symbol, const std::string& Format, float ADefault);
    void AddLineGainFader(int32_t ATab, float* Pval, const std::string& SavedName);
    void AddLineSmallIcon(int32_t ATab, const std::string& IconFile, float AWidth, float AHeight);
    // Property lines: bound to the published property PropName of PropTarget
    // (this control when null); the default is the property's current value.
    void AddPropertyLongBool(int32_t ATab, TLongBool* Pval, const std::string& PropName,
                             const std::string& SavedName, TuControlBase* PropTarget = nullptr);
    void AddPropertyColor(int32_t ATab, TAlphaColor* Pval, const std::string& PropName,
                          const std::string& SavedName, TuControlBase* PropTarget = nullptr);
    void AddPropertyInteger(int32_t ATab, int32_t* Pval, const std::string& PropName,
                            const std::string& SavedName, float min, float max, int32_t scale,
                            const std::string& symbol, float ADefault, TuControlBase* PropTarget = nullptr);
    void AddPropertySingle(int32_t ATab, float* Pval, const std::string& PropName,
                           const std::string& SavedName, int32_t scale, float min, float max, float ADefault,
                           const std::string& symbol, const std::string& format,
                           TuControlBase* PropTarget = nullptr);
    void AddPropertyFileName(int32_t ATab, const std::string& PropName, const std::string& SavedName,
                             TuControlBase* PropTarget, const std::string& ADefaultFolder);
    void AddPropertyString(int32_t ATab, const std::string& PropName, const std::string& SavedName,
                           TuControlBase* PropTarget = nullptr);

    // Flags of the last line (the list must not be empty).
    void SetLastSettingCallback(TuComponent* Target, const TCallBackProc& CallBackProc, intptr_t CallbackID);
    void SetLastSettingDirectCallback(TuComponent* Target, const TCallBackProc& CallBackProc,
                                      intptr_t CallbackID);
    void SetLastSettingForceUpdateInPatch(bool Avalue);
    void SetLastSettingIsFixtureSetting(bool Avalue);
    void SetLastSettingIsFixtureSubParam(bool Avalue);
    void SetLastSettingNotSavedInSnapshot();
    void SetLastSettingHideValue();
    // The last line holds a secret: the log shows that it is set, never its value.
    void SetLastSettingSecret();
    void SetLastSettingInvisible();
    void SetLastSettingHiddenInModule();
    void SetLastSettingInOutletMode(TSettingInOutletMode AMode);
    void SetLastSettingNotSaved();
    void SetLastSettingReadOnly();
    // Read-only when the additional or override setup file fixes the value.
    void SetLastSettingReadOnlyIfLineExistsInAdditionalOrOverride();
    void SetLastSettingDefferedSymbol(const TGetSymbolProc& ExternalGetSymbProc);
    void SetLastSettingDisplayedCaption(const std::string& ACap);
    // Binds the last line to a number of a global record that other threads
    // read in place of its plain variable (added with a null pointer); an
    // integer or list line takes the number as its reset value.
    void BindLastSettingShared(TShared<int32_t>* Pval);
    void BindLastSettingShared(TShared<float>* Pval);
    // Flags of the line found by SavedName; nothing when none has it.
    void SetSettingReadOnly(const std::string& SavedName, bool Avalue);
    void SetSettingVisibility(const std::string& SavedName, bool AVisible);
    bool GetSettingVisibility(const std::string& SavedName) const;
    void SetSettingSaved(const std::string& SavedName, bool ASaved);
    void SetSettingSymbol(const std::string& SavedName, const std::string& ASymb);
    void SetSettingFormat(const std::string& SavedName, const std::string& AFormat);

    // Values through an event: the first element (or the text).
    void SetSettingValue(int32_t i, TEVT* PEVT);
    void GetSettingValue(int32_t i, TEVT* PEVT);
    void SetSettingValueByName(const std::string& AName, TEVT* PEVT);
    // Empties the event first: a missing line leaves it empty.
    void GetSettingValueByName(const std::string& AName, TEVT* PEVT);
    TEVT* SettingValueToEVT(int32_t i);
    uint32_t GetSettingFlowType(int32_t i) const;

    void MergeSettings(TuControlBase* ControlToAdd, bool CheckForDuplicate, bool ADeleteHidenInModule,
                       bool ADeleteInvisibleTabs);
    void AssignSettings(TuControlBase* Src);
    void doMergeSourceSettings();
    void DumpSettings();
    void Translate();

    // Builds the lines when the list is empty (standard settings and those
    // descendants add in CreateSettings).
    void CreateSettingsIfNeeded();

    // ---- Standard settings (uControlStdSettings.cpp; main thread) ----
    // Rebuilds every line: tab 0 "tab_properties", the design skeleton, the
    // preset options, the remote tab, focus, hint and info lines. Which groups
    // appear is decided by the capability flags.
    virtual void CreateSettings();
    virtual void CreateBasicDesignSettings();
    void CreateGloabBasicDesignSettings();
    virtual void CreateOptionalDesignSettings() {}
    virtual std::string getSavedInPresetCaption() const { return "saved in preset"; }
    std::string GetAlsoInIBSettingsList() const;
    void CreateRemoteSettings();
    void CreateMouseOverSettings();
    void CreateSelectedSettings();
    void CreateZoomSettings();
    void CreateBackgroundSettings();
    void CreatePresetOptionsSettings();
    void CreateRandomizeOptionsSettings();
    void CreateResetOptionsSettings();
    void CreateAlsoInIBSettings();
    void CreateHintStringSettings();
    void doCreateHintStringSettings();
    void CreateVCASettings();
    void CreateInfoEditorSettings();
    void CreateDescriptionSettings();

    // ---- Commands (uControlCommands.cpp; main thread unless noted) ----
    void AddCommand(const std::string& Caption, const TCallBackProc& Callback, intptr_t CallbackID,
                    int32_t ShortCut, const std::string& ABitMapName, bool Apermanent, bool AdontTranslate);
    void AddCommSep(const std::string& Caption);
    void AddCommandSwitch(const std::string& Caption, const TCallBackProc& Callback, intptr_t CallbackID,
                          TAlphaColor Color, const std::string& ABitMapName);
    // Entries of that caption (case ignored) become deleted entries; the list keeps its length.
    void DeleteCommand(const std::string& Caption);
    void SetLastCommandInvisible();
    void ClearCommands() { Commands.clear(); }
    void MergeCommandsFrom(const TuControlBase* From);
    virtual void CreateCommands();
    // Any thread: posts the request to open the command menu.
    virtual void EditCommands(bool AForceReedit);
    void doEditCommands(bool AForceReedit);
    void TryEditCommands();

    // ---- Snapshots (uControlSnapshots.cpp; main thread) ----
    // The control class name in lower case, or that of GetSettingsExtensionTarget.
    virtual std::string GetSettingsExtension() const;
    std::string GetSnapShotNameExt(const std::string& ATabName) const;
    // Applies the snapshot "<name>.<extension>_<tab>" found below the bundle's
    // snapshot folder, in the installed packages or below the add-ons folder.
    void LoadSnapShotFile(const std::string& AFname, const std::string& ACategorie, int32_t ASettingTab,
                          bool ASilent);
    // The file LoadSnapShotFile would apply; empty when there is none.
    std::string FindSnapShotFile(const std::string& AFname, const std::string& ACategorie) const;
    // Applies the snapshot at APath to the lines of ASettingTab.
    void ApplySnapShotFile(const std::string& APath, int32_t ASettingTab, bool ASilent);
    void RefreshSnapshotFile();
    void StatusCompatibility(TuMemIniFile& AIniFile, const std::string& nam);

    // ---- Remote line (uControlRemote.cpp; main thread) ----
    void SetVCAasCaption();
    virtual void ResetRemoteLine();
    virtual void updateVCA();
    // The arm messages a click in learn mode posts to this control, one per
    // kind of learn its remote tab offers, in the order they are posted.
    std::vector<intptr_t> LearnModeArmMessages() const;
    void ClearAllLearn();
    void ClearMidiLearn();
    void ClearKeyLearn();
    void ClearOSCLearn();
    void ClearBindBusLearn();
    void ClearBindControlLearn();
    void ClearVCALearn();
    void ClearDMXLearn();
    void ClearTimecodeLearn();
    void ClearClusterLearn();
    void AfterClearLearn();
    // Registers the assignments with the remote panel after loading or an edit.
    void AfterRemoteLoad();
    void CalcNeedSaveRemote();
    void SaveRemoteData(TuMemIniFile& AIniFile, const std::string& nam);
    void LoadRemoteData(TuMemIniFile& AIniFile, const std::string& nam);
    void SetRemoteShortCut(int32_t key);
    bool IsLearned() const;
    // Through the mapping curve (unless linear), then into RangeMin..RangeMax.
    void MappSingleValue(float& V) const;
    void RemoveFromRemote();
    void RemoveFromGrid();

    // ---- Settings editing, help and hints (uControlEditing.cpp) ----
    void CallBackSetSettingValueLocked(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);
    void CallBackSetSettingValueNotLocked(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                          intptr_t LParam);
    virtual void EditSettingsCallBackProc();
    void doEditSettings(const std::string& ActiveTab, bool AforceReedit, bool IgnorePin);
    void EditHideSettings(const std::string& ActiveTab, bool Aforce);
    // Any thread: posts the rebuild of the inspector when it shows this control.
    void TryRefreshEditSettings();
    virtual void doHelp(bool ATestMode);
    virtual TuControlBase* GetModuleToEditSetting(int32_t /*ATabNum*/, const std::string& /*ATabName*/) {
        return nullptr;
    }
    virtual void ShowInfo();
    void EditSettings(const std::string& ActiveTab, bool AforceReedit, bool IgnorePin, bool AIgnoreKioskMode);
    void TryEditSettings(const std::string& ActiveTab, bool ForceShow, bool AforceReedit, bool IgnorePin,
                         bool ARecreateSettings, bool AIgnoreKioskMode);
    // Writes line WParam from the event at LParam (any thread; under the main
    // audio lock with ALock), then runs the line's first callback. In-process
    // callers only: the event must belong to AOrigin, a live component.
    void doCallBackSetSettingValue(intptr_t WParam, intptr_t LParam, bool ALock, const TuComponent* AOrigin);
    void ShowHint();
    void ShowPatch();
    void FindInPatch();
    void TraceWarningIBConflict();

    // ---- Automation record, randomize, reset (uControlRecord.cpp) ----
    virtual void ClearRecord();
    virtual void SetRecordedValue(float X, float Y, float Z);
    virtual void Randomize();
    virtual void doReset();
    void StartRecord();
    void StopRecord();
    // Any thread: one new value of the control while it records.
    void ProcessRecord(float X, float Y, float Z);
    // Engine block: the playback step.
    void ProcesRecordCurve();
    void CreateRecordCurvePanel();
    bool IsRecorded() const { return CanRecord && RecordCurve; }

    // ---- Persistence (main thread, while the owner saves or loads) ----
    // Identity keys, then the settings section (nam + "SE"), then the recorded
    // automation (unless the kiosk switch "norecordautomation" is on).
    virtual void SaveData(TuMemIniFile& AIniFile, const std::string& nam);
    virtual void LoadData(TuMemIniFile& AIniFile, const std::string& nam);
    void SaveUID(TuMemIniFile& AIniFile, const std::string& nam);
    void LoadUID(TuMemIniFile& AIniFile, const std::string& nam);
    // True when section nam holds more than the identity SaveUID writes there.
    static bool HoldsMoreThanIdentity(TuMemIniFile& AIniFile, const std::string& nam);
    void SaveSettingsData(TuMemIniFile& AIniFile, const std::string& nam);
    void LoadSettingsData(TuMemIniFile& AIniFile, const std::string& nam);
    // ATabNum -1: every tab; ASettingType llAll: every type; ASnapshot skips
    // the lines not saved in snapshots.
    void SaveSettings(TuMemIniFile& AIniFile, int32_t ATabNum, const std::string& nam, bool ASnapshot,
                      TSettingsLineType ASettingType);
    virtual void LoadSettings(TuMemIniFile& AIniFile, int32_t ATabNum, const std::string& nam, bool preset,
                              TSettingsLineType ASettingType);
    virtual void SavePreset(TuMemIniFile&, const std::string& /*context*/, int32_t /*AScope*/) {}
    virtual void LoadPreset(TuMemIniFile&, const std::string& /*context*/, float /*AFadeTime*/,
                            int32_t /*AScope*/, int32_t /*AShape*/) {}
    virtual void SaveRecord(TuMemIniFile& AIniFile, const std::string& nam);
    virtual void LoadRecord(TuMemIniFile& AIniFile, const std::string& nam);

    // ---- Fields ----
    // What every value report, repaint request and value edit reads, on the
    // block path and in fade steps too, on one line at the front: a patch
    // touches thousands of controls per block, a recalled preset fades
    // thousands at every step. The report slots follow, in the order
    // doCallBack3 tries them (the first on the same line).
    alignas(64) intptr_t CallBackID = 0;    // -1: no value reports
    TuControlBase* FModuleParent = nullptr; // set by the module that creates the control
    TSharedBool32 FVisible;                 // read by paint requests on any thread
    // Painting requests: set from any thread.
    TSharedBool32 NeedFullRepaint, PaintAsked, NeedUpdate;

  private:
    std::atomic<TuControlVisualIntf*> FControlVisual{nullptr};

  public:
    // Where reports go (see the top of this file). Set by the owner when it
    // creates the control, before the control reports anything.
    TCallBackProc DirectCallBackProc, VideoCallBackProc, AsyncCallBackProc, CallBackProc;
    // Written on the main thread unless noted; read anywhere as plain values.
    TLongBool FVertical = 0;
    std::string FCaptionFontName;
    int32_t FCaptionFontIndex = -1;
    std::string FCaptionOriginal;
    float FRotationAngle = 0;
    std::string FSnapshotName;
    TAlignLayout FAlign = TAlignLayout::None;
    float FPadding = 0;
    TAlphaColor FDragOverColor = 0;
    std::string FUserBackGroundBitmapName1, FUserBackGroundBitmapName2, FUserBackGroundBitmapName3,
        FUserBackGroundBitmapName4;
    // Pooled images belong to the pool, the others to the control (FOwnBitmaps).
    TuBitMap *UserBackGroundBitmap1 = nullptr, *UserBackGroundBitmap2 = nullptr,
             *UserBackGroundBitmap3 = nullptr, *UserBackGroundBitmap4 = nullptr;
    std::vector<TuBitMap*> FOwnBitmaps;
    float FBlurSoftness = 0;
    TLongBool FShowCaption = 0;
    // Bounds: pixels (master) and fractions of the parent. Written from any
    // thread by the position setters; torn reads only misplace one paint.
    float FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    float FLeftpc = 0, FToppc = 0, FWidthpc = 0, FHeightpc = 0;
    float FZoomScale = 1, FZoomScaleS2 = 0.5f;
    TLongBool FLocked = 0;
    float FOpacity = 1;
    float FBorderWidth = 0, BorderWidthx2 = 0;
    TAlphaColor FBorderColor = 0, FBackColor = 0;
    float FRoundSize = 0;
    TLongBool FShowBorder = 0;
    std::string FCaption;
    TuControlBase* FParent = nullptr;
    bool FParentIsPanel = false;
    TAlphaColor FCaptionFontColor = 0;
    TLongBool FCanShow = 0;
    TLongBool FClipChildren = 0;
    // Written on the main thread, read by the rack and patch threads each block.
    std::atomic<TLongBool> FEnabled{0};
    TLongBool FMinimized = 0, FReduced = 0;
    std::string FDescription;
    float CaptionFontSizeFactor = 0;
    TLongBool FitBackGroundSize = 0;
    TLongBool TransparentBackground = 0, DoNotStoreBackGroundBitmapInPool = 0,
              NeverDestroyControlVisualOnSetInvible = 0;
    float BackGroundBitmapIndentation = 0;
    int32_t BackGroundBitmapFramesCount = 0, BackGroundBitmapFitSize = 0, BackGroundBitmapFramesAlignment = 0;
    std::string PolyOrderCaption;
    TLongBool FEditEnabled = 0;
    TLongBool isToolBarControl = 0;
    float HeaderHeight = 0;
    TLongBool DontNeedPaint = 0, BufferedCanvas = 0, NeverBufferedCanvas = 0, CanLoGraphicQuality = 0,
              CanVCA = 0, canBeInCluster = 0;
    double GridDeactivationTime = 0;
    TLongBool CanShowInfo = 0;
    void* CurrentGridElement = nullptr;
    TLongBool IgnoreAbsoluteOpacity = 0;
    float FCurrentOpacity = 0;
    TLongBool FSelected = 0;
    TuComponent* PatchParent = nullptr;        // the module's patch, set by the patch
    TuControlBase* FParentWorkspace = nullptr; // set by the workspace
    float DefaultWidth = 0, DefaultHeight = 0;
    std::string SavedName;
    TLongBool DontNeedSave = 0;
    int32_t IsOnTop = 0; // 1 front, 2 back
    intptr_t Tag1 = 0, Tag2 = 0;
    // The owner's own number for the control (a settings row: its line's index).
    intptr_t Tag = 0;
    int32_t CaptionHAlignment = 0, CaptionVAlignment = 0;
    TLongBool IgnoredInPhysicalEngine = 0;
    std::string ModuleSettingsTabName;
    TLongBool FMouseOver = 0, hasMouseOverSetting = 0, hasSelectedSetting = 0;
    TuControlBase* TargetEditSettings = nullptr;
    TuControlBase* DropTarget = nullptr;
    TuControlBase* DragTarget = nullptr;
    TLongBool DontUseImagePool = 0;
    TLongBool ShowPatchOnDblClick = 0;
    TSettingsLineArray Settings;
    int32_t nbOfSettings = 0;
    std::vector<TSettingTab> SettingTabs;
    TLongBool LookAheadQuantize = 0, IgnoredInReorganization = 0, IgnoredInAutoResize = 0,
              IgnoreOscLearnZeroValue = 0;
    TuControlBase* ToolBoxPanel = nullptr;
    TuComponent* OriginalParent = nullptr; // the owner at creation
    TLongBool ShowPolyOrderCaption = 0;
    std::string FHelpKey;
    // Capability and feature flags set by descendants in their constructors.
    TLongBool ForcePaintWhenInvisible = 0, ResizeGripEnabled = 0, CanResize = 0, AdjustClientSize = 0,
              DisableSettingIsVisible = 0, DragOverDisabled = 0, CanChangeGlobalColor = 0,
              ignoredInParentGlobalColor = 0, globalColorIsSaved = 0, CanEditDesign = 0, CanRotate = 0,
              HasCursor = 0, HasEnabledSettings = 0, HasVisibleSettings = 0, HasEditEnabledSettings = 0,
              HasCaptionSettings = 0, HasBorderSettings = 0, HasBackgroundSettings = 0,
              HasBackgroundFramesSettings = 0, CanFindInPatch = 0, CanEditSettings = 0, CanEditCommands = 0,
              CanZoom = 0, CanReduce = 0, HasZoomSettings = 0, CanRemote = 0, CanBeSelected = 0,
              CanSaveSettingSnapshots = 0, CanHaveSettingsHelpFiles = 0, HelpDisabled = 0, CanReorganize = 0,
              CanForceReorganize = 0, CanForceResize = 0, CanEditCaption = 0, CanAlignToGrid = 0,
              CanGestureRotate = 0, CanAnimate = 0, DisableSettingsScroller = 0, CanSendToTrash = 0,
              CanRecord = 0, DisableCanRecordWarning = 0, CanRandomize = 0, CanReset = 0, CanBlur = 0,
              HasRandomizeOption = 0, HasResetOption = 0, ForceQuickColorSet = 0, ReportEnabledOpacity = 0,
              CanDrop = 0, CanBind = 0, CanQuantize = 0, CanOSCLearn = 0, CanMapValue = 0,
              CanChangeMouseMode = 0, CanChangeKeyLearnMode = 0, CanTimecodeLearnTrigger = 0,
              CanTimecodeLearnSwitch = 0, CanKeyLearn = 0;
    TuControlBase* SourceCommands = nullptr;
    TuControlBase* SourceSettings = nullptr;
    TuControlBase* SourceZoom = nullptr;
    TLongBool CanDrag = 0, ReportCanvasChanged = 0, ReportMouseUp = 0, ReportMouseMove = 0;
    TLongBool HasFloatingSettings = 0, FloatingPanelX = 0, FloatingPanelY = 0, FloatingContentNotBounded = 0,
              FloatingContentParentX = 0, FloatingContentParentY = 0;
    TLongBool HasResizeSettings = 0, CanResizeLeft = 0, CanResizeRight = 0, CanResizeTop = 0,
              CanResizeBottom = 0;
    TLongBool FCollide = 0;
    int32_t FCollideInfo = 0;
    TLongBool FIsInToolBox = 0;
    float SpeedX = 0, SpeedY = 0, AngularSpeed = 0;
    TLongBool dontDrawSelected = 0, CanDropSwap = 0;
    TSharedBool8 NeedCalcSizes;
    float FCaptionWidth = 0;
    bool IgnoredInTarvoObjectsList = false;
    TuComponent* PreviousOwner = nullptr; // owner before the last ChangeOwner
    // Read by the threads that feed samples while the main thread starts and stops recording.
    TShared<TLongBool> IsRecording{0};
    TLongBool AutoRecOnClick = 0;
    double OldPlayTime = 0;
    TLongBool HasSaveInPresetOptions = 0, SavedInPreset = 0, HasFadePresetOptions = 0, FadePresets = 0,
              HasHintStringOptions = 0;
    TLongBool HideSelectorGrip = 0;
    TSharedBool32 Hilited; // set and cleared through the "graphic" queue
    TAlphaColor HilitedColor = 0, globalColor = 0;
    TLongBool CaptionFontBold = 0, CaptionFontItalic = 0, CaptionFontUnderline = 0;
    int32_t AlsoVisibleInIB = 0;
    TLongBool CanBeAlsoVisibleInIB = 0;
    TLongBool ShowWhenActiveOnGrid = 0, FisInGrid = 0;
    std::string MouseOverHint;
    TuControlBase* GetSettingsExtensionTarget = nullptr;
    TLongBool UpSideBounded = 0, MouseCursorInvisible = 0;
    float SelectedThickness = 0, LocalEditHeight = 0;
    bool IgnoredInCalcContentSize = false;
    TLongBool HasUserAddress = 0;
    bool isEditedInSettingsPanels = false;
    TCommandLineArray Commands;
    // What few controls ever set: the placements kept while a control moves
    // in and out of the interface builder, and the axis captions of recorded
    // automation. Made on the first EditExtras (main thread); until then
    // Extras answers the defaults without making it.
    struct TExtras {
        float MemoIBLeft = 0, MemoIBTop = 0, MemoIBWidth = 0, MemoIBHeight = 0;
        // 32345: never placed outside the interface builder.
        float MemoLocationLeft = 32345, MemoLocationTop = 32345, MemoLocationWidth = 0, MemoLocationHeight = 0;
        TLongBool MemoReduced = 0;
        TAlignLayout MemoIBAlign = TAlignLayout::None;
        TuComponent* MemoParent = nullptr;
        TLongBool MemoVisible = 0;
        int32_t MemoIBMinimized = 0, MemoMinimized = 0;
        std::string RecordCaptionX, RecordCaptionY, RecordCaptionZ;
        // The id as the god-mode inspector shows it (never saved).
        std::string ShownUID;
    };
    const TExtras& Extras() const { return FExtras ? *FExtras : DefaultExtras(); }
    TExtras& EditExtras();
    static const TExtras& DefaultExtras();
    // The remote line. Most controls are never assigned, so the line is made
    // on the first write (EditRemoteLine, main thread); until then RemoteLine()
    // answers the defaults without making it.
    const TRemoteLine& RemoteLine() const {
        const TRemoteLine* r = FRemoteLine.Line.load(std::memory_order_acquire);
        return r ? *r : DefaultRemoteLine();
    }
    TRemoteLine& EditRemoteLine();
    bool HasRemoteLine() const { return FRemoteLine.Line.load(std::memory_order_acquire) != nullptr; }
    static const TRemoteLine& DefaultRemoteLine();
    // The automation recorder, owned; swapped and freed under FRecordGuard
    // (and the main audio lock), so a sample never reaches a freed recorder.
    TuCurveRecord* RecordCurve = nullptr;

    // ---- Read and called by the visual (main thread) ----
    // An object whose picture replaces the background: a frame of the main
    // pool or a control. Only an address: the visual finds it again in the
    // pool or the id registry before using it, and forgets it otherwise.
    // Written by the owning module on the thread its bitmap inlet arrives on
    // (the engine's or a video job's); read, and forgotten, by the visual.
    std::atomic<const void*> InputCanvasControl{nullptr};
    // The handlers the visual and the inspector call: the in-place editor's
    // (SetTextProc takes the validated text, LocalEditKeyPressed the text
    // after every change), FOnResize after each pointer resize step (control,
    // resize state, L, T, W, H), OnEditSettings when a settings inspector
    // (the sender) is about to show the control, OnResize when the visual's
    // size changed (also by alignment), and the pointer's entry and exit.
    // Few controls set any: they live in a record made on first use (main
    // thread), so that the thousands of controls a workspace makes go without.
    using TSetTextProc = std::function<void(const std::string&)>;
    struct THandlers {
        TSetTextProc SetTextProc, LocalEditKeyPressed;
        std::function<void(TuComponent*, int32_t, float, float, float, float)> FOnResize;
        std::function<void(TuComponent* AInspector)> OnEditSettings;
        std::function<void(TuControlBase*)> OnResize, OnMouseEnter, OnMouseLeave;
    };
    THandlers& Handlers();
    // Null while no handler was ever set.
    const THandlers* HandlersIfAny() const { return FHandlers.get(); }

  protected:
    // For a class whose visual the installed factory does not know (a later
    // layer's): its TestAndCreateCtrl makes the visual and hands it over here.
    void AdoptControlVisual(TuControlVisualIntf* AVisual) {
        FControlVisual.store(AVisual);
        VisibilityChanged();
    }

  private:
    // The parent while it is alive (the parent may have been freed when it was not the owner).
    TuControlBase* LiveParent() const;
    void PostToSelf(TMessagesQueueType AQueue, intptr_t AWParam, intptr_t ALParam, int32_t ADelayMs = 0);
    void PostGeometry(intptr_t AWParam);
    void WalkAutoSizePanels();
    // The visual (when alive) to the stored position, its selector following.
    void MoveVisual();
    // After a width or height change: fractions, panels, repaint.
    void SizeChanged();
    void FreeVisual(TuControlVisualIntf* V);
    void DestroyControl();
    // Reads one line's value from the ini with its current value as default.
    void LoadSettingLine(TuMemIniFile& AIniFile, const std::string& nam, TSettingsType& S);
    void SaveSettingLine(TuMemIniFile& AIniFile, const std::string& nam, const TSettingsType& S);
    TSettingsType& AppendLine(int32_t ATab, TSettingsLineType AType, TSettingsLineSubType ASub,
                              uint32_t AFlow, const std::string& ASavedName);
    void BindProperty(TSettingsType& S, const std::string& PropName, TuControlBase* PropTarget);

    std::unique_ptr<THandlers> FHandlers;
    std::unique_ptr<TExtras> FExtras;
    // Owns the remote line once made; published with release so that a
    // reader on another thread sees it whole.
    struct TRemoteLineSlot {
        std::atomic<TRemoteLine*> Line{nullptr};
        TRemoteLineSlot() = default;
        TRemoteLineSlot(const TRemoteLineSlot&) = delete;
        TRemoteLineSlot& operator=(const TRemoteLineSlot&) = delete;
        ~TRemoteLineSlot() { delete Line.load(std::memory_order_relaxed); }
    } FRemoteLine;
    // Visuals kept at hiding (NeverDestroyControlVisualOnSetInvible): owned, freed with the control.
    std::vector<TuControlVisualIntf*> FKeptVisuals;
    std::mutex FRecordGuard;
    // The command identifiers of settings, remote and automation; true when handled.
    bool CallBackSettingsCommand(intptr_t WParam);
    void DropRecordCurve();
};

// Shows or hides AControl only when that changes it: showing a shown control
// still lays out its children and its owner again, and a layout that shows
// its children would then ask for itself for ever.
inline void ShowIfChanged(TuControlBase* AControl, bool AVisible) {
    if (AControl && AControl->GetVisible() != AVisible) AControl->SetVisible(AVisible);
}

} // namespace tarvo

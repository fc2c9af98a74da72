#pragma once
// TuStepPanel: the array editor that modules show on their panel: a row of
// values drawn with the mouse and read back by the module, one value per step
// (step, switch and trigger sequencers), as a curve through the values (line
// sequencers, curve mappers, filter responses) or through freely placed points
// (the point sequencer). The panel owns the values, the x positions of the
// points, the range, the display options, the play cursor, the saved form of
// the values and their preset fades. TuStepPanelVisual draws it and turns
// mouse gestures into the operations below.
//
// Every change made on the panel (mouse, commands, loads, fades, point edits)
// reaches the owning module as the control message with WParam
// idStepPanelChanged and LParam 0 on the "main" queue; a panel without a module
// tells nobody. The plain setters (SetTabYValue, SetSize, ShiftValue ...) tell
// nobody: their caller does.
//
// Threads: a module reads values (GetTabValue, TabY) and sets the cursor from
// its processing thread, the fade thread writes values through SetArrayFade,
// and everything else runs on the main thread. No lock: every value is one
// 32-bit atomic cell, so a reader may see a drawing or a fade half done, never
// a torn value. Growing a table publishes new storage whole and keeps the old
// storage until the panel goes (TStepTable), so a reader never holds freed
// memory. The destructor ends the panel's fades before anything is freed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModulePanel.h"
#include "engine/modules/uStepTable.h"

namespace tarvo {

class TuBitMap;

// What a step panel reports to its module after any change made on it.
inline constexpr intptr_t idStepPanelChanged = idModulePanelChanged;
// The panel's own commands (CallBack WParam with LParam 0).
inline constexpr intptr_t idStepReset = 0xFF00, idStepRandomize = 0xFF01, idStepCopy = 0xFF02,
                          idStepPaste = 0xFF03;

enum TStepPanelType : int32_t { sptSteps = 0, sptLines = 1, sptSwitches = 2, sptPoints = 3, sptTriggers = 4 };
enum TStepDrawMode : int32_t { sdmBars = 0, sdmSymmetric = 1, sdmSmallBars = 2, sdmLines = 3 };
enum THorizScale : int32_t { hsNormal = 0, hsLog = 1 };
enum TVertScale : int32_t { vsLinear = 0, vsLog = 1, vsExp = 2 };

class TuStepPanel : public TuModulePanel {
  public:
    // CreatePanel: 4 values 0, range 0..1, type sptSteps, no cursor; the
    // header tool bar (lock, randomize, reset) unless AToolBar is false.
    TuStepPanel(TuComponent* AOwner, float L, float T, float W, float H, bool AToolBar = true);
    ~TuStepPanel() override;

    // ---- values (any thread unless said) ----
    int32_t Size() const { return FSize.load(std::memory_order_acquire); }
    // sptPoints keep at least 2 values; the tables grow to hold the size and
    // never shrink, so shrinking and growing again brings the old values back.
    void SetSize(int32_t S);
    TStepPanelType StepType() const { return FStepType; }
    void SetStepType(TStepPanelType T);
    bool IsInteger() const { return FisInteger != 0; }
    // True also rounds every value of the table to a whole number.
    void SetIsInteger(bool V);
    float CursorPosition() const { return FCursorPosition.load(std::memory_order_relaxed); }
    // Any thread: stores the cursor and asks for a repaint of the cursor layer.
    void SetCursorPosition(float V);
    void ScrollCursor();
    // The value at Pos, in step units (see the type); never fails.
    float GetTabValue(float Pos);
    void SetTabYValue(int32_t i, float Val);
    void SetTabXValue(int32_t i, float Val);
    void AddTabYValue(int32_t i, float Val);
    void MultTabYValue(int32_t i, float Val);
    // Rotates the values by N places (points do not rotate).
    void ShiftValue(int32_t N);
    void reset();
    void Randomize() override;
    void randomizeMinMax(float mi, float ma);

    // ---- scales ----
    float PanelLogScaleH(float x) const;
    float InvPanelLogScaleH(float x) const;
    float GetLogScaleV(float y) const;
    float GetLogScaleVInv(float y) const;

    // ---- points ----
    int32_t FindXIndex(float x, float y) const;
    float CheckXValue(int32_t idx, float x) const;
    void ReorderXPos();
    void InsertPoint(float X, float Y);
    void DeletePoint(int32_t idx);

    // ---- saving, presets, fades ----
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SaveDataV2(TuMemIniFile& AIniFile, const std::string& nam);
    void LoadDataV2(TuMemIniFile& AIniFile, const std::string& nam, float min, float max, bool pasteOnly);
    void doLoadDataPreset(TuMemIniFile& AIniFile, const std::string& nam, float min, float max,
                          float AFadeTime, bool AFadeEnabled);
    void SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) override;
    // What preset fades name as the value and position tables.
    TDataArray* FadeTargetY() { return &FFadeTagY; }
    TDataArray* FadeTargetX() { return &FFadeTagX; }

    // ---- framework ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetSettingsExtension() const override;
    void SetRecordedValue(float X, float Y, float Z) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void CreateCommands() override;
    // The values-changed report to the module (nothing without a module).
    void NotifyValuesChanged();
    void CopyToClipboard();
    void PasteFromClipboard();
    // The file copy and paste share between panels.
    static std::string ClipboardFile();

    // ---- fields (main thread unless said) ----
    TStepTable TabY, TabX; // any thread
    std::vector<float> MemoTabY;
    std::atomic<int32_t> FSize{0};
    std::atomic<float> FCursorPosition{-1};
    TStepPanelType FStepType = sptSteps;
    bool canEdit = true;
    TLongBool FramesVertical = 0;
    TAlphaColor CursorColor = 0, StepColor = 0, LineColor = 0;
    int32_t FramesCount = 1;
    TLongBool showStepBorder = 0;
    float CursorWidth = 2;
    TLongBool fullCursorWidth = 0;
    TLongBool FillMode = LongBoolTrue;
    int32_t HorizScale = hsNormal;
    int32_t VertScale = vsLinear;
    int32_t BigStepsCount = 0;
    int32_t HDivision = 4, VDivision = 2;
    std::string formatString = "%.2f";
    TLongBool FisInteger = 0;
    TAlphaColor GridColor = 0;
    TLongBool ShowMouseCross = LongBoolTrue, DisplayValueOnMouse = LongBoolTrue, ShowGrid = LongBoolTrue,
              FullGridSize = LongBoolTrue;
    float PointSize = 5, SelectionTolerance = 3;
    TLongBool ShowPoints = LongBoolTrue;
    float resetValue = 0;
    int32_t StepDrawMode = sdmBars;
    bool MidiNoteMode = false;
    TAlphaColor StepBorderColor = 0, BigStepColor = 0;
    float StepOpacity = 1;
    TAlphaColor PointsColor = 0;
    float LineWidth = 1;
    int32_t LastMouseDrawPos = 0;
    int32_t SnapID = 0;
    float ShiftPosX = 0, ShiftPosY = 0;
    float minValue = 0, MaxValue = 1;
    TLongBool ShowCursor = LongBoolTrue;
    std::string ValueToDisplay, Symbol;
    int32_t pointIndex = -1;
    std::atomic<int32_t> LastGetValueIdx{0};
    std::string SmallStepsBitmapName;
    std::unique_ptr<TuBitMap> SmallStepsBitmap;
    bool DisplayOnly = false;
    TLongBool FirstPointIgnored = 0;
    TAlphaColor FirstPointIgnoredColor = 0;
    TLongBool VerticalLock = 0;

  protected:
    // The value text of v: a note name in MIDI note mode, else formatted.
    std::string ValueText(float v) const;
    friend class TuStepPanelVisual;

  private:
    bool IsSwitchLike() const { return FStepType == sptSwitches || FStepType == sptTriggers; }
    TDataArray FFadeTagY, FFadeTagX; // identities only: fades name the tables by these addresses
};

} // namespace tarvo

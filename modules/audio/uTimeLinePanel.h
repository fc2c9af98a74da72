#pragma once
// The panels of the audio timeline. TuTimeLinePanel is the timeline's cursor
// panel: its width shows the duration from 0 to 1, its height the lines, and
// the clips' panels are its children. TuTimeLineWavePanel is one clip's wave
// panel: dragged to move the clip in time and between lines, its edges
// dragged to trim the clip, snapped to the grid, a line and its neighbours
// when released, with the clip commands copy, paste, duplicate, cut and
// delete through the timeline clipboard file, shared by every timeline.
//
// Threads: main thread only.
#include <cstdint>
#include <string>

#include "engine/modules/uCursorPanel.h"
#include "engine/modules/uWavePanel.h"

namespace tarvo {

class TpgAudio_TimeLine;
class TpgSampler_TimeLine;
class TuTimeLineWavePanel;

// The section of the timeline clipboard file.
inline constexpr const char* TimeLineClipboardSection = "CLIPBOARD_TIMELINE_ITEM";
// Commands and settings of the timeline panel.
inline constexpr intptr_t idTimeLineCmdClear = 0xFF00, idTimeLineCmdPaste = 0xFF11,
                          idTimeLineNbLines = 0xFF12;
// Commands of a clip's panel.
inline constexpr intptr_t idItemCopy = 0xFF01, idItemPaste = 0xFF02, idItemDuplicate = 0xFF03,
                          idItemCut = 0xFF04, idItemDelete = 0xFF05;

class TuTimeLinePanel : public TuCursorPanel {
  public:
    TuTimeLinePanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuTimeLinePanel"; }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void TestAndCreateCtrl() override;
    void CreateSettings() override;
    void CreateCommands() override;

    TpgAudio_TimeLine* TimeLine() const;
    // The clipboard as a new clip starting at LatestPastePos (at most 0.9);
    // null, with "warning_clipboard_empty", when there is none.
    TpgSampler_TimeLine* Paste();
    void Delete(TpgSampler_TimeLine* AToDelete);
    void doMagnetic(TuTimeLineWavePanel* WavePanel);
    void nbLinesChanged();
    void ZoomChanged();
    // "comment_timeline" while the panel is not minimised, has no clip and tips are on.
    bool CanShowCommentText() const override;
    // A dropped file: an audio file becomes a clip at APoint (panel pixels).
    bool AcceptsDrop(const std::string& AFileName) const;
    TpgSampler_TimeLine* DropFile(const std::string& AFileName, float X, float Y);

    // Line geometry.
    float GetLineHeight() const;
    int32_t GetLineFromTop(float ATop) const;

    TLongBool SnaptoGrid = 0, Magnetic = LongBoolTrue;
    float MagneticThreshold = 10;
    float LatestPastePos = 0;
};

class TuTimeLinePanelVisual : public TuCursorPanelVisual {
  public:
    explicit TuTimeLinePanelVisual(TuTimeLinePanel& APanel);
    void MouseMove(TShiftState Shift, float X, float Y) override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doZoomPlus(float Afactor) override;
    void doZoomMoins(float Afactor) override;
    void GetSelectionState(TShiftState Shift, float X, float Y) override;

  private:
    TuTimeLinePanel& FPanel;
};

class TuTimeLineWavePanel : public TuWavePanel {
  public:
    TuTimeLineWavePanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuTimeLineWavePanel"; }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void CreateCommands() override;

    TpgSampler_TimeLine* Item() const;
    TuTimeLinePanel* TimeLinePanel() const;

    void CopyToClipboard();
    void PasteAfter();
    void DeleteFromTimeline();
    // After a release: the grid (when on), then the neighbours and a line.
    void SnapToGrid();
    void ApplyMagnetic();
    void SetLine(int32_t n);
    void UpdateLinePos();
    void PinVolumeCurveEnds();
    void ShowVolumeCurveIfAuto();
    // Edge drags, X the pointer's distance from the panel's left edge as the
    // drag began (left) or now (right); refused outside the file.
    // the left edge updates the drag's left and start when it moves.
    bool DragLeftEdge(float& InitialLeft, float& InitialStartPos, float X);
    bool DragRightEdge(float X);

    int32_t numLine = 0;
};

class TuTimeLineWavePanelVisual : public TuWavePanelVisual {
  public:
    explicit TuTimeLineWavePanelVisual(TuTimeLineWavePanel& APanel);
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void GetResizeState(float X, float Y) override;

    float InitialLeft = 0, InitialStartPos = 0;

  private:
    TuTimeLineWavePanel& FPanel;
    bool FLeftDown = false;
};

} // namespace tarvo

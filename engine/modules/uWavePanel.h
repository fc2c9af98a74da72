#pragma once
// TuWavePanel: the curve panel of the modules that play a time-based medium
// (sample players, the audio timeline, the grain cloud, the video player).
// Over the position axis it shows the waveform, a loop section between
// StartPos and EndPos edited in the top bar, named markers edited in a marker
// bar at the bottom, and five built-in curves (volume, pitch, pan and two user
// curves). Its visual turns mouse gestures into loop, marker, cursor, zoom and
// curve edits; every change reaches the module as idCursorPanelChanged, and
// the module reads the panel's state back.
//
// The module sets the loop section and the markers from its inlets with the
// same setters the gestures use (doRecord false), and asks GetCurrentMarkerNum
// for the marker of its play position.
//
// Threads: main thread only (the module reads the curves on its processing
// thread through their own lock).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modules/uCurvePanel.h"
#include "engine/modules/uWaveFormDraw.h"

namespace tarvo {

// One marker of the marker bar.
struct TuMarkerRec {
    float pos = 0;       // 0..1
    std::string caption; // empty for an unnamed marker
};

// The order of markers: by position.
struct TuMarkerRecComparer {
    static int32_t Compare(const TuMarkerRec& Left, const TuMarkerRec& Right);
};

// A module that plays files from a list (sample players, the grain cloud):
// the panel's file commands reach the list, and files dropped on the waveform
// go to the list's display. Called on the main thread.
class TuWaveFilesOwner {
  public:
    virtual void EditWaveFile() = 0;               // the selected file in the external editor
    virtual void StretchWaveFile() = 0;            // the time-stretch panel of the selected file
    virtual TuControlBase* FilesListDisplay() = 0; // the list box of the files; null when none

  protected:
    ~TuWaveFilesOwner() = default;
};

// Reports and requests of the wave panel.
inline constexpr intptr_t idWavePanelRefill = 0xFABD0AD; // to the module: refill the waveform points
inline constexpr intptr_t idWaveEditFile = 0xFAB00, idWaveStretchFile = 0xFAB01;
// The tool-bar buttons as the module receives them.
inline constexpr intptr_t idWaveToolBarPrevious = 24, idWaveToolBarNext = 23, idWaveToolBarList = 9966255;

class TuWavePanel : public TuCurvePanel {
  public:
    // CreatePanel: border and header shown, tool bar lock, previous, next and
    // list, top bar on, the built-in curves made.
    TuWavePanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuWavePanel() override;

    void CreateCurves();
    // The text of the marker editor: the caption of marker Tag.
    void RenameMarker(const std::string& Text);

    // ---- loop section ----
    // Clamped to 0..1 and kept only below EndPos (above StartPos) and when it
    // changes; then a repaint, the module told and, with doRecord, the pair
    // handed to the automation recording.
    void setStartPos(float p, bool doRecord);
    void setEndPos(float p, bool doRecord);
    void SetRecordedValue(float X, float Y, float Z) override;

    // ---- markers ----
    void InsertNewMarker(float P); // appended, neither clamped nor sorted
    void InsertNewMarkerAtCursorPos();
    void DeleteMarker(int32_t idx);
    void SetMarkerPos(int32_t N, float p); // clamped to 0..1, not sorted
    void SortMarkers();                    // when AutoSortMarkers; then a repaint
    void UpdateMarkers();                  // a repaint and the module told
    // The last marker at or before pos (-1 before the first), the last marker
    // when none lies after it; count - 1 while the markers are hidden.
    int32_t GetCurrentMarkerNum(float pos) const;
    int32_t MarkerCount() const { return static_cast<int32_t>(MarkersList.size()); }

    // ---- waveform ----
    // The module fills WaveFormPoints (see uWaveFormDraw.h) when asked.
    void AddWavePoint(float X, float Y);
    // Empties the points; the next paint rebuilds the path.
    void ClearWavePoints();
    // Asks the module to refill the waveform points (posted).
    void RequestFill();

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SaveBasicData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadBasicData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    void CreateCommands() override;

    // ---- fields ----
    float StartPos = 0, EndPos = 1;
    std::vector<TuMarkerRec> MarkersList;
    TuControlBase* VirtualCtrlForRename = nullptr; // for derived panels
    TAlphaColor BottomBarColor = 0, SelectorColor = 0, MarkerColor = 0;
    float MarkerWidth = 2, MarkerSelectWidth = 10, MarkerHeight = 12;
    TLongBool ShowMarkerCaption = LongBoolTrue, MarkerRandomColor = 0;
    TLongBool CanHaveMarkers = LongBoolTrue, ShowMarkers = 0, AutoSortMarkers = LongBoolTrue;
    float PixelSize = 1; // line width of the waveform
    float MinLeft = 0, MaxRight = 100;
    std::string DisplayUnit = "%";
    int32_t nbChannels = 1;
    float waveFormZoom = 1;    // vertical magnification, at least 1
    TuListWave WaveFormPoints; // nbChannels interleaved
    int32_t Tag = 0;           // the marker being renamed

  protected:
    // The module, when it plays files from a list.
    TuWaveFilesOwner* FilesOwner() const;
};

class TuWavePanelVisual : public TuCurvePanelVisual {
  public:
    explicit TuWavePanelVisual(TuWavePanel& APanel);

    // The bands and loop rectangles for the panel's present size and state.
    void SetTopBottomMargins();
    // The panel's points in their rows, PixelSize wide, from the cached path.
    void DrawWaveForm(TCanvas& ACanvas);
    // The y of sample value Y in row AChan (1-based) of ANbChan between the
    // top bar and the marker bar, magnified by waveFormZoom.
    float PosPCToYWaveForm(int32_t AChan, int32_t ANbChan, float Y);
    // Any point list, spread over the working width less APointSize each side.
    void doDrawWaveForm(TCanvas& ACanvas, float APointSize, float APixelSize, TAlphaColor AWaveColor,
                        const TuListWave& APoints, int32_t ANbChannels);
    void DrawTopBar(TCanvas& ACanvas);
    void drawLoopSection(TCanvas& ACanvas);
    void DrawMarkers(TCanvas& ACanvas);
    void EditMarkerCaption(int32_t N);

    void PaintBackToCanvas(TCanvas& Canvas) override;
    void GetSelectionState(TShiftState Shift, float X, float Y) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

    TuWavePanel& WavePanel() const { return *FWavePanel; }

    TRectF TopBarRect, BottomBarRect;                 // the top bar and the marker bar
    TRectF SelectorPosLeftRect, SelectorPosRightRect; // the loop handles
    TRectF StartPosLeftRect, EndPosRightRect;         // shaded, outside the loop
    float IniSelectStartPos = 0, IniSelectEndPos = 0; // the loop when a drag began
    int32_t SelectedMarkers = -1;                     // the marker under the mouse
    float LoopSelectLeftPos = 0, LoopSelectRightPos = 0;
    TPathData LoopSectionPath;
    TPathData WavePath; // the cached waveform

  private:
    bool InMarkerBar(float X, float Y) const;
    TuWavePanel* FWavePanel;
};

} // namespace tarvo

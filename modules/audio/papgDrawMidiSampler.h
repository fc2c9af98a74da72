#pragma once
// The range-map editor of the MIDI sampler: notes run down in rows of 14
// pixels below a band of 150 pixels that shows the chosen element's panel;
// velocities run across in eight layers of 16. Each element of the bank is
// a rectangle (TuRangeElement) over its note and velocity ranges, dragged by
// its edges or moved by its body; audio files dropped on the grid, or a
// double click, make new elements; a dropped bank file opens.
//
// Threads: main thread only. The edits write an element's range bytes while
// the processing thread reads them (each byte whole); notes and velocities
// stay within 0..127 throughout.
#include <cstdint>
#include <string>
#include <vector>

#include "controls/visual/uPanelVisual.h"
#include "engine/modules/uModulePanel.h"
#include "modules/panels/papgDrawOscilloscope.h"

namespace tarvo {

class TMIDI_Sampler_Element;
class TpgAudio_Sampler_MIDI;
class TuMIDISamplerPanel;

inline constexpr float MapBandHeight = 150, MapRowHeight = 14, MapLabelsWidth = 50;
inline constexpr intptr_t idRangeDelete = 0xFFF2;
// How the sampler's panel says its zones are changed.
inline constexpr const char* ZoneEditHint = "list button: edit zones";
// The root key of a sound dropped on the sampler's panel: note 60, c3.
inline constexpr int32_t DroppedSoundRootKey = 60;

// Which part of a rectangle the mouse holds.
enum class TRangeGrip : int32_t { None, Left, Right, Top, Bottom, Body };

// Velocities snapped to whole layers of 16 (halves to even): at least one
// layer, the top one 112..127.
void VerifVeloRange(uint8_t& AMin, uint8_t& AMax);
// "c3 (60)" for note 60.
std::string MapNoteLabel(int32_t ANote);
// "c3" for note 60, "f#4" for 78.
std::string ZoneNoteName(int32_t ANote);
// What the sampler's panel says of one zone: "keys c-2..g8, vel 0..127, root c3".
std::string ZoneSummary(uint8_t ANoteMin, uint8_t ANoteMax, uint8_t AVeloMin, uint8_t AVeloMax, uint8_t ARoot);

// What the sampler's display panel hands drops to: a bank file opens in the
// sampler, a sound becomes a zone (AddDroppedSound); nothing else is taken.
class TuBankDropTarget : public TuControlBase {
  public:
    TuBankDropTarget(TuComponent* AOwner, TpgAudio_Sampler_MIDI& ASampler);
    std::string ClassName() const override { return "TuBankDropTarget"; }
    void TestAndCreateCtrl() override;
    TpgAudio_Sampler_MIDI& Sampler;
};

class TuBankDropTargetVisual : public TuControlBaseVisual {
  public:
    explicit TuBankDropTargetVisual(TuBankDropTarget& ATarget);
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

  private:
    TuBankDropTarget& FTarget;
};

// The sampler's own panel in the patch: a one-trace scope of its mix, its
// list button and the commands of the bank. Over the trace it draws the map
// of its zones (keys across, velocities up, each root key marked) and says
// how to change them.
class TuMIDISamplerDisplayPanel : public TuOscilloscopePanel {
  public:
    TuMIDISamplerDisplayPanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuMIDISamplerDisplayPanel"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateCommands() override;
    void PaintOverTraces(TCanvas& Canvas) override;
};

class TuRangeElement : public TuPanel {
  public:
    TuRangeElement(TuMIDISamplerPanel& AEditor, TMIDI_Sampler_Element* ASampler);
    std::string ClassName() const override { return "TuRangeElement"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetBackColor(TAlphaColor C) override;
    std::string GetCaption() const override;
    void TestAndCreateCtrl() override;
    void CreateCommands() override;

    // The mouse, in the rectangle's own coordinates.
    TRangeGrip GetSelectionState(float X, float Y) const;
    void BeginEdit(float X, float Y);
    void EditTo(float X, float Y);
    void EndEdit();

    TuMIDISamplerPanel& Editor;
    TMIDI_Sampler_Element* Sampler = nullptr;
    TRangeGrip SelectionState = TRangeGrip::None;

  private:
    float FDownX = 0, FDownY = 0;
    int32_t mouseDownNote = 0;
    uint8_t FDownNoteMin = 0, FDownNoteMax = 0, FDownVeloMin = 0, FDownVeloMax = 0;
};

class TuRangeElementVisual : public TuPanelVisual {
  public:
    explicit TuRangeElementVisual(TuRangeElement& AElement);
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  private:
    TuRangeElement& FElement;
    bool FDown = false;
};

class TuMIDISamplerPanel : public TuModulePanel {
  public:
    TuMIDISamplerPanel(TpgAudio_Sampler_MIDI& ASampler, float L, float T, float W, float H);
    ~TuMIDISamplerPanel() override;
    std::string ClassName() const override { return "TuMIDISamplerPanel"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetVisible(bool v) override;
    void TestAndCreateCtrl() override;
    void CreateCommands() override;

    // ---- geometry ----
    float NoteToY(int32_t note) const;
    int32_t YtoNote(float y) const;
    float VelotoX(int32_t velo) const;
    int32_t XtoVelo(float x) const;
    int32_t XtoRange(float x) const;
    int32_t getMinStartDisplayNote() const;
    void ScrollTo(int32_t AStartNote);

    // ---- the rectangles ----
    TuRangeElement* CreateAndAddElement(TMIDI_Sampler_Element* ASampler);
    void DestroyAndRemoveElement(TMIDI_Sampler_Element* ASampler);
    // Rectangles again for every element of the bank (after a load or a clear).
    void SyncElements();
    TuRangeElement* AddFile(const std::string& AFileName, int32_t note, int32_t range);
    void UpdateElementPosition();
    void VerifVelo();
    void ShowElementPanel(TuRangeElement* R);
    const std::vector<TuRangeElement*>& Rectangles() const { return Elements; }

    int32_t startDisplayNote = 60;
    TpgAudio_Sampler_MIDI& Sampler;
    float CurDragX = -1, CurDragY = -1;

  private:
    std::vector<TuRangeElement*> Elements;
};

class TuMIDISamplerPanelVisual : public TuPanelVisual {
  public:
    explicit TuMIDISamplerPanelVisual(TuMIDISamplerPanel& APanel);
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DrawBasics(TCanvas& Canvas) override;
    void doOnResize() override;
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    bool doOnDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

  private:
    TuMIDISamplerPanel& FPanel;
    bool FScrolling = false;
    float FDownY = 0;
    int32_t startDisplayNoteMousseDown = 60;
};

} // namespace tarvo

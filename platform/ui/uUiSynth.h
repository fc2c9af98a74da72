#pragma once
// Synthesised input: real native events sent to a window, as the windowing
// system would deliver them (tests, remote mouse and key control). Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TForm;
class TMemo;
class TCodeEditor;

namespace UiSynth {
// Client coordinates. Shift carries Shift, Alt and Ctrl.
void MouseDown(TForm& F, TMouseButton B, const TPointF& P, TShiftState Shift = 0);
void MouseMove(TForm& F, const TPointF& P, TShiftState Shift = 0); // with the buttons still held
void MouseUp(TForm& F, TMouseButton B, const TPointF& P, TShiftState Shift = 0);
void DoubleClick(TForm& F, TMouseButton B, const TPointF& P, TShiftState Shift = 0);
void MouseLeave(TForm& F);
void Wheel(TForm& F, const TPointF& P, int32_t Delta, TShiftState Shift = 0);
// Both wheels turned in one event, as a touch pad sends them.
void Wheels(TForm& F, const TPointF& P, int32_t DeltaX, int32_t DeltaY, TShiftState Shift = 0);
void Key(TForm& F, uint16_t Key, char32_t KeyChar, TShiftState Shift = 0);
void MemoKey(TMemo& M, uint16_t Key, char32_t KeyChar, TShiftState Shift = 0);
// A double click on the memo's line ALine (from 0), in its text.
void MemoDoubleClickLine(TMemo& M, int32_t ALine);
void CodeEditorKey(TCodeEditor& E, uint16_t Key, char32_t KeyChar, TShiftState Shift = 0);
// Touch points by id; Action Down/Move/Up for all of them.
// TimeMs stamps the event (gestures such as holds are timed by the stamps).
void Touch(TForm& F, const std::vector<TTouch>& Points, TTouchAction Action, uint64_t TimeMs);
// A pen event (Action Down/Move/Up) at client point P: pressure 0..1, tilts
// and rotation in degrees, the barrel buttons held; as a tablet delivers it.
// True when the window took it (false: the pen would act as a mouse).
bool Tablet(TForm& F, TTouchAction Action, const TPointF& P, double Pressure, double TiltXDeg,
            double TiltYDeg, double RotationDeg, bool Button1 = false, bool Button2 = false);
// Files dragged from the desktop: enter and move at P, then drop when Drop.
bool FileDrag(TForm& F, const TPointF& P, const std::vector<std::string>& Files, bool Drop);
} // namespace UiSynth

} // namespace tarvo

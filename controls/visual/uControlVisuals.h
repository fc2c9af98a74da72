#pragma once
// The visual side of the control framework as the program starts it: the
// factory of control visuals and the frame pool's branch that paints a
// control into a frame; and the control operations that need a visual.
#include <functional>
#include <string>

#include "controls/visual/uControlBaseVisual.h"

namespace tarvo {

class TMemo;
class TForm;

// The visual classes of later subsystems' controls: a creator answers a new
// visual for the controls of its class and null for the others, by the class
// alone (each control of a class is answered alike). Creators are asked
// before the framework's own classes, the last added first. Add them at
// start-up (or, once, before the first such control is shown); main thread.
using TVisualCreator = std::function<TuControlVisualIntf*(TuControlBase&)>;
void AddVisualCreator(TVisualCreator ACreator);

// Installs (at start-up, main thread) and removes (after every control is
// hidden) the visual factory and the frame pool's control branch.
void InstallControlVisuals();
void RemoveControlVisuals();

// The control's picture (h in and out), null without a visual; the caller owns it.
TuBitMap* ControlScreenshot(const TuControlBase& AControl, float MaxWidth, float& h, float minH, float maxH);
// The thumbnail of a visible control as hexadecimal PNG text; empty otherwise.
std::string GetThumbnailScreenshotAsString(const TuControlBase& AControl);
// The in-place editor while it is open, else null.
TMemo* SharedCaptionEditor();
// Frees the shared editor when it lives in window F (before F goes).
void DropCaptionEditorOf(const TForm* F);

} // namespace tarvo

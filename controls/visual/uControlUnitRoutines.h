#pragma once
// Small routines shared by the control visuals: the file names a drag carries,
// the selector rectangle of a visual, the bounds text of a control, the size
// of a drag image, posting to a control's own CallBack, and the framework's
// shutdown hook. Main thread.
#include <functional>
#include <string>
#include <vector>

#include "core/base/uPointTypes.h"
#include "core/services/uMessages.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TuControlBase;
class TuControlBaseVisual;
class TControl;

// Recognises the drag objects of later subsystems (a file-browser item, a
// list entry) and gives their file name or displayed text; they install it.
using TDragObjectNameHook = std::function<bool(const TDragObject&, std::string&)>;
void SetDragObjectNameHook(TDragObjectNameHook AHook);

// True and the first file name the drag carries, else false and "".
bool GetDragObjectFileName(const TDragObject& Data, std::string& AName);
// That name (or "") followed by the drag's files from the second on.
std::vector<std::string> GetDragObjectFileList(const TDragObject& Data);
// The visual's absolute rectangle, normalised, divided by the zoom of its
// window's back panel (1 without a window).
TRectF GetSelectorRect(const TControl& AVisual);
// "left-top : L x T, width-height : W x H" without decimals.
std::string GetBoundsText(const TuControlBase& AControl);
// The picture a drag carries for a visual of W × H.
TSizeF DragImageSize(float W, float H);
// Posts MsgControl (WParam, LParam) to the control's own CallBack.
void PostToControl(TuControlBase& AControl, TMessagesQueueType AQueue, intptr_t WParam, intptr_t LParam,
                   int32_t ADelayMs = 0);
// V through the grid of parent P (GetGridPosition): unchanged when P does
// not snap, the grid's multiple when it does.
float GridSnapped(TuControlBase& P, float V);
// The drag hint near the pointer shows the translated text of AKey; an empty
// key hides it.
void DragHintKey(const std::string& AKey);
// Learn mode: the main form's learn switch is on and the kiosk allows learning.
bool LearnModeOn();
// Called by the main form at shutdown; nothing to do.
void ControlsCleanUp();

} // namespace tarvo

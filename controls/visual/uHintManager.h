#pragma once
// TuHintManager: the drag hint, the one small panel near the mouse that says
// what a drop will do or what a value is while it changes. Any control sets
// the text (SetDragHintText); a control that receives the hint message shows
// it (ShowDragHint) 40 pixels right of and above the mouse, on the left of it
// near the window's right edge, over floating windows too. The main form
// creates the one instance at start and frees it at the end. Main thread only.
#include <string>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuControlBaseVisual;

class TuHintManager : public TuPanel {
  public:
    // CreatePanel: hidden, headerless, disabled, in the hint colours.
    TuHintManager(TuComponent* AOwner, float L, float T, float W, float H);
    // The mouse entering the hint hides it, so it never stays under the mouse.
    void doOnMouseEnter(TuComponent* Sender);
};

// The one instance (null before the main form creates it and after it frees it).
TuHintManager* DragHintPanel();
void SetDragHintPanel(TuHintManager* APanel);

// The text to show (translated first when asked; "/n" markers become line
// feeds; wrapped at 80 characters) and the visual that set it. An empty text
// hides the hint at its next showing.
void SetDragHintText(TuControlBaseVisual* ASource, const std::string& AText, bool ATranslate);
std::string DragHintText();
// The hint placed near the mouse and sized to its text, for AControl.
void ShowDragHint(TuControlBase* AControl);
// A line feed at a blank, tab or hyphen wherever a line would pass AWidth
// characters, and not where no such place is; with AKeepQuotes never inside
// a part in single or double quotes.
std::string WrapHintText(const std::string& AText, size_t AWidth = 80, bool AKeepQuotes = true);

} // namespace tarvo

#pragma once
// TuCaption: a passive text label of the fader family. It shows only its
// caption, optionally after a small filled square at its left (the icon),
// cannot be edited and saves nothing: its owner makes it again. The titles
// of the command menu are captions. Main thread only.
#include <string>

#include "controls/standard/uFader.h"

namespace tarvo {

class TuCaption : public TuFader {
  public:
    TuCaption(TuComponent* AOwner, const std::string& Capt, float L, float T);
    // A caption keeps no state in any saved file.
    void SaveData(TuMemIniFile&, const std::string&) override {}
    void LoadData(TuMemIniFile&, const std::string&) override {}
    // The design tab gains the icon: shown or not, and its colour.
    void CreateBasicDesignSettings() override;

    float LedSize = 7;
    TAlphaColor LedColor = 0;
    TLongBool ShowLed = LongBoolTrue;
};

// The caption's visual joins the control visuals (once, at start-up).
void InstallCaptionVisual();

} // namespace tarvo

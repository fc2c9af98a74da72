#pragma once
// The tinted looks of mouse-over buttons and switches (images 3 and 4 of a
// fader, see TuFader::SetMouseOverAndForeGroundBitMaps).

namespace tarvo {

class TuBitMap;
class TuFader;

// The foreground look (AMouseOver false) or the mouse-over look of F, drawn
// from F's image file at the first call when the image pool waits for it;
// null when F has none. Main thread.
TuBitMap* TintedLook(TuFader& F, bool AMouseOver);

} // namespace tarvo

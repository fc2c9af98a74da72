#pragma once
// The setting inlets the control modules build again and again: value boxes,
// texts, lists and buttons registered hidden, with a callback id of their own
// run directly (in the thread that set them), posted, or not at all.
#include <cstdint>
#include <string>

namespace tarvo {

class TuModule;
class TuFader;
class TuButton;
class TuSwitch;
class TuListBox;

enum class TInletReport { None, Posted, Direct };

// Registers C (inlet, optionally outlet, hidden) with id AId reported as AReport.
void RegisterSettingInlet(TuModule& M, TuFader* C, bool AOut, intptr_t AId, TInletReport AReport);
// A float value "%g" without range limits.
TuFader* AddFloatInlet(TuModule& M, const std::string& Capt, float AValue, bool AOut, intptr_t AId,
                       TInletReport AReport);
TuFader* AddTextInlet(TuModule& M, const std::string& Capt, const std::string& AText, bool AOut, intptr_t AId,
                      TInletReport AReport);
TuListBox* AddListInlet(TuModule& M, const std::string& Capt, const std::string& AItems, int32_t AIndex,
                        intptr_t AId, TInletReport AReport);
TuButton* AddButtonInlet(TuModule& M, const std::string& Capt, intptr_t AId, TInletReport AReport);
TuFader* AddColorInlet(TuModule& M, const std::string& Capt, intptr_t AId);
// A switch drawn as a right-hand led, a setting of the module (no jack).
TuSwitch* AddLedSetting(TuModule& M, const std::string& Capt, bool AInlet, intptr_t AId, TInletReport AReport);

} // namespace tarvo

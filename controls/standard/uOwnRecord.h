#pragma once
// The own record of a value control (its name + "SE"): its settings, or, for a
// control that saves none (SaveSettingsDisabled: a module's terminals;
// DontNeedSave: triggers, outputs), only its ids while a grid element targets
// it, so that the element finds it again when the file is read back.
// Main thread, while the owner saves or loads.
#include <functional>
#include <string>

namespace tarvo {

class TuControlBase;
class TuFader;
class TuMemIniFile;

void SaveOwnRecord(TuFader& AControl, TuMemIniFile& AIniFile, const std::string& nam);
void LoadOwnRecord(TuFader& AControl, TuMemIniFile& AIniFile, const std::string& nam);

// Set by the grid: true while one of its elements targets the control.
std::function<bool(const TuControlBase*)>& GridTargetQuery();

} // namespace tarvo

#pragma once
// The answer about the document a module was read from, for what its own
// settings let it do outside the program ("allow any path"). TuModule's
// LoadData holds the module while it reads and then asks, through the
// document gate (uDocumentGate), when the setting came on with the document.
//
// Threads: held and asked on the loading thread; OutsideGranted from any
// thread (a short lock).
#include <string>

namespace tarvo {

class TuModule;
class TuMemIniFile;

void OutsideBeginLoad(const TuModule& M, TuMemIniFile& Ini);
// Asks for the settings of M that are on (M's settings read).
void OutsideEndLoad(const TuModule& M, TuMemIniFile& Ini);
void OutsideForget(const TuModule& M);
// False in kiosk mode, while M loads, and when M's document asked and was
// not allowed; true for a module that was never read from a document.
bool OutsideGranted(const TuModule& M);

} // namespace tarvo

#pragma once
// The answer about the document a module was read from, for what its own
// settings let it do outside the program ("allow any path", "accept files").
// TuModule's LoadData holds the module while it reads and then asks, through
// the document gate (uDocumentGate), when such a setting came on with the
// document. A module that an internal command made answers as the module
// that sent the command.
//
// Threads: held and asked on the loading thread; the answers from any thread
// (a short lock).
#include <string>

namespace tarvo {

class TuModule;
class TuMemIniFile;

void OutsideBeginLoad(const TuModule& M, TuMemIniFile& Ini);
// Asks for the settings of M that are on (M's settings read).
void OutsideEndLoad(const TuModule& M, TuMemIniFile& Ini);
// Adds What to what M's document asks, as M's own question (after M's LoadData read its data).
void OutsideAskFor(const TuModule& M, TuMemIniFile& Ini, const std::string& What);
void OutsideForget(const TuModule& M);
// False in kiosk mode, while M loads, and when M's document asked and was
// not allowed; true for a module that was never read from a document.
bool OutsideGranted(const TuModule& M);
// M asked itself (OutsideAskFor, or a setting of its own) and its document
// was allowed, or M was never read from a document; false in kiosk mode.
bool OutsideOwnAskAllowed(const TuModule& M);
// M's document asked for anything and was allowed, or M was never read from
// a document; false in kiosk mode.
bool OutsideDocumentAskedAndAllowed(const TuModule& M);
// Made (by an internal command that Maker sent) answers as Maker does.
void OutsideInherit(const TuModule& Made, const TuModule& Maker);
// The settings whose value lets a module act outside the program; what
// switches them on from a document or a command is asked about.
inline constexpr const char* OutsideSettingNames[] = {"accept from wire", "allow any path", "accept files",
                                                      "receive folder"};
bool SettingActsOutside(const std::string& SavedName);

// Marks a control that sets or presses what acts outside the program (a
// shell module's program, its arguments and "execute"): internal commands of
// a document reach it only as the document was allowed (uCommandGate).
class TActsOutside {
  public:
    virtual ~TActsOutside() = default;
};

} // namespace tarvo

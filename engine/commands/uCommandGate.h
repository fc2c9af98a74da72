#pragma once
// Internal commands sent from a document (Send Internal Msg, scripts) act
// for that document: they may switch on a setting that lets a module act
// outside the program ("accept from wire", "allow any path", "accept files",
// "receive folder") or set and press a control that does (a shell module's
// program and "execute") only when the sending module asked for it while its
// document loaded and the person allowed that document. The person's own
// lines (the command entry, the remote, modules made here) are not gated.
// A module that a command makes answers as the module that sent it.
//
// Threads: the thread running the command.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class TuModule;
class TuControlBase;

// The module that sent the line of SenderUID, null for the person's own lines.
TuModule* CommandSenderModule(int64_t SenderUID);
// False (refusal traced, with What) when the sender may not act outside.
bool CommandMayActOutside(int64_t SenderUID, const std::string& What);
// The control sets or presses what acts outside the program.
bool ControlActsOutside(const TuControlBase* Control);
// One of Lines sets or presses what acts outside the program, as far as
// their literal text tells (a name held in a variable is refused at the act).
bool LinesActOutside(const std::vector<std::string>& Lines);
// Text (a script) names a setting or a control that acts outside the program.
bool TextNamesActsOutside(const std::string& Text);

} // namespace tarvo

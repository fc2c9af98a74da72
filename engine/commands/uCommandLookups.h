#pragma once
// The look-ups the command handlers share: a module argument (module variable,
// else user name in the target patch, its inner patches, the patch holding it
// and the top patch), a control argument (caption, else index), the patches
// around a patch, and the arguments written back as text for the answers.
//
// Threads: the thread running the command (patches are not changed meanwhile).
#include <cstdint>
#include <string>

#include "engine/commands/uInternalMessageText.h"

namespace tarvo {

class TuModule;
class TuPatch;
class TuFader;

// The patch holding an inner patch (null for a top patch) and the top patch of the chain.
TuPatch* HolderPatchOf(TuPatch* P);
TuPatch* RootPatchOf(TuPatch* P);
// The module whose user name (caption for modules holding inner patches) is
// Name, ignoring case, last first, then inside inner patches depth first;
// Owner receives the patch where it was found.
TuModule* FindModuleInTree(TuPatch* P, const std::string& Name, TuPatch** Owner = nullptr);
// The module argument rule: module variable, then T, then its holder, then its top patch.
TuModule* FindCommandModule(const std::string& Arg, TuPatch* T);
// The index of the control of M answering to text(Arg), else integer(Arg);
// -1 when not a registered control.
int32_t FindCommandControl(const TuModule& M, const std::string& Arg);
// The control at that index, when it is a live control (not a settings entry).
TuFader* CommandControl(const TuModule& M, int32_t Index);
// The arguments from 1 to N as written, each preceded by two spaces.
std::string CommandArgs(const TParsedMsg& Msg, int32_t N);

} // namespace tarvo

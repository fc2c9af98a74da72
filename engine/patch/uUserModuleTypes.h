#pragma once
// The user-module family of the module factory: type 95 is a user-module
// library named by its file, type 7 a plug-in hosted by the plug-in wrapper
// library of the setup (the plug-in's file and content are the library's two
// optional strings). A library that is missing, outside the trusted folders,
// cannot be opened or gives no instance makes no module, so the patch puts a
// placeholder in its place that keeps what was stored.
//
// Threads: registration at start-up on the main thread; creation where the
// patch creates modules.
#include <string>

namespace tarvo {

class TModuleTypeTable;
class TuModule;

// Teaches the module factory types 95 and 7 (TModuleTypeTable::AddFamily).
void RegisterUserModules(TModuleTypeTable& Table);

// What a module saves under "USR": the library of a user module, the
// plug-in's file of a plug-in, the kept name of a placeholder; else empty.
std::string ModuleUsrFileName(const TuModule& M);

} // namespace tarvo

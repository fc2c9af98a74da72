#pragma once
// Whether module AModule runs this block (TuModule::IsOn) with its patch,
// APatch (TuModule::Patch()), looked up by the caller: a block that needs
// the patch for more than this looks it up once.
namespace tarvo {

class TuModule;
class TuModuleOwner;

bool ModuleIsOn(const TuModule& AModule, TuModuleOwner* APatch);

} // namespace tarvo

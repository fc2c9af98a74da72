#pragma once
// Binds the internal commands to the engine services that feed them: the
// texts user modules send (SendTarvoMsg) are posted to the main thread with
// the module's patch as the module's target patch.
//
// Threads: install and remove on the main thread; the sink runs on the
// sending module's thread.
namespace tarvo {

void InstallInternalCommandServices();
void RemoveInternalCommandServices();

} // namespace tarvo

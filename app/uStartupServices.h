#pragma once
// Hands the start-up the services of the areas above the core that are built
// so far (the block-routine binding, the system's font families, the
// fatal-message box, the module base's services, every module family and the
// control locations).
// Called by the entry block before the first start-up step.
namespace tarvo {

void InstallStartupServices();

} // namespace tarvo

#pragma once
// Hands the start-up the services of the areas above the core that are built
// so far (the block-routine binding, the system's font families and the
// fatal-message box). Called by the entry block before the
// first start-up step.
namespace tarvo {

void InstallStartupServices();

} // namespace tarvo

#pragma once
// Hands the start-up the services of the areas above the core that are built
// so far (the block-routine binding, the system's font families, the
// fatal-message box, the module base's services, every module family and the
// control locations).
// Called by the entry block before the first start-up step.
namespace tarvo {

struct TNetworkManagerHost;

void InstallStartupServices();

// Global arrays and the instance network: what other computers send reaches
// the registry (AHost's array entries), and the arrays' owners send through
// the shared network manager.
void ConnectGlobalArraysToNetwork(TNetworkManagerHost& AHost);
void InstallGlobalArrayNetworkSenders();

} // namespace tarvo

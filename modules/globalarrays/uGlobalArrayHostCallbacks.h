#pragma once
// The global-array entries of the host table of user modules: a user module
// hashes a name once and then reads and writes by hash, from any thread.
namespace tarvo {

// Hands the entries to the host table (taking effect at its next fill).
void InstallGlobalArrayHostCallbacks();

} // namespace tarvo

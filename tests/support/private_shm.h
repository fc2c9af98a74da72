#pragma once
// The test programs that reach the device libraries run in mount and IPC
// namespaces of their own, entered before main: the sound servers' shared
// memory folder (/dev/shm) and System V semaphores they see are private, so a
// lock left behind by a killed server, or a server of a parallel run, never
// meets them, and a JACK server a test starts is theirs alone.
namespace tarvo::test {

// True when this process runs with a private /dev/shm and IPC namespace.
bool PrivateSoundServerNamespace();

} // namespace tarvo::test

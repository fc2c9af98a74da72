#pragma once
// The main thread's pump (the window's refresh tick, which drains "main",
// "async" and "graphic") slows down while it finds nothing to do. Before it
// does, it arms this wake: the next post to one of those queues (but a
// display-only one, which the slowed pump delivers at its pace), or a call of
// WakeMainPump for other work it should see at once, makes the descriptor
// readable, and the main loop, which watches it, takes the pump back to its
// full rate. Only the first wake after each arming writes to the descriptor.
//
// Threads: WakeMainPump from any thread (it never blocks, and is
// async-signal-safe); arming and disarming on the main thread.
namespace tarvo {

// The descriptor the main loop watches (an eventfd, made at the first call;
// -1 when it could not be made: the pump then never slows down).
int MainPumpWakeFd();
// Arms the wake; false when nothing was armed (no descriptor, or a message is
// already waiting in one of the main thread's queues).
bool ArmMainPumpWake();
// Disarms it and empties the descriptor.
void DisarmMainPumpWake();
bool MainPumpWakeArmed();
// Any thread: work for the pump arrived; wakes it when it is armed.
void WakeMainPump();

} // namespace tarvo

#pragma once
// Threads the main thread makes while the program starts: their creation may
// wait until the start lets it go (the program does so just after the event
// loop first has nothing to do), so that the first window does not pay for
// threads that sleep until work comes. What they are given meanwhile waits for
// them: a thread held back this way must not be waited for before the release.
//
// Threads: starts asked on other threads, and every start once released or
// never held, run at once. Cancel may be called from any thread.
#include <cstdint>
#include <functional>

namespace tarvo {

// When the main thread asks while starts are held: keeps AStart for the
// release (run in the order asked) and gives the number to cancel it by.
// Otherwise keeps nothing and gives 0: the caller starts its thread at once,
// after recording the answer, since a thread once running may end its owner.
uint64_t HoldThreadStart(std::function<void()> AStart);
// A held start that has not run never will; one that is running has ended
// when this returns.
void CancelThreadStart(uint64_t AStart);
// From here on, starts the main thread asks for wait for ReleaseThreadStarts.
void HoldThreadStarts();
// Runs the held starts, in order, on the calling thread; later ones run at once.
// Calling it again does nothing.
void ReleaseThreadStarts();
// Whether starts are held back now.
bool ThreadStartsHeld();

} // namespace tarvo

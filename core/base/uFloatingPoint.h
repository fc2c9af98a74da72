#pragma once
// Floating-point environment of the program's threads. Exceptions stay masked
// everywhere (a NaN or an overflow never stops the engine); the audio threads
// also flush denormals to zero, so that decaying filters and reverbs do not
// fall into the slow denormal path at the end of a note.
namespace tarvo {

// Masks the six floating-point exceptions on the calling thread: invalid
// operation, denormal operand, division by zero, overflow, underflow, precision.
void MaskFloatingPointExceptions();
// Called first by every audio thread (device callbacks, rack and patch threads
// of the real-time class): results and operands that are denormal read as 0.
void FlushDenormalsOnThisThread();
// True when the calling thread flushes denormals.
bool DenormalsFlushedOnThisThread();

// Flushes denormals on the calling thread for the life of the scope, as the
// audio threads do, then gives the thread back the mode it had: for audio work
// lent to a thread that is not an audio thread of its own.
class TDenormalsFlushedScope {
  public:
    TDenormalsFlushedScope();
    ~TDenormalsFlushedScope();
    TDenormalsFlushedScope(const TDenormalsFlushedScope&) = delete;
    TDenormalsFlushedScope& operator=(const TDenormalsFlushedScope&) = delete;

  private:
    bool FRestore = false;
};

} // namespace tarvo

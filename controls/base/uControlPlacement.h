#pragma once
// Where a control also shown in the interface builder is, kept for its save.
namespace tarvo {

class TuControlBase;

// Stores where it is now (in the interface builder or at home) in the lines
// a save writes, when it is also shown in the builder (main thread).
void MemorizePlacement(TuControlBase& C);

} // namespace tarvo

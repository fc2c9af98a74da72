#pragma once
// Holding the log file's lines: from HoldLogWrites on they gather in memory
// (up to 64 KiB at a time) and ReleaseLogWrites writes them in one go, as the
// start does with its few hundred lines up to its first idle moment. A fatal
// signal, the program's exit, a new or a closed log file write them first.
namespace tarvo {

void HoldLogWrites();
void ReleaseLogWrites();

} // namespace tarvo

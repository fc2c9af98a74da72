#pragma once
// The log's lines gathered while the program starts: held and written
// together, at the latest 50 ms after the first of them (a thread of its own
// writes them then), before the log closes (CloseLogFile ends a gathering
// first) or moves to a new file, and before the line of a fatal signal. A
// start that hangs or dies still shows how far it got in its log, in a few
// writes instead of one a line. Ending writes what is held; afterwards each
// line is written as it comes again.
//
// Threads: both from one thread (the main thread, around the start); lines
// are gathered from every thread that logs.
namespace tarvo {

void BeginGatheringLogLines();
// Ends the gathering and waits for its thread to end.
void EndGatheringLogLines();
// Ends the gathering without waiting for its thread, which ends on its own
// (the start's first idle moment does not wait for it); the next Begin, End
// or CloseLogFile waits for it.
void StopGatheringLogLines();

} // namespace tarvo

#pragma once
// Wires over which the network reaches a module that acts outside the
// program (runs a program, sends the program's internal commands). Module
// families name their kinds of either end; a patch that loads such a wire
// asks the person through the document gate (uDocumentGate) before the
// sink takes anything from it.
//
// Threads: the kinds are named at start-up, before any patch loads; read on
// the loading thread.
#include <cstdint>
#include <string>

namespace tarvo {

class TuMemIniFile;

// Modules of kind Num hand on what the network sends them.
void MarkNetworkSourceKind(int32_t Num);
// Modules of kind Num act outside the program with what reaches them; What
// says how ("runs the program named on its wire").
void MarkOutsideSinkKind(int32_t Num, const std::string& What);
bool IsNetworkSourceKind(int32_t Num);
// What a sink of kind Num does, empty when it is none.
std::string OutsideSinkText(int32_t Num);
// A loaded chain of wires from SrcName (kind SrcNum) to DstName (kind
// DstNum): asks when it joins the network to such a sink.
void AskForWire(TuMemIniFile& Ini, int32_t SrcNum, const std::string& SrcName, int32_t DstNum,
                const std::string& DstName);

} // namespace tarvo

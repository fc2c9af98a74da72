#pragma once
// The bar list: the cycle of bars a synchro counts, written as a comma list
// such as "4/4,7/8=90,5" (numerator "/" written denominator "=" tempo), and
// the arithmetic on it that needs no clock: compilation, tick and bar counts
// for the grid, the summary at a tempo, the length of a sixteenth note and the
// locale-independent tempo texts.
//
// Threads: pure functions of their arguments: safe from any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

// One bar of the cycle.
struct TBarRec {
    float numerator = 4;   // beats in the bar (never 0 or below after compilation)
    float denominator = 1; // the beat unit in quarter notes: written denominator / 4
    float tempo = 0;       // tempo the bar sets when it starts; 0: none
    double DurPPQPos = 4;  // length in quarter notes: numerator / denominator (32-bit)
};
using TBarList = std::vector<TBarRec>;

// A bar list at a tempo.
struct TSynchroInfo {
    int32_t nbbars = 0;
    double bardurationMs = 0;    // the first bar
    double cycledurationMs = 0;  // the whole cycle
    double BeatDurationMs = 0;   // a quarter note
    double bardurationPPQ = 0;   // the first bar, in quarter notes
    double cycledurationPPQ = 0; // the whole cycle, in quarter notes
};

inline constexpr const char* DefaultBarList = "4/4,4/4";
inline constexpr float DefaultTempo = 120.0f;

// Compiles S (AFallback when S is blank) into ABarList, emptied first. Items
// are separated by commas only (a double-quoted item may hold commas) and
// trimmed; empty items are skipped. A numerator that is not a positive
// number becomes 1, a denominator that is missing, 0, negative or not a
// number becomes 4, a tempo that is not a positive number means none. Never
// leaves the list empty: "4/4,4/4" is compiled when nothing else was.
void CompileBarList(const std::string& S, const std::string& AFallback, TBarList& ABarList);

// The sum of the bars' lengths in quarter notes, accumulated in 32 bits.
float CycleLengthPPQ(const TBarList& ABarList);

// Milliseconds of a sixteenth note at ATempo (a tempo of 0 or below reads as 1e-7).
double TempoToDelayms(float ATempo);
// 1/16-quarter-note ticks of the cycle (16 when that sums to 0).
int32_t GetNbTicksCycle(const std::string& ABarList);
// The first bar's numerator, rounded, for a list of several bars; else (or when 0) 2.
int32_t GetNbBarsCycle(const std::string& ABarList);
TSynchroInfo GetSyncInfo(const std::string& ABarList, float ATempo);

// Tempo texts as other computers and files read them: "." as the decimal
// separator whatever the locale, the shortest form that reads back the same
// float. Reading takes "," or "." and gives 0 for text that is no number.
std::string TempoToText(float ATempo);
float TextToTempo(const std::string& AText);

} // namespace tarvo

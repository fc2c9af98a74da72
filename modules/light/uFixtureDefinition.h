#pragma once
// Fixture definitions: the ".dmx" file read into lines (UTF-8, else Latin-1;
// LF or CR LF), the comma text the lines travel as, the kind of each line,
// and the one-line description the file browser shows. Hostile files are
// refused whole: over 1 MiB, or holding a NUL byte.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

inline constexpr size_t FixtureDefinitionMaxBytes = 1 << 20;
inline constexpr int32_t FixtureParametersMax = 4096; // per fixture, every ramp copy counted
inline constexpr int32_t FixtureRampMax = 512;

// The lines of a ".dmx" file; false (AError says why) when the file cannot be
// read or is refused. ALines is then empty.
bool ReadFixtureDefinitionFile(const std::string& AFileName, std::vector<std::string>& ALines,
                               std::string& AError);
// The same for bytes already read.
bool FixtureDefinitionLines(const std::string& ABytes, std::vector<std::string>& ALines, std::string& AError);

// The definition's lines from its comma text (the whole text trimmed, split
// at commas only, quotes removed).
std::vector<std::string> SplitFixtureDefinition(const std::string& ACommaText);

enum class TFixtureLineKind { Empty, Comment, Value, Channel };

// A line trimmed of blanks and lower-cased, and its kind (a fine line is a
// channel line that the parser matches to the previous parameter).
TFixtureLineKind ClassifyFixtureLine(const std::string& ALine, std::string& ALower);

// A value line's fields; false when it has fewer than three fields or a
// non-integer low or high. Low and high keep their low 8 bits.
struct TFixtureValueLine {
    std::string kind;
    int32_t low = 0, high = 0;
    std::string label;
};
bool ParseFixtureValueLine(const std::string& ALower, TFixtureValueLine& AOut);

// The file's lines that define no parameter, each after a blank and before
// a comma: its description in the file browser.
std::string GetDMXFileDescription(const std::string& AFileName);

} // namespace tarvo

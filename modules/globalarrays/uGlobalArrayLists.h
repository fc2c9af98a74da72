#pragma once
// Lists of global-array names, as the file, reset and watch modules read
// them: one entry a line; "INCLUDE:path" expands a list file in place, "//"
// starts a comment, an entry holding "*" or "." is a pattern matched against
// the registered names, "WAIT" passes through as a pause for the consumer,
// anything else is a name (upper-cased a to z).
//
// Included files resolve inside the bundle and the user's folders only; an
// include nested deeper than GlobalArrayListIncludeDepth, or naming a file
// already being read, is refused with a trace.
//
// Threads: any; the missing-file search asks the user only on the main thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class TuComponent;

// The pause of a "WAIT" entry.
inline constexpr int32_t GlobalArrayListWaitMs = 100;
inline constexpr int32_t GlobalArrayListIncludeDepth = 16;
// A list file read whole is at most this large.
inline constexpr int64_t GlobalArrayListMaxBytes = 4 << 20;

// Appends the expansion of every entry of ASource to AResult.
void globalArrayExpandList(TuComponent* AModule, const std::vector<std::string>& ASource,
                           std::vector<std::string>& AResult);
// The text trimmed and read as a comma text (commas only), expanded.
std::vector<std::string> globalArrayExpandListText(TuComponent* AModule, const std::string& AText);
// False when a non-empty entry of AList equals AName exactly.
bool globalArrayIsNotInList(const std::string& AName, const std::vector<std::string>& AList);

} // namespace tarvo

#pragma once
// The stored form of a preset's content: the preset document (an ini text)
// held compressed as one zlib stream of its UTF-16LE code units, and the hex
// text of bytes that the saved preset lists write. Pure functions, any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

using TPresetBytes = std::vector<uint8_t>;

// The largest preset text a stored stream may inflate to (in bytes of
// UTF-16): a damaged or hostile stream stops there instead of filling memory.
inline constexpr size_t MaxPresetInflatedBytes = size_t(64) << 20;

// The text's UTF-16LE code units (no byte-order mark, no terminating zero),
// deflated at the default level; empty text gives no bytes.
TPresetBytes ZipPresetText(const std::string& AText);
// The text of a stream made by ZipPresetText; nothing for a damaged stream,
// one that inflates past ALimit bytes, or one of an odd byte count.
std::optional<std::string> UnzipPresetText(const TPresetBytes& AZipped,
                                           size_t ALimit = MaxPresetInflatedBytes);

// Upper-case hex, two characters a byte.
std::string PresetBytesToHex(const uint8_t* AData, size_t ALen);
inline std::string PresetTextToHex(const std::string& AUtf8) {
    return PresetBytesToHex(reinterpret_cast<const uint8_t*>(AUtf8.data()), AUtf8.size());
}
// The bytes of a hex text (either case); nothing when a character is not a
// hex digit or the count is odd.
std::optional<TPresetBytes> PresetHexToBytes(const std::string& AHex);

} // namespace tarvo

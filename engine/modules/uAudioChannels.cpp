/*
 * Builds numbered channel captions and maps a list index to a channel count.
 */
#include "engine/modules/uAudioChannels.h"

#include <iterator>

namespace tarvo {

namespace {

bool Blank(char c) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning negative where char is
    // signed and being trimmed as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string AudioChannelCaption(const std::string& Prefix, int32_t Index) {
    size_t b = 0, e = Prefix.size();
    while (b < e && Blank(Prefix[b]))
        ++b;
    while (e > b && Blank(Prefix[e - 1]))
        --e;
    const std::string n = std::to_string(Index);
    return b == e ? n : Prefix.substr(b, e - b) + ' ' + n;
}

int32_t ChannelCountFromListIndex(int32_t Index) {
    static constexpr int32_t Counts[] = {1, 2, 4, 8, 16, 32, 64, 6, 24, 18};
    return Index >= 0 && Index < int32_t(std::size(Counts)) ? Counts[Index] : 2;
}

const char* AudioChannelCaptionAnsi(const char* Prefix, int32_t Index, int32_t /*Count*/) {
    // The returned pointer refers to this buffer, so a plain local string would leave it dangling.
    thread_local std::string Buffer;
    Buffer = AudioChannelCaption(Prefix ? std::string(Prefix) : std::string(), Index);
    return Buffer.c_str();
}

} // namespace tarvo

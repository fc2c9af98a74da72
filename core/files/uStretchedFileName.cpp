/*
 * Packs the parameters of a stretch into a file name and takes them out again. StretchedFileName
 * and ParseStretchedFileName form a pair that must agree on the field order and on "@" as
 * separator, so a change to one needs the same change in the other. Both the source name and the
 * parameters are found by searching for the first StretchedFileTag.
 */
#include "core/files/uStretchedFileName.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarvo {

namespace {

// printf follows LC_NUMERIC; the names and arguments never do.
std::string Dotted(const char* AFormat, double V) {
    char buf[64];
    std::snprintf(buf, sizeof buf, AFormat, V);
    std::string s = buf;
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

float ReadFloat(std::string s) {
    for (char& c : s)
        if (c == ',') c = '.';
    if (s.empty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole text must be a number: "1.5x" gives 0, not 1.5.
    return end && *end == 0 ? static_cast<float>(v) : 0.0f;
}

int32_t ReadInt(const std::string& s) {
    if (s.empty()) return 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 ? static_cast<int32_t>(v) : 0;
}

} // namespace

std::string StretchedFileSourceName(const std::string& AName) {
    const size_t p = AName.find(StretchedFileTag);
    return p == std::string::npos ? AName : AName.substr(0, p);
}

std::string StretchedFileDisplayName(const std::string& AName) {
    const size_t p = AName.find(StretchedFileTag);
    return p == std::string::npos ? AName : AName.substr(0, p) + " [stretch]";
}

std::string StretchedFileName(const std::string& ASource, const TStretchParams& P) {
    return ASource + StretchedFileTag + "@" + Dotted("%.6f", P.Speed) + "@" + Dotted("%.4f", P.Pitch) + "@" +
           std::to_string(P.Mode) + "@" + std::to_string(P.Beats) + "@" + Dotted("%.2f", P.Tempo) + "@" +
           Dotted("%.3f", P.Duration) + ".wav";
}

bool ParseStretchedFileName(const std::string& AName, TStretchParams& P) {
    const size_t p = AName.find(StretchedFileTag);
    if (p == std::string::npos) return false;
    std::string rest = AName.substr(p + std::string(StretchedFileTag).size());
    if (!rest.empty() && rest[0] == '@') rest.erase(0, 1);
    if (rest.size() >= 4 && rest.compare(rest.size() - 4, 4, ".wav") == 0) rest.resize(rest.size() - 4);
    std::vector<std::string> f;
    size_t from = 0;
    // With "<=" the field after the last "@" is taken even when it is empty.
    while (from <= rest.size()) {
        const size_t to = std::min(rest.find('@', from), rest.size());
        f.push_back(rest.substr(from, to - from));
        from = to + 1;
    }
    // Missing fields become empty strings, which read as 0, and surplus ones are dropped, so the
    // six reads below stay in range.
    f.resize(6);
    P.Speed = ReadFloat(f[0]);
    P.Pitch = ReadFloat(f[1]);
    P.Mode = ReadInt(f[2]);
    P.Beats = ReadInt(f[3]);
    P.Tempo = ReadFloat(f[4]);
    P.Duration = ReadFloat(f[5]);
    return true;
}

std::string FormatSingleG15(float V) {
    return Dotted("%.15g", static_cast<double>(V));
}

} // namespace tarvo

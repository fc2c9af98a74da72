#pragma once
// Reads a log file back for tests.
#include <fstream>
#include <string>
#include <vector>

namespace tarvo::test {

// Lines of a log file without their "[hh:mm:ss] " prefix.
inline std::vector<std::string> LogLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        size_t p = line.find("] ");
        lines.push_back(p == std::string::npos ? line : line.substr(p + 2));
    }
    return lines;
}

} // namespace tarvo::test

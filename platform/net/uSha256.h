#pragma once
// SHA-256 of a file, as 64 lower-case hexadecimal digits; empty when the file
// cannot be read. Any thread.
#include <string>

namespace tarvo {

std::string Sha256OfFile(const std::string& APath);

} // namespace tarvo

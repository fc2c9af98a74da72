#pragma once
// Matching log lines and generated names against a shape, without <regex>.
#include <cctype>
#include <string_view>

namespace tarvo::test {

// True when all of text has the shape. In a shape '#' stands for one digit,
// '~' for one or more digits, '@' for one character of the random names
// (0-9, a-r, t-z, A-Z), '*' for any run of characters; all else is literal.
inline bool HasShape(std::string_view text, std::string_view shape) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (shape.empty()) return text.empty();
    const char s = shape[0];
    if (s == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip)
            if (HasShape(text.substr(skip), shape.substr(1))) return true;
        return false;
    }
    if (text.empty()) return false;
    const char c = text[0];
    if (s == '~') {
        size_t n = 0;
        while (n < text.size() && digit(text[n]))
            ++n;
        for (; n > 0; --n)
            if (HasShape(text.substr(n), shape.substr(1))) return true;
        return false;
    }
    const bool ok = s == '#'   ? digit(c)
                    : s == '@' ? std::isalnum(static_cast<unsigned char>(c)) && c != 's'
                               : c == s;
    return ok && HasShape(text.substr(1), shape.substr(1));
}

} // namespace tarvo::test

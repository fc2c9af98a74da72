#pragma once
// Regular expressions from users (Perl-compatible dialect, case-sensitive,
// single-line by default) over UTF-16 texts, with match and depth limits so
// that no expression can stall the thread that runs it: a search that hits a
// limit fails like an invalid expression.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

// Match and depth limits of every user expression.
inline constexpr uint32_t RegexMatchLimit = 200000;
inline constexpr uint32_t RegexDepthLimit = 2000;

// The start positions (UTF-16 code units from 0) of all non-overlapping
// matches of Pattern in Text, each search resuming at the end of the previous
// match (one code point further after an empty match). False with Error set
// when the pattern is invalid or a limit is hit; Starts is then empty.
bool RegexMatchStarts(const std::u16string& Pattern, const std::u16string& Text, std::vector<int32_t>& Starts,
                      std::string& Error);
// Whether Pattern has at least one match in Text that is not empty (an
// expression that can only match nothing, such as "x*" in "abc", finds none).
// False with Error set when the pattern is invalid or a limit is hit.
bool RegexHasNonEmptyMatch(const std::u16string& Pattern, const std::u16string& Text, bool& Found,
                           std::string& Error);

// One user expression compiled once and tried on many texts.
class TUserRegex {
  public:
    TUserRegex();
    ~TUserRegex();
    TUserRegex(const TUserRegex&) = delete;
    TUserRegex& operator=(const TUserRegex&) = delete;
    // False with Error set when the pattern is invalid.
    bool Compile(const std::string& Pattern, std::string& Error);
    // Whether the expression matches anywhere in Text; false with Error set
    // when a limit is hit.
    bool Search(const std::string& Text, bool& Found, std::string& Error);

  private:
    struct TImpl;
    TImpl* F;
};

} // namespace tarvo

// Runs user expressions over UTF-16 text through PCRE2, either compiled for a single call or kept
// in an object for many searches. Both ways go through CompileRegex, which also prepares the
// limits and the result block that each match needs. A false result means an error described in
// Error, while finding no match is a success. The width must be defined before pcre2.h is
// included, because it maps the generic names to the 16-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "modules/operators/pgRegex.h"

#include <memory>

#include <pcre2.h>

#include "core/base/uStringsUtils.h"

namespace tarvo {

namespace {

// A negative length from PCRE2, as for an unknown code, skips the loop and gives an empty string.
std::string ErrorText(int Code) {
    PCRE2_UCHAR16 buf[256];
    const int n = pcre2_get_error_message(Code, buf, 256);
    std::string s;
    for (int i = 0; i < n; ++i)
        s += buf[i] < 128 ? static_cast<char>(buf[i]) : '?';
    return s;
}

struct TCodeFree {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct TMatchFree {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct TContextFree {
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// A compiled user expression with its limited match context; Error set when
// it cannot be used.
struct TCompiledRegex {
    std::unique_ptr<pcre2_code, TCodeFree> code;
    std::unique_ptr<pcre2_match_context, TContextFree> ctx;
    std::unique_ptr<pcre2_match_data, TMatchFree> md;
};

bool CompileRegex(const std::u16string& Pattern, TCompiledRegex& R, std::string& Error) {
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    // Invalid UTF-16 in a text (a lone surrogate) never matches instead of failing the search.
    R.code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(Pattern.data()), Pattern.size(),
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &errOffset, nullptr));
    if (!R.code) {
        Error = ErrorText(err) + " at " + std::to_string(errOffset);
        return false;
    }
    R.ctx.reset(pcre2_match_context_create(nullptr));
    // Sized from the pattern's capture groups, so it must be made again whenever the code is.
    R.md.reset(pcre2_match_data_create_from_pattern(R.code.get(), nullptr));
    if (!R.ctx || !R.md) {
        Error = "out of memory";
        return false;
    }
    pcre2_set_match_limit(R.ctx.get(), RegexMatchLimit);
    pcre2_set_depth_limit(R.ctx.get(), RegexDepthLimit);
    return true;
}

} // namespace

bool RegexHasNonEmptyMatch(const std::u16string& Pattern, const std::u16string& Text, bool& Found,
                           std::string& Error) {
    Found = false;
    TCompiledRegex r;
    if (!CompileRegex(Pattern, r, Error)) return false;
    // With PCRE2_NOTEMPTY an empty match is rejected and the search goes on: "x*" in "axx" skips
    // the empty match at 0 and finds "xx" at 1.
    const int rc = pcre2_match(r.code.get(), reinterpret_cast<PCRE2_SPTR16>(Text.data()), Text.size(), 0,
                               PCRE2_NOTEMPTY, r.md.get(), r.ctx.get());
    if (rc == PCRE2_ERROR_NOMATCH) return true;
    if (rc < 0) {
        Error = ErrorText(rc);
        return false;
    }
    Found = true;
    return true;
}

bool RegexMatchStarts(const std::u16string& Pattern, const std::u16string& Text, std::vector<int32_t>& Starts,
                      std::string& Error) {
    Starts.clear();
    TCompiledRegex r;
    if (!CompileRegex(Pattern, r, Error)) return false;
    const auto* subject = reinterpret_cast<PCRE2_SPTR16>(Text.data());
    PCRE2_SIZE at = 0;
    // The end of the text is a valid start too: "x*" in "abx" gives 0, 1, 2 and, from the empty
    // match at the end, 3.
    while (at <= Text.size()) {
        const int rc = pcre2_match(r.code.get(), subject, Text.size(), at, 0, r.md.get(), r.ctx.get());
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            Starts.clear();
            Error = ErrorText(rc);
            return false;
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(r.md.get());
        Starts.push_back(static_cast<int32_t>(ov[0]));
        if (ov[1] > ov[0]) {
            at = ov[1];
        } else {
            // An empty match must still advance, or the loop would find it forever. A surrogate
            // pair counts as two units, so the next search does not start inside it.
            at = ov[1] +
                 ((ov[1] < Text.size() && IsHighSurrogate(Text[ov[1]]) && ov[1] + 1 < Text.size()) ? 2 : 1);
        }
    }
    return true;
}

struct TUserRegex::TImpl {
    TCompiledRegex r;
};

TUserRegex::TUserRegex() : F(new TImpl) {}

TUserRegex::~TUserRegex() {
    delete F;
}

// Replaces any earlier expression; after an invalid pattern Search reports "not compiled". The
// offset in Error counts UTF-16 units, not bytes of Pattern.
bool TUserRegex::Compile(const std::string& Pattern, std::string& Error) {
    return CompileRegex(UTF8ToUTF16(Pattern), F->r, Error);
}

// Empty matches count here, so "x*" is found in "abc". Searches share one match block, so two
// threads must not search the same object at once.
bool TUserRegex::Search(const std::string& Text, bool& Found, std::string& Error) {
    Found = false;
    if (!F->r.code) {
        Error = "not compiled";
        return false;
    }
    const std::u16string t = UTF8ToUTF16(Text);
    const int rc = pcre2_match(F->r.code.get(), reinterpret_cast<PCRE2_SPTR16>(t.data()), t.size(), 0, 0,
                               F->r.md.get(), F->r.ctx.get());
    if (rc == PCRE2_ERROR_NOMATCH) return true;
    if (rc < 0) {
        Error = ErrorText(rc);
        return false;
    }
    Found = true;
    return true;
}

} // namespace tarvo

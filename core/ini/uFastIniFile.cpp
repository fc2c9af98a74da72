/*
 * Holds an INI document in memory as an ordered list of classified lines, so comments and line
 * order outlive edits. Bytes are decoded to UTF-8, cut into lines and stored through
 * InsertClassified; an ident line stays whole until something needs its name, and SplitItem then
 * cuts it. Sections are found through a hash table whose entries hold the line below their header,
 * idents through per-section indexes. Inserting or deleting lines therefore has to shift those
 * entries and mark the indexes stale. TFastIniFile adds typed reads and writes and a modified flag
 * between LoadValues and SaveValues; TFastIniStream does the same on a string.
 */
#include "core/ini/uFastIniFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <cerrno>

#include "core/base/uBasicUtils.h"
#include "core/base/uBinaryToHexa.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uScrambler.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

// Bytes from 0x80 up pass unchanged, so only the 26 ASCII letters fold and the multi-byte
// sequences of UTF-8 stay intact.
inline unsigned char FoldAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// Space and all control characters count as blank. NUL joins them only on request, as it does for
// section names and for idents being looked up.
inline bool IsBlank(unsigned char c, bool includeNul) {
    return c <= 32 && (includeNul || c != 0);
}

// Partner of HashExact in the case-sensitive mode. A compare function and its hash must agree:
// names that compare equal need equal hashes, or a lookup rejects the entry on its hash before it
// compares the text.
bool SameExact(std::string_view a, std::string_view b) {
    return a == b;
}

// FNV-1a, then a final mix: the names of a document differ mostly in their
// last digits ("...E3-17"), which must spread over the low bits a table uses.
inline uint32_t MixHash(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

uint32_t HashExact(std::string_view s) {
    uint32_t h = 2166136261u;
    // The unsigned loop variable keeps bytes from 0x80 up positive; a signed char would be
    // sign-extended and change the upper bits of the hash.
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return MixHash(h);
}

[[noreturn]] void IndexError(int32_t index) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string_view Utf8Bom("\xEF\xBB\xBF", 3);

// The line breaks of s, found with the C library's scan.
size_t CountLineBreaks(std::string_view s) {
    size_t n = 0;
    // Each scan resumes one past the break just found. When the last byte is a break, the next
    // scan has length 0, finds nothing and ends the loop.
    for (const char *p = s.data(), *end = p + s.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr; ++p)
        ++n;
    return n;
}

// Valid UTF-8 passes through; every invalid byte becomes U+FFFD and the
// lines that held one are traced, so one bad byte does not cost the document.
// Lines are counted while scanning forward: the cost stays linear whatever
// the bytes.
std::string RepairUtf8(std::string_view s, const std::string& origin) {
    // The end of the run of valid sequences from i: runs of ASCII, as most
    // documents are, eight bytes at a time.
    const auto validUpTo = [&](size_t i) {
        while (i < s.size()) {
            // The mask tests the top bit of eight bytes at once, whatever the byte order of the
            // machine, and memcpy allows a start at any alignment. A block with a non-ASCII byte,
            // or a tail shorter than eight bytes, is left to the sequence check below, which
            // advances one character before the fast path is tried again.
            for (uint64_t w; i + 8 <= s.size(); i += 8) {
                std::memcpy(&w, s.data() + i, 8);
                if (w & 0x8080808080808080ULL) break;
            }
            if (i >= s.size()) break;
            const size_t len = UTF8SequenceLength(s, i);
            if (len == 0) break;
            i += len;
        }
        return std::min(i, s.size());
    };
    size_t i = validUpTo(0);
    // A text that is valid throughout, the common case, is copied once and skips all the line
    // counting below.
    if (i >= s.size()) return std::string(s);
    std::string out(s.substr(0, i));
    out.reserve(s.size() + 16);
    // Only the valid prefix is counted here. Later breaks are added run by run, so no part of the
    // text is counted twice.
    int32_t line =
        1 + static_cast<int32_t>(CountLineBreaks(s.substr(0, i)));
    int32_t traced = 0, lastLine = -1, bad = 0;
    while (i < s.size()) {
        // A run of bytes that start no valid sequence (never a line break),
        // each replaced.
        // Bytes that never start a sequence (continuations, 0xC0, 0xC1 and
        // 0xF5 up) are told apart without a look at what follows.
        const auto neverStarts = [](unsigned char c) { return (c >= 0x80 && c < 0xC2) || c >= 0xF5; };
        // The byte at i is already known to be invalid, since validUpTo stopped there, so the
        // search for the end of the bad run starts one past it.
        size_t j = i + 1;
        while (j < s.size() && (neverStarts(static_cast<unsigned char>(s[j])) || UTF8SequenceLength(s, j) == 0))
            ++j;
        bad += static_cast<int32_t>(j - i);
        // One trace for a line however many bad runs it holds, and at most ten lines traced for a
        // document. The count in bad goes on regardless, for the closing total.
        if (line != lastLine && traced < 10) {
            TraceError("Invalid UTF-8 replaced in " + origin + ", line " + std::to_string(line), true);
            ++traced;
        }
        lastLine = line;
        // One replacement character a byte, written in one go.
        const size_t at = out.size();
        // U+FFFD takes three bytes in UTF-8, so a run of n bad bytes grows to 3n: "a", 0xFF, "b"
        // comes out as five bytes. The inner loop also moves i up to j, where the next valid run
        // starts.
        out.resize(at + 3 * (j - i));
        for (char* o = out.data() + at; i < j; ++i, o += 3)
            std::memcpy(o, "\xEF\xBF\xBD", 3);
        const size_t end = validUpTo(i);
        const std::string_view run = s.substr(i, end - i);
        line += static_cast<int32_t>(CountLineBreaks(run));
        out.append(run);
        i = end;
    }
    if (traced >= 10)
        TraceError("Invalid UTF-8 replaced in " + origin + ": " + std::to_string(bad) + " bytes in all",
                   true);
    return out;
}

std::string Utf16BytesToUtf8(std::string_view s, bool bigEndian) {
    // Two bytes make one unit, and the division drops an odd last byte: 7 bytes give 3 units.
    std::u16string units(s.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // Going through unsigned char matters before the shift and the OR: a negative char would
        // set all the upper bits of the unit.
        const auto a = static_cast<unsigned char>(s[2 * i]), b = static_cast<unsigned char>(s[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    return UTF16ToUTF8(units);
}

std::string Utf8ToUtf16Bytes(std::string_view s, bool bigEndian) {
    const std::u16string units = UTF8ToUTF16(s);
    std::string out(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const char hi = static_cast<char>(units[i] >> 8), lo = static_cast<char>(units[i] & 0xFF);
        out[2 * i] = bigEndian ? hi : lo;
        out[2 * i + 1] = bigEndian ? lo : hi;
    }
    return out;
}

std::string DecodeBytes(std::string_view bytes, TIniEncoding enc, const std::string& origin) {
    // A text shorter than the mark yields a shorter substr, which compares unequal, so a document
    // of 0 or 1 bytes needs no check of its own.
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    const std::string_view le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    // ieNone means the mark decides, with UTF-8 as the fallback when there is none. An encoding
    // the caller names is kept even if the bytes carry another mark; its own mark is still removed
    // below, so it cannot become part of the first line.
    if (enc == ieNone) {
        if (starts(Utf8Bom))
            enc = ieUTF8;
        else if (starts(le))
            enc = ieUTF16LE;
        else if (starts(be))
            enc = ieUTF16BE;
        else
            enc = ieUTF8;
    }
    switch (enc) {
    case ieUTF16LE:
        if (starts(le)) bytes.remove_prefix(2);
        return Utf16BytesToUtf8(bytes, false);
    case ieUTF16BE:
        if (starts(be)) bytes.remove_prefix(2);
        return Utf16BytesToUtf8(bytes, true);
    default:
        if (starts(Utf8Bom)) bytes.remove_prefix(3);
        return RepairUtf8(bytes, origin);
    }
}

// No document of the program comes near this; a file that does (a sparse
// file, a link to something endless made regular) is not read into memory.
constexpr int64_t MaxIniFileBytes = int64_t(1) << 30;

std::string ReadFileBytes(const std::string& name) {
    std::string data;
    if (!uFileReadAllBytes(name, data, MaxIniFileBytes))
        throw std::runtime_error("Cannot open file \"" + name + "\". " + std::strerror(errno));
    return data;
}

// Leaves v untouched when it returns false, so a caller must test the result before it uses the
// nibble.
bool HexNibble(unsigned char c, unsigned& v) {
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else
        return false;
    return true;
}

// Calls f with each line of S: a line ends at the first '\n', '\r' or NUL
// (the next '\n' looked for first, the others before it only, each a scan of
// the line), the next line starts past at most two '\r' or '\n' after it, and
// a NUL ends the text.
template <class F> void ForEachLine(std::string_view S, F&& f) {
    const char* p = S.data();
    const size_t n = S.size();
    size_t i = 0;
    // Returns the end of the range when the character is absent. That lets the three searches
    // nest, each one bounded by the result of the search inside it, and makes a last line without
    // a break end at n.
    const auto first = [&](size_t from, size_t to, char c) {
        const void* at = std::memchr(p + from, c, to - from);
        return at ? size_t(static_cast<const char*>(at) - p) : to;
    };
    while (i < n && p[i] != 0) {
        const size_t start = i;
        i = first(start, first(start, first(start, n, '\n'), '\r'), '\0');
        f(std::string_view(p + start, i - start));
        // Takes "\r\n" as a single line end. A text that ends in a break leaves the loop here
        // without a further empty line, so what Text() writes does not gain a line when it is
        // loaded again.
        for (int k = 0; k < 2 && i < n && (p[i] == '\r' || p[i] == '\n'); ++k)
            ++i;
    }
}

// What a line (trimmed) is: a blank, a comment, a section header or an ident
// line, its ident not yet cut from its value.
TIniKeyType ClassifyLine(std::string_view T) {
    // The empty case has to come first, as front() and back() need a character. The header test
    // comes before any look for '=', so "[a=b]" is a section, while "[a] x" does not end in ']'
    // and counts as an ident line.
    if (T.empty()) return ikBlank;
    if (T.front() == ';') return ikComment;
    if (T.front() == '[' && T.back() == ']' && T.size() >= 2) return ikSection;
    return ikRawIdent;
}

// An ident line (trimmed) cut at its first '=': the ident trimmed, the value
// without its leading control characters and its trailing blanks. False
// without an '='.
bool SplitIdentLine(std::string_view Line, std::string_view& Ident, std::string_view& Value) {
    const size_t eq = Line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view value = Line.substr(eq + 1);
    size_t b = 0;
    // Stops at the first space, so leading tabs go but leading spaces stay in the value: "Key = 5"
    // gives the ident "Key" and the value " 5". Later '=' characters belong to the value, as only
    // the first one cuts.
    while (b < value.size() && static_cast<unsigned char>(value[b]) >= 1 &&
           static_cast<unsigned char>(value[b]) <= 31)
        ++b;
    size_t e = value.size();
    while (e > b && static_cast<unsigned char>(value[e - 1]) <= 32)
        --e;
    Value = value.substr(b, e - b);
    Ident = IniTrim(Line.substr(0, eq));
    return true;
}

} // namespace

// ---------------------------------------------------------------- helpers

std::string_view IniTrim(std::string_view S, bool IncludeNul) {
    // Returns a view into S, so the result lives no longer than the text behind it. Text made of
    // blanks alone gives an empty view, as the second loop cannot pass b.
    size_t b = 0, e = S.size();
    while (b < e && IsBlank(static_cast<unsigned char>(S[b]), IncludeNul))
        ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(S[e - 1]), IncludeNul))
        --e;
    return S.substr(b, e - b);
}

// The same hash as HashExact with each byte folded first, so "Name" and "NAME" meet in one bucket
// and the compare function can match them.
uint32_t IniHashAscii(std::string_view S) {
    uint32_t h = 2166136261u;
    for (unsigned char c : S)
        h = (h ^ FoldAscii(c)) * 16777619u;
    return MixHash(h);
}

bool IniTextToDouble(std::string_view S, double& Value) {
    S = IniTrim(S);
    if (S.empty()) return false;
    size_t i = 0;
    bool neg = false;
    // std::from_chars takes no leading '+', so the sign is read by hand and applied at the end.
    // The check for a digit or a point that follows also turns away a second sign, as in "+-5".
    if (S[0] == '+' || S[0] == '-') {
        neg = S[0] == '-';
        ++i;
    }
    if (i >= S.size()) return false;
    const unsigned char first = static_cast<unsigned char>(S[i]);
    // Only digits or a point may start the number: no "inf", "nan" or hex floats.
    if (!((first >= '0' && first <= '9') || first == '.')) return false;
    for (size_t k = i; k < S.size(); ++k)
        if (S[k] == 'x' || S[k] == 'X' || S[k] == 'p' || S[k] == 'P') return false;
    double v = 0;
    const char* b = S.data() + i;
    const char* e = S.data() + S.size();
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    // from_chars reports both directions with one code, and the text tells them apart: "1e-400"
    // has a minus after its 'e' and reads as 0, "1e400" returns false and the caller falls back to
    // its default.
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as 0; overflow fails as the platform's reader does.
        bool anyNonZero = false;
        for (const char* p = b; p < e && *p != 'e' && *p != 'E'; ++p)
            anyNonZero |= (*p >= '1' && *p <= '9');
        const char* ex = std::find_if(b, e, [](char c) { return c == 'e' || c == 'E'; });
        if (!anyNonZero || (ex + 1 < e && ex[1] == '-')) {
            Value = neg ? -0.0 : 0.0;
            return true;
        }
        return false;
    }
    // The whole text must be consumed: "1.5abc" and "1,5" leave r.ptr short of the end and are no
    // numbers.
    if (r.ec != std::errc() || r.ptr != e) return false;
    Value = neg ? -v : v;
    return true;
}

// Built in place: settings are saved by the thousand, and each text made of
// pieces would take and free a string per piece.
std::string IniFloatToText(double Value, int32_t Digits) {
    // NaN is the one value that differs from itself. These special values must leave here, since
    // the code below expects digits and an exponent in the text. The zero test also turns -0.0
    // into "0".
    if (Value != Value) return "NAN";
    if (Value == 0) return "0";
    if (Value == __builtin_inf()) return "INF";
    if (Value == -__builtin_inf()) return "-INF";
    char buf[64];
    // Scientific form puts one digit before the point, so a precision of Digits - 1 gives Digits
    // significant digits, correctly rounded. Digits must be at least 1 and small enough for the
    // result to fit buf.
    const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, Digits - 1);
    const char* p = buf;
    const char* const last = r.ptr;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const e = std::find(p, last, 'e');
    int exp = 0;
    if (e != last) {
        const char* x = e + 1;
        // to_chars writes "e+03", and std::from_chars refuses a '+', so it is stepped over; a '-'
        // is left for it to read.
        if (x != last && *x == '+') ++x;
        std::from_chars(x, last, exp);
    }
    // The significant digits without the point, trailing zeros dropped (one kept).
    char digits[sizeof buf];
    size_t nd = 0;
    for (const char* k = p; k != e; ++k)
        if (*k != '.') digits[nd++] = *k;
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;
    std::string out;
    out.reserve(nd + 24);
    if (negative) out += '-';
    // Plain notation for exponents from -5 up to Digits - 1, the E form outside. With 15 digits,
    // 1234.5 has the digits "12345" and exponent 3, so four go before the point; 0.00012 has "12"
    // and -4, so three zeros follow "0."; 1e15 becomes "1E15" and 1.5e-7 becomes "1.5E-7".
    if (exp >= -5 && exp < Digits) {
        if (exp < 0) {
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out.append(digits, nd);
        } else {
            const size_t intLen = static_cast<size_t>(exp) + 1;
            if (nd <= intLen) {
                out.append(digits, nd);
                // Puts back the zeros dropped from the digits when they stand before the point:
                // 1200 is held as "12" with exponent 3 and needs two of them.
                out.append(intLen - nd, '0');
            } else {
                out.append(digits, intLen);
                out += '.';
                out.append(digits + intLen, nd - intLen);
            }
        }
        return out;
    }
    out += digits[0];
    if (nd > 1) {
        out += '.';
        out.append(digits + 1, nd - 1);
    }
    out += 'E';
    if (exp < 0) out += '-';
    char ex[16];
    const auto er = std::to_chars(ex, ex + sizeof ex, exp < 0 ? -exp : exp);
    out.append(ex, er.ptr);
    return out;
}

// ---------------------------------------------------------------- TSectionItems

TSectionItems::TSectionItems() = default;
// The bucket chains own the items through raw pointers. FByLine holds the same pointers without
// owning them, so Clear deletes through the chains alone.
TSectionItems::~TSectionItems() {
    Clear();
}

namespace {
// Orders entries by the line they point at. The binary searches over FByLine rely on this order,
// so a change of FIndex has to leave the list sorted by it.
bool LineBefore(const TSectionItem* A, const TSectionItem* B) {
    return A->FIndex < B->FIndex;
}
} // namespace

TSectionItem* TSectionItems::Add(const std::string& S, int32_t Index) {
    // Growing once there are as many entries as buckets keeps chains at about one entry on
    // average. It must happen before the new item is linked, as the head of its chain depends on
    // the number of buckets.
    if (FCount >= FBuckets.size()) Grow();
    // The item stays in a unique_ptr until FByLine has taken its pointer: if that list throws
    // while it grows, the item is freed and neither structure refers to it.
    auto owned = std::make_unique<TSectionItem>();
    owned->FIndex = Index;
    owned->FName = S;
    owned->FHash = FHashOfFunc(S);
    // Sections are mostly added at the end of the file.
    if (FByLine.empty() || FByLine.back()->FIndex <= Index)
        FByLine.push_back(owned.get());
    else
        FByLine.insert(std::upper_bound(FByLine.begin(), FByLine.end(), owned.get(), LineBefore),
                       owned.get());
    TSectionItem* item = owned.release();
    TSectionItem*& head = Head(item->FHash);
    // Linked in front of the chain, so of two sections with one name Find returns the one added
    // last.
    item->FNext = head;
    head = item;
    Tag(item->FHash) |= TagBit(item->FHash);
    ++FCount;
    return item;
}

void TSectionItems::Shift(int32_t After, int32_t By) {
    auto first = std::upper_bound(FByLine.begin(), FByLine.end(), After,
                                  [](int32_t A, const TSectionItem* S) { return A < S->FIndex; });
    for (auto it = first; it != FByLine.end(); ++it)
        (*it)->FIndex += By;
    // Taking lines away can bring an entry below the ones above it (an entry
    // whose header went with the lines but was not found through it): the
    // list is sorted again then.
    if (By < 0 && first != FByLine.begin() && first != FByLine.end() &&
        (*(first - 1))->FIndex > (*first)->FIndex)
        std::stable_sort(FByLine.begin(), FByLine.end(), LineBefore);
}

// Each chain keeps its order (newest first) in its new bucket, so the newest
// of two entries of one name is still the one found.
void TSectionItems::Grow() {
    // After the swap old holds the previous chains and FBuckets twice as many empty ones. The
    // items are relinked, not copied, so pointers such as FLastSectionItem stay valid.
    std::vector<TSectionItem*> old(FBuckets.size() * 2);
    old.swap(FBuckets);
    FTags.assign(FBuckets.size(), 0);
    std::vector<TSectionItem*> chain; // one bucket's items, reused from bucket to bucket
    for (TSectionItem* head : old) {
        chain.clear();
        for (TSectionItem* it = head; it; it = it->FNext)
            chain.push_back(it);
        // Walked from the oldest item to the newest, because linking in front reverses the order
        // once more.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            TSectionItem*& h = Head((*it)->FHash);
            (*it)->FNext = h;
            h = *it;
            Tag((*it)->FHash) |= TagBit((*it)->FHash);
        }
    }
}

void TSectionItems::SetIndex(TSectionItem* Item, int32_t Index) {
    // The item has to be located before its FIndex changes, since the search relies on the old
    // value. Several entries can share a line number, hence the find by pointer within the equal
    // range.
    auto [from, to] = std::equal_range(FByLine.begin(), FByLine.end(), Item, LineBefore);
    auto at = std::find(from, to, Item);
    Item->FIndex = Index;
    if (at == to) return; // not an entry of this table
    const bool afterPrev = at == FByLine.begin() || (*(at - 1))->FIndex <= Index;
    const bool beforeNext = at + 1 == FByLine.end() || Index <= (*(at + 1))->FIndex;
    // The usual small move keeps the item between its neighbours and costs no shift of the list;
    // otherwise it is taken out and put back in its sorted place.
    if (afterPrev && beforeNext) return;
    FByLine.erase(at);
    FByLine.insert(std::upper_bound(FByLine.begin(), FByLine.end(), Item, LineBefore), Item);
}

// The buckets themselves are kept at their present number, only emptied, so the table can be
// filled again at once.
void TSectionItems::Clear() {
    FByLine.clear();
    for (TSectionItem*& head : FBuckets) {
        while (head) {
            TSectionItem* next = head->FNext;
            delete head;
            head = next;
        }
    }
    std::fill(FTags.begin(), FTags.end(), 0);
    FCount = 0;
}

TSectionItem* TSectionItems::Find(std::string_view S) const {
    const uint32_t h = FHashOfFunc(S);
    // The tag gathers one bit for each hash in the bucket. A bit not set proves the name absent
    // without touching the chain; a bit set proves nothing, so the chain is still walked,
    // comparing hashes before the text.
    if (!(Tag(h) & TagBit(h))) return nullptr;
    for (TSectionItem* it = Head(h); it; it = it->FNext)
        if (it->FHash == h && FCompareFunc(it->FName, S)) return it;
    return nullptr;
}

void TSectionItems::Remove(TSectionItem* Item) {
    // Walks the links rather than the items, so unlinking the head and unlinking a later item are
    // the same assignment.
    for (TSectionItem** link = &Head(Item->FHash); *link; link = &(*link)->FNext)
        if (*link == Item) {
            auto [from, to] = std::equal_range(FByLine.begin(), FByLine.end(), Item, LineBefore);
            auto at = std::find(from, to, Item);
            // Falls back to a full scan if the list is not in order around the item. A pointer
            // left in FByLine would dangle after the delete below.
            if (at == to) at = std::find(FByLine.begin(), FByLine.end(), Item);
            if (at != FByLine.end()) FByLine.erase(at);
            *link = Item->FNext;
            const uint32_t h = Item->FHash;
            delete Item;
            --FCount;
            // Other items of the bucket may share the bit of the removed one, so the tag is
            // rebuilt from those that remain instead of clearing a bit.
            uint32_t tag = 0;
            for (const TSectionItem* it = Head(h); it; it = it->FNext)
                tag |= TagBit(it->FHash);
            Tag(h) = tag;
            return;
        }
}

bool TSectionItems::Delete(const std::string& S) {
    TSectionItem* found = Find(S);
    if (!found) return false;
    Remove(found);
    return true;
}

// ---------------------------------------------------------------- TIniLines

void TIniLines::MoveGap(size_t To) {
    // The lines lie in FBuf with an unused stretch of FGapLen slots at FGapAt: those before it sit
    // at their own index, those after it FGapLen further on. With no gap there is nothing to move
    // and the position alone is set.
    if (FGapLen == 0) {
        FGapAt = To;
        return;
    }
    // Costs one move for each line between the old and the new place of the gap, so edits close to
    // each other are cheap. Lines go from the edge of the gap to its far side, a slot that is free
    // at that moment.
    for (; FGapAt > To; --FGapAt)
        FBuf[FGapAt - 1 + FGapLen] = std::move(FBuf[FGapAt - 1]);
    for (; FGapAt < To; ++FGapAt)
        FBuf[FGapAt] = std::move(FBuf[FGapAt + FGapLen]);
}

void TIniLines::insert(size_t At, TIniItem&& Item) {
    if (At == size()) {
        push_back(std::move(Item));
        return;
    }
    if (FGapLen == 0) {
        // A gap of a quarter of the lines: one move of the later lines serves
        // that many insertions.
        const size_t room = std::max<size_t>(8, size() / 4);
        FBuf.insert(FBuf.begin() + std::ptrdiff_t(At), room, TIniItem{});
        FGapAt = At;
        FGapLen = room;
    } else {
        MoveGap(At);
    }
    // The new line fills the first slot of the gap, which shrinks from the front. The next
    // insertion just below it then finds the gap already in place.
    FBuf[FGapAt++] = std::move(Item);
    --FGapLen;
}

void TIniLines::erase(size_t At, size_t N) {
    // With the gap moved to At, the erased lines are the slots right after it, so removal only
    // widens the gap. They are reset to empty items to give back their strings.
    MoveGap(At);
    for (size_t k = 0; k < N; ++k)
        FBuf[FGapAt + FGapLen + k] = TIniItem{};
    FGapLen += N;
}

// ---------------------------------------------------------------- TIniItems

TIniItems::TIniItems() : FCompareFunc(SameTextASCII), FHashOfFunc(IniHashAscii) {
    FSections.FCompareFunc = FCompareFunc;
    FSections.FHashOfFunc = FHashOfFunc;
}

TIniItems::~TIniItems() = default;

void TIniItems::SetCapacity(int32_t N) {
    // Only ever asks for more than the current number of lines; a smaller N is ignored and removes
    // nothing.
    if (N > Count()) FList.reserve(static_cast<size_t>(N));
}

void TIniItems::CheckIndex(int32_t Index, int32_t Limit) const {
    if (Index < 0 || Index >= Limit) IndexError(Index);
}

// Raw, split and '='-less ident lines share the default case, so a line can change between those
// three kinds without any change to the totals.
void TIniItems::CountKind(TIniKeyType Kind, int32_t By) {
    switch (Kind) {
    case ikBlank:
        FStatistics.FBlankLines += By;
        break;
    case ikComment:
        FStatistics.FComments += By;
        break;
    case ikSection:
        FStatistics.FSections += By;
        break;
    default:
        FStatistics.FIdents += By;
        break;
    }
}

void TIniItems::Clear() {
    Edited();
    FList.clear();
    FList.shrink_to_fit();
    // Deletes the entry FLastSectionItem points at, so that pointer has to be reset in the same
    // call.
    FSections.Clear();
    FStatistics = {};
    FLastSectionItem = nullptr;
    FDirtyHash = false;
    ++FLayoutStamp;
}

void TIniItems::ShiftSections(int32_t After, int32_t By) {
    FSections.Shift(After, By);
}

// Classifies one line (already cut) and inserts it at Index.
void TIniItems::InsertClassified(int32_t Index, std::string_view Line) {
    const std::string_view t = IniTrim(Line);
    TIniItem item;
    item.FKeyType = ClassifyLine(t);
    // The name is taken from between the brackets and trimmed again: "[ Main ]" is stored as
    // "Main", the form a lookup compares with.
    if (item.FKeyType == ikSection)
        item.FIdentStr = IniTrim(t.substr(1, t.size() - 2), true);
    else if (item.FKeyType != ikBlank)
        item.FIdentStr = t;
    const bool append = Index == Count();
    if (!append) {
        // The shift must come before FSections.Add below: a new header's own entry is Index + 1,
        // greater than Index, and would be moved one line too far.
        ShiftSections(Index, 1);
        FDirtyHash = true;
    } else if (item.FKeyType == ikRawIdent) {
        FDirtyHash = true;
    }
    // The stamp tells sections that their scan of idents is out of date. Appending a blank, a
    // comment or a header changes no ident and no offset of the sections above, so their scans are
    // kept.
    if (!append || item.FKeyType == ikRawIdent) ++FLayoutStamp;
    CountKind(item.FKeyType, 1);
    const TIniKeyType kind = item.FKeyType;
    // The name is copied out first, as the item is moved into the list before the section table
    // needs it.
    std::string name = kind == ikSection ? item.FIdentStr : std::string();
    Edited();
    FList.insert(size_t(Index), std::move(item));
    if (kind == ikSection) FSections.Add(name, Index + 1);
}

void TIniItems::ParseText(std::string_view S) {
    Clear();
    // One entry per line: counted first, the list is never moved while it fills.
    FList.reserve(CountLineBreaks(S) + 1);
    ForEachLine(S, [this](std::string_view Line) { InsertClassified(Count(), Line); });
    // Many idents per section switch lookups to hash buckets. The division is in integers: 1000
    // idents in 4 sections give 250 and turn it on, 999 give 249 and do not.
    if (FStatistics.FSections > 0 && FStatistics.FIdents / FStatistics.FSections >= 250) FHashAll = true;
}

void TIniItems::SetText(std::string_view S) {
    ParseText(S);
}

void TIniItems::AppendLineText(const TIniItem& Item, std::string& Out) const {
    switch (Item.FKeyType) {
    case ikSection:
        // An ident line not yet split is written back exactly as it was read. Once split it is
        // rebuilt without the blanks around its name, so "Key = 5" becomes "Key= 5".
        Out += '[';
        Out += Item.FIdentStr;
        Out += ']';
        break;
    case ikIdent:
        Out += Item.FIdentStr;
        Out += '=';
        Out += Item.FValueStr;
        break;
    case ikBlank:
        break;
    default:
        Out += Item.FIdentStr;
        break;
    }
}

std::string TIniItems::Text() const {
    size_t total = 0;
    for (const TIniItem& it : FList)
        total += it.FIdentStr.size() + it.FValueStr.size() + 3; // brackets or "=", and LF
    std::string out;
    out.reserve(total);
    for (const TIniItem& it : FList) {
        AppendLineText(it, out);
        out += '\n';
    }
    return out;
}

void TIniItems::Put(int32_t Index, const std::string& S) {
    CheckIndex(Index, Count());
    TIniItem& it = FList[static_cast<size_t>(Index)];
    if (it.FKeyType == ikIdent || it.FKeyType == ikEmptyIdent || it.FKeyType == ikRawIdent) {
        // The new text is stored whole and cut at the next lookup, like a line just read; the old
        // value is dropped so that it cannot stay beside the new text.
        it.FKeyType = ikRawIdent;
        it.FValueStr.clear();
        FDirtyHash = true;
    }
    it.FIdentStr = S;
    Edited();
    ++FLayoutStamp;
}

void TIniItems::LoadFromFile(const std::string& AFileName) {
    FFileName = AFileName;
    // Decodes the bytes as they are; the overload that takes an encoding goes through
    // ReadFileText, which unscrambles first. In both the file is read before the old lines are
    // cleared, so a file that cannot be opened leaves them in place.
    LoadFromBytes(ReadFileBytes(AFileName), ieNone, AFileName);
}

namespace {
// The file's text as a load reads it: unscrambled when it is scrambled, decoded.
std::string ReadFileText(const std::string& AFileName, TIniEncoding Encoding) {
    std::string bytes = ReadFileBytes(AFileName);
    if (uFileIsEncrypted(AFileName)) {
        TTraceHooks h = GetTraceHooks();
        if (h.ShowProgress) h.ShowProgress("prepare workspace file");
        // The length is passed as an int32_t, so a larger size must not reach the cast. The buffer
        // is changed in place, and a failure throws rather than let scrambled bytes be parsed as
        // text.
        if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
            !EncryptBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), ScramblerKey()))
            throw std::runtime_error("Cannot unscramble \"" + AFileName + "\": no key set");
    }
    return DecodeBytes(bytes, Encoding, AFileName);
}

// A FIFO or a device would block the reader or never end.
bool RefusedAsNotRegular(const std::string& AFileName) {
    if (uFileIsRegular(AFileName)) return false;
    TraceError("Not a regular file, not read : " + AFileName, true);
    return true;
}
} // namespace

void TIniItems::LoadFromFile(const std::string& AFileName, TIniEncoding Encoding) {
    FFileName = AFileName;
    ParseText(ReadFileText(AFileName, Encoding));
}

bool ReadIniIdentValues(const std::string& AFileName, TIniEncoding Encoding,
                        const std::function<void(std::string_view, std::string_view)>& AEach) {
    if (AFileName.empty() || !uFileExists(AFileName) || RefusedAsNotRegular(AFileName)) return false;
    // Reads the values without building a document. The views given to AEach point into this text
    // and die when the function returns, so a callback must copy what it keeps. Repeated names are
    // all reported, in file order and without their section.
    const std::string text = ReadFileText(AFileName, Encoding);
    // Blanks, comments and section headers carry no value.
    ForEachLine(text, [&](std::string_view Line) {
        const std::string_view t = IniTrim(Line);
        if (ClassifyLine(t) != ikRawIdent) return;
        std::string_view ident, value;
        if (SplitIdentLine(t, ident, value)) AEach(ident, value);
    });
    return true;
}

void TIniItems::LoadFromBytes(std::string_view Bytes, TIniEncoding Encoding, const std::string& Origin) {
    const std::string text = DecodeBytes(Bytes, Encoding, Origin);
    ParseText(text);
}

std::string TIniItems::SaveToBytes(TIniEncoding Encoding) const {
    const std::string text = Text();
    switch (Encoding) {
    case ieUTF16LE:
        return std::string("\xFF\xFE", 2) + Utf8ToUtf16Bytes(text, false);
    case ieUTF16BE:
        return std::string("\xFE\xFF", 2) + Utf8ToUtf16Bytes(text, true);
    // ieNone saves as UTF-8 too. Each encoding is written with its mark, so a later load with
    // ieNone recognises it.
    default: {
        std::string out;
        out.reserve(text.size() + 3);
        out += Utf8Bom;
        out += text;
        return out;
    }
    }
}

// The file is replaced whole (never truncated and rewritten), so a kill or a
// full disk during the save leaves the previous file as it was.
void TIniItems::SaveToFile(const std::string& AFileName, TIniEncoding Encoding) {
    const std::string bytes = SaveToBytes(Encoding);
    try {
        uFileReplaceAtomically(AFileName, bytes);
    } catch (const std::system_error& e) {
        throw std::runtime_error("Cannot create file \"" + AFileName + "\". " + e.code().message());
    }
}

int32_t TIniItems::Add(const std::string& S) {
    const int32_t at = Count();
    InsertClassified(at, S);
    return at;
}

void TIniItems::Insert(int32_t Index, const std::string& S) {
    // Count() is a valid place here, meaning after the last line, hence the limit one higher than
    // for reading a line.
    CheckIndex(Index, Count() + 1);
    InsertClassified(Index, S);
}

void TIniItems::Delete(int32_t Index) {
    Delete(Index, 1);
}

void TIniItems::Delete(int32_t Index, int32_t N) {
    if (N <= 0) return;
    CheckIndex(Index, Count());
    // The comparison by subtraction cannot overflow, unlike Index + N. Both checks come before the
    // first change, so a bad range leaves the document as it was.
    if (N > Count() - Index) IndexError(Index + N - 1);
    // Totals and section entries are settled while the lines still exist, since their kind is read
    // from the list.
    for (int32_t k = Index; k < Index + N; ++k) {
        const TIniItem& it = FList[static_cast<size_t>(k)];
        CountKind(it.FKeyType, -1);
        if (it.FKeyType == ikSection) {
            // The header goes: drop the entry that points just below it.
            TSectionItem* dead = nullptr;
            FSections.ForEach([&](TSectionItem& s) {
                // An entry holds the line below its header, hence k + 1.
                if (s.FIndex == k + 1) dead = &s;
            });
            if (dead) {
                if (FLastSectionItem == dead) FLastSectionItem = nullptr;
                FSections.Remove(dead);
            }
        }
    }
    Edited();
    FList.erase(size_t(Index), size_t(N));
    ShiftSections(Index, -N);
    FDirtyHash = true;
    ++FLayoutStamp;
}

const TIniItem& TIniItems::GetItem(int32_t Index) {
    CheckIndex(Index, Count());
    TIniItem& it = FList[static_cast<size_t>(Index)];
    // The first access cuts the line, which is why this method is not const. The reference it
    // returns points into the list and does not outlast an insertion or a deletion.
    if (it.FKeyType == ikRawIdent) SplitItem(it);
    return it;
}

std::string TIniItems::Get(int32_t Index) const {
    CheckIndex(Index, Count());
    std::string s;
    AppendLineText(FList[static_cast<size_t>(Index)], s);
    return s;
}

std::string TIniItems::GetName(int32_t Index) {
    return GetItem(Index).FIdentStr;
}
std::string TIniItems::GetValue(int32_t Index) {
    return GetItem(Index).FValueStr;
}

void TIniItems::SetValue(int32_t Index, const std::string& S) {
    // Checks the index and splits the line first. A value stored on a line still raw would be
    // overwritten by its later split.
    GetItem(Index);
    FList[static_cast<size_t>(Index)].FValueStr = S;
}

void TIniItems::SplitItem(TIniItem& Item) const {
    std::string_view ident, value;
    if (!SplitIdentLine(Item.FIdentStr, ident, value)) {
        // Without an '=' the whole line stays in FIdentStr and is written back unchanged. The new
        // kind keeps it from being split again and from matching a lookup.
        Item.FKeyType = ikEmptyIdent;
        return;
    }
    // The value first: both are views of the line the ident replaces.
    Item.FValueStr = value;
    // ident is a view into FIdentStr itself, so it is copied to a string of its own before that
    // member is assigned.
    Item.FIdentStr = std::string(ident);
    Item.FIdentHash = FHashOfFunc(Item.FIdentStr);
    Item.FKeyType = ikIdent;
}

int32_t TIniItems::IndexOfSection(std::string_view Section, bool Force) {
    // Repeated reads of one section skip the hash. The result is the line below the header, where
    // a walk of the section starts; the header itself is that index minus 1.
    if (!Section.empty() && FLastSectionItem && FCompareFunc(FLastSectionItem->FName, Section))
        return FLastSectionItem->FIndex;
    TSectionItem* found = FSections.Find(Section);
    if (!found) {
        if (!Force) return -1;
        // A blank line is added to part the new section from the text above, unless the document
        // is empty or already ends in one.
        if (Count() > 0 && FList.back().FKeyType != ikBlank) InsertClassified(Count(), "");
        TIniItem header;
        header.FKeyType = ikSection;
        header.FIdentStr = Section;
        Edited();
        FList.push_back(std::move(header));
        CountKind(ikSection, 1);
        // Count() is read after the header went in, so it is the line below it, even though that
        // line does not exist yet.
        found = FSections.Add(std::string(Section), Count());
    }
    FLastSectionItem = found;
    return found->FIndex;
}

namespace {
// Sections with fewer idents are scanned: an index would cost more than it saves.
constexpr int32_t MinIndexedIdents = 16;
} // namespace

void TIniItems::IndexSection(TSectionItem& Sec) {
    Sec.FIdentIndex.clear();
    Sec.FIdentLines = 0;
    Sec.FLastIdentLine = -1;
    for (int32_t i = Sec.FIndex; i < Count(); ++i) {
        TIniItem& it = FList[static_cast<size_t>(i)];
        if (it.FKeyType == ikSection) break;
        if (it.FKeyType == ikRawIdent) SplitItem(it);
        // Offsets are counted from the line below the header, not from the top of the file, so
        // they stay true when the whole section moves. The -1 set above stands for a section
        // without idents.
        if (it.FKeyType == ikIdent || it.FKeyType == ikEmptyIdent) Sec.FLastIdentLine = i - Sec.FIndex;
        if (it.FKeyType == ikIdent) {
            ++Sec.FIdentLines;
            Sec.FIdentIndex.emplace(it.FIdentHash, i - Sec.FIndex);
        }
    }
    // An empty index tells IndexOfIdent to walk the lines instead. FIdentLines is kept, so
    // CreateIdent can see when the section reaches the limit.
    if (Sec.FIdentLines < MinIndexedIdents) Sec.FIdentIndex.clear();
    Sec.FIndexStamp = FLayoutStamp;
}

int32_t TIniItems::CreateIdent(TSectionItem& Sec, std::string_view Ident, uint32_t H) {
    TSectionItem* sec = &Sec;
    const int32_t s = sec->FIndex;
    if (sec->FIndexStamp != FLayoutStamp) IndexSection(*sec);
    // After the section's last ident.
    const int32_t p = s + sec->FLastIdentLine + 1;
    TIniItem item;
    item.FKeyType = ikIdent;
    item.FIdentStr = Ident;
    item.FIdentHash = H;
    const uint32_t h = H;
    const bool append = p == Count();
    if (!append) {
        // The sections below move whole: their scans, kept below their
        // headers, stay true.
        ShiftSections(p, 1);
        FDirtyHash = true;
    }
    Edited();
    FList.insert(size_t(p), std::move(item));
    CountKind(ikIdent, 1);
    const int32_t off = p - s;
    // This section's scan is corrected by hand instead of raising FLayoutStamp, which would make
    // every section scan again. No indexed ident lies below the new line, so the offsets already
    // stored need no change.
    sec->FLastIdentLine = off;
    ++sec->FIdentLines;
    if (!sec->FIdentIndex.empty())
        sec->FIdentIndex.emplace(h, off); // after the equal hashes: the last line of the section
    else if (sec->FIdentLines >= MinIndexedIdents)
        IndexSection(*sec);
    if (append && FHashAll && !FDirtyHash) {
        // Buckets hold absolute line numbers. An append moves no line, so the new one is simply
        // added; an insertion further up has set FDirtyHash and the buckets are dropped at the
        // next hashed lookup.
        if (sec->FIdentBuckets) (*sec->FIdentBuckets)[h & (IniBucketCount - 1)].push_back(p);
    }
    return p;
}

// The first ident of the section with the name. Idents are mostly read in
// the order of the file (a module reads its lines one after the other): when
// every ident of the section differs, the line after the last one found is
// tried first, which makes such a reading one look a line instead of a walk
// from the section's head.
int32_t TIniItems::IndexOfIdent(std::string_view Section, std::string_view Ident, bool Force) {
    const int32_t s = IndexOfSection(Section, Force);
    if (s < 0) return -1;
    // IndexOfSection leaves the section found as the last one.
    TSectionItem* sec = FLastSectionItem;
    if (sec->FIndexStamp != FLayoutStamp) IndexSection(*sec);
    Ident = IniTrim(Ident, true);
    // The cursor is trusted only while FSeen equals FEdits, as its line number may be wrong after
    // an edit. FUnique is needed because, with a repeated name, a match below the cursor might not
    // be the first one. Two lines are tried, so one blank or comment between two keys does not
    // break the sequence.
    if (sec->FSeen == FEdits && sec->FUnique && sec->FCursor >= s)
        for (int32_t i = sec->FCursor + 1; i < Count() && i <= sec->FCursor + 2; ++i) {
            const TIniItem& it = FList[static_cast<size_t>(i)];
            if (it.FKeyType == ikSection) break;
            // Equal names have equal hashes: the name alone decides.
            if (it.FKeyType == ikIdent && FCompareFunc(it.FIdentStr, Ident)) {
                sec->FCursor = i;
                return i;
            }
        }
    const uint32_t h = FHashOfFunc(Ident);
    int32_t found = -1;
    if (!sec->FIdentIndex.empty()) {
        // The offsets of the index are added to s to give lines of the document. The hash only
        // selects candidates; the name compare settles it.
        for (auto [it, end] = sec->FIdentIndex.equal_range(h); it != end; ++it)
            if (FCompareFunc(FList[static_cast<size_t>(s + it->second)].FIdentStr, Ident)) {
                found = s + it->second;
                break;
            }
    } else {
        for (int32_t i = s; i < Count(); ++i) {
            TIniItem& it = FList[static_cast<size_t>(i)];
            if (it.FKeyType == ikSection) break;
            if (it.FKeyType == ikRawIdent) SplitItem(it);
            if (it.FKeyType == ikIdent && it.FIdentHash == h && FCompareFunc(it.FIdentStr, Ident)) {
                found = i;
                break;
            }
        }
    }
    if (found >= 0) {
        // Done only after a successful search, and once per state of the document, so sections
        // that are not read are not sorted.
        if (sec->FSeen != FEdits) LearnIdents(*sec);
        sec->FCursor = found;
        return found;
    }
    return Force ? CreateIdent(*sec, Ident, h) : -1;
}

// Whether every ident of the section differs: sorted by hash, the names of
// equal hashes compared.
void TIniItems::LearnIdents(TSectionItem& Sec) {
    // Most sections hold a few keys (a control's identity, a handful of
    // settings): those are sorted on the stack, only a longer one on the heap.
    using THashLine = std::pair<uint32_t, int32_t>;
    constexpr size_t FewIdents = 32;
    std::array<THashLine, FewIdents> few;
    std::vector<THashLine> many;
    size_t n = 0;
    for (int32_t i = Sec.FIndex; i < Count(); ++i) {
        TIniItem& it = FList[static_cast<size_t>(i)];
        if (it.FKeyType == ikSection) break;
        if (it.FKeyType == ikRawIdent) SplitItem(it);
        if (it.FKeyType != ikIdent) continue;
        if (n < FewIdents) {
            few[n] = {it.FIdentHash, i};
        } else {
            // Reached first with the 33rd ident: the 32 on the stack are copied over, and from
            // then on the vector holds them all.
            if (many.empty()) many.assign(few.begin(), few.end());
            many.emplace_back(it.FIdentHash, i);
        }
        ++n;
    }
    THashLine* const idents = n <= FewIdents ? few.data() : many.data();
    std::sort(idents, idents + n);
    Sec.FUnique = true;
    // After the sort equal hashes are neighbours, so each ident is compared only with those of its
    // own hash instead of with the whole section.
    for (size_t a = 0; a < n && Sec.FUnique; ++a)
        for (size_t b = a + 1; b < n && idents[b].first == idents[a].first; ++b)
            if (FCompareFunc(FList[static_cast<size_t>(idents[a].second)].FIdentStr,
                             FList[static_cast<size_t>(idents[b].second)].FIdentStr)) {
                Sec.FUnique = false;
                break;
            }
    Sec.FSeen = FEdits;
}

void TIniItems::BuildIdentHash(TSectionItem& Sec) {
    // Stores absolute lines, unlike the offsets of IndexSection, so any shift of lines makes the
    // buckets useless. The mask by IniBucketCount - 1 picks a bucket from the low bits of the
    // hash.
    Sec.FIdentBuckets = std::make_unique<TIdentBuckets>();
    for (int32_t i = Sec.FIndex; i < Count(); ++i) {
        TIniItem& it = FList[static_cast<size_t>(i)];
        if (it.FKeyType == ikSection) break;
        if (it.FKeyType == ikRawIdent) SplitItem(it);
        if (it.FKeyType == ikIdent) (*Sec.FIdentBuckets)[it.FIdentHash & (IniBucketCount - 1)].push_back(i);
    }
}

int32_t TIniItems::HashedIndexOfIdent(std::string_view Section, std::string_view Ident, bool Force) {
    if (IndexOfSection(Section, Force) < 0) return -1;
    TSectionItem* sec = FLastSectionItem;
    if (FDirtyHash) {
        // One flag covers the whole document, so the buckets of all sections go, and each section
        // gets new ones when it is next looked up.
        FSections.ForEach([](TSectionItem& s) { s.FIdentBuckets.reset(); });
        FDirtyHash = false;
    }
    if (!sec->FIdentBuckets) BuildIdentHash(*sec);
    Ident = IniTrim(Ident, true);
    const uint32_t h = FHashOfFunc(Ident);
    const std::vector<int32_t>& bucket = (*sec->FIdentBuckets)[h & (IniBucketCount - 1)];
    // Read from the back, so of two idents with one name the last in the section is found, while
    // IndexOfIdent finds the first.
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
        const TIniItem& item = FList[static_cast<size_t>(*it)];
        if (item.FIdentHash == h && FCompareFunc(item.FIdentStr, Ident)) return *it;
    }
    if (!Force) return -1;
    return CreateIdent(*sec, Ident, h);
}

// ---------------------------------------------------------------- TFastIniFile

TFastIniFile::TFastIniFile(const std::string& AFileName, TIniEncoding Encoding)
    : FFileName(AFileName), FEncoding(Encoding) {
    SelectNameFunctions();
}

TFastIniFile::~TFastIniFile() = default;

void TFastIniFile::SelectNameFunctions() {
    // The compare and hash functions change together, in the line list and in the section table
    // alike, since both look names up.
    TCompareFunc cmp = FCaseSensitive ? SameExact : SameTextASCII;
    THashOfFunc hash = FCaseSensitive ? HashExact : IniHashAscii;
    FIniItems.FCompareFunc = cmp;
    FIniItems.FHashOfFunc = hash;
    FIniItems.FSections.FCompareFunc = cmp;
    FIniItems.FSections.FHashOfFunc = hash;
    FIniItems.FSections.FCaseSensitive = FCaseSensitive;
    // Which names count as different depends on the compare function, so what LearnIdents found
    // under the previous one must not be reused.
    FIniItems.Edited();
}

void TFastIniFile::SetCaseSensitive(bool V) {
    FCaseSensitive = V;
    SelectNameFunctions();
}

// The locale-aware mode folds like the default mode: text is UTF-8 and the
// system compares names by their ASCII letters only.
void TFastIniFile::SetUseAnsiCompare(bool V) {
    FUseAnsiCompare = V;
    SelectNameFunctions();
}

void TFastIniFile::LoadValues() {
    if (!FFileName.empty() && uFileExists(FFileName) && RefusedAsNotRegular(FFileName)) {
        Clear();
    } else if (!FFileName.empty() && uFileExists(FFileName)) {
        FIniItems.LoadFromFile(FFileName, FEncoding);
    } else {
        Clear();
    }
    // Set after the branches because Clear resets it. A missing file, an empty name or a path that
    // is no regular file still counts as loaded, with no lines.
    FLoaded = true;
}

void TFastIniFile::SaveValues() {
    if (FModified) FIniItems.SaveToFile(FFileName, FEncoding);
    // Reached only if the save did not throw: after a failure the flag stays set and the next
    // SaveValues tries again.
    FModified = false;
}

void TFastIniFile::Clear() {
    FIniItems.Clear();
    FLoaded = false;
    FModified = false;
}

void TFastIniFile::Release() {
    // Must come before Clear, which drops the lines and the modified flag with them.
    SaveValues();
    Clear();
}

int32_t TFastIniFile::IdentIndex(std::string_view Section, std::string_view Ident, bool Force) {
    return FIniItems.HashAll() ? FIniItems.HashedIndexOfIdent(Section, Ident, Force)
                               : FIniItems.IndexOfIdent(Section, Ident, Force);
}

bool TFastIniFile::SectionExists(std::string_view Section) {
    return FIniItems.IndexOfSection(Section, false) >= 0;
}

// A ';' between double quotes belongs to the value: in "a;b" ; note, quotes included, the position
// returned is 6 and not 2. After an opening quote that is never closed, no ';' counts.
size_t IniInlineCommentPos(std::string_view V) {
    bool inQuotes = false;
    for (size_t i = 0; i < V.size(); ++i) {
        if (V[i] == '"')
            inQuotes = !inQuotes;
        else if (V[i] == ';' && !inQuotes)
            return i;
    }
    return std::string_view::npos;
}

std::optional<std::string_view> TFastIniFile::FindValue(std::string_view Section, std::string_view Ident) {
    const int32_t i = IdentIndex(Section, Ident, false);
    if (i < 0) return std::nullopt;
    // The view points into the stored line, so it must be used or copied before the document
    // changes. ReadString copies it; the numeric readers parse it at once without a string of
    // their own.
    std::string_view r = FIniItems.FList[static_cast<size_t>(i)].FValueStr;
    if (FInlineCommentsEnabled) {
        const size_t c = IniInlineCommentPos(r);
        if (c != std::string::npos) r = IniTrim(r.substr(0, c), true);
    }
    // Runs after the comment is cut, so the closing quote is last by then. The size test keeps a
    // lone quote, which would otherwise match itself as both ends.
    if (FStripQuotes && r.size() >= 2 && (r.front() == '"' || r.front() == '\'') && r.back() == r.front())
        r = r.substr(1, r.size() - 2);
    return r;
}

std::string TFastIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                     const std::string& Default) {
    const std::optional<std::string_view> r = FindValue(Section, Ident);
    return r ? std::string(*r) : Default;
}

void TFastIniFile::WriteString(std::string_view Section, std::string_view Ident, const std::string& Value) {
    // An empty ident selects another action: with an empty value it erases the named section, or
    // saves the document if the section is empty too. With a value, the call does nothing.
    if (Ident.empty()) {
        if (!Value.empty()) return;
        if (!Section.empty())
            EraseSection(Section);
        else
            SaveValues();
        return;
    }
    // Force adds the section and the ident if they are missing, so i is a valid line here without
    // a check.
    const int32_t i = IdentIndex(Section, Ident, true);
    TIniItem& it = FIniItems.FList[static_cast<size_t>(i)];
    if (!FInlineCommentsEnabled) {
        if (it.FValueStr == Value) return;
        it.FValueStr = Value;
        FModified = true;
        return;
    }
    std::string old = it.FValueStr;
    std::string comment;
    size_t c = std::string::npos;
    if (FInlineCommentsEnabled) {
        c = IniInlineCommentPos(old);
        if (c != std::string::npos) {
            comment = old.substr(c, 255);
            old = std::string(IniTrim(std::string_view(old).substr(0, c), true));
        }
    }
    if (old == Value) return;
    if (c == std::string::npos) {
        it.FValueStr = Value;
    } else {
        const size_t col = c + 1; // 1-based column of ";"
        std::string v = Value;
        // Keeps the comment in its column when the new value is short enough. For "100   ; note"
        // the ';' is at index 6, so col is 7; the value "12" gets 7 - 2 - 1 = 4 spaces and the ';'
        // stays at 6. A value of 6 characters or more pushes it right, after one space.
        if (Value.size() + 1 < col)
            v.append(col - Value.size() - 1, ' ');
        else
            v += ' ';
        it.FValueStr = v + comment;
    }
    FModified = true;
}

bool TFastIniFile::ValueExist(std::string_view Section, std::string_view Ident) {
    return FIniItems.IndexOfIdent(Section, Ident, false) >= 0;
}

bool TFastIniFile::ValueExists(std::string_view Section, std::string_view Ident) {
    return FIniItems.IndexOfIdent(Section, Ident, false) >= 0;
}

void TFastIniFile::ReadSection(std::string_view Section, TStringList& Strings) {
    Strings.clear();
    const int32_t s = FIniItems.IndexOfSection(Section, false);
    if (s < 0) return;
    // Starts below the header and ends at the next one or at the end of the document. Lines
    // without '=' are left out, and a repeated name is listed once for each of its lines.
    for (int32_t i = s; i < Count(); ++i) {
        TIniItem& it = FIniItems.FList[static_cast<size_t>(i)];
        if (it.FKeyType == ikSection) break;
        if (it.FKeyType == ikRawIdent) FIniItems.SplitItem(it);
        if (it.FKeyType == ikIdent) Strings.push_back(it.FIdentStr);
    }
}

void TFastIniFile::ReadSections(TStringList& Strings) {
    Strings.clear();
    for (const TIniItem& it : FIniItems.FList)
        if (it.FKeyType == ikSection) Strings.push_back(it.FIdentStr);
}

void TFastIniFile::ReadSectionValues(std::string_view Section, TStringList& Strings) {
    TStringList idents;
    ReadSection(Section, idents);
    Strings.clear();
    for (const std::string& id : idents)
        Strings.push_back(id + "=" + ReadString(Section, id, ""));
}

void TFastIniFile::ReadAllSeparateSectionValues(TStringList& IdentStrings, TStringList& ValueStrings) {
    IdentStrings.clear();
    ValueStrings.clear();
    for (TIniItem& it : FIniItems.FList) {
        if (it.FKeyType == ikRawIdent) FIniItems.SplitItem(it);
        if (it.FKeyType == ikIdent) {
            // Both lists grow together, so equal positions form a pair. Values are the stored
            // ones, with inline comments and quotes left in.
            IdentStrings.push_back(it.FIdentStr);
            ValueStrings.push_back(it.FValueStr);
        }
    }
}

int32_t TFastIniFile::GetSectionItemCount(std::string_view Section) {
    // Counted in place, as ReadSection lists them: loads count the keys of
    // every patch section to bound what it declares.
    const int32_t s = FIniItems.IndexOfSection(Section, false);
    if (s < 0) return 0;
    int32_t n = 0;
    for (int32_t i = s; i < Count(); ++i) {
        TIniItem& it = FIniItems.FList[static_cast<size_t>(i)];
        if (it.FKeyType == ikSection) break;
        if (it.FKeyType == ikRawIdent) FIniItems.SplitItem(it);
        n += it.FKeyType == ikIdent;
    }
    return n;
}

bool TFastIniFile::AppendSection(std::string_view Section) {
    if (FIniItems.IndexOfSection(Section, false) >= 0) return false;
    FIniItems.IndexOfSection(Section, true);
    FModified = true;
    return true;
}

void TFastIniFile::RemoveSectionLines(std::string_view Section, bool Erase, bool RemoveLeadingCommentLines) {
    const int32_t s = FIniItems.IndexOfSection(Section, false);
    if (s < 0) return;
    const int32_t h = s - 1;
    int32_t last = h, b = 0;
    auto& list = FIniItems.FList;
    for (int32_t i = s; i < Count(); ++i) {
        const TIniKeyType k = list[static_cast<size_t>(i)].FKeyType;
        if (k == ikSection) break;
        if (k == ikComment) {
            b = -1;
        } else if (k == ikBlank) {
            ++b;
            // After an ident b becomes 1 and the blank is removed too. After a comment b only
            // rises from -1 to 0, so the first blank below that comment stays with it.
            if (b > 0) last = i;
        } else {
            last = i;
            b = 0;
        }
    }
    int32_t first = h;
    if (Erase) {
        if (RemoveLeadingCommentLines)
            while (first > 0 && list[static_cast<size_t>(first - 1)].FKeyType == ikComment)
                --first;
    } else {
        first = s;
        if (last >= first && list[static_cast<size_t>(last)].FKeyType == ikBlank) --last;
    }
    TSectionItem* sec = FIniItems.FLastSectionItem;
    if (Erase) {
        // The header leaves the hash with the lines (TIniItems::Delete drops it).
        FIniItems.FLastSectionItem = nullptr;
    } else if (sec && FIniItems.FCompareFunc(sec->FName, Section)) {
        FIniItems.FLastSectionItem = nullptr;
    }
    if (last >= first) FIniItems.Delete(first, last - first + 1);
}

void TFastIniFile::ClearSection(std::string_view Section) {
    if (FIniItems.IndexOfSection(Section, false) < 0) return;
    RemoveSectionLines(Section, false, false);
    FModified = true;
}

void TFastIniFile::EraseSection(std::string_view Section, bool RemoveLeadingCommentLines) {
    RemoveSectionLines(Section, true, RemoveLeadingCommentLines);
    FModified = true;
}

void TFastIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
    const int32_t i = FIniItems.IndexOfIdent(Section, Ident, false);
    if (i < 0) return;
    if (FIniItems.HashAll() && FIniItems.FLastSectionItem) FIniItems.FLastSectionItem->FIdentBuckets.reset();
    FIniItems.Delete(i);
    FModified = true;
}

bool TFastIniFile::RenameSection(std::string_view OldName, std::string_view NewName) {
    if (FIniItems.IndexOfSection(NewName, false) >= 0) return false;
    const int32_t s = FIniItems.IndexOfSection(OldName, false);
    if (s < 0) return false;
    // The lookup just above made the old entry the last one used, and that entry is freed below,
    // so the pointer is dropped first.
    FIniItems.FLastSectionItem = nullptr;
    // s is the line below the header, so the header is s - 1. Its place does not change, which is
    // why the new entry is added with the same s.
    FIniItems.FList[static_cast<size_t>(s - 1)].FIdentStr = NewName;
    FIniItems.Edited();
    FIniItems.FSections.Delete(std::string(OldName));
    FIniItems.FSections.Add(std::string(NewName), s);
    FModified = true;
    return true;
}

void TFastIniFile::GetStrings(TStringList& List) {
    // Appends to what List already holds; the caller clears it if only the document's lines are
    // wanted.
    List.reserve(List.size() + FIniItems.FList.size());
    for (int32_t i = 0; i < Count(); ++i)
        List.push_back(FIniItems.Get(i));
}

void TFastIniFile::SetStrings(const TStringList& List, bool ForceUpdate) {
    // An unmodified document is compared first, and an equal list leaves it and its modified flag
    // alone. Once modified, the document is replaced without that comparison.
    bool replace = ForceUpdate || FModified;
    if (!replace) {
        TStringList current;
        GetStrings(current);
        replace = CompareLists(List, current) != 0;
    }
    if (!replace) return;
    size_t total = 0;
    for (const std::string& s : List)
        total += s.size() + 1;
    std::string text;
    text.reserve(total);
    for (const std::string& s : List) {
        text += s;
        text += '\n';
    }
    FIniItems.SetText(text);
    FModified = true;
    FLoaded = true;
}

int32_t TFastIniFile::CompareLists(const TStringList& List1, const TStringList& List2) {
    // Length decides before content, so a shorter list sorts first whatever it holds. Only lists
    // of equal length are compared string by string.
    if (List2.size() < List1.size()) return 1;
    if (List1.size() < List2.size()) return -1;
    for (size_t i = 0; i < List1.size(); ++i) {
        const int c = List1[i].compare(List2[i]);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

int64_t TFastIniFile::ReadInt64(std::string_view Section, std::string_view Ident, int64_t Default) {
    const std::string_view s = FindValue(Section, Ident).value_or(std::string_view());
    int64_t v;
    return TextToInt64(s, v) ? v : Default;
}

int32_t TFastIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) {
    const std::string_view s = FindValue(Section, Ident).value_or(std::string_view());
    int64_t v;
    if (!TextToInt64(s, v)) return Default;
    // Hexadecimal texts of up to 8 digits wrap into 32 bits; decimal must fit.
    const std::string_view t = IniTrim(s);
    const bool hex = t.find_first_of("$xX") != std::string_view::npos;
    // The marker is needed to tell two texts of one value apart: $FFFFFFFF is accepted and wraps
    // to -1, while 4294967295 in decimal does not fit and gives Default.
    if (hex && v >= INT32_MIN && v <= static_cast<int64_t>(UINT32_MAX)) return static_cast<int32_t>(v);
    if (v < INT32_MIN || v > INT32_MAX) return Default;
    return static_cast<int32_t>(v);
}

void TFastIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

void TFastIniFile::WriteInt64(std::string_view Section, std::string_view Ident, int64_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

bool TFastIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) {
    // The default travels as 1 or 0, so a text that ReadInteger rejects gives Default back. Any
    // number other than 0 is true.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TFastIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

double TFastIniFile::ReadFloat(std::string_view Section, std::string_view Ident, double Default) {
    const std::string_view s = FindValue(Section, Ident).value_or(std::string_view());
    double v;
    // A missing key arrives as an empty text, which IniTextToDouble refuses, so it takes the same
    // path to Default as a malformed number.
    return IniTextToDouble(s, v) ? v : Default;
}

void TFastIniFile::WriteFloat(std::string_view Section, std::string_view Ident, double Value) {
    // Fifteen significant digits hide the noise of binary fractions: the sum of 0.1 and 0.2 is
    // written as 0.3. A double can need 17, so the value read back may differ in its last bits.
    WriteString(Section, Ident, IniFloatToText(Value, 15));
}

std::string TFastIniFile::ReadBinaryStream(std::string_view Section, std::string_view Ident) {
    const std::string s = ReadString(Section, Ident, "");
    std::string out;
    out.reserve(s.size() / 2);
    // Two digits make a byte, and decoding stops at the first pair that is not hexadecimal,
    // keeping the bytes before it. An odd last digit is ignored: "4A6F7" gives the two bytes 4A
    // and 6F.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        unsigned hi, lo;
        if (!HexNibble(static_cast<unsigned char>(s[i]), hi) ||
            !HexNibble(static_cast<unsigned char>(s[i + 1]), lo))
            break;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

void TFastIniFile::WriteBinaryStream(std::string_view Section, std::string_view Ident,
                                     std::string_view Bytes) {
    WriteString(Section, Ident, BytesToHexaString(std::string(Bytes)));
}

// ---------------------------------------------------------------- TFastIniStream

TFastIniStream::TFastIniStream(std::string* Stream) : TFastIniFile("", ieNone), FStream(Stream) {}

void TFastIniStream::LoadValues() {
    if (FStream)
        FIniItems.LoadFromBytes(*FStream, FEncoding, "(stream)");
    else
        Clear();
    FLoaded = true;
}

void TFastIniStream::SaveValues() {
    // Replaces the whole string, and with ieNone the text is UTF-8 with its mark in front. Without
    // a string to write to, the flag is still cleared and the changes stay in memory only.
    if (FModified && FStream) *FStream = FIniItems.SaveToBytes(FEncoding);
    FModified = false;
}

} // namespace tarvo

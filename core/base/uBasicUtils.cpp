/*
 * Gathers the small helpers the program shares: clock ticks, tolerant reading and writing of
 * numbers, date stamps, checksums, text hashes and random ids. Three atomics hold the state common
 * to all threads: the start stamp behind the elapsed times, the UTC offset noted at each local
 * time conversion, and the decimal separator that float reading and writing both consult. Number
 * readers report failure through a bool and leave their output alone, and the Safe and Fast forms
 * turn that failure into 0. Text hashes go through a UTF-8 decoder first, whereas buffer hashes
 * take the bytes as they are.
 */
#include "core/base/uBasicUtils.h"
#include "core/base/uSmallRandom.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarvo {

namespace {

std::atomic<double> gStartStamp{0.0};
std::atomic<long> gUtcOffset{0};
std::atomic<char> gDecimalSeparator{'.'};

// The unit is 100 nanoseconds, so 10,000 ticks make a millisecond. The monotonic clock does not
// jump when the wall clock is set.
double NowStamp() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec)) / 100.0;
}

std::tm LocalTimeOf(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // Noted as a side effect of each conversion, so LastUtcOffsetSeconds answers 0 until some
    // local time has been asked for.
    gUtcOffset.store(tm.tm_gmtoff, std::memory_order_relaxed);
    return tm;
}

std::tm LocalNow() {
    return LocalTimeOf(std::time(nullptr));
}

// Calls f with each byte that a text contributes: the low byte of each UTF-16
// code unit of the text (bytes that are not valid UTF-8 stand for themselves).
template <class F> void ForEachTextByte(const std::string& s, F&& f) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        uint32_t cp = c;
        size_t len = 1;
        // Bytes that cannot lead a sequence (0x80 to 0xC1, 0xF5 and up) match no branch, keep
        // length 1 and pass as themselves. For C3 A9 the lead gives 3 and the next byte makes it
        // 0xE9, so f gets the one byte E9.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        // A sequence cut off by the end of the text is refused before the loop can read past it.
        bool ok = len == 1 || i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok && len > 1) {
            // Reject overlong forms and surrogates.
            static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            // The bytes E0 80 80 decode to 0, below the 0x800 that three bytes must reach, and so
            // count as invalid.
            if (cp < minimum[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) ok = false;
        }
        // Only the lead byte is consumed, so the bytes after it are examined again as possible
        // starts of their own.
        if (!ok) {
            f(static_cast<uint8_t>(c));
            ++i;
            continue;
        }
        // Code points above 0xFFFF make two UTF-16 units and so two bytes: U+1F600 is D83D DE00
        // and gives 3D, then 00.
        if (cp >= 0x10000) {
            uint32_t v = cp - 0x10000;
            f(static_cast<uint8_t>((0xD800 + (v >> 10)) & 0xFF));
            f(static_cast<uint8_t>((0xDC00 + (v & 0x3FF)) & 0xFF));
        } else {
            f(static_cast<uint8_t>(cp & 0xFF));
        }
        i += len;
    }
}

// The 32-bit FNV constants, but multiplied in 64 bits, so the results differ from the standard
// 32-bit FNV-1a. The Low60 mask keeps each hash from being negative when returned as int64_t.
constexpr uint64_t FnvBasis = 2166136261u;
constexpr uint64_t FnvPrime = 16777619u;
constexpr uint64_t Low60 = 0x0FFFFFFFFFFFFFFFull;

// The table of the reflected CRC-32 polynomial, built at compile time: entry i is the register
// after the eight bits of byte i.
struct Crc32Table {
    uint64_t v[256];
    constexpr Crc32Table() : v() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[i] = c;
        }
    }
};
constexpr Crc32Table kCrcTable;

// Reads a whole text as a float with '.' or ',' as the decimal separator.
bool ReadFloat(const std::string& s, char sep, double& out) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    if (b == e) return false;
    std::string t = s.substr(b, e - b);
    const char other = sep == '.' ? ',' : '.';
    // Finding the other separator fails the reading, so "1,234.5" is never taken for a number with
    // grouped thousands.
    if (t.find(other) != std::string::npos) return false;
    for (char& c : t)
        if (c == sep) c = '.';
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars accepts a minus sign but no plus, so one plus is stepped over here.
    if (*first == '+') ++first;
    if (first == last || *first == '+') return false;
    double v = 0;
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    // The whole text must be used up, so "12abc" fails. from_chars also reads "inf" and "nan",
    // which the finite test turns away.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The three readings: as the format settings say, then with "," read as ".",
// then with "." read as ",".
bool ReadFloatTolerant(const std::string& s, double& out) {
    // With '.' set, "3,5" fails the first reading and gives 3.5 in the second. With ',' set, "3.5"
    // succeeds only in the third. A lone comma is a decimal mark, so "1,234" reads as 1.234.
    const char sep = FormatDecimalSeparator();
    if (ReadFloat(s, sep, out)) return true;
    std::string t = s;
    for (char& c : t)
        if (c == ',') c = '.';
    if (ReadFloat(t, sep, out)) return true;
    t = s;
    for (char& c : t)
        if (c == '.') c = ',';
    return ReadFloat(t, sep, out);
}

// General float format: fixed notation unless the decimal exponent exceeds the
// precision or the value is below 1e-4; exponent written "E" + digits ("E-5").
std::string FloatToStrG(double v, int precision) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    precision = std::clamp(precision, 1, 17);
    char buf[64];
    // Scientific notation does the rounding to the wanted number of significant digits; the rest
    // only rearranges those digits. 1234.5 at precision 7 gives "1.234500e+03", hence digits
    // "12345" and exp10 4, written "1234.5".
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
    std::string s = buf;
    bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    size_t epos = s.find('e');
    int exp10 = std::atoi(s.c_str() + epos + 1) + 1; // value = 0.digits * 10^exp10
    std::string digits;
    for (size_t i = 0; i < epos; ++i)
        if (s[i] >= '0' && s[i] <= '9') digits += s[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const char sep = FormatDecimalSeparator();
    std::string out = neg ? "-" : "";
    // At precision 7, 12345678 has exp10 8 and becomes "1.234568E7". 0.00012 has exp10 -3 and
    // stays "0.00012", while 0.00001 has -4 and becomes "1E-5".
    if (exp10 > precision || exp10 < -3) {
        out += digits[0];
        if (digits.size() > 1) out += sep + digits.substr(1);
        out += "E" + std::to_string(exp10 - 1);
    } else if (exp10 <= 0) {
        out += "0";
        out += sep;
        out += std::string(static_cast<size_t>(-exp10), '0') + digits;
    } else {
        // The stripped trailing zeros come back here: 1200 has digits "12" and exp10 4, so two
        // zeros are appended.
        if (digits.size() <= static_cast<size_t>(exp10)) {
            out += digits + std::string(static_cast<size_t>(exp10) - digits.size(), '0');
        } else {
            out += digits.substr(0, static_cast<size_t>(exp10));
            out += sep;
            out += digits.substr(static_cast<size_t>(exp10));
        }
    }
    return out;
}

} // namespace

void SleepMicro(int32_t n) {
    if (n > 0) std::this_thread::sleep_for(std::chrono::microseconds(n));
}

void ShutdownComputer() {}
void RebootComputer() {}

// The plain name wins; the form with a leading underscore is looked up only when the first search
// gives null.
void* GetProcAddressUnderscore(void* Lib, const char* Name) {
    if (!Lib || !Name) return nullptr;
    if (void* p = ::dlsym(Lib, Name)) return p;
    std::string alt = std::string("_") + Name;
    return ::dlsym(Lib, alt.c_str());
}

void EmptyDebugHook() {}

void GiveBackFreedHeapMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

float GetUsedMemoryGB() {
    // Read once a second from the audio thread: one descriptor kept open and
    // read again from its start, without the stream's allocation.
    static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    // The descriptor is static, so a failed open is not tried again and the answer stays 0.
    if (fd < 0) return 0;
    char text[128];
    // pread takes its own offset and leaves the file position alone, so threads can share the
    // descriptor.
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    const char* end = text + n;
    unsigned long long size = 0, resident = 0;
    // The first two fields are page counts, total then resident, and only the second is used. 2560
    // resident pages of 4096 bytes give about 0.0098.
    auto r = std::from_chars(text, end, size);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ' ') return 0;
    r = std::from_chars(r.ptr + 1, end, resident);
    if (r.ec != std::errc()) return 0;
    long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return 0;
    return static_cast<float>(static_cast<double>(resident) * static_cast<double>(page) / 1073741824.0);
}

// ---------------------------------------------------------------- clock

double InitStartTime() {
    double start = NowStamp() - gStartStamp.load();
    gStartStamp.store(start);
    return start;
}

double GetElapsedTicks() {
    return NowStamp() - gStartStamp.load(std::memory_order_relaxed);
}

double GetElapsedMs() {
    return GetElapsedTicks() / 10000.0;
}

// ---------------------------------------------------------------- numbers

std::string GetFloatFormat(int32_t Decimals) {
    if (Decimals >= 0 && Decimals <= 5) return "%." + std::to_string(Decimals) + "f";
    return "%g";
}

// The inverse of GetFloatFormat for 0 to 5. Any other format answers 6, which GetFloatFormat turns
// into "%g".
int32_t GetFloatFormatDecimals(const std::string& Format) {
    for (int32_t d = 0; d <= 5; ++d)
        if (Format == "%." + std::to_string(d) + "f") return d;
    return 6;
}

char FormatDecimalSeparator() {
    return gDecimalSeparator.load(std::memory_order_relaxed);
}
void SetFormatDecimalSeparator(char c) {
    gDecimalSeparator.store(c);
}

std::string FloatToStr7(double Value) {
    return FloatToStrG(Value, 7);
}
std::string FloatToStrGeneral(double Value, int32_t Precision) {
    return FloatToStrG(Value, Precision);
}

double StrToFloatSafe(const std::string& S) {
    double v = 0;
    return ReadFloatTolerant(S, v) ? v : 0.0;
}

bool IsFloatText(const std::string& S) {
    double v = 0;
    return ReadFloatTolerant(S, v);
}

void AssignDecimal(std::string& S, int64_t Value) {
    char b[24];
    // The longest int64_t takes 20 characters with its sign, so the buffer cannot overflow and the
    // result needs no error test.
    const auto r = std::to_chars(b, b + sizeof b, Value);
    S.assign(b, r.ptr);
}

// Leading spaces, one sign and a "$" or "0x" prefix are accepted, trailing spaces are not. "-$10"
// gives -16, and a bare "0x" fails.
bool TextToInt64(std::string_view s, int64_t& out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return false;
    uint64_t mag = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), mag, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    // Sixteen F digits therefore read as -1 instead of failing as too large.
    if (base == 16) {
        // Hexadecimal covers the full 64 bits, as two's complement.
        out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
        return true;
    }
    // The negative side reaches one further: 9223372036854775808 is accepted only after a minus.
    // The sign is applied in unsigned arithmetic because negating that magnitude as int64_t would
    // overflow.
    const uint64_t limit =
        neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : std::numeric_limits<int64_t>::max();
    if (mag > limit) return false;
    out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    return true;
}

int64_t StrToIntSafe(const std::string& S) {
    int64_t v = 0;
    return TextToInt64(S, v) ? v : 0;
}

int32_t StrToIntFast(const std::string& S) {
    if (S.empty()) return 0;
    // Single characters skip the parser; '0' and anything that is not a digit both give 0.
    if (S.size() == 1) return (S[0] >= '1' && S[0] <= '9') ? S[0] - '0' : 0;
    int64_t v = 0;
    // Values outside 32 bits give 0 and are not clamped: "3000000000" returns 0 here but its full
    // value from StrToIntSafe.
    if (!TextToInt64(S, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(v);
}

bool IsIntegerText(const std::string& S) {
    int64_t v = 0;
    return TextToInt64(S, v);
}

std::string IntToBinaryText(uint32_t Value) {
    // The width is the smallest number of whole bytes that holds the value: 5 gives "00000101" and
    // 256 gives "00000001 00000000".
    int bits = Value <= 0xFF ? 8 : Value <= 0xFFFF ? 16 : Value <= 0xFFFFFF ? 24 : 32;
    std::string out;
    for (int b = bits - 1; b >= 0; --b) {
        out += ((Value >> b) & 1u) ? '1' : '0';
        if (b % 8 == 0 && b > 0) out += ' ';
    }
    return out;
}

// ---------------------------------------------------------------- network

bool IsMulticastAddress(const std::string& Address) {
    int parts[4];
    const char* p = Address.data();
    const char* end = p + Address.size();
    for (int i = 0; i < 4; ++i) {
        // The digit test comes first because from_chars would accept a minus sign for an int.
        if (p == end || *p < '0' || *p > '9') return false;
        auto r = std::from_chars(p, end, parts[i]);
        if (r.ec != std::errc() || r.ptr - p > 3 || parts[i] > 255) return false;
        p = r.ptr;
        if (i < 3) {
            if (p == end || *p != '.') return false;
            ++p;
        }
    }
    return p == end && parts[0] >= 224 && parts[0] <= 239;
}

// ---------------------------------------------------------------- date and time

std::string GetDateTimeStamp(const std::string& /*Separator*/, bool DateOnly) {
    // Fields run from year to second and are padded with zeros, so sorting the stamps as text also
    // sorts them by time.
    std::tm tm = LocalNow();
    char buf[96];
    if (DateOnly)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string TimeOfDayText() {
    // Every log line asks for it, and converting to local time looks at the
    // time zone each time: the text of the current second is kept per thread.
    thread_local std::time_t keptSecond = -1;
    thread_local char kept[16] = {};
    const std::time_t now = std::time(nullptr);
    // Testing for a different second, not a later one, also renews the text when the clock is set
    // back.
    if (now != keptSecond) {
        const std::tm tm = LocalTimeOf(now);
        std::snprintf(kept, sizeof kept, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        keptSecond = now;
    }
    return kept;
}

long LastUtcOffsetSeconds() {
    return gUtcOffset.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------- hashes

uint32_t CRC32Continue(uint32_t Reg, const void* Data, size_t Count) {
    // The register goes in and out unaltered, so a long input can be fed in pieces by passing each
    // result to the next call.
    if (!Data) return Reg;
    const auto* p = static_cast<const uint8_t*>(Data);
    for (size_t i = 0; i < Count; ++i)
        Reg = (Reg >> 8) ^ static_cast<uint32_t>(kCrcTable.v[(Reg ^ p[i]) & 0xFF]);
    return Reg;
}

// The register starts at 0 and is not inverted at the end, so results differ from the usual
// CRC-32. Leading zero bytes leave it at 0 and do not change the result.
uint32_t CRC32Bytes(const void* Data, size_t Count) {
    return CRC32Continue(0, Data, Count);
}

uint64_t CRC32Buffer(const void* Data, int32_t Count) {
    if (Count <= 0 || !Data) return 0;
    return CRC32Bytes(Data, static_cast<size_t>(Count));
}

uint32_t RotateXorHash(const void* Data, int32_t Count) {
    if (Count <= 0 || !Data) return 0;
    const auto* p = static_cast<const uint8_t*>(Data);
    uint32_t h = 0;
    // Rotating left by two before each XOR makes the order count: bytes 1, 2 give 6, while 2, 1
    // give 9.
    for (int32_t i = 0; i < Count; ++i)
        h = ((h << 2) | (h >> 30)) ^ p[i];
    return h;
}

// Plain ASCII text hashes the same as its bytes in HashBuffer; other text does not. Since only low
// bytes count, U+0041 and U+0141 hash alike.
int64_t HashText(const std::string& S) {
    uint64_t h = FnvBasis;
    ForEachTextByte(S, [&](uint8_t b) { h = (h ^ b) * FnvPrime; });
    return static_cast<int64_t>(h & Low60);
}

int64_t HashBuffer(const void* Data, int32_t Count) {
    if (Count <= 0 || !Data) return static_cast<int64_t>(FnvBasis);
    const auto* p = static_cast<const uint8_t*>(Data);
    uint64_t h = FnvBasis;
    for (int32_t i = 0; i < Count; ++i)
        h = (h ^ p[i]) * FnvPrime;
    return static_cast<int64_t>(h & Low60);
}

std::string HashTextToStr(const std::string& S) {
    return std::to_string(HashText(S));
}

std::string HashBufferToStr(const void* Data, int32_t Count) {
    return std::to_string(HashBuffer(Data, Count));
}

std::string HashTextToHexTag(const std::string& S) {
    char buf[16];
    // The precision is a minimum: the low 32 bits of the hash print as four to eight digits, which
    // fit the buffer with the '#'.
    std::snprintf(buf, sizeof buf, "#%.4X", static_cast<unsigned>(static_cast<uint32_t>(HashText(S))));
    return buf;
}

int64_t NewRandomId() {
    // One generator per thread, so drawing needs no lock.
    thread_local TSmallRandom rng{SmallRandomSeed() ^ static_cast<uint64_t>(NowStamp())};
    double r = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    double scaled = std::nearbyint(r * 9223372036854775807.0);
    // r < 1, but the product may round up to 2^63, which no int64 holds.
    uint64_t a = scaled >= 9223372036854775807.0 ? uint64_t(std::numeric_limits<int64_t>::max())
                                                 : static_cast<uint64_t>(static_cast<int64_t>(scaled));
    // The elapsed ticks from the coarse clock: ids are drawn by the tens of
    // thousands when a workspace opens, and the fine clock's read is the
    // dearest step of a draw; the random part keeps draws apart anyway.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const double ticks = (static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec)) / 100.0 -
                         gStartStamp.load(std::memory_order_relaxed);
    // The coarse clock can lag behind the fine one that set the start stamp, so a slightly
    // negative difference is raised to 0.
    uint64_t b = static_cast<uint64_t>(static_cast<int64_t>(std::nearbyint(std::max(ticks, 0.0))));
    // The sum is taken unsigned, where passing 2^63 is well defined; such an id comes out
    // negative, so callers cannot count on the sign.
    return static_cast<int64_t>(a + b);
}

} // namespace tarvo

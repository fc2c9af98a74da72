#include "core/uEVT.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "core/uBasicUtils.h"
#include "core/uEvtBlockRoutines.h"
#include "core/uLockers.h"
#include "core/uTrace.h"

namespace tarvo {

using namespace evtblock;

namespace {

std::atomic<int32_t> BlockSize{128};
std::atomic<bool> GodModeOn{false};

// The one all-zero message handed out for reads outside an event.
const TMIDI ZeroMIDI{};

// Comma text of the text-line operations: items separated by commas only; an
// item in double quotes may hold commas, a doubled quote stands for one.
void ParseCommaText(const std::string& text, std::vector<std::string>& items) {
    items.clear();
    size_t p = 0;
    const size_t n = text.size();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && text[p] != ',') ++p;
            item.assign(text, start, p - start);
        }
        items.push_back(std::move(item));
        if (p < n && text[p] == ',') {
            ++p;
            if (p == n) items.emplace_back(); // a trailing comma ends with an empty item
        }
    }
}

std::string JoinCommaText(const std::vector<std::string>& items) {
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        const std::string& s = items[i];
        if (s.find_first_of(",\"") == std::string::npos && s.find('\0') == std::string::npos) {
            out += s;
            continue;
        }
        out += '"';
        for (char ch : s) {
            if (ch == '"') out += '"';
            out += ch;
        }
        out += '"';
    }
    return out;
}

void AppendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string UTF16ToUTF8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        AppendUTF8(out, c);
    }
    return out;
}

std::u16string UTF8ToUTF16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        char32_t cp;
        size_t extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        bool ok = i + extra < n;
        for (size_t k = 1; ok && k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        static const char32_t minOf[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minOf[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD'; // one replacement per bad lead byte
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

} // namespace

int32_t EVTBlockSize() { return BlockSize.load(std::memory_order_relaxed); }
void SetEVTBlockSize(int32_t n) { BlockSize.store(n < 1 ? 1 : n, std::memory_order_relaxed); }
bool EVTGodMode() { return GodModeOn.load(std::memory_order_relaxed); }
void SetEVTGodMode(bool on) { GodModeOn.store(on, std::memory_order_relaxed); }

int64_t RoundClamped(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    double r = std::nearbyint(x); // default rounding mode: halves to even
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(r);
}

int64_t TruncClamped(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

static int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// ---- life cycle ----

TEVT::~TEVT() { destroy(); }

TEVT::TEVT(TEVT&& o) noexcept { *this = std::move(o); }

TEVT& TEVT::operator=(TEVT&& o) noexcept {
    if (this == &o) return *this;
    destroy();
    CheckCode = o.CheckCode;
    Flen = o.Flen;
    Fmaxlen = o.Fmaxlen;
    FOwner = o.FOwner;
    FAudioPeak = o.FAudioPeak;
    FMin = o.FMin;
    FMax = o.FMax;
    FLastSmoothValue = o.FLastSmoothValue;
    SLtmp = std::move(o.SLtmp);
    locker = o.locker;
    o.locker = nullptr;
    DATA = std::move(o.DATA);
    SetPointers();
    FlowType = o.FlowType;
    FlowColor = o.FlowColor;
    FlowLiteColor = o.FlowLiteColor;
    MinMaxNoLimit = o.MinMaxNoLimit;
    o.CheckCode = 0;
    o.Flen = 0;
    o.Fmaxlen = 0;
    o.DATA.clear();
    o.SetPointers();
    return *this;
}

void TEVT::SetPointers() {
    Pvalue = DATA.empty() ? nullptr : DATA.data();
    PCardinalvalue = reinterpret_cast<uint32_t*>(Pvalue);
}

void TEVT::ResizeStorage(int32_t n) {
    const size_t want = static_cast<size_t>(n < 1 ? 1 : n);
    if (want > DATA.size()) {
        DATA.reserve(want); // exactly the requested size: no growth factor
        DATA.resize(want, 0.0f);
    } else if (want < DATA.size()) {
        DATA.resize(want);
        DATA.shrink_to_fit();
    }
    SetPointers();
    Fmaxlen = static_cast<int32_t>(want);
}

void TEVT::create(void* owner, int32_t length) {
    destroy();
    FAudioPeak = FMin = FMax = FLastSmoothValue = 0;
    FlowColor = FlowLiteColor = 0;
    MinMaxNoLimit = 0;
    CheckCode = EVTCheckCode;
    FlowType = DATA_FLOAT;
    DATA.assign(static_cast<size_t>(length < 1 ? 1 : length), 0.0f);
    SetPointers();
    Fmaxlen = static_cast<int32_t>(DATA.size());
    FOwner = owner;
    Flen = length < -1 ? -1 : length;
}

void TEVT::destroy() {
    Pvalue = nullptr;
    PCardinalvalue = nullptr;
    Flen = 0;
    TDataArray().swap(DATA);
    Fmaxlen = 0;
    CheckCode = 0;
    SLtmp.reset();
    if (locker) FreeLocker(locker);
}

bool TEVT::isValid() const {
    bool ok = CheckCode == EVTCheckCode && Flen >= -1;
    if (!ok && EVTGodMode()) traceInvalidEVT();
    return ok;
}

// Traced rather than raised: validity is checked on the block path.
void TEVT::traceInvalidEVT() const { TraceError("Invalid EVT", false); }

// ---- length ----

void TEVT::setLen(int32_t n) {
    if (n == Flen) return;
    if (n > Fmaxlen) ResizeStorage(n);
    Flen = n < -1 ? -1 : n;
}

void TEVT::setMaxLen(int32_t n) {
    if (n > Fmaxlen) {
        ResizeStorage(n);
        Flen = n;
    }
    Fmaxlen = n;
}

void TEVT::changeDataSize(int32_t n) {
    ResizeStorage(n);
    setLen(n);
}

void TEVT::verifyLen(int32_t n) {
    if (StorageLen() >= n) return;
    ResizeStorage(n);
    Flen = n;
}

void TEVT::SetToZero() {
    setLen(1);
    SetRawCell(0, 0);
}

// ---- element accessors ----

float TEVT::GetArrayValue(int32_t i) const {
    if (Flen <= 0 || i < 0) return 0.0f;
    return Pvalue[i % Flen];
}

void TEVT::SetArrayValue(int32_t i, float v) {
    if (i < 0) return;
    if (i >= Flen) setLen(i + 1);
    Pvalue[i] = v;
}

int32_t TEVT::GetIntegerValue() const { return Flen > 0 ? ClampToInt32(RoundClamped(Pvalue[0])) : 0; }

void TEVT::SetIntegerValue(int32_t n) {
    setLen(1);
    Pvalue[0] = static_cast<float>(n);
}

int32_t TEVT::GetIntegerArrayValue(int32_t i) const {
    if (Flen <= 0 || i < 0) return 0;
    return ClampToInt32(RoundClamped(Pvalue[i % Flen]));
}

TAlphaColor TEVT::GetColorValue() const { return Flen > 0 ? RawCell(0) : 0; }

void TEVT::SetColorValue(TAlphaColor c) {
    setLen(1);
    SetRawCell(0, c);
}

TAlphaColor TEVT::GetColorArrayValue(int32_t i) const {
    if (Flen <= 0 || i < 0) return 0;
    return RawCell(i % Flen);
}

void TEVT::SetColorArrayValue(int32_t i, TAlphaColor c) { SetCardinalArrayValue(i, c); }

uint32_t TEVT::GetCardinalValue() const { return Flen > 0 ? RawCell(0) : 0; }

void TEVT::SetCardinalValue(uint32_t c) {
    setLen(1);
    SetRawCell(0, c);
}

uint32_t TEVT::GetCardinalArrayValue(int32_t i) const { return GetColorArrayValue(i); }

void TEVT::SetCardinalArrayValue(int32_t i, uint32_t c) {
    if (i < 0) return;
    if (i >= Flen) setLen(i + 1);
    SetRawCell(i, c);
}

const TMIDI* TEVT::GetMIDIArrayValue(int32_t i) const {
    if (Flen < 1 || i < 0) return &ZeroMIDI;
    return reinterpret_cast<const TMIDI*>(Pvalue + (i % Flen));
}

void TEVT::SetMIDIArrayValue(int32_t i, const TMIDI& m) {
    if (i < 0) return;
    if (i >= Flen) setLen(i + 1);
    std::memcpy(Pvalue + i, &m, 4);
}

float TEVT::GetMultiDimValue(int32_t r, int32_t c) const {
    const int64_t k = int64_t(r) * 3 + c;
    if (k < 0 || k >= Flen) return 0.0f;
    return Pvalue[k];
}

void TEVT::SetMultiDimValue(int32_t r, int32_t c, float v) {
    const int64_t k = int64_t(r) * 3 + c;
    if (k < 0 || k >= Flen) return;
    Pvalue[k] = v;
}

TByteArray TEVT::GetBytes() const {
    TByteArray out;
    if (Flen <= 0) return out;
    out.resize(static_cast<size_t>(Flen));
    for (int32_t i = 0; i < Flen; ++i) {
        int64_t v = RoundClamped(Pvalue[i]);
        out[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    return out;
}

void TEVT::SetBytes(const TByteArray& b) {
    setLen(static_cast<int32_t>(b.size()));
    for (size_t i = 0; i < b.size(); ++i) Pvalue[i] = b[i];
}

std::u16string TEVT::GetText16() const {
    std::u16string out;
    if (Flen <= 0) return out;
    if (Pvalue[0] == 0.0f || Pvalue[0] == 1.0f) return out; // a trigger or switch value reads as no text
    out.resize(static_cast<size_t>(Flen));
    for (int32_t i = 0; i < Flen; ++i) {
        const float v = Pvalue[i];
        out[i] = v == 0.0f ? u' ' : static_cast<char16_t>(static_cast<uint64_t>(TruncClamped(v)) & 0xFFFF);
    }
    return out;
}

void TEVT::SetText16(const std::u16string& s) {
    setLen(static_cast<int32_t>(s.size()));
    for (size_t i = 0; i < s.size(); ++i) Pvalue[i] = static_cast<float>(s[i]);
}

std::string TEVT::GetText() const { return UTF16ToUTF8(GetText16()); }
void TEVT::SetText(const std::string& s) { SetText16(UTF8ToUTF16(s)); }

void TEVT::SetPointer(const void* p) {
    setLen(2);
    const uint64_t bits = reinterpret_cast<uintptr_t>(p);
    SetRawCell(0, static_cast<uint32_t>(bits));
    SetRawCell(1, static_cast<uint32_t>(bits >> 32));
}

void TEVT::SetBitmapPointer(const void* p) {
    SetPointer(p);
    setLen(3);
    Pvalue[2] = static_cast<float>(GetElapsedMs());
}

// ---- text lines ----

std::string TEVT::GetTextLine(int32_t i) {
    std::string result;
    Lock(locker, nullptr);
    try {
        if (!SLtmp) {
            SLtmp = std::make_unique<std::vector<std::string>>();
            SetLockerInfo(locker, nullptr, "SLtmp of TEVT");
        }
        ParseCommaText(GetText(), *SLtmp);
        const int32_t count = static_cast<int32_t>(SLtmp->size());
        if (i >= 0 && count > 0) result = (*SLtmp)[i % count];
    } catch (...) {
    }
    UnLock(locker);
    return result;
}

int32_t TEVT::GetTextLineCount() {
    int32_t count = 0;
    Lock(locker, nullptr);
    try {
        if (!SLtmp) {
            SLtmp = std::make_unique<std::vector<std::string>>();
            SetLockerInfo(locker, nullptr, "SLtmp of TEVT");
        }
        ParseCommaText(GetText(), *SLtmp);
        count = static_cast<int32_t>(SLtmp->size());
    } catch (...) {
    }
    UnLock(locker);
    return count;
}

void TEVT::SetTextLine(int32_t i, const std::string& s) {
    if (i < 0) return;
    Lock(locker, nullptr);
    try {
        if (!SLtmp) {
            SLtmp = std::make_unique<std::vector<std::string>>();
            SetLockerInfo(locker, nullptr, "SLtmp of TEVT");
        }
        ParseCommaText(GetText(), *SLtmp);
        if (static_cast<size_t>(i) >= SLtmp->size()) SLtmp->resize(static_cast<size_t>(i) + 1);
        (*SLtmp)[i] = s;
        SetText(JoinCommaText(*SLtmp));
    } catch (...) {
    }
    UnLock(locker);
}

// ---- copy and compare ----

void TEVT::copyto(TEVT& dest) const {
    if (&dest == this) return;
    if (dest.Flen != Flen) dest.setLen(Flen);
    if (Flen == 1)
        dest.SetRawCell(0, RawCell(0));
    else if (Flen >= 2)
        uVectorMOVEFloat(Pvalue, dest.Pvalue, Flen);
}

bool TEVT::Compare(const TEVT& other) const {
    if (Flen != other.Flen) return false;
    if (Flen <= 0) return true;
    if (Flen == 1) return RawCell(0) == other.RawCell(0);
    if (std::memcmp(Pvalue, other.Pvalue, 8) != 0) return false;
    if (Flen == 3) return Pvalue[2] == other.Pvalue[2]; // frame stamp, compared as a float
    return std::memcmp(Pvalue, other.Pvalue, size_t(Flen) * 4) == 0;
}

// ---- checks ----

bool TEVT::isArrayOfZeros() const {
    for (int32_t i = 0; i < Flen; ++i)
        if (!(Pvalue[i] == 0.0f)) return false;
    return true;
}

bool TEVT::isArrayOfOnes() const {
    for (int32_t i = 0; i < Flen; ++i)
        if (!(Pvalue[i] == 1.0f)) return false;
    return true;
}

bool TEVT::isSilence() const {
    for (int32_t i = 0; i < Flen; ++i)
        if (!(Pvalue[i] == SilenceValue)) return false;
    return true;
}

int32_t TEVT::getCRC() const {
    int64_t sum = 0;
    for (int32_t i = 0; i < Flen; ++i) sum += static_cast<int32_t>(RawCell(i));
    return static_cast<int32_t>(sum % 2147483647);
}

} // namespace tarvo

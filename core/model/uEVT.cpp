/*
 * Implements an event: a resizable row of 32-bit cells that hold floats or raw bits (colours, MIDI
 * messages, pointer halves), with a length kept apart from the storage size. An event can read
 * cells lent by another one, and lender and borrowers are linked both ways. Whatever moves or
 * frees storage first makes the borrowers own their cells. Text lines go through a scratch list
 * under the event's locker.
 */
#include "core/model/uEVT.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/uBasicUtils.h"
#include "core/base/uEngineFormat.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uLockers.h"

namespace tarvo {

namespace {

// The one all-zero message handed out for reads outside an event.
const TMIDI ZeroMIDI{};

} // namespace

// An engine format with a block size below 1 counts as 1.
int32_t EVTBlockSize() {
    const int32_t n = EngineFormatValues.BLOC;
    return n < 1 ? 1 : n;
}

static int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// ---- life cycle ----

TEVT::~TEVT() {
    destroy();
}

namespace {
std::atomic<uint32_t> GRunEventsShown{0};
}

void TEVT::NoteRunEventShown() {
    GRunEventsShown.fetch_add(1, std::memory_order_relaxed);
}

uint32_t TEVT::RunEventsShown() {
    return GRunEventsShown.load(std::memory_order_relaxed);
}

TEVT::TEVT(TEVT&& o) noexcept {
    *this = std::move(o);
}

TEVT& TEVT::operator=(TEVT&& o) noexcept {
    if (this == &o) return *this;
    destroy();
    o.DropLinks(); // the links name the events, not the storage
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
    // The locker now belongs to this event; without the null, destroying o would free it as well.
    o.locker = nullptr;
    DATA = std::move(o.DATA);
    // The pointers are taken anew from the moved storage rather than copied from o.
    SetPointers();
    FlowType = o.FlowType;
    FlowColor = o.FlowColor;
    FlowLiteColor = o.FlowLiteColor;
    MinMaxNoLimit = o.MinMaxNoLimit;
    // A zero check code makes the emptied event fail isValid until create runs again.
    o.CheckCode = 0;
    o.Flen = 0;
    o.Fmaxlen = 0;
    o.DATA.clear();
    o.SetPointers();
    return *this;
}

// Must follow every change of DATA, which may move the cells. Both pointers show the same cells,
// as floats and as raw bits.
void TEVT::SetPointers() {
    Pvalue = DATA.empty() ? nullptr : DATA.data();
    PCardinalvalue = reinterpret_cast<uint32_t*>(Pvalue);
}

// ---- lent storage ----

void TEVT::LinkLender(TEVT* Lender) {
    // Linking again to the same lender does nothing, so a borrower stands in a list only once.
    if (Lender == this || Lender == FLender) return;
    Own();
    if (FLender && FLender->FBorrowers) {
        auto& b = *FLender->FBorrowers;
        b.erase(std::remove(b.begin(), b.end(), this), b.end());
        // The list exists only while there are borrowers, so a null FBorrowers means none.
        if (b.empty()) {
            delete FLender->FBorrowers;
            FLender->FBorrowers = nullptr;
        }
    }
    FLender = Lender;
    if (!Lender) return;
    if (!Lender->FBorrowers) Lender->FBorrowers = new std::vector<TEVT*>();
    Lender->FBorrowers->push_back(this);
}

// Ends borrowing by copying the lent cells into storage of its own, with the length unchanged.
void TEVT::TakeBack() {
    // Whoever borrowed from this event reads the same lent cells: they go first.
    ReleaseBorrowers();
    // Kept before SetPointers turns Pvalue back to the own storage, after which the lent address
    // would be lost.
    const float* lent = Pvalue;
    const int32_t n = Flen;
    FBorrowed = 0;
    SetPointers();
    if (n > Fmaxlen) ResizeStorage(n);
    if (n > 0 && lent && Pvalue) std::memcpy(Pvalue, lent, static_cast<size_t>(n) * sizeof(float));
}

void TEVT::ReleaseBorrowers() {
    if (!FBorrowers) return;
    for (TEVT* b : *FBorrowers)
        b->Own();
}

void TEVT::DropLinks() {
    Own(); // also when borrowed without a link
    LinkLender(nullptr);
    if (!FBorrowers) return;
    for (TEVT* b : *FBorrowers) {
        b->Own();
        // Cleared directly: LinkLender(nullptr) on the borrower would erase it from the list this
        // loop is walking.
        b->FLender = nullptr;
    }
    delete FBorrowers;
    FBorrowers = nullptr;
}

// Makes the storage exactly n cells, at least one, and can shrink it too. Kept cells hold their
// values and new ones are 0. Flen is not touched, so the callers set it.
void TEVT::ResizeStorage(int32_t n) {
    ReleaseBorrowers(); // the storage may move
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
    // There is at least one cell even for an empty event: a length of -5 gives one cell and Flen
    // -1.
    DATA.assign(static_cast<size_t>(length < 1 ? 1 : length), 0.0f);
    SetPointers();
    Fmaxlen = static_cast<int32_t>(DATA.size());
    FOwner = owner;
    Flen = length < -1 ? -1 : length;
}

void TEVT::destroy() {
    // Comes first, because the borrowers copy their cells while these still exist.
    DropLinks();
    Pvalue = nullptr;
    PCardinalvalue = nullptr;
    Flen = 0;
    // Swapping with an empty array gives the memory back, which clear alone need not do.
    TDataArray().swap(DATA);
    Fmaxlen = 0;
    CheckCode = 0;
    SLtmp.reset();
    if (locker) FreeLocker(locker);
}

bool TEVT::isValid() const {
    bool ok = CheckCode == EVTCheckCode && Flen >= -1;
    if (!ok && ExpertPolicy.GodMode.IsOn()) traceInvalidEVT();
    return ok;
}

// Traced rather than raised: validity is checked on the block path.
void TEVT::traceInvalidEVT() const {
    TraceError("Invalid EVT", false);
}

// ---- length ----

void TEVT::ChangeLen(int32_t n) {
    Own();
    if (n == Flen) return;
    // Storage only grows here. An event cut from 10 cells to 4 and set back to 10 needs no
    // allocation, and cells 4 to 9 show their earlier values.
    if (n > Fmaxlen) ResizeStorage(n);
    Flen = n < -1 ? -1 : n;
}

void TEVT::setMaxLen(int32_t n) {
    Own();
    if (n > Fmaxlen) {
        ResizeStorage(n);
        Flen = n;
    }
    Fmaxlen = n;
}

void TEVT::changeDataSize(int32_t n) {
    Own();
    // Unlike ChangeLen this also gives memory back when n is smaller.
    ResizeStorage(n);
    setLen(n);
}

void TEVT::verifyLen(int32_t n) {
    Own();
    // With enough storage the length stays as it is; it becomes n only when the storage had to
    // grow.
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
    // Reading past the end starts over: index 7 of a length of 3 reads cell 1.
    return Pvalue[i % Flen];
}

void TEVT::SetArrayValue(int32_t i, float v) {
    Own();
    if (i < 0) return;
    // Writing past the end lengthens the event instead of wrapping as a read does.
    if (i >= Flen) setLen(i + 1);
    Pvalue[i] = v;
}

int32_t TEVT::GetIntegerValue() const {
    return Flen > 0 ? ClampToInt32(RoundClamped(Pvalue[0])) : 0;
}

void TEVT::SetIntegerValue(int32_t n) {
    setLen(1);
    Pvalue[0] = static_cast<float>(n);
}

int32_t TEVT::GetIntegerArrayValue(int32_t i) const {
    if (Flen <= 0 || i < 0) return 0;
    return ClampToInt32(RoundClamped(Pvalue[i % Flen]));
}

TAlphaColor TEVT::GetColorValue() const {
    return Flen > 0 ? RawCell(0) : 0;
}

void TEVT::SetColorValue(TAlphaColor c) {
    setLen(1);
    // Stored as bits, not as a number: a float has 24 significant bits and would round a 32-bit
    // colour.
    SetRawCell(0, c);
}

TAlphaColor TEVT::GetColorArrayValue(int32_t i) const {
    if (Flen <= 0 || i < 0) return 0;
    return RawCell(i % Flen);
}

void TEVT::SetColorArrayValue(int32_t i, TAlphaColor c) {
    SetCardinalArrayValue(i, c);
}

uint32_t TEVT::GetCardinalValue() const {
    return Flen > 0 ? RawCell(0) : 0;
}

void TEVT::SetCardinalValue(uint32_t c) {
    setLen(1);
    SetRawCell(0, c);
}

uint32_t TEVT::GetCardinalArrayValue(int32_t i) const {
    return GetColorArrayValue(i);
}

void TEVT::SetCardinalArrayValue(int32_t i, uint32_t c) {
    Own();
    if (i < 0) return;
    if (i >= Flen) setLen(i + 1);
    SetRawCell(i, c);
}

// The result points into the cells themselves, so it must not be kept across a change of the
// storage.
const TMIDI* TEVT::GetMIDIArrayValue(int32_t i) const {
    if (Flen < 1 || i < 0) return &ZeroMIDI;
    return reinterpret_cast<const TMIDI*>(Pvalue + (i % Flen));
}

void TEVT::SetMIDIArrayValue(int32_t i, const TMIDI& m) {
    Own();
    if (i < 0) return;
    if (i >= Flen) setLen(i + 1);
    std::memcpy(Pvalue + i, &m, 4);
}

float TEVT::GetMultiDimValue(int32_t r, int32_t c) const {
    // Three cells to a row: row 2, column 1 is cell 7. The 64-bit product cannot overflow for a
    // large r.
    const int64_t k = int64_t(r) * 3 + c;
    if (k < 0 || k >= Flen) return 0.0f;
    return Pvalue[k];
}

void TEVT::SetMultiDimValue(int32_t r, int32_t c, float v) {
    Own();
    const int64_t k = int64_t(r) * 3 + c;
    // A write outside the event is dropped; it does not lengthen the event as SetArrayValue does.
    if (k < 0 || k >= Flen) return;
    Pvalue[k] = v;
}

TByteArray TEVT::GetBytes() const {
    TByteArray out;
    if (Flen <= 0) return out;
    out.resize(static_cast<size_t>(Flen));
    for (int32_t i = 0; i < Flen; ++i) {
        int64_t v = RoundClamped(Pvalue[i]);
        // Limited, not wrapped: 300 gives 255 and -3 gives 0.
        out[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    return out;
}

void TEVT::SetBytes(const TByteArray& b) {
    setLen(static_cast<int32_t>(b.size()));
    for (size_t i = 0; i < b.size(); ++i)
        Pvalue[i] = b[i];
}

std::u16string TEVT::GetText16() const {
    std::u16string out;
    if (Flen <= 0) return out;
    if (Pvalue[0] == 0.0f || Pvalue[0] == 1.0f) return out; // a trigger or switch value reads as no text
    out.resize(static_cast<size_t>(Flen));
    for (int32_t i = 0; i < Flen; ++i) {
        const float v = Pvalue[i];
        // A zero cell inside the text reads as a space, so the text keeps its length.
        out[i] = v == 0.0f ? u' ' : static_cast<char16_t>(static_cast<uint64_t>(TruncClamped(v)) & 0xFFFF);
    }
    return out;
}

void TEVT::SetText16(const std::u16string& s) {
    // One cell per UTF-16 unit, so a character outside the basic plane takes two cells.
    setLen(static_cast<int32_t>(s.size()));
    for (size_t i = 0; i < s.size(); ++i)
        Pvalue[i] = static_cast<float>(s[i]);
}

std::string TEVT::GetText() const {
    return UTF16ToUTF8(GetText16());
}
void TEVT::SetText(const std::string& s) {
    SetText16(UTF8ToUTF16(s));
}

void TEVT::SetPointer(const void* p) {
    setLen(2);
    const uint64_t bits = reinterpret_cast<uintptr_t>(p);
    // Low half first, as raw bits in two cells.
    SetRawCell(0, static_cast<uint32_t>(bits));
    SetRawCell(1, static_cast<uint32_t>(bits >> 32));
}

void TEVT::SetBitmapPointer(const void* p) {
    SetPointer(p);
    setLen(3);
    // The time stamp in the third cell lets Compare tell apart two settings of the same address.
    Pvalue[2] = static_cast<float>(GetElapsedMs());
}

// ---- text lines ----

// Runs op on the scratch list loaded from the text, under the event's lock.
template <class Op> static void WithTextLines(TEVT& e, const char* procName, Op op) {
    Lock(e.locker, nullptr);
    try {
        if (!e.SLtmp) {
            e.SLtmp = std::make_unique<std::vector<std::string>>();
            SetLockerInfo(e.locker, nullptr, "SLtmp of TEVT");
        }
        *e.SLtmp = SplitCommaText(e.GetText(), true);
        op(*e.SLtmp);
    } catch (const std::exception& E) {
        // The exception ends here, so the unlock below is still reached.
        TraceExceptionProc(procName, E);
    }
    UnLock(e.locker);
}

std::string TEVT::GetTextLine(int32_t i) {
    std::string result;
    WithTextLines(*this, "GetTextLine", [&](std::vector<std::string>& items) {
        const int32_t count = static_cast<int32_t>(items.size());
        // The index wraps: with three lines, index 4 gives the second. A negative index or no
        // lines gives an empty text.
        if (i >= 0 && count > 0) result = items[i % count];
    });
    return result;
}

int32_t TEVT::GetTextLineCount() {
    int32_t count = 0;
    WithTextLines(*this, "GetTextLineCount",
                  [&](std::vector<std::string>& items) { count = static_cast<int32_t>(items.size()); });
    return count;
}

void TEVT::SetTextLine(int32_t i, const std::string& s) {
    Own();
    if (i < 0) return;
    WithTextLines(*this, "SetTextLine", [&](std::vector<std::string>& items) {
        // Lines missing before i are added as empty ones.
        if (static_cast<size_t>(i) >= items.size()) items.resize(static_cast<size_t>(i) + 1);
        items[i] = s;
        SetText(JoinCommaText(items, true));
    });
}

// ---- copy and compare ----

void TEVT::copyto(TEVT& dest) const {
    if (&dest == this) return;
    dest.Own();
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
    // The first two cells decide most cheaply and hold the whole of a pointer. As bits are
    // compared, 0.0 and -0.0 count as different.
    if (std::memcmp(Pvalue, other.Pvalue, 8) != 0) return false;
    if (Flen == 3) return Pvalue[2] == other.Pvalue[2]; // frame stamp, compared as a float
    return std::memcmp(Pvalue, other.Pvalue, size_t(Flen) * 4) == 0;
}

// ---- checks ----

bool TEVT::isArrayOfZeros() const {
    // An event without cells passes this test, and the two below as well.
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
    for (int32_t i = 0; i < Flen; ++i)
        sum += static_cast<int32_t>(RawCell(i));
    return static_cast<int32_t>(sum % 2147483647);
}

} // namespace tarvo

#pragma once
// The event record TEVT: the one value that every wire, inlet, outlet and bus
// carries. Its storage is always an array of 32-bit float cells; numbers and
// audio take one float per cell, text one UTF-16 code unit per cell, colours,
// 32-bit integers and MIDI messages the raw bits of a cell, a pointer two cells
// and a video frame reference three.
//
// An event is not synchronised: the thread that processes its owner writes it
// during the block. Only the text-line operations take the event's own lock.
// In steady state nothing allocates: the storage only grows, never shrinks on
// a length change, and no operation on the block path throws.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/uAlignedArray.h"
#include "core/base/uMaths.h"
#include "core/base/uPointTypes.h"
#include "core/model/uFlowTypes.h"

namespace tarvo {

class TuLocker;

inline constexpr int32_t EVTCheckCode = 0xABC123;
// Audio blocks that are to be silent hold this rather than 0.
inline constexpr float SilenceValue = 1e-10f;

// One MIDI message, one per cell.
struct TMIDI {
    uint8_t Channel;
    uint8_t Msg; // status byte
    uint8_t Data1;
    uint8_t Data2;
};
static_assert(sizeof(TMIDI) == 4);

// A cell seen as four bytes.
struct T32BIT {
    uint8_t dummy1, dummy2, dummy3, dummy4;
};

struct TuPixelF {
    float R, G, B, A;
};

struct TuILDAFrameLine {
    float X, Y, Z;
    TAlphaColor Color;
};

struct TPointer {
    void* val;
};

using TCardinalArray = std::vector<uint32_t>;
using TByteArray = std::vector<uint8_t>;
using TColorArray = std::vector<TAlphaColor>;
using TLongBoolArray = std::vector<int32_t>;
using TDoubleArray = std::vector<double>;
using TArrayOfPrecisionArray = std::vector<float*>;
using TArrayMIDI = std::vector<TMIDI>;
using TPointFArray = std::vector<TPointF>;
using TuILDAFrameArray = std::vector<TuILDAFrameLine>;
using PTDataArray = TDataArray*;
using PTMIDI = TMIDI*;

// The block size of the engine in samples (BLOC of the global settings), at least 1.
int32_t EVTBlockSize();

// The fields every delivery and block reads (length, data pointer, flow type,
// limits) come first and the record starts a cache line, so that they share
// one line: a patch touches thousands of events per block.
//
// Lent storage: an event may read another event's storage instead of its own
// (the processing list lends a wire's source outlet to the one inlet it feeds,
// so that the block copies nothing). LinkLender ties the two while the list
// stands (patch lock); BorrowFrom, once per block, takes the lender's current
// length and cells. Every change through a member first takes the value back
// into the event's own storage (Own), and a lender does the same for its
// borrowers before its storage moves or goes, so no event ever points at
// storage that is freed. Code that writes cells through Pvalue must call Own
// first on an event that may be lent to (an inlet).
class alignas(64) TEVT {
  public:
    int32_t CheckCode = 0;
    int32_t Flen = 0;    // -1 NULL, 0 empty
    int32_t Fmaxlen = 0; // recorded capacity
    int32_t MinMaxNoLimit = 0;
    float* Pvalue = nullptr;
    uint32_t* PCardinalvalue = nullptr;
    TFlowType FlowType{DATA_FLOAT};
    float FMin = 0;
    float FMax = 0;
    float FAudioPeak = 0;
    float FLastSmoothValue = 0;
    TAlphaColor FlowColor = 0;
    TAlphaColor FlowLiteColor = 0;
    // On the first line, read by every change and every lend:
    uint8_t FBorrowed = 0; // the cells are the lender's
    // 0 when the control that shows this event is known to be hidden, so a
    // value lent to it needs no repaint request (the control sets it).
    std::atomic<uint8_t> FShown{1};
    // 1 while a run of the processing list hands this outlet's or inlet's
    // blocks on without it (see TPatchProcessor): the event keeps an earlier
    // value while hidden and takes the block's value at display rate while
    // shown, so showing it asks for the value at once (NoteRunEventShown).
    std::atomic<uint8_t> FInRun{0};
    uint8_t FSpare = 0;
    void* FOwner = nullptr;
    std::unique_ptr<std::vector<std::string>> SLtmp; // scratch list of the text-line operations
    TuLocker* locker = nullptr;                      // the event's own lock, created on first use
    TDataArray DATA;                                 // storage, never shorter than one cell once created
    TEVT* FLender = nullptr;                         // the event this one may borrow from
    std::vector<TEVT*>* FBorrowers = nullptr;        // the events that may borrow from this one

    // A record in the not-created state; call create before use.
    TEVT() = default;
    TEVT(void* owner, int32_t length) { create(owner, length); }
    ~TEVT();
    TEVT(const TEVT&) = delete;
    TEVT& operator=(const TEVT&) = delete;
    TEVT(TEVT&& other) noexcept;
    TEVT& operator=(TEVT&& other) noexcept;

    // Life cycle and validity.
    void create(void* owner, int32_t length);
    void destroy();
    bool isValid() const;
    bool isDestroyed() const { return CheckCode != EVTCheckCode || Flen < -1; }
    void traceInvalidEVT() const;

    // Lent storage (see the class comment). LinkLender(nullptr) unlinks.
    void LinkLender(TEVT* Lender);
    void BorrowFrom(const TEVT& Lender) {
        // Unchanged since the last block: the line stays clean.
        if (FBorrowed && Pvalue == Lender.Pvalue && Flen == Lender.Flen) return;
        Flen = Lender.Flen;
        Pvalue = Lender.Pvalue;
        PCardinalvalue = Lender.PCardinalvalue;
        FBorrowed = 1;
    }
    // The value back into the event's own storage, before any change.
    void Own() {
        if (FBorrowed) TakeBack();
    }
    bool Borrowed() const { return FBorrowed != 0; }
    // Counts the events of runs that were shown since the program started; a
    // processing list with runs gives its shown events their value at the
    // next block when the count moved.
    static void NoteRunEventShown();
    static uint32_t RunEventsShown();

    // Length and capacity.
    void setLen(int32_t n) {
        if (n == Flen && !FBorrowed) return;
        ChangeLen(n);
    }
    void setMaxLen(int32_t n);
    void changeDataSize(int32_t n);
    void verifyLen(int32_t n);
    void Clear() { setLen(0); }
    void SetNULL() { setLen(-1); }
    void SetToZero();
    int32_t StorageLen() const { return static_cast<int32_t>(DATA.size()); }

    // Element accessors. Reads of an empty or NULL event give the empty value.
    float GetArrayValue(int32_t i) const;
    void SetArrayValue(int32_t i, float v);
    float GetValue() const { return Flen > 0 ? Pvalue[0] : 0.0f; }
    int32_t GetIntegerValue() const;
    void SetIntegerValue(int32_t n);
    int32_t GetIntegerArrayValue(int32_t i) const;
    TAlphaColor GetColorValue() const;
    void SetColorValue(TAlphaColor c);
    TAlphaColor GetColorArrayValue(int32_t i) const;
    void SetColorArrayValue(int32_t i, TAlphaColor c);
    uint32_t GetCardinalValue() const;
    void SetCardinalValue(uint32_t c);
    uint32_t GetCardinalArrayValue(int32_t i) const;
    void SetCardinalArrayValue(int32_t i, uint32_t c);
    const TMIDI* GetMIDIArrayValue(int32_t i) const;
    void SetMIDIArrayValue(int32_t i, const TMIDI& m);
    float GetMultiDimValue(int32_t r, int32_t c) const;
    void SetMultiDimValue(int32_t r, int32_t c, float v);
    TByteArray GetBytes() const;
    void SetBytes(const TByteArray& b);
    // Text as UTF-8; the cells hold UTF-16 code units.
    std::string GetText() const;
    void SetText(const std::string& s);
    std::u16string GetText16() const;
    void SetText16(const std::u16string& s);
    void SetPointer(const void* p);
    void SetBitmapPointer(const void* p);

    // Text lines: the text read as comma-separated items (under the event's lock).
    std::string GetTextLine(int32_t i);
    int32_t GetTextLineCount();
    void SetTextLine(int32_t i, const std::string& s);

    // Copy and compare.
    void copyto(TEVT& dest) const;
    bool Compare(const TEVT& other) const;

    // Checks and checksum.
    bool isArrayOfZeros() const;
    bool isArrayOfOnes() const;
    bool isSilence() const;
    int32_t getCRC() const;

    // Audio block preparation.
    void ClearAudio();
    void Denormalize();
    void FullDenormalize();
    void FadeInAudio();
    void FadeOutAudio();
    void FadeInAudioLong(int32_t n);
    void FadeOutAudioLong(int32_t n);

    // Level and smoothing.
    float CalcAudioPeak();
    void SmoothEVTAudioRate(float c);
    void SmoothEVTDataRate(float c);
    float MaxEVT() const;

    // Scalar arithmetic on all valid cells.
    void Add(float x);
    void Mult(float x);
    void MultAudio(float x);
    void FillValue(float x);
    void Erase();
    void Round();
    void Reverse();
    void Randomize();
    void MIDInoteToFreq();
    void Clip(float min, float max);

    // Event-with-event arithmetic, with scalar broadcast.
    void AddEVT(const TEVT& other);
    void MultEVTAudio(const TEVT& gain);
    void ClipEVTTo(TEVT& dest, float min, float max) const;

    // Sequence editing.
    void InsertValue(int32_t pos, float v);
    void DeleteValue(int32_t pos);
    void AppendValue(float v);
    void ConcatValue(float v);
    void ConcatMIDI(const TMIDI& m);
    void ConcatEVT(const TEVT& other);
    void ConcatEVTWithComma(const TEVT& other);
    void Enqueue(const TEVT& other);
    bool Contains(uint32_t c) const;

    // Text forms by flow type. Formats are only the named ones: "" or "%g",
    // "%.0f" to "%.5f" for numbers, "$%.8x" / "%.8x" / "$%2.2x" for raw bits.
    std::string ToText(int32_t maxCount, const std::string& format);
    std::string EVTtoString(int32_t maxCount, const std::string& format) const;
    std::string EVTPointerToString(int32_t maxCount, const std::string& format) const;
    std::string EVTHexaToString(int32_t maxCount, const std::string& format) const;

    // Raw bits of cell i (no bounds check: callers stay inside the length).
    uint32_t RawCell(int32_t i) const {
        uint32_t bits;
        std::memcpy(&bits, Pvalue + i, 4);
        return bits;
    }
    void SetRawCell(int32_t i, uint32_t bits) {
        Own();
        std::memcpy(Pvalue + i, &bits, 4);
    }

  private:
    void ResizeStorage(int32_t n);
    void SetPointers();
    void TakeBack();
    void ChangeLen(int32_t n);
    // Before this event's storage moves or goes: every borrower takes its value back.
    void ReleaseBorrowers();
    // Unlinks from the lender and from every borrower, each keeping its value.
    void DropLinks();
};

using PTEVT = TEVT*;
using PPTEVT = TEVT**;
using TEVTArray = std::vector<TEVT>;

// Number of cells an operand brings to a two-operand operation: absent (-1 or 0),
// scalar (1) or array (2 or more).
inline bool EVTAbsent(const TEVT& e) {
    return e.Flen <= 0;
}

} // namespace tarvo

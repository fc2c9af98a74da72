#pragma once
// TuLTCCoder: linear timecode on an audio block, both ways. The encoder writes
// 80-bit biphase-mark frames as a square wave of +-1.0 (frames of
// Round(rate / fps) samples, each bit Trunc(p * 80 / S) of its frame position
// p); the decoder reads any speed and either direction through libltc and
// gives the frame's time at the master frame rate. Each module owns one coder
// and uses one direction of it.
//
// Threads: everything runs on the patch's processing thread (Process), except
// construction and destruction. Encode and Decode are real-time safe: no
// allocation, no lock, no I/O (the libltc decoder is made at construction).
//
// libltc is opened by soname when the first coder is made, not linked;
// without it coders decode nothing (encoding is our own) and LtcLibraryError
// says why.
#include <array>
#include <cstdint>
#include <string>

struct LTCDecoder;

namespace tarvo {

inline constexpr const char* LtcSoname = "libltc.so.11";
struct TLtcApi;
// Opens this library instead; false, changing nothing, once tried (tests).
bool SetLtcLibraryName(const std::string& AName);
// Why coders decode nothing; empty while the library is bound or not yet tried.
std::string LtcLibraryError();

class TEVT;

// The frame bits, reversed: LTCBlock[i] holds LTC bit 79 - i.
using TLTCArray = std::array<uint8_t, 80>;

// What one block of either direction reads of the engine and the master synchro.
struct TLTCClock {
    double SampleRate = 48000;
    float FrameRate = 25;     // the master frame rate
    double TimecodePosMs = 0; // the master timecode position (encoder)
    int32_t BlockSize = 64;   // samples written by the encoder
};
// The engine's sample rate and block size with the master synchro's frame rate and position.
TLTCClock MasterLTCClock();

// The positions of the time values in LTCBlock and their weights.
struct TLTCField {
    const uint8_t* Pos;
    const uint8_t* Weight;
    int32_t Count;
};
enum TLTCFieldIndex { ltcFrames, ltcSeconds, ltcMinutes, ltcHours };
const TLTCField& LTCField(TLTCFieldIndex AField);
// The sync word as LTCBlock[0..15].
extern const uint8_t LTCSyncWord[16];

class TuLTCCoder {
  public:
    TuLTCCoder();
    ~TuLTCCoder();
    TuLTCCoder(const TuLTCCoder&) = delete;
    TuLTCCoder& operator=(const TuLTCCoder&) = delete;

    // One block of LTC into P (its length becomes the block size); the frame's
    // time is the master position plus AOffset, taken at the frame's first
    // sample. Real-time safe.
    void TimecodeEncode_LTC(TEVT& P, double AOffset, const TLTCClock& AClock);
    void TimecodeEncode_LTC(TEVT& P, double AOffset);
    // Reads P (its current length); for each complete frame sets
    // TimecodeResult to AOffset plus the frame's time at AFrameRate (the last
    // one of the block wins) and leaves it untouched otherwise. Samples while
    // the running level is at or below 0.05 reach the decoder as silence.
    // Real-time safe.
    void TimecodeDecode_LTC(const TEVT& P, double AOffset, double& TimecodeResult, float AFrameRate);
    void TimecodeDecode_LTC(const TEVT& P, double AOffset, double& TimecodeResult);

    // Writes the time fields and the sync word of AMs at AFps into LTCBlock.
    void BuildFrame(double AMs, float AFps);
    // The value of one time field as LTCBlock holds it.
    int32_t ReadField(TLTCFieldIndex AField) const;

    // ---- Decoder state ----
    float LTCAvrEnvelop = 0; // running average of the absolute input level
    // ---- Frame bits ----
    TLTCArray LTCBlock{};
    // ---- Encoder state ----
    // -1 so the very first sample starts bit 0 like every later frame does.
    int32_t OldArrayPos = -1;
    float signe = 1.0f;
    // Sample counts run on 64 bits: a 32-bit count overflows after about 12
    // hours at 48 kHz.
    int64_t GlobalPos = 0;
    int64_t nextSwitchPos = -1;
    float OldVal = 0;
    int32_t CurrentLTCpos = 0;

  private:
    const TLtcApi* FLtc = nullptr; // bound whenever FDecoder is made
    LTCDecoder* FDecoder = nullptr;
    int64_t FDecodedSamples = 0; // libltc's position count
};

} // namespace tarvo

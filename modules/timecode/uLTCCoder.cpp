#include "modules/timecode/uLTCCoder.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>

#include "core/files/uLazyLibrary.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {

constexpr uint8_t T6[] = {20, 10, 8, 4, 2, 1};
constexpr uint8_t T7[] = {40, 20, 10, 8, 4, 2, 1};
constexpr uint8_t FramesPos[] = {70, 71, 76, 77, 78, 79};
constexpr uint8_t SecondsPos[] = {53, 54, 55, 60, 61, 62, 63};
constexpr uint8_t MinutesPos[] = {37, 38, 39, 44, 45, 46, 47};
constexpr uint8_t HoursPos[] = {22, 23, 28, 29, 30, 31};
constexpr TLTCField Fields[] = {
    {FramesPos, T6, 6}, {SecondsPos, T7, 7}, {MinutesPos, T7, 7}, {HoursPos, T6, 6}};

constexpr float LevelGate = 0.05f;
constexpr double FrameBoundaryNudgeMs = 1e-6;
constexpr int32_t DecodeChunk = 256; // samples handed to libltc at a time
constexpr int DecoderQueue = 32;     // frames libltc keeps between two reads

// Frames per second that make sense for a frame length; anything else reads 25.
float SaneFps(float AFps) {
    return std::isfinite(AFps) && AFps >= 1.0f ? AFps : 25.0f;
}

} // namespace

const uint8_t LTCSyncWord[16] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};

const TLTCField& LTCField(TLTCFieldIndex AField) {
    return Fields[AField];
}

TLTCClock MasterLTCClock() {
    TLTCClock c;
    c.SampleRate = TarvoSettings.SampleRate;
    c.BlockSize = TarvoSettings.BLOC;
    c.FrameRate = MasterFrameRate();
    if (TuSynchroPanel* s = MasterSynchro()) c.TimecodePosMs = s->GlobTimecodePos;
    return c;
}

// libltc, opened by soname when the first coder is made instead of being
// linked; the entries we call, named without the "ltc_decoder_" prefix.
struct TLtcApi {
    decltype(&::ltc_decoder_create) create;
    decltype(&::ltc_decoder_free) free;
    decltype(&::ltc_decoder_write_float) write_float;
    decltype(&::ltc_decoder_read) read;
};

namespace {

bool Bind(TLtcApi& a, TLibHandle h) {
    return BindLibraryEntry(a.create, "ltc_decoder_create", h) &&
           BindLibraryEntry(a.free, "ltc_decoder_free", h) &&
           BindLibraryEntry(a.write_float, "ltc_decoder_write_float", h) &&
           BindLibraryEntry(a.read, "ltc_decoder_read", h);
}

TLazyLibrary<TLtcApi>& LtcLibrary() {
    // Never destroyed: coders of modules freed at exit still free their decoders.
    static auto* lib = new TLazyLibrary<TLtcApi>(LtcSoname, "LTC can not be read", &Bind);
    return *lib;
}

} // namespace

bool SetLtcLibraryName(const std::string& AName) {
    return LtcLibrary().SetName(AName);
}

std::string LtcLibraryError() {
    return LtcLibrary().Error();
}

TuLTCCoder::TuLTCCoder() {
    const TLTCClock c = MasterLTCClock();
    const int apv = std::max(1, static_cast<int>(std::nearbyint(c.SampleRate / SaneFps(c.FrameRate))));
    FLtc = LtcLibrary().Get();
    if (FLtc) FDecoder = FLtc->create(apv, DecoderQueue);
}

TuLTCCoder::~TuLTCCoder() {
    if (FDecoder) FLtc->free(FDecoder);
}

void TuLTCCoder::BuildFrame(double AMs, float AFps) {
    // A time on a frame boundary (k * 1000 / fps, summed block by block)
    // lands a hair either side of it; without the nudge the frame number
    // repeats or skips at random.
    const TTimecodeFields t =
        MsToTimecode(AMs >= 0 ? AMs + FrameBoundaryNudgeMs : AMs - FrameBoundaryNudgeMs, AFps);
    const int32_t values[] = {t.frames, t.seconds, t.minutes, t.hours};
    for (int f = 0; f < 4; ++f) {
        int32_t v = values[f];
        const TLTCField& d = Fields[f];
        for (int32_t i = 0; i < d.Count; ++i)
            LTCBlock[d.Pos[i]] = 0;
        for (int32_t i = 0; i < d.Count; ++i)
            if (v >= d.Weight[i]) {
                LTCBlock[d.Pos[i]] = 1;
                v -= d.Weight[i];
            }
    }
    std::copy(std::begin(LTCSyncWord), std::end(LTCSyncWord), LTCBlock.begin());
}

int32_t TuLTCCoder::ReadField(TLTCFieldIndex AField) const {
    const TLTCField& d = Fields[AField];
    int32_t v = 0;
    for (int32_t i = 0; i < d.Count; ++i)
        if (LTCBlock[d.Pos[i]]) v += d.Weight[i];
    return v;
}

void TuLTCCoder::TimecodeEncode_LTC(TEVT& P, double AOffset, const TLTCClock& AClock) {
    const double perFrame = AClock.SampleRate / SaneFps(AClock.FrameRate);
    const int32_t S = std::max(80, static_cast<int32_t>(std::nearbyint(perFrame)));
    const int64_t halfBit = static_cast<int64_t>(std::nearbyint(perFrame / 80)) / 2;
    const int32_t n = std::max(0, AClock.BlockSize);
    P.setLen(n);
    float* out = P.Pvalue;
    // Sample by sample the level only changes at a bit boundary, a frame start
    // or a 1 bit's middle: each pass handles one such sample, then fills the
    // run of samples up to the next one.
    int32_t i = 0;
    while (i < n) {
        if (CurrentLTCpos >= S) CurrentLTCpos = 0;
        if (CurrentLTCpos == 0) BuildFrame(AClock.TimecodePosMs + AOffset, AClock.FrameRate);
        const int32_t b = static_cast<int32_t>(int64_t(CurrentLTCpos) * 80 / S);
        if (b != OldArrayPos || (nextSwitchPos != -1 && GlobalPos > nextSwitchPos)) {
            signe = -signe;
            nextSwitchPos = -1;
            if (LTCBlock[79 - b] == 1) nextSwitchPos = GlobalPos + halfBit;
        }
        // The first frame position of the next bit (ceil((b + 1) * S / 80)), or the frame's end.
        const int32_t bitEnd = b >= 79 ? S : static_cast<int32_t>((int64_t(b + 1) * S + 79) / 80);
        int64_t run = bitEnd - CurrentLTCpos;
        if (nextSwitchPos != -1) run = std::min<int64_t>(run, nextSwitchPos + 1 - GlobalPos);
        run = std::clamp<int64_t>(run, 1, n - i);
        std::fill_n(out + i, run, signe);
        OldVal = signe;
        i += static_cast<int32_t>(run);
        GlobalPos += run;
        CurrentLTCpos += static_cast<int32_t>(run);
        OldArrayPos = b;
    }
}

void TuLTCCoder::TimecodeEncode_LTC(TEVT& P, double AOffset) {
    TimecodeEncode_LTC(P, AOffset, MasterLTCClock());
}

void TuLTCCoder::TimecodeDecode_LTC(const TEVT& P, double AOffset, double& TimecodeResult, float AFrameRate) {
    if (!FDecoder || P.Flen <= 0 || !P.Pvalue) return;
    float chunk[DecodeChunk];
    for (int32_t start = 0; start < P.Flen; start += DecodeChunk) {
        const int32_t m = std::min(DecodeChunk, P.Flen - start);
        for (int32_t i = 0; i < m; ++i) {
            float x = P.Pvalue[start + i];
            if (!std::isfinite(x)) x = 0;
            LTCAvrEnvelop = LTCAvrEnvelop * 0.999f + std::fabs(x) * 0.001f;
            chunk[i] = LTCAvrEnvelop <= LevelGate ? 0.0f : std::clamp(x, -1.0f, 1.0f);
        }
        FLtc->write_float(FDecoder, chunk, static_cast<size_t>(m), FDecodedSamples);
        FDecodedSamples += m;
    }
    LTCFrameExt f;
    while (FLtc->read(FDecoder, &f) > 0) {
        const LTCFrame& l = f.ltc;
        const int32_t frames = l.frame_tens * 10 + l.frame_units, seconds = l.secs_tens * 10 + l.secs_units,
                      minutes = l.mins_tens * 10 + l.mins_units, hours = l.hours_tens * 10 + l.hours_units;
        TimecodeResult = AOffset + TimecodeToMs(frames, seconds, minutes, hours, AFrameRate);
    }
}

void TuLTCCoder::TimecodeDecode_LTC(const TEVT& P, double AOffset, double& TimecodeResult) {
    TimecodeDecode_LTC(P, AOffset, TimecodeResult, MasterFrameRate());
}

} // namespace tarvo

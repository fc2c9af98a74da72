// TuVuMeter: blocks in, the level step, and the display text.
#include "controls/standard/uVuMeter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "controls/base/uControlMessages.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {
// The clip reading is already taken (CalcAudioPeak's own step).
constexpr float NoLargest = -3.0e38f;

// The smallest and the largest sample of a block in one pass (ALen >= 1).
void BlockExtremes(const float* p, int32_t n, float& ALo, float& AHi) {
    int32_t i = 0;
    float lo = p[0], hi = p[0];
#if defined(__SSE2__)
    if (n >= 8) {
        __m128 l0 = _mm_loadu_ps(p), h0 = l0, l1 = _mm_loadu_ps(p + 4), h1 = l1;
        for (i = 8; i + 8 <= n; i += 8) {
            const __m128 a = _mm_loadu_ps(p + i), b = _mm_loadu_ps(p + i + 4);
            l0 = _mm_min_ps(l0, a);
            h0 = _mm_max_ps(h0, a);
            l1 = _mm_min_ps(l1, b);
            h1 = _mm_max_ps(h1, b);
        }
        alignas(16) float ls[4], hs[4];
        _mm_store_ps(ls, _mm_min_ps(l0, l1));
        _mm_store_ps(hs, _mm_max_ps(h0, h1));
        for (int k = 0; k < 4; ++k) {
            lo = std::min(lo, ls[k]);
            hi = std::max(hi, hs[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    ALo = lo;
    AHi = hi;
}
// 20 log10 of 1 + i / 2048 for i = 0 to 2048: the decibels within one octave,
// read with a straight line between two entries (off by 3e-7 dB at most).
constexpr int32_t DBTableBits = 11;
struct TOctaveDB {
    float V[(1 << DBTableBits) + 1];
    TOctaveDB() {
        for (int32_t i = 0; i <= (1 << DBTableBits); ++i)
            V[i] = float(20.0 * std::log10(1.0 + double(i) / double(1 << DBTableBits)));
    }
};
const TOctaveDB OctaveDB;
constexpr float DBPerOctave = 6.0205999132796239f; // 20 log10(2)
} // namespace

float VuDBOfGain(float AGain) {
    const uint32_t bits = std::bit_cast<uint32_t>(AGain);
    const uint32_t e = bits >> 23; // the sign is 0 for a positive gain
    // Zero, subnormal, negative, infinite and NaN gains: as GainToDB has them.
    if (e == 0 || e >= 255) return GainToDB(AGain);
    constexpr int32_t shift = 23 - DBTableBits;
    const uint32_t m = bits & 0x7FFFFFu;
    const uint32_t i = m >> shift;
    const float f = float(m & ((1u << shift) - 1)) * (1.0f / float(1u << shift));
    const float a = OctaveDB.V[i], b = OctaveDB.V[i + 1];
    return float(int32_t(e) - 127) * DBPerOctave + (a + f * (b - a));
}

TuVuMeter::TuVuMeter(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuFader(AOwner, L, T, W, H, Capt) {}

TuVuMeter::~TuVuMeter() = default;

TuVuMeter* TuVuMeter::CreateHorPCM(TuComponent* AOwner, const std::string& Capt, float L, float T,
                                   int32_t AMaxLen) {
    auto* m = new TuVuMeter(AOwner, L, T, 160, 7, Capt);
    m->EVT->setMaxLen(AMaxLen > 0 ? AMaxLen : int32_t(TarvoSettings.MAXBLOC));
    m->EVT->setLen(TarvoSettings.BLOC);
    m->SetFlowType(AUDIO);
    m->ShowCursor = m->ShowValue = m->ShowFader = LongBoolTrue;
    m->SetShowCaption(true);
    m->FormatString = "%.1f";
    m->DefaultWidth = 160;
    m->DefaultHeight = 7;
    m->CanAnimate = 0;
    m->SetBorderWidth(0);
    m->SetShowBorder(false);
    m->SetRoundSize(0);
    m->ShowCursor = 0;
    m->FEnabled.store(0, std::memory_order_relaxed);
    m->SetEditEnabled(false);
    m->DontNeedSave = LongBoolTrue;
    m->ShowBrackets = 0;
    m->ValueFontSizeFactor = m->CaptionFontSizeFactor = 1;
    m->FaderColor = Palette(clAudioFlow);
    m->CanBeSymmetric = 0;
    return m;
}

TuVuMeter* TuVuMeter::CreateVertPCM(TuComponent* AOwner, const std::string& Capt, float L, float T) {
    TuVuMeter* m = CreateHorPCM(AOwner, Capt, L, T);
    m->SetVertical(true);
    return m;
}

void TuVuMeter::SetEVTValue(TEVT* PEV) {
    if (!PEV) return;
    if (FAddInsteadCopy.load(std::memory_order_acquire)) {
        LockAddInsteadCopy->Acquire();
        EVT->AddEVT(*PEV);
        LockAddInsteadCopy->Release();
    } else {
        PEV->copyto(*EVT);
    }
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
}

void TuVuMeter::SetEVTValueAndMult(TEVT* PEV, float ACoeff) {
    if (!PEV) return;
    PEV->MultAudio(ACoeff);
    SetEVTValue(PEV);
}

void TuVuMeter::SetValue(float Avalue, bool) {
    EVT->setLen(1);
    EVT->Pvalue[0] = Avalue;
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
}

void TuVuMeter::SetAddInsteadCopy(bool V) {
    // Switching off keeps the lock: a block being summed still holds it.
    if (V && !LockAddInsteadCopy) LockAddInsteadCopy = std::make_unique<TuLocker>(this, "VuMeterAdd");
    FAddInsteadCopy.store(V, std::memory_order_release);
}

float TuVuMeter::TestClip() {
    // The largest signed value, made positive: a deep negative sample alone never clips.
    const float r = std::fabs(EVT->MaxEVT()) * GlobalMPYfactor;
    const double now = TarvoSettings.TickCountMs;
    if (now >= LastTimeClipHold) {
        if (r > 1) {
            Clipping = true;
            LastTimeClipHold = now + VuHoldMs;
        } else {
            Clipping = false;
        }
    }
    return r;
}

float TuVuMeter::ApplyLevels(float APeak, float ALargest) {
    peak = GlobalMPYfactor * APeak;
    const double now = TarvoSettings.TickCountMs;
    if (ALargest != NoLargest && now >= LastTimeClipHold) {
        Clipping = std::fabs(ALargest) * GlobalMPYfactor > 1;
        if (Clipping) LastTimeClipHold = now + VuHoldMs;
    }
    if (peak > lastPeak) {
        lastPeak = peak;
        LastTimePeakHold = now + VuHoldMs;
    } else if (now >= LastTimePeakHold) {
        lastPeak *= VuDecay;
    }
    // A level unchanged since the last conversion keeps its decibels and bar
    // position: the conversion is the dearest part of the step. The bar is
    // compared too: painting and the faders' own paths also set it.
    if (peak != FConvertedPeak || DisplayValue != FConvertedDB || FFaderPosition != FConvertedPosition) {
        DisplayValue = VuDBOfGain(peak);
        FFaderPosition = VuPositionOfDB(DisplayValue);
        FConvertedPeak = peak;
        FConvertedDB = DisplayValue;
        FConvertedPosition = FFaderPosition;
    }
    Publish(FFaderPosition, peak, DisplayValue);
    return peak;
}

void TuVuMeter::Publish(float APosition, float APeak, float ADB) {
    FShownPosition.store(APosition, std::memory_order_relaxed);
    FShownPeak.store(APeak, std::memory_order_relaxed);
    FShownDB.store(ADB, std::memory_order_relaxed);
}

void TuVuMeter::RefreshText() {
    if (Shown().DB != FFormattedDB || FormatString != FFormattedWith || DisplayedValueFontColor != ValueFontColor)
        UpdDisp();
}

float TuVuMeter::CalcAudioPeak() {
    const float p = EVT->CalcAudioPeak();
    TestClip();
    return ApplyLevels(p, NoLargest);
}

float TuVuMeter::MeasureBlock(const float* ABlock, int32_t ALen) {
    float level = 0, largest = 0;
    if (ABlock && ALen == 1) {
        level = std::fabs(ABlock[0]);
        largest = ABlock[0];
    } else if (ABlock && ALen > 1) {
        float lo = 0;
        BlockExtremes(ABlock, ALen, lo, largest);
        level = std::max(largest, -lo);
    }
    // The decay of the event's own peak step.
    FBlockPeak *= 0.92f;
    if (level >= FBlockPeak) FBlockPeak = std::min(level, 1000000.0f);
    return ApplyLevels(FBlockPeak, largest);
}

void TuVuMeter::SetToZero() {
    peak = 0;
    if (EVT->Flen > 0) EVT->Pvalue[0] = 0;
    NeedUpdate = LongBoolTrue;
    NeedFullRepaint = LongBoolTrue;
}

void TuVuMeter::uPaintIfChanged() {
    if (IsDestroyed() || !isVisibleAndParentsVisible()) return;
    CalcAudioPeak();
    PostPaintIfMoved();
}

void TuVuMeter::PostPaintIfMoved() {
    const float p = FShownPosition.load(std::memory_order_relaxed);
    if (p == FPostedPosition) return;
    FPostedPosition = p;
    NeedFullRepaint = LongBoolTrue;
    if (TuMessagesHandler* h = MessagesHandler(qtGraphic))
        h->uPostMessage(this, this, MakeCallBack<&TuControlBase::CallBackPaint>(this), MsgControl, 0, 0, 0);
}

void TuVuMeter::UpdDisp() {
    if (!GetVisible()) return;
    if (ShowValue) {
        const float db = Shown().DB;
        FFormattedDB = db;
        FFormattedWith = FormatString;
        // Formatted through the event's own (checked) formatter: the format is a saved setting.
        TEVT level;
        level.setLen(1);
        level.Pvalue[0] = db;
        ValueText = level.EVTtoString(1, FormatString);
        TxtToDisp = ValueText;
    }
    DisplayedValueFontColor = ValueFontColor;
}

void TuVuMeter::SetQuickColor(TAlphaColor Col) {
    TuFader::SetQuickColor(Col);
    FaderColor = Palette(clAudioFlow);
}

} // namespace tarvo

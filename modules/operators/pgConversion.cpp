// Unit conversions and scaling: normalised controls to and from a frequency
// curve, MIDI notes to and from frequencies (snapped into a scale), rounding
// to the semitone, gains to and from decibels, semitones to and from speed
// ratios, and the power and exponential shapers. The constants are the
// system's own, kept as written so that stored patches give the same values.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/operators/pgOneInput.h"
#include "modules/operators/pgScales.h"

namespace tarvo {

namespace {

// ln 2205. LinearToFreq and FreqToLinear share it and the literal 2205, and they stay inverses
// only while the two agree.
constexpr float LnOf2205 = 7.6984827878809f;
constexpr float Note0Hz = 8.175798915f;    // MIDI note 0
constexpr float SemitoneLn = 0.057762265f; // ln 2 / 12
constexpr float InvNote0Hz = 0.12231220585f;
constexpr float SemitonesPerLn = 17.3123405046f; // 12 / ln 2
constexpr float DbLn = 0.11512925f;              // ln 10 / 20
constexpr float Ln2 = 0.6931472f;

// NaN falls on the 0 side of every limit.
float LinearToFreq(float x) {
    x = x > 0 ? (x < 1 ? x : 1.0f) : 0.0f;
    // The result is normalised, not in Hz. The -1 makes x = 0 give exactly 0, and x = 1 gives
    // 2204/2205, just under 1. In between the curve is strongly bent: x = 0.5 gives (46.96 - 1) /
    // 2205, about 0.021.
    return (std::exp(LnOf2205 * x) - 1.0f) / 2205.0f;
}
float FreqToLinear(float y) {
    // Only the lower side is limited, which keeps the logarithm's argument at 1 or more and the
    // result at 0 or more. An input of 1 comes out a hair above 1, because the other curve ends at
    // 2204/2205.
    y = y > 0 ? y : 0.0f;
    return std::log(2205.0f * y + 1.0f) / LnOf2205;
}
// Equal temperament from note 0: note 69 gives 8.1758 * e^(0.0577623 * 69), about 440 Hz.
// Fractional and negative notes are taken as they come.
float NoteToFreq(float n) {
    return Note0Hz * std::exp(SemitoneLn * n);
}
// Goes to the note number by logarithm, rounds it and goes back: 450 Hz is note 69.39, so it
// becomes note 69, 440 Hz. The sign is dropped, so -450 gives 440 as well.
float RoundFreq(float f) {
    const float a = std::fabs(f);
    // 0 and NaN have no usable logarithm and take note -24, two octaves below note 0, so they come
    // out near 2.04 Hz and not as 0.
    const float d = a > 0 ? std::log(a * InvNote0Hz) * SemitonesPerLn : -24.0f;
    return Note0Hz * std::exp(SemitoneLn * std::nearbyint(d));
}
float CoeffToDb(float x) {
    if (x == 1.0f) return 0.0f;
    // -200 stands in for minus infinity at 0, for negative gains and for NaN. It is not a floor
    // for positive gains: 1e-11 gives -220.
    return x > 0 ? std::log(x) / DbLn : -200.0f;
}
// -6 dB gives about 0.501. There is no special case for the -200 of CoeffToDb, which comes back as
// 1e-10 and not as 0.
float DbToCoeff(float x) {
    return std::exp(DbLn * x);
}
float PitchToCoeff(float x) {
    return std::pow(2.0f, x / 12.0f);
}
// A ratio of 2 gives 12 and 0.5 gives -12. The function has no guard against 0 or negative ratios;
// its row names NotPositive as Skips for them.
float CoeffToPitch(float x) {
    return 12.0f * std::log(x) / Ln2;
}
bool NotPositive(float x) {
    // Written as a negated test so that NaN, which fails x > 0, is caught too; x <= 0 would let it
    // through.
    return !(x > 0);
}

void NoteToFreqSetup(TpgOneInputOperator& M) {
    TuFader* in = M.In1;
    in->SetFlowType(INTEGER);
    in->ShowFader = LongBoolTrue;
    in->FaderEnabled = LongBoolTrue;
    in->SetEditEnabled(true);
    in->IsInteger = LongBoolTrue;
    // Note 135 is about 19912 Hz, the last whole note under the outlet's upper limit of 20000.
    in->SetMinMax(0, 135); // nominal: the event stays unbounded
    M.Out1->SetMinMax(20, 20000);
}
void RoundFreqSetup(TpgOneInputOperator& M) {
    M.In1->SetMinMax(20, 20000);
    M.Out1->SetMinMax(20, 20000);
}
void DbToCoeffSetup(TpgOneInputOperator& M) {
    M.In1->SetMinMax(-80, 12);
}
void PitchRangeIn(TpgOneInputOperator& M) {
    M.In1->SetMinMax(-100, 100);
}
void CoeffToPitchSetup(TpgOneInputOperator& M) {
    // A ratio of 1 is 0 semitones, so this start value agrees with the InitialOut of 0 in the row.
    M.In1->EVT->Pvalue[0] = 1;
}

// Op and Map must name the same function in each row, so change them together. InitialOut agrees
// with Op at an input of 0 for dB to Coeff (1), Pitch to Coeff (1) and Coeff to dB (-200).
const TOneInputRow Rows[] = {
    {.ClassName = "TpgConversion_Linear_To_Frequency",
     .Num = 802,
     .Caption = "Linear To Freq",
     .Family = "Operators",
     .Op = LinearToFreq,
     .Map = MapOf<LinearToFreq>},
    {.ClassName = "TpgConversion_Frequency_To_Linear",
     .Num = 803,
     .Caption = "Freq To Linear",
     .Family = "Operators",
     .Op = FreqToLinear,
     .Map = MapOf<FreqToLinear>},
    {.ClassName = "TpgConversion_MIDI_Note_To_Frequency",
     .Num = 86,
     .Caption = "Note to Freq",
     .Family = "Operators",
     .Op = NoteToFreq,
     .Map = MapOf<NoteToFreq>,
     .Setup = NoteToFreqSetup},
    {.ClassName = "TpgConversion_Round_Freq",
     .Num = 450,
     .Caption = "Round Freq",
     .Family = "Operators",
     .Op = RoundFreq,
     .Map = MapOf<RoundFreq>,
     .HasBypass = true,
     .Setup = RoundFreqSetup,
     .BypassFirst = true},
    {.ClassName = "TpgConversion_Multiplication_Coeff_To_Db",
     .Num = 97,
     .Caption = "Coeff to dB",
     .Family = "Operators",
     .Op = CoeffToDb,
     .Map = MapOf<CoeffToDb>,
     .InitialOut = -200,
     .OutLo = -80,
     .OutHi = 12},
    {.ClassName = "TpgConversion_Db_To_Multiplication_Coeff",
     .Num = 98,
     .Caption = "dB to Coeff",
     .Family = "Operators",
     .Op = DbToCoeff,
     .Map = MapOf<DbToCoeff>,
     .InitialOut = 1,
     .Setup = DbToCoeffSetup},
    {.ClassName = "TpgConversion_Pitch_To_Multiplication_Coeff",
     .Num = 451,
     .Caption = "Pitch to Coeff",
     .Family = "Operators",
     .Op = PitchToCoeff,
     .Map = MapOf<PitchToCoeff>,
     .InitialOut = 1,
     .Setup = PitchRangeIn},
    {.ClassName = "TpgConversion_Multiplication_Coeff_To_Pitch",
     .Num = 452,
     .Caption = "Coeff to Pitch",
     .Family = "Operators",
     .Op = CoeffToPitch,
     .Map = MapOf<CoeffToPitch>,
     .InitialOut = 0,
     .OutLo = -100,
     .OutHi = 100,
     .Skips = NotPositive,
     .Setup = CoeffToPitchSetup},
};

// Frequencies to MIDI notes snapped into a scale on a root, with the
// unrounded note beside them.
class TpgConversion_Frequency_To_MIDI_Note : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        // The base call comes first because it makes In1 and Out1, which the next lines adjust.
        TpgOperator_1_1::CreateControls();
        In1->SetMinMax(20, 20000);
        Out1->SetFlowType(MIDINOTE);
        Out1->ShowFader = LongBoolTrue;
        Out1->SetMinMax(0, 200);
        Out1->IsInteger = LongBoolTrue;
        Out1->FormatString = "%.0f";
        floatNote = AddOperatorTerminal(*this, "float note", false, DATA_FLOAT, false);
        Scale = TuListBox::CreateComboBox<TuListBox>(this, "scale", 0, 0, ScaleItems);
        registerControl(Scale, true, false, true);
        Scale->setItemIndex(0);
        Root = TuListBox::CreateComboBox<TuListBox>(this, "root", 0, 0, RootItems);
        registerControl(Root, true, false, true);
        Root->setItemIndex(0);
    }
    void Compute() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        TEVT& fl = *floatNote->EVT;
        out.setLen(in.Flen);
        fl.setLen(in.Flen);
        // Read once before the loop, so a whole block is snapped with the same scale and root.
        const int32_t scale = Scale->getItemIndex(), root = Root->getItemIndex();
        // Kept outside the loop: an element below 1 Hz repeats the last computed note on "float
        // note". For 440, 0, 880 that outlet gives 69, 69, 81; a low element at the start gives 0.
        float c = 0;
        for (int32_t i = 0; i < in.Flen; ++i) {
            const float f = in.Pvalue[i];
            // Takes 0 and negatives away from the logarithm. NaN fails this test and goes on to
            // the rounding below.
            if (f < 1) {
                out.Pvalue[i] = 0;
                fl.Pvalue[i] = c;
                continue;
            }
            c = std::log(std::fabs(f) * InvNote0Hz) * SemitonesPerLn;
            // NaN counts as 0; an infinite note stays far above any MIDI note.
            int64_t j = 0;
            if (!RoundToInt64(c, j)) j = c > 0 ? INT32_MAX : 0;
            // From 1 Hz to just under 8 Hz the note is negative: 4 Hz is about -12.4. "out" is
            // held at 0 there, while "float note" keeps the negative value.
            if (j < 0) j = 0;
            if (j > INT32_MAX) j = INT32_MAX;
            // The list positions are passed as they stand, so the order of ScaleItems and
            // RootItems has to match the numbering SnapToScale uses.
            j = SnapToScale(scale, root, j);
            out.Pvalue[i] = static_cast<float>(j);
            fl.Pvalue[i] = c;
        }
    }
    TuFader* floatNote = nullptr;
    TuListBox *Scale = nullptr, *Root = nullptr;
};

// out = 0.5 +- 0.5 |2 in - 1|^p with p = e^(coeff / ln 2): the identity at
// coeff 0, flatter around 0.5 above it, steeper below.
class TpgConversion_Power_Scale : public TpgOperator_2_1 {
  public:
    using TpgOperator_2_1::TpgOperator_2_1;
    // Builds its terminals itself without calling the base CreateControls, so all three pointers
    // are set here.
    void CreateControls() override {
        SetBackColor(Palette(clMathModuleColor));
        In1 = AddOperatorTerminal(*this, "in", true, ALL_NUMBER, true);
        In1->SetMinMax(0, 1);
        In2 = AddOperatorTerminal(*this, "coeff", true, ALL_NUMBER, true);
        In2->SetMinMax(-2, 2);
        Out1 = AddOperatorTerminal(*this, "out", false, ALL_NUMBER, true);
        Out1->SetMinMax(0, 1);
        Out1->DontNeedSave = LongBoolTrue;
    }
    void Compute() override {
        const TEVT& in = *In1->EVT;
        TEVT& out = *Out1->EVT;
        out.setLen(in.Flen);
        // 1.442695 is 1 / ln 2. One exponent serves the whole block: coeff 1 gives about 4.23, and
        // -1 gives its reciprocal, about 0.236.
        const float p = std::exp(In2->EVT->GetValue() * 1.442695f);
        for (int32_t i = 0; i < in.Flen; ++i) {
            const float b = 2.0f * in.Pvalue[i] - 1.0f;
            // Raising |b| and mirroring the result avoids pow of a negative base, which is NaN for
            // a fractional exponent. With coeff 1, 0.75 gives b = 0.5 and about 0.527, and 0.25
            // gives about 0.473. Inputs outside 0..1 are not limited.
            out.Pvalue[i] = b >= 0 ? 0.5f + 0.5f * std::pow(b, p) : 0.5f - 0.5f * std::pow(std::fabs(b), p);
        }
    }
};

// in^coeff, element by element, both read cyclically.
class TpgConversion_Exponential_Scale : public TpgConversion_Power_Scale {
  public:
    using TpgConversion_Power_Scale::TpgConversion_Power_Scale;
    void CreateControls() override {
        TpgConversion_Power_Scale::CreateControls();
        In2->SetMinMax(0, 4);
        In2->LogScale = lsLog;
    }
    void Compute() override {
        const TEVT& in = *In1->EVT;
        const TEVT& k = *In2->EVT;
        TEVT& out = *Out1->EVT;
        // Tested before the longer length is taken; otherwise a filled coeff would give the outlet
        // a length with no input elements to raise.
        if (in.Flen == 0) {
            out.setLen(0);
            return;
        }
        // With 2 inputs and 3 coefficients the outlet gets 3 elements, the third made from the
        // first input again.
        const int32_t n = std::max(in.Flen, k.Flen);
        out.setLen(n);
        if (in.Flen < 0 || k.Flen <= 0) {
            (in.Flen < 0 ? k : in).copyto(out);
            return;
        }
        if (!(in.Pvalue[0] >= 0)) return;
        for (int32_t i = 0; i < n; ++i)
            out.Pvalue[i] = std::pow(in.GetArrayValue(i), k.GetArrayValue(i));
    }
};

} // namespace

void ConversionKinds(std::vector<TModuleKind>& Out) {
    AppendOneInputKinds(Rows, std::size(Rows), Out);
    // These three need classes of their own: one has a second outlet and two lists, the others a
    // second inlet, which a one-input row does not describe.
    AddKind<TpgConversion_Frequency_To_MIDI_Note>(Out, {87, "TpgConversion_Frequency_To_MIDI_Note", "Freq to Note", "Operators"});
    AddKind<TpgConversion_Power_Scale>(Out, {146, "TpgConversion_Power_Scale", "Power Scale", "Operators"});
    AddKind<TpgConversion_Exponential_Scale>(Out, {147, "TpgConversion_Exponential_Scale", "Exp Scale", "Operators"});
}

} // namespace tarvo

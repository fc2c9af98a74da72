// The wave-field-synthesis calculation: from the positions of up to 144
// objects and 144 speakers (stage units 0..1), one delay in ms and one gain
// for every object-speaker pair, object-major (object j, speaker k at
// j * speakers + k), plus one common delay per object. A control-rate module:
// it runs on its refresh block (or every block with "always calculated") and
// recomputes only the objects whose coordinates moved, unless a parameter or
// the speakers changed.
//
// Flags: the callbacks set them in the thread that changes a value (the main
// thread for posted ones); Process, on the patch's thread, consumes them, so a
// flag raised during a calculation is seen at the next one.
#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>
#include <vector>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "modules/audio/pgAudioOperators.h"

namespace tarvo {

namespace {

// Sizes every per-object and per-speaker table below, and count in Calculate clamps to it, so no
// index passes the end. ListToProcess holds 256 bits and its set throws beyond that, so a larger
// limit than 256 needs a wider bitset too.
constexpr int32_t MaxWFS = 144;
// These ids come back as WParam in CallBack, which turns them into one of two flags: the first two
// ask for all objects again, the third also rebuilds the speaker data.
constexpr intptr_t idWFSRecalcAll = 2562;
constexpr intptr_t idWFSWidth = 2563;
constexpr intptr_t idWFSSpeakers = 2564;
// Start value of the running minima and, negated, of the maximum in Gains. It has to stay above
// any distance or coordinate product met there.
constexpr float Big = 2147483648.0f;

// Process decides whether to run, and Calculate picks the objects, fills the fixed tables through
// Distances, Object and Gains, then packs them into the outlets. The tables persist between runs:
// an object that did not move is not computed again, yet its old row is still copied out.
class TpgMath_Delay_WFS_Calculation : public TuModule {
  public:
    using TuModule::TuModule;

    void CreateControls() override {
        SetBackColor(Palette(clMathModuleColor));
        CreateOnOff();
        // Object coordinates get id 0 and raise no flag. Calculate compares them with the last
        // seen values instead, so moving one object costs one row and not the whole table.
        XObjects = Array("X-object", "%.3f", 0, 1, 0, 0, false);
        YObjects = Array("Y-object", "%.3f", 0, 1, 0, 0, false);
        ZObjects = Array("Z-object", "%.3f", 0, 1, 0, 0, false);
        nbObjectsMax = Integer("num objects max", idWFSRecalcAll);
        // Speaker coordinates, unlike those of objects, are not compared in Calculate, which
        // notices only a changed count. Without this id a moved speaker would leave the normalised
        // positions and all the rows stale.
        XSpeakers = Array("X-speakers", "%.3f", 0, 1, 0, idWFSSpeakers, false);
        YSpeakers = Array("Y-speakers", "%.3f", 0, 1, 0, idWFSSpeakers, false);
        ZSpeakers = Array("Z-speakers", "%.3f", 0, 1, 0, idWFSSpeakers, false);
        nbSpeakersMax = Integer("num speakers max", idWFSSpeakers);
        IgnoreZSwitch = Led("ignore z", idWFSRecalcAll, false);
        OnObjects = Array("on objects", "%.0f", 0, 0, 1, idWFSRecalcAll, false);
        // The order of the entries matters: Calculate uses the index as its mode, with 0 for both
        // tables, 1 for gains only and 2 for delays only.
        CalculationMode =
            TuListBox::CreateComboBox(this, "calc mode", 0, 0, "amplitude + delay,amplitude only,delay only");
        registerControl(CalculationMode, true, false, true);
        CalculationMode->CallBackID = int32_t(idWFSRecalcAll);
        CalculationMode->setItemIndex(0);
        SetSeparator(CalculationMode, true, "calculation");
        DelayModeObjects = Array("delay mode objects", "%.0f", 0, 2, 0, idWFSRecalcAll, true);
        SetSeparator(DelayModeObjects, true, "calc delays");
        WidthObjects = Array("width objects", "%.3f", 0, 2, 1, idWFSWidth, true);
        DelayObjects = Array("delay objects", "%.2f", -1000, 1000, 0, idWFSRecalcAll, true, "ms");
        GainObjects = Array("gain objects", "%.3f", 0, 0, 1, idWFSRecalcAll, true);
        DirectOutOnObjects = Array("direct out on objects", "%.0f", 0, 1, 0, idWFSRecalcAll, true);
        SetSeparator(DirectOutOnObjects, true, "");
        DirectOutSpeakersObjects =
            Array("direct out speakers objects", "%.0f", 0, 1, 0, idWFSRecalcAll, true);
        StageSize = Float("stage size", "m", "%.2f", 1, 200, 1, idWFSRecalcAll, false);
        SoundSpeed = Float("sound speed", "m/s", "%.1f", 325, 400, 343.5f, idWFSRecalcAll, false);
        // Carries the speakers id although it is a plain parameter, because CentralZone, where the
        // coefficient is read, runs only when the speaker flag was raised.
        CenterZoneRadiusCoeff =
            Float("center zone radius coeff", "%", "%.4f", 0, 1, 0.15f, idWFSSpeakers, true);
        CenterZoneRadiusOut = TuFader::CreateFloatValue(this, "center zone radius out", 0, 0, "%", "%.4f");
        registerControlNoCallBack(CenterZoneRadiusOut, false, true, true);
        CenterZoneRadiusOut->EVT->MinMaxNoLimit = LongBoolTrue;
        CenterZoneRadiusOut->SetEditEnabled(false);
        SetSeparator(CenterZoneRadiusOut, true, "out");
        ModeOstrevane = Led("mode ostrevane", idWFSRecalcAll, true);
        Delays = Outlet("delays");
        SetSeparator(Delays, true, "");
        Amplitudes = Outlet("amplitudes");
        MinDelays = Outlet("min delays");
    }
    void CreateSettings() override {
        TuModule::CreateSettings();
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "calculation speed", 0);
        AddLineLongBool(t, &FAlwaysCalculated, "always calculated");
    }
    // Only raises flags and computes nothing, so the tables are touched by Process alone. Ids
    // other than the three above go on to the base class.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idWFSRecalcAll || WParam == idWFSWidth)
            NeedRecalcAll = true;
        else if (WParam == idWFSSpeakers)
            SpeakersChanged = true;
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    void Process() override {
        // Returning here leaves the flags raised, so a change made between two refresh blocks
        // waits for the next run and is not lost.
        if (!FAlwaysCalculated && !needCptRefresh()) return;
        if (OnOff && OnOff->EVT->GetValue() < 0.5f) {
            Delays->EVT->SetNULL();
            Amplitudes->EVT->SetNULL();
            MinDelays->EVT->SetNULL();
            // Switched on again, every object is computed afresh.
            NeedRecalcAll = true;
            return;
        }
        Calculate();
    }

  private:
    // With an Id of 0 the control is registered without a callback, and the calculation has to
    // read or compare its value itself. Any other Id ends up in CallBack, by the direct or the
    // ordinary registration as Direct says.
    TuFader* Array(const std::string& Capt, const std::string& Fmt, float Min, float Max, float Init,
                   intptr_t Id, bool Direct, const std::string& Symb = "") {
        TuFader* f = TuFader::CreateArrayValue(this, Capt, 0, 0, Symb, Fmt);
        if (Id == 0)
            registerControlNoCallBack(f, true, false, true);
        else if (Direct)
            registerControlDirectCallBack(f, true, false, true);
        else
            registerControl(f, true, false, true);
        if (Id != 0) f->CallBackID = int32_t(Id);
        // Equal bounds: no limits.
        if (Min == Max)
            f->EVT->MinMaxNoLimit = LongBoolTrue;
        else
            f->SetMinMax(Min, Max);
        f->SetValueNoCallBack(Init);
        f->DefaultValue = Init;
        return f;
    }
    // A limit from 1 to 144 that starts at 144, so at first the array lengths alone decide how
    // many objects and speakers count.
    TuFader* Integer(const std::string& Capt, intptr_t Id) {
        TuFader* f = TuFader::CreateIntValue(this, Capt, 0, 0, "");
        registerControl(f, true, false, true);
        f->CallBackID = int32_t(Id);
        f->SetMinMax(1, MaxWFS);
        f->SetValueNoCallBack(MaxWFS);
        f->DefaultValue = MaxWFS;
        return f;
    }
    TuFader* Float(const std::string& Capt, const std::string& Symb, const std::string& Fmt, float Min,
                   float Max, float Init, intptr_t Id, bool Slider) {
        TuFader* f = Slider ? TuFader::CreateFloatSlider(this, Capt, 0, 0, Symb, Fmt)
                            : TuFader::CreateFloatValue(this, Capt, 0, 0, Symb, Fmt);
        registerControlDirectCallBack(f, true, false, true);
        f->CallBackID = int32_t(Id);
        f->SetMinMax(Min, Max);
        f->SetValueNoCallBack(Init);
        f->DefaultValue = Init;
        return f;
    }
    TuSwitch* Led(const std::string& Capt, intptr_t Id, bool Direct) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, Capt, 0, 0);
        if (Direct)
            registerControlDirectCallBack(s, true, false, true);
        else
            registerControl(s, true, false, true);
        s->CallBackID = int32_t(Id);
        return s;
    }
    // Reserves 144 * 144 = 20736 values, the most that Calculate asks for with N * S. The length
    // starts at 0, so the outlet is empty until the first calculation.
    TuFader* Outlet(const std::string& Capt) {
        TuFader* f = TuFader::CreateArrayValue(this, Capt, 0, 0, "", "%.3f");
        registerControlNoCallBack(f, false, true, true);
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        f->SetEditEnabled(false);
        f->EVT->setMaxLen(MaxWFS * MaxWFS);
        f->EVT->setLen(0);
        return f;
    }
    static int32_t Len(const TuFader* f) { return std::max(0, f->EVT->Flen); }
    static float Value(const TuFader* f, int32_t i) { return f->EVT->GetArrayValue(i); }

    // The order is fixed: counts, list of objects, speaker data, distances, delays and gains, and
    // last the outlets. Each step reads what the earlier ones stored in the members.
    void Calculate() {
        const int32_t m = std::clamp(CalculationMode->getItemIndex(), 0, 2);
        const bool noZ = IgnoreZSwitch->EVT->GetValue() >= 0.5f;
        // The shortest coordinate array sets the count, so each index below it is valid in all of
        // them: lengths 10, 8 and 12 give 8. When z is ignored its length is left out, and an
        // empty z array does not bring the count to 0.
        auto count = [&](const TuFader* x, const TuFader* y, const TuFader* z, const TuFader* max) {
            int32_t n = std::min(Len(x), Len(y));
            if (!noZ) n = std::min(n, Len(z));
            n = std::min(n, int32_t(std::nearbyint(max->EVT->GetValue())));
            return std::clamp(n, 0, MaxWFS);
        };
        const int32_t N = count(XObjects, YObjects, ZObjects, nbObjectsMax);
        const int32_t S = count(XSpeakers, YSpeakers, ZSpeakers, nbSpeakersMax);
        // The count can change through an array length or the maximum, and a new count moves every
        // pair in the packed outlets. LastS starts at -1, which no count equals, so the first run
        // always takes this path.
        if (S != LastS) SpeakersChanged = true;
        LastS = S;
        // Travel time in ms for one stage unit. With a stage of 1 m and 343.5 m/s it is 1000 /
        // 343.5, about 2.911 ms.
        const float v = StageSize->EVT->GetValue() * 1000.0f / SoundSpeed->EVT->GetValue();

        // Objects to recompute.
        const bool speakers = SpeakersChanged.exchange(false);
        // The exchange stands on the left so that it runs even when the speakers changed. With the
        // operands swapped, the short circuit would leave the flag raised and cause a second full
        // calculation.
        const bool all = NeedRecalcAll.exchange(false) || speakers;
        ListToProcess.reset();
        const float *ox = XObjects->EVT->Pvalue, *oy = YObjects->EVT->Pvalue, *oz = ZObjects->EVT->Pvalue;
        for (int32_t j = 0; j < N; ++j) {
            // Testing OldCount first makes a new object count as moved, and also one that was
            // dropped and came back at the same place, whose row may date from older parameters.
            const bool moved = j >= OldCount || ox[j] != OldX[size_t(j)] || oy[j] != OldY[size_t(j)] ||
                               (!noZ && oz[j] != OldZ[size_t(j)]);
            if (all || moved) ListToProcess.set(size_t(j));
            OldX[size_t(j)] = ox[j];
            OldY[size_t(j)] = oy[j];
            OldZ[size_t(j)] = noZ ? 0.0f : oz[j];
        }
        OldCount = N;

        if (speakers) {
            const float *sx = XSpeakers->EVT->Pvalue, *sy = YSpeakers->EVT->Pvalue,
                        *sz = ZSpeakers->EVT->Pvalue;
            // Maps 0..1 to -1..1 with the centre of the stage at 0, so the sign of a coordinate
            // tells its side. CentralZone and the opposite-side test in Gains depend on that, so
            // this loop has to come before both.
            for (int32_t k = 0; k < S; ++k) {
                SpeakersNormX[k] = 2 * sx[k] - 1;
                SpeakersNormY[k] = 2 * sy[k] - 1;
                SpeakersNormZ[k] = noZ ? 0.0f : 2 * sz[k] - 1;
            }
            CentralZone(S);
        }
        CenterZoneRadiusOut->EVT->setLen(1);
        CenterZoneRadiusOut->EVT->Pvalue[0] = sphereCentralDiametre;

        // Distances has to be done for an object before Object, which takes both the distances and
        // their minimum from the tables.
        for (int32_t j = 0; j < N; ++j)
            if (ListToProcess.test(size_t(j))) Distances(j, S, noZ);
        for (int32_t j = 0; j < N; ++j)
            if (ListToProcess.test(size_t(j))) Object(j, S, m, v, noZ);

        TEVT &delays = *Delays->EVT, &amps = *Amplitudes->EVT, &mins = *MinDelays->EVT;
        if (m == 1) {
            delays.SetNULL();
            mins.SetNULL();
        } else {
            // Negative delays are cut to 0 only in this copy. An object offset of -5 ms on a path
            // of 3 ms gives -2 in DelaysOut and 0 at the outlet.
            delays.setLen(N * S);
            mins.setLen(N);
            for (int32_t j = 0; j < N; ++j) {
                for (int32_t k = 0; k < S; ++k)
                    delays.Pvalue[j * S + k] = std::max(0.0f, DelaysOut[j][k]);
                mins.Pvalue[j] = std::max(0.0f, MinDelayOut[j]);
            }
        }
        if (m == 2) {
            amps.SetNULL();
        } else {
            amps.setLen(N * S);
            for (int32_t j = 0; j < N; ++j)
                std::copy(AmplitudesOut[j], AmplitudesOut[j] + S, amps.Pvalue + j * S);
        }
    }

    // The radius the speakers span around the centre when they surround it in
    // at least two axes, and the central zone as a part of it.
    void CentralZone(int32_t S) {
        // Cleared first, so each early return below leaves a radius of 0, which makes Gains skip
        // the central zone.
        sphereCentralDiametre = sphereIncluantSpeakers = 0;
        if (S <= 1) return;
        float bx = Big, by = Big, bz = Big;
        // A product is negative only when two speakers lie on opposite sides of the centre on that
        // axis; pairing a speaker with itself gives a square and never does. Speakers at x = 0 and
        // x = 1 become -1 and 1, so bx is -1.
        for (int32_t i = 0; i < S; ++i)
            for (int32_t j = i; j < S; ++j) {
                bx = std::min(bx, SpeakersNormX[i] * SpeakersNormX[j]);
                by = std::min(by, SpeakersNormY[i] * SpeakersNormY[j]);
                bz = std::min(bz, SpeakersNormZ[i] * SpeakersNormZ[j]);
            }
        if (int(bx < 0) + int(by < 0) + int(bz < 0) < 2) return;
        // With four speakers in the corners of the stage and z ignored, bx and by are -1 and bz is
        // 0. The radius is then 1, and the default coefficient of 0.15 gives a central zone of
        // 0.15.
        sphereIncluantSpeakers = std::sqrt(std::max({std::fabs(bx), std::fabs(by), std::fabs(bz)}));
        sphereCentralDiametre = CenterZoneRadiusCoeff->EVT->GetValue() * sphereIncluantSpeakers;
    }

    void Distances(int32_t j, int32_t S, bool noZ) {
        const float x = XObjects->EVT->Pvalue[j], y = YObjects->EVT->Pvalue[j];
        const float z = noZ ? 0.0f : ZObjects->EVT->Pvalue[j];
        QdistMin[j] = Big;
        for (int32_t k = 0; k < S; ++k) {
            const float dx = x - XSpeakers->EVT->Pvalue[k], dy = y - YSpeakers->EVT->Pvalue[k];
            const float dz = noZ ? 0.0f : z - ZSpeakers->EVT->Pvalue[k];
            // The small offset keeps the distance above 0. For an object exactly on a speaker, the
            // ratio in Gains is then 1 and not 0 / 0.
            Qdistxyz[j][k] = 0.00001f + std::sqrt(dx * dx + dy * dy + dz * dz);
            QdistMin[j] = std::min(QdistMin[j], Qdistxyz[j][k]);
        }
    }

    void Object(int32_t j, int32_t S, int32_t m, float v, bool noZ) {
        const float gain = Value(GainObjects, j) * Value(OnObjects, j);
        const float F = Value(DelayObjects, j);
        // Direct out bypasses distances, width and normalisation: a chosen speaker gets the
        // object's own delay and gain as they are. Both tables are written whatever the mode,
        // since Calculate empties the outlet that the mode leaves out.
        if (Value(DirectOutOnObjects, j) == 1) {
            for (int32_t k = 0; k < S; ++k)
                if (Value(DirectOutSpeakersObjects, j * S + k) == 1) {
                    DelaysOut[j][k] = F;
                    AmplitudesOut[j][k] = gain;
                } else {
                    DelaysOut[j][k] = 0;
                    AmplitudesOut[j][k] = 0;
                    MinDelayOut[j] = 0;
                }
            return;
        }
        if (m == 0 || m == 2) {
            switch (int32_t(std::nearbyint(Value(DelayModeObjects, j)))) {
            // Delays relative to the nearest speaker, with the common part given separately. At
            // 2.911 ms per unit, distances of 0.5 and 0.8 give F and F + 0.873 ms, and a common
            // delay of about 1.456 ms.
            case 0:
                for (int32_t k = 0; k < S; ++k)
                    DelaysOut[j][k] = v * (Qdistxyz[j][k] - QdistMin[j]) + F;
                MinDelayOut[j] = v * QdistMin[j];
                break;
            // The full travel time stays in each pair, so the common delay is 0 and nothing is
            // counted twice.
            case 1:
                for (int32_t k = 0; k < S; ++k)
                    DelaysOut[j][k] = v * Qdistxyz[j][k] + F;
                MinDelayOut[j] = 0;
                break;
            case 2:
                for (int32_t k = 0; k < S; ++k)
                    DelaysOut[j][k] = F;
                MinDelayOut[j] = 0;
                break;
            default:
                break;
            }
        }
        if (m == 0 || m == 1) Gains(j, S, gain, noZ);
    }

    // Works in place on row j: distance law, peak scaling, central zone, then normalisation. The
    // last step has to follow the central zone, which replaces some of the values it sums.
    void Gains(int32_t j, int32_t S, float gain, bool noZ) {
        const float w = Value(WidthObjects, j);
        // Turns the width into the exponent of the distance law. Width 0 gives about 10, so a
        // speaker twice as far as the nearest gets about 0.001; width 1 gives about 1 and hence
        // about 0.5; width 2 gives nearly 0, so all speakers are almost equal. The 0.001 keeps the
        // logarithm defined at width 2.
        WidthObjectsNorm[j] = float(std::pow(10.0, std::log(2.0 - w + 0.001) / std::log(2.0)));
        const float p = WidthObjectsNorm[j];
        float* a = AmplitudesOut[j];
        float D = -Big;
        for (int32_t k = 0; k < S; ++k) {
            a[k] = std::pow(QdistMin[j] / Qdistxyz[j][k], p);
            D = std::max(D, a[k]);
        }
        // With no speakers D is still -Big, and the scaling is skipped.
        if (D > 0)
            for (int32_t k = 0; k < S; ++k)
                a[k] *= 1 / D;
        const float K = sphereCentralDiametre;
        if (K > 0 && ModeOstrevane->EVT->GetValue() < 0.5f) {
            const float x = XObjects->EVT->Pvalue[j], y = YObjects->EVT->Pvalue[j];
            // With z ignored, 0.5 is the centre, so the z term of H vanishes.
            const float z = noZ ? 0.5f : ZObjects->EVT->Pvalue[j];
            const float H =
                std::sqrt((x - 0.5f) * (x - 0.5f) + (y - 0.5f) * (y - 0.5f) + (z - 0.5f) * (z - 0.5f));
            ObjectsNormX[j] = 2 * x - 1;
            ObjectsNormY[j] = 2 * y - 1;
            ObjectsNormZ[j] = noZ ? 0.0f : 2 * z - 1;
            for (int32_t k = 0; k < S; ++k) {
                // A negative product means that the speaker lies on the other side of the centre
                // from the object. Its distance gain is replaced by one that falls to 0 as the
                // object reaches the edge of the zone: with K = 0.15 and H = 0.05 it is (0.1 /
                // 0.15) squared, about 0.444.
                const float dot = ObjectsNormX[j] * SpeakersNormX[k] + ObjectsNormY[j] * SpeakersNormY[k] +
                                  ObjectsNormZ[j] * SpeakersNormZ[k];
                if (dot < 0) a[k] = K > H ? ((K - H) / K) * ((K - H) / K) : 0.0f;
            }
        }
        float sum = 0;
        for (int32_t k = 0; k < S; ++k)
            sum += a[k];
        // Each value is divided by the root of the sum, so four speakers at 1 get half the
        // object's gain each. A row that sums to 0 stays silent and is not divided by 0.
        const float E = std::sqrt(sum);
        for (int32_t k = 0; k < S; ++k)
            a[k] = E > 0 ? a[k] * (gain / E) : 0.0f;
    }

    TuFader *XObjects = nullptr, *YObjects = nullptr, *ZObjects = nullptr, *nbObjectsMax = nullptr;
    TuFader *XSpeakers = nullptr, *YSpeakers = nullptr, *ZSpeakers = nullptr, *nbSpeakersMax = nullptr;
    TuSwitch *IgnoreZSwitch = nullptr, *ModeOstrevane = nullptr;
    TuFader* OnObjects = nullptr;
    TuListBox* CalculationMode = nullptr;
    TuFader *DelayModeObjects = nullptr, *WidthObjects = nullptr, *DelayObjects = nullptr,
            *GainObjects = nullptr;
    TuFader *DirectOutOnObjects = nullptr, *DirectOutSpeakersObjects = nullptr;
    TuFader *StageSize = nullptr, *SoundSpeed = nullptr, *CenterZoneRadiusCoeff = nullptr;
    TuFader* CenterZoneRadiusOut = nullptr;
    TuFader *Delays = nullptr, *Amplitudes = nullptr, *MinDelays = nullptr;

    // Set by the callbacks in any thread, consumed by the calculation.
    std::atomic<bool> NeedRecalcAll{true}, SpeakersChanged{true};
    TLongBool FAlwaysCalculated = 0;

    // The calculation's own (the patch's thread).
    std::bitset<256> ListToProcess;
    // Coordinates seen at the last calculation, meaningful for the first OldCount objects only.
    std::vector<float> OldX = std::vector<float>(MaxWFS), OldY = OldX, OldZ = OldX;
    int32_t OldCount = 0, LastS = -1;
    // Rows are objects and always 144 wide, unlike the outlets, whose rows are as long as the
    // current number of speakers.
    float DelaysOut[MaxWFS][MaxWFS] = {}, AmplitudesOut[MaxWFS][MaxWFS] = {}, Qdistxyz[MaxWFS][MaxWFS] = {};
    float MinDelayOut[MaxWFS] = {}, QdistMin[MaxWFS] = {};
    float ObjectsNormX[MaxWFS] = {}, ObjectsNormY[MaxWFS] = {}, ObjectsNormZ[MaxWFS] = {};
    float SpeakersNormX[MaxWFS] = {}, SpeakersNormY[MaxWFS] = {}, SpeakersNormZ[MaxWFS] = {};
    float WidthObjectsNorm[MaxWFS] = {};
    // Both are used as radii, and both are 0 when the speakers do not surround the centre.
    float sphereCentralDiametre = 0, sphereIncluantSpeakers = 0;
};

} // namespace

// The class sits in an unnamed namespace, so this function is how code elsewhere gets at the
// module.
void WFSCalculationKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMath_Delay_WFS_Calculation>(Out, {750, "TpgMath_Delay_WFS_Calculation", "Calc Delay WFS", "Audio Mixing"});
}

} // namespace tarvo

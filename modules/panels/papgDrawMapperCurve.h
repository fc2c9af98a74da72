#pragma once
// TMapperCurvePanel: the transfer curve of a control's remote mapping. A value
// that arrives by remote control as a fraction 0..1 passes through the curve
// before the control scales it into its mapping range. The panel is a lines
// step panel of 128 values in 0..1, built from a curve type and a coefficient
// (power, S curve, linear) or drawn by the user (any other type). The control
// owns it and shows it in its remote settings; the curve is not saved: the
// control rebuilds it from its curve type and coefficient.
//
// Threads: CreateCurve and drawing run on the main thread; ProcessSingleValue
// and Process run where remote values arrive (listener threads, the engine
// step) and read the values without a lock (a read during CreateCurve may mix
// old and new values, never torn ones).
#include "modules/panels/papgDrawStep.h"

namespace tarvo {

enum TMapperCurveType : int32_t { mctPower = 0, mctSCurve = 1, mctLinear = 2 };

// The computed transfer curves, w the position 0..1 along the curve and k the
// coefficient: power w^(1/k); an S curve around the centre, linear at k = 50;
// linear; a wave shaper, steeper as k falls.
enum TCurveShape : int32_t { csPower = 0, csSCurve = 1, csLinear = 2, csWaveShaper = 3 };
float CurveShapeValue(TCurveShape Shape, float w, float k);

// The limits of the "coeff" settings line.
inline constexpr float MapperCoeffMin = 0.001f, MapperCoeffMax = 100.0f;

class TMapperCurvePanel : public TuStepPanel {
  public:
    TMapperCurvePanel(TuComponent* AOwner, float L, float T, float W, float H);

    void SaveData(TuMemIniFile&, const std::string&) override {}
    void LoadData(TuMemIniFile&, const std::string&) override {}

    // Builds 128 values for itemIndex (see TMapperCurveType); any other type
    // enables the panel and leaves the values for the user to draw.
    void CreateCurve(int32_t itemIndex, float Coeff);
    // V through the curve, limited to 0..1; unchanged on an empty panel.
    void ProcessSingleValue(float& V);
    // Every value of EVTin through the curve into EVTout.
    void Process(const TEVT* EVTin, TEVT* EVTout);

    int32_t p = 0;
    std::atomic<float> s{0}; // the last looked-up position (scratch)
    int32_t CurveType = mctLinear;
};

// The control framework's mapper hooks (creation, curve, mapping).
void InstallMapperCurveServices();

} // namespace tarvo

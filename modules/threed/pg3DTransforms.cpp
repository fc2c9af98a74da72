// The transform modules: translation, rotation about one axis or all three,
// and scale, each one 3 x 4 matrix over the same per-block step.
#include <cmath>

#include "modules/threed/pg3DPoints.h"

namespace tarvo {

// Each coordinate goes from 0..1 to -1..1, through the matrix row by row, and back. With a unit
// diagonal and px = 0.5, an input x of 0.5 becomes X = 0 and leaves as (1 + 0 + 0.5) / 2 = 0.75,
// so a shift moves the point by half its value. A negative input length is passed on as -1, with
// no points worked out.
void Apply3DMatrix(const float (&M)[12], const TEVT& In, TEVT& Out) {
    const int32_t n = std::max(In.Flen, 0);
    Out.setLen(In.Flen < 0 ? -1 : n);
    const float* src = In.Pvalue;
    float* dst = Out.Pvalue;
    const float m11 = M[0], m12 = M[1], m13 = M[2], px = M[3];
    const float m21 = M[4], m22 = M[5], m23 = M[6], py = M[7];
    const float m31 = M[8], m32 = M[9], m33 = M[10], pz = M[11];
    const int32_t points = n / 3;
    for (int32_t i = 0; i < points; ++i) {
        // All three are read before the first write, since every output coordinate may depend on
        // all of them. The centre 0.5 maps to 0, which is why rotation and scale leave it in
        // place.
        const float X = 2 * src[3 * i] - 1, Y = 2 * src[3 * i + 1] - 1, Z = 2 * src[3 * i + 2] - 1;
        dst[3 * i] = (1 + m11 * X + m12 * Y + m13 * Z + px) / 2;
        dst[3 * i + 1] = (1 + m21 * X + m22 * Y + m23 * Z + py) / 2;
        dst[3 * i + 2] = (1 + m31 * X + m32 * Y + m33 * Z + pz) / 2;
    }
}

// ---- Tpg3DTransformBase ----

void Tpg3DTransformBase::CreateControls() {
    Begin(true);
    input = StdArrayIn("3D array in").NoSave();
    output = StdArrayOut("3D array out").NoSave();
    output->AllowZeroLenAsInput = LongBoolTrue;
}

// The fader is handed back so that the caller can adjust it further and keep it for reading in
// doApply.
TuFader* Tpg3DTransformBase::Param(const std::string& Capt, float Min, float Max, float Value) {
    return TArrTerm(*this, FloatSlider(*this, Capt), true, false)
        .Range(Min, Max)
        .ValueDefault(Value)
        .Direct();
}

// A change of one of the module's own controls only raises the flag; the matrix work waits for
// Process. Other ids go to the base class.
void Tpg3DTransformBase::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam >= 0 && WParam < ModuleOwnIdLimit) {
        changed.store(true, std::memory_order_release);
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void Tpg3DTransformBase::Process() {
    // The flag is cleared before the work: a change that arrives during it raises the flag again
    // and gets its own pass. Several changes between two calls cost one pass.
    if (!changed.exchange(false, std::memory_order_acq_rel)) return;
    doApply();
    Apply3DMatrix(M, *input->EVT, *output->EVT);
}

// ---- The rows ----

namespace {

// Row by row, with the shift as each row's fourth entry. Apply3DMatrix unpacks the array in this
// same order.
enum : int { m11, m12, m13, px, m21, m22, m23, py, m31, m32, m33, pz };

// A rotation value v means 2 pi v radians, in single precision.
void CosSin(float v, float& c, float& s) {
    const float a = TwoPi3D * v;
    c = std::cos(a);
    s = std::sin(a);
}

// Writes the shifts alone and relies on the unit diagonal that CreateControls sets for this row.
void Translation(const float* P, float (&M)[12]) {
    M[px] = P[0];
    M[py] = P[1];
    M[pz] = P[2];
}

// A value of 0.25 gives c = 0 and s = 1, so X' = Y and Y' = -X: the point (1, 0.5) moves to (0.5,
// 0).
void RotationZ(const float* P, float (&M)[12]) {
    float c, s;
    CosSin(P[0], c, s);
    M[m11] = c, M[m12] = s, M[m21] = -s, M[m22] = c, M[m33] = 1;
}

void RotationX(const float* P, float (&M)[12]) {
    float c, s;
    CosSin(P[0], c, s);
    M[m22] = c, M[m23] = s, M[m32] = -s, M[m33] = c, M[m11] = 1;
}

// The signs follow the cycle x, y, z: +s stands at m12 for Z, at m23 for X and so at m31 here.
void RotationY(const float* P, float (&M)[12]) {
    float c, s;
    CosSin(P[0], c, s);
    M[m11] = c, M[m13] = -s, M[m31] = s, M[m33] = c, M[m22] = 1;
}

// Rx Ry Rz: turned about Z first, then Y, then X.
void Rotation(const float* P, float (&M)[12]) {
    // With two of the angles at 0 this reduces to the matching single-axis matrix above.
    float cx, sx, cy, sy, cz, sz;
    CosSin(P[0], cx, sx);
    CosSin(P[1], cy, sy);
    CosSin(P[2], cz, sz);
    M[m11] = cz * cy, M[m12] = sz * cy, M[m13] = -sy;
    M[m21] = cz * sy * sx - sz * cx, M[m22] = sz * sy * sx + cz * cx, M[m23] = cy * sx;
    M[m31] = cz * sy * cx + sz * sx, M[m32] = sz * sy * cx - cz * sx, M[m33] = cy * cx;
}

// Scaling is about the centre: a factor of 2 takes 0.75 to X = 0.5, then 1, and so to 1.
void Scale(const float* P, float (&M)[12]) {
    M[m11] = P[0];
    M[m22] = P[1];
    M[m33] = P[2];
}

} // namespace

// Transform3DKinds hands out the address of each row, so the rows must stay where they are once
// built.
const std::vector<T3DTransformRow>& Transform3DRows() {
    // Never destroyed: the families are registered on a worker, which a
    // process that ends early may still run while the exit destroys statics.
    static const std::vector<T3DTransformRow>& rows = *new const std::vector<T3DTransformRow>{
        {382,
         "Tpg3D_Transform_Translation",
         "3DTranslation",
         "3D",
         {"translation x", "translation y", "translation z"},
         -2,
         2,
         0,
         false,
         Translation},
        {383, "Tpg3D_Transform_Rotation_Z", "3DRotationZ", "3D", {"rotation z"}, -1, 1, 0, false, RotationZ},
        {384, "Tpg3D_Transform_Rotation_X", "3DRotationX", "3D", {"rotation x"}, -1, 1, 0, false, RotationX},
        {385, "Tpg3D_Transform_Rotation_Y", "3DRotationY", "3D", {"rotation y"}, -1, 1, 0, false, RotationY},
        {386,
         "Tpg3D_Transform_Scale",
         "3DScale",
         "3D",
         {"scale x", "scale y", "scale z"},
         0,
         10,
         1,
         true,
         Scale},
        {624,
         "Tpg3D_Transform_Rotation",
         "3DRotation",
         "3D",
         {"rotation x", "rotation y", "rotation z"},
         -1,
         1,
         0,
         false,
         Rotation},
    };
    return rows;
}

// ---- Tpg3DTransform ----

void Tpg3DTransform::CreateControls() {
    Tpg3DTransformBase::CreateControls();
    for (const std::string& capt : Row->Inlets) {
        TuFader* f = Param(capt, Row->Min, Row->Max, Row->Value);
        if (Row->LogScale) f->LogScale = lsLog;
        // The order of the captions is the order of P in the matrix functions: for the full
        // rotation, P[0] is the angle about x.
        Params.push_back(f);
    }
    // The translation keeps its unit factors; every other factor is written by doApply.
    if (Row->Matrix == Translation) M[m11] = M[m22] = M[m33] = 1;
}

void Tpg3DTransform::doApply() {
    // Rows with a single inlet fill p[0] only; the rest stays 0 and their matrix function doesn't
    // read it.
    float p[3] = {0, 0, 0};
    for (size_t i = 0; i < Params.size() && i < 3; ++i)
        p[i] = Params[i]->EVT->GetValue();
    Row->Matrix(p, M);
}

// One class serves all the rows; the row pointer passed along is what tells the kinds apart.
void Transform3DKinds(std::vector<TModuleKind>& Out) {
    for (const T3DTransformRow& r : Transform3DRows())
        AddKind<Tpg3DTransform>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
}

} // namespace tarvo

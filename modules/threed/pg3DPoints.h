#pragma once
// The 3-D point modules. A point array is an ordinary array event holding
// (x, y, z) triplets: element 3i is the x of point i; one or two trailing
// elements make no point and are ignored. Coordinates are normalised, each
// axis 0 .. 1 with (0.5, 0.5, 0.5) the centre, and are never clamped unless a
// module says so.
//
// Families, each rows of a table over one base (as modules/operators/ does):
//   - transforms: one 3 x 4 matrix applied about the centre in a space doubled
//     to -1 .. 1, recomputed by the per-block Process when a control changed;
//   - conversions: 1-D array to points, points to a matrix array and back, set
//     and get one point, combine x, y, z arrays and split them again;
//   - spherical coordinates and back, element by element;
//   - the 3-D editor: the SysEx editor's grid as a float-array editor.
//
// Threads: the conversion and spherical modules compute in CallBack under
// TModuleEditGuard (pgTerminalBuilder.h), whichever thread delivers the
// change. A transform's CallBack only raises `changed` (atomic); Process, on
// the patch thread, takes it with exchange before doApply, so a change that
// races a block is computed by the next block and never twice at once.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/operators/pgTerminalBuilder.h"
#include "modules/utility/pgArrayEditorLegacy.h"

namespace tarvo {

// ---- Transforms ----

// x' = (1 + m11 X + m12 Y + m13 Z + px) / 2 with X = 2x - 1 ..., for every
// complete point of In; Out gets In's length and its trailing elements are
// left as they were. Real-time safe when Out holds In's length.
void Apply3DMatrix(const float (&M)[12], const TEVT& In, TEVT& Out);

class Tpg3DTransformBase : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void Process() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Writes the matrix from the parameter controls (patch thread).
    virtual void doApply() {}

    TuFader *input = nullptr, *output = nullptr;
    // Raised by any thread that delivers a change, taken by Process.
    std::atomic<bool> changed{false};
    // m11 m12 m13 px, m21 m22 m23 py, m31 m32 m33 pz.
    float M[12] = {};

  protected:
    // A float slider with the module's CallBack as its direct callback.
    TuFader* Param(const std::string& Capt, float Min, float Max, float Value);
};

// One row per transform module.
struct T3DTransformRow {
    int32_t Num;
    const char* ClassName;
    const char* Caption;
    const char* Family; // the module browser's folder
    // Parameter inlets (one or three), their range and initial value.
    std::vector<std::string> Inlets;
    float Min, Max, Value;
    bool LogScale;
    // The matrix from the parameter values (the controls' first values).
    void (*Matrix)(const float* P, float (&M)[12]);
};

class Tpg3DTransform : public Tpg3DTransformBase {
  public:
    Tpg3DTransform(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                   const T3DTransformRow* ARow)
        : Tpg3DTransformBase(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override;
    void doApply() override;
    std::vector<TuFader*> Params;
    const T3DTransformRow* Row;
};

// The rows, for tests and the benchmark.
const std::vector<T3DTransformRow>& Transform3DRows();

// ---- Conversions ----

class Tpg1d_Array_to_3D_Points : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    TuFader *input = nullptr, *output = nullptr;

  protected:
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
    void Compute(intptr_t Id) override;
};

class Tpg3D_Points_To_Matrix_Array : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    TuFader *input = nullptr, *output = nullptr, *nbrows = nullptr, *nblines = nullptr;
    TuSwitch* ignoreZ = nullptr;

  protected:
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
    void Compute(intptr_t Id) override;
    // The conversion (points into cells here).
    virtual void Convert();
    bool IgnoreZ() const;
};

class Tpg3D_Matrix_Array_To_3D_Points : public Tpg3D_Points_To_Matrix_Array {
  public:
    using Tpg3D_Points_To_Matrix_Array::Tpg3D_Points_To_Matrix_Array;
    void CreateControls() override;

  protected:
    void Convert() override;
};

class Tpg3D_Set_Point : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    TuFader *input = nullptr, *output = nullptr, *index = nullptr, *x = nullptr, *y = nullptr, *z = nullptr;

  protected:
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
    void Compute(intptr_t Id) override;
};

class Tpg3D_Get_Point : public Tpg3D_Set_Point {
  public:
    using Tpg3D_Set_Point::Tpg3D_Set_Point;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

  protected:
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
    void Compute(intptr_t Id) override;
};

class Tpg3D_Points_Combine : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    TuFader *arrayvalues = nullptr, *x = nullptr, *y = nullptr, *z = nullptr;

  protected:
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
    void Compute(intptr_t Id) override;
};

class Tpg3D_points_Combine_Inverse : public Tpg3D_Points_Combine {
  public:
    using Tpg3D_Points_Combine::Tpg3D_Points_Combine;
    void CreateControls() override;

  protected:
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
    void Compute(intptr_t Id) override;
};

// ---- Spherical coordinates ----

// The constants in single precision.
inline constexpr float Pi3D = 3.1415927f, HalfPi3D = 1.5707964f, TwoPi3D = 6.2831855f;

class Tpg3D_Cartesian_To_Spheric : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    // The conversion into the outlets (the inverse module replaces it).
    virtual void doCalculation();
    TuFader *x = nullptr, *y = nullptr, *z = nullptr, *radius = nullptr, *elevation = nullptr,
            *azimuth = nullptr;
    TuSwitch* zeroisup = nullptr;

  protected:
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
    void Compute(intptr_t) override { doCalculation(); }
    bool ZeroIsUp() const;
};

class Tpg3D_Spheric_To_Cartesian : public Tpg3D_Cartesian_To_Spheric {
  public:
    using Tpg3D_Cartesian_To_Spheric::Tpg3D_Cartesian_To_Spheric;
    void CreateControls() override;
    void doCalculation() override;

  protected:
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override;
};

// ---- The 3-D editor ----

// The SysEx editor turned into a float-array editor: the input is shown in
// the grid (at most maxsize coordinates, row 3i + j coordinate j of point i)
// and the output is read back from the grid. The grid is the base's stand-in
// (the value column as texts) and exists once the editor was first shown.
class Tpg3D_Editor : public TpgMIDI_Sysex_Editor {
  public:
    using TpgMIDI_Sysex_Editor::TpgMIDI_Sysex_Editor;
    void onQuery() override;
    int32_t CalcMaxQuerySize(int32_t Answer) const override { return 3 * Answer; }
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // The grid from the input.
    void FillForm() override;
    std::string GridRowLabel(int32_t ARow) const override { return RowLabel(ARow); }
    // The output from the grid.
    void GetFromForm() override;
    // "X0", "Y0", "Z0", "X1" ...
    static std::string RowLabel(int32_t Row);
    bool GridExists() const { return EditorShown; }
};

// ---- The family ----

void Transform3DKinds(std::vector<TModuleKind>& Out);
void Conversion3DKinds(std::vector<TModuleKind>& Out);
void Spheric3DKinds(std::vector<TModuleKind>& Out);
void Editor3DKinds(std::vector<TModuleKind>& Out);
// Every kind of this folder.
std::vector<TModuleKind> ThreeDModuleKinds();
// Teaches the module factory every 3-D point module (TModuleTypeTable::AddFamily).
void RegisterThreeDModules(TModuleTypeTable& Table);

} // namespace tarvo

#pragma once
// The XY and XYZ pad modules ("XY pad", "XY Draw", "XYZ pad", "XYZ Draw"):
// a drawing panel of movable objects connected to the patch. Inlets place
// the objects (one X, Y and Z slider per object, or one array each in array
// input mode), set their sizes, shape types and count; outlets report what
// the user drags, touches, selects and groups. Symmetry moves the other
// objects with the one that moves (polar around the middle, or translation).
//
// Threads: all callbacks run on the main thread. A position inlet set from
// another thread (a preset fade step) is answered on the main queue; the fade
// step writes the position arrays through SetArrayFade under the module's
// edit guard.
#include <array>
#include <string>

#include "engine/modules/uModuleWithCtrl.h"
#include "modules/widgets/papgDrawXYZPanel.h"

namespace tarvo {

class TuButton;
class TuFader;
class TuListBox;
class TuSwitch;

inline constexpr int32_t XYObjectsMaxCount = 256;

struct TPolarPosition {
    double angleXY = 0;
    double radius = 0;
};

class TpgXYBase : public TuModuleWithCtrl, public TXYPanelOwner {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void doReset() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) override;

    void UpdatePositionAndSymmetry(int32_t AIndex) override;
    bool PolarForSelected() const override;
    virtual void UpdatePosition();
    void AffectInputPositions(intptr_t AWParam);
    void AffectInputSizes(intptr_t AWParam);
    void AffectInputTypes(intptr_t AWParam);
    void AffectNumObjects();
    // The objects' colours into the colour inlets.
    void SendObjectColors();
    void AffectColors(intptr_t AWParam);
    // Captions (or mouse-over hints) of the objects from a comma text.
    void SetCommaTexts(bool ACaptions);
    // The symmetry reference: every object's polar position and (X, Y, Z).
    void RememberPositions();

    TuDrawXYZPanel* XYPanel() const { return dynamic_cast<TuDrawXYZPanel*>(panCtrl); }
    // Object i's inlet value on axis a (0 X, 1 Y, 2 Z): cyclic in array input
    // mode, 0 on an empty array; Z is 0.5 in 2-D use.
    float InputValue(int32_t a, int32_t i) const;
    void SetInputValue(int32_t a, int32_t i, float v);
    int32_t NbObjectsValue() const;

    int32_t nbObjectsMax = 2;
    bool canChangeColorIndividually = false, canChangeSize = false, canChangeTypeIndividualy = false,
         canChangeNbObjects = true, ArrayMode = false, mode3D = false;
    std::array<TuFader*, XYObjectsMaxCount> Xpos{}, Ypos{}, Zpos{}, size{};
    std::array<TuListBox*, XYObjectsMaxCount> ShapeType{};
    TuFader* ShapeTypeArray = nullptr;               // array input mode
    std::array<TuFader*, XYObjectsMaxCount> Color{}; // one per object with individual colours
    TuFader* Colors = nullptr;                       // "colors" otherwise
    TuFader *hintsCommaText = nullptr, *CaptionsCommaText = nullptr;
    TuFader *PlayingAutomation = nullptr, *Collide = nullptr, *ObjectsTouch = nullptr,
            *ObjectsWheel = nullptr, *ObjectsSelect = nullptr, *LastClickedObjectIndex = nullptr,
            *groups = nullptr, *nbObjects = nullptr;
    TuSwitch *SymmetryActive = nullptr, *polarForSelected = nullptr;
    TuListBox *Symmetry = nullptr, *View3D = nullptr;
    TuButton* GroupBtn = nullptr;
    std::array<TPolarPosition, XYObjectsMaxCount> PolarPosition{};
    std::array<TPoint3DF, XYObjectsMaxCount> OldPosXYZ{};

  protected:
    // The answer k of the creation query sets the configuration.
    virtual void Configure(int32_t k) = 0;
    // The panel of the objects, made at (x, y) on the patch's control panel.
    virtual TuDrawXYZPanel* CreateXYPanel(float x, float y);
    // Controls of a variant: before the objects' inlets, and before the end list.
    virtual void CreateLeadingControls() {}
    virtual void CreateTrailingControls() {}
    void ForgetControl(const TuFader* AControl) override;

  private:
    void CreateObjectsControls();
    void ApplySymmetry(int32_t k);
};

class TpgPanel_XY_Pad : public TpgXYBase {
  public:
    using TpgXYBase::TpgXYBase;
    void CreateControls() override;

  protected:
    void Configure(int32_t k) override;
};

class TpgPanel_XY_Draw : public TpgXYBase {
  public:
    using TpgXYBase::TpgXYBase;
    void CreateControls() override;

  protected:
    void Configure(int32_t k) override;
};

class TpgPanel_XYZ_Pad : public TpgPanel_XY_Pad {
  public:
    using TpgPanel_XY_Pad::TpgPanel_XY_Pad;
    void CreateControls() override;
};

class TpgPanel_XYZ_Draw : public TpgPanel_XY_Draw {
  public:
    using TpgPanel_XY_Draw::TpgPanel_XY_Draw;
    void CreateControls() override;
};

} // namespace tarvo

#pragma once
// TColorsForm: the stay-on-top colour chooser. It edits one colour of one
// target control and writes every change to the target at once: the colour
// value of a colour fader (cmSimple), the quick colour of a control
// (cmQuickColor) or its global colour (cmGlobalColor). The full form has 48
// colour buttons (24 palette colours, 16 fixed ones, 8 last colours), the
// hue and lightness spectrum, saturation, hexadecimal value, opacity, grey
// scale, complementary colour and auto close; the small one 16 buttons and the
// spectrum. Cancel writes back the colour the target had when the form was
// opened for it. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/form/uForm.h"
#include "app/mainform/uMainFormPanels.h"
#include "controls/panels/uPanel.h"
#include "core/model/uColors.h"

namespace tarvo {

class TuButton;
class TuFader;
class TuSwitch;
class TColorsForm;

enum class TColorColorMode : int32_t { cmSimple = 0, cmQuickColor = 1, cmGlobalColor = 2 };

// Callback ids of the form's controls.
inline constexpr intptr_t idColorButton0 = 255, idColorPicker = 240, idColorOpacity = 0xFFAD,
                          idColorGray = 0xFFAE, idColorSaturation = 0xFFFB, idColorComplementary = 0xFFFC,
                          idColorHexa = 0xFFFD, idColorCancel = 0xFFFE, idColorClose = 0xFFFF;
// The main form's command that shows or hides the full chooser.
inline constexpr intptr_t idToggleColorChooser = 65421;

// AColor with its HSL saturation multiplied by ASaturation (clamped to 0..1), alpha kept.
TAlphaColor ApplySaturation(TAlphaColor AColor, float ASaturation);

// The hue (left to right) and lightness (top white, bottom black) spectrum
// with its draggable picker.
class TuColorSpectrumPanel : public TuPanel {
  public:
    TuColorSpectrumPanel(TColorsForm* AForm, TuComponent* AOwner, float L, float T, float W, float H);
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The opaque colour of hue X, saturation 1 and lightness Y.
    TAlphaColor GetColor() const;
    // Places the picker on AColor's hue and lightness (its saturation is ignored).
    void SetColor(TAlphaColor AColor);
    // Moves the picker to the fractions (0..1) of the free width and height, as a drag does.
    void MovePicker(float AFracX, float AFracY);

    float X = 0, Y = 0;
    TuButton* picker = nullptr;

  private:
    TColorsForm* FForm;
};

class TColorsForm : public TuForm {
  public:
    // AFull: 48 buttons and every field; else 16 buttons and the spectrum.
    TColorsForm(TuComponent* AOwner, bool AFull, float AGlobalSaturation);
    ~TColorsForm() override;

    void Execute(TuFader* ATarget);
    void ExecuteSmall(TuFader* ATarget, float AGlobalSaturation);
    void doExecuteQuickColor(TuControlBase* ATarget, TAlphaColor AInitialColor);
    // Hands the visible form to the colour line of ANewControl's inspector that
    // bears the form's caption; false when there is none.
    bool UpdateAccordingTheNewEditedCotrol(TuControlBase* ANewControl);

    void SetTragetColor(TAlphaColor ColorResult);
    void updateForm(bool AChangePalette, bool AApplySatuToHexa);
    void UpdateSatururation();
    void addToLastColors(TAlphaColor AColor);
    void FillLastColors();
    void FillBtnColors();
    void doOnChange();

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetVisible() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void CancelEsc() override;

    TAlphaColor ButtonColor(int32_t I) const;
    TAlphaColor Saturated(TAlphaColor C) const { return ApplySaturation(C, GlobalSaturation); }

    bool FullPalette = false;
    int32_t PaletteSize = 0;
    float GlobalSaturation = 1;
    TAlphaColor CurrentColor = 0xFF000000;
    std::vector<TuFader*> BtnArray;
    TuButton *CancelBtn = nullptr, *CloseBtn = nullptr, *ComplementaryBtn = nullptr;
    TuControlBase* Target = nullptr;
    TuSwitch* AutoClose = nullptr;
    TuFader *gray = nullptr, *Opac = nullptr, *Hexa = nullptr, *Satu = nullptr;
    TAlphaColor newColor = 0xFF000000, OldColor = 0xFF000000;
    TColorColorMode QuickMode = TColorColorMode::cmSimple;
    TuColorSpectrumPanel* palette = nullptr;
    TuPanel* backpalette = nullptr;
    std::array<TAlphaColor, 8> LastColors{};
    int32_t LastColorsIndex = 0;

  private:
    void doCreateForm();
    void Open(TuControlBase* ATarget, TColorColorMode AMode, TAlphaColor AColor, bool AFront);
};

// The main form's two choosers over TColorsForm, and the control framework's
// entries that open them.
std::unique_ptr<TuColorChooserIntf> MakeColorChooser(TMainForm& AMainForm, bool AFull);
// The form behind a chooser made by MakeColorChooser (made now if not yet), else none.
TColorsForm* ColorsFormOf(TuColorChooserIntf* AChooser);
// The full form opened in quick-colour mode for AControl.
void ShowColorFormForControl(TuControlBase* AControl, TAlphaColor AColor);
void ResetColorFormCaption();
// The keeper of the full form's application-state section "COLORS".
std::unique_ptr<TuStateSectionIntf> MakeColorsStateSection(TMainForm& AMainForm);

} // namespace tarvo

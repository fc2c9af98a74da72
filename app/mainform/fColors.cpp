/*
 * Lets the user choose a colour and applies it to a target control while the form is open. An edit
 * sets CurrentColor, SetTragetColor writes the result to the target in the way QuickMode says, and
 * updateForm brings the other fields in line without their callbacks. GlobalSaturation weakens the
 * palette and most of the colours sent. The main form holds choosers that build their form when it
 * is first needed; until then TColorsSection keeps the full form's saved settings as text, and
 * Made hands them over.
 */
#include "app/mainform/fColors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/mainform/fMain.h"
#include "app/mainform/uInspectorPanels.h"
#include "app/settings/panSettings.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/base/uImagePool.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

// The palette's eight columns start at 4 and step by 22, so the last one ends at 4 + 7 * 22 + 20 =
// 178.
constexpr float Margin = 2, Spacing = 10, AreaWidth = 178, PickerSize = 14;
constexpr float BtnW = 20, BtnH = 18;

// Reads the colour as a raw 32-bit cell. A missing or empty field gives 0, which is also a fully
// transparent black.
TAlphaColor FaderColor(const TuFader* F) {
    return F && F->EVT && F->EVT->Flen > 0 ? F->EVT->RawCell(0) : 0;
}

// Sets a colour field without it reporting back to the form.
void PutColor(TuFader* F, TAlphaColor C) {
    if (!F || !F->EVT) return;
    // The length comes first so that cell 0 exists. Writing the cell directly does not go through
    // the fader's value setter, so the repaint is asked for by hand below.
    F->EVT->setLen(1);
    F->EVT->SetRawCell(0, C);
    F->NeedUpdate = LongBoolTrue;
    F->NeedFullRepaint = LongBoolTrue;
}

// Accepts null because the small form has no saturation, opacity or grey slider; callers need not
// ask which form they serve.
void PutValue(TuFader* F, float V) {
    if (F) F->SetValueNoCallBack(V);
}

// The hint of a colour button: its value in hexadecimal.
std::string ColorHint(TAlphaColor C) {
    // The text takes 10 bytes with its end mark: opaque red gives "$FFFF0000".
    char text[17];
    std::snprintf(text, sizeof text, "$%.8X", C);
    return text;
}

float ValueOf(const TuFader* F) {
    return F && F->EVT ? F->EVT->GetValue() : 0;
}

} // namespace

// Scales the saturation and keeps hue, lightness and alpha. With a factor of 0.5, pure red becomes
// about three quarters red and one quarter each of green and blue; with 0 it becomes the grey of
// the same lightness.
TAlphaColor ApplySaturation(TAlphaColor AColor, float ASaturation) {
    // A full factor changes nothing; the HSL round trip could move a byte.
    if (ASaturation >= 1) return AColor;
    float h, s, l;
    ColorToHSL(AColor, h, s, l);
    s = std::clamp(s * std::clamp(ASaturation, 0.0f, 1.0f), 0.0f, 1.0f);
    // The alpha byte comes from the input, since the trip through HSL does not carry it.
    return (HSLToColor(h, s, l) & 0x00FFFFFFu) | (AColor & 0xFF000000u);
}

// ---- spectrum ---------------------------------------------------------------

namespace {

// Draws a picture once into the image pool under AName, row by row into the
// mapped bitmap (a call per pixel cost the start about a millisecond).
template <class FRow> void PoolPicture(const char* AName, int32_t AWidth, int32_t AHeight, FRow ARow) {
    TuImagePool* pool = ImagePool();
    // A picture already in the pool is kept, so making a second form does not draw it again.
    if (!pool || pool->IsInPool(AName)) return;
    auto b = std::make_unique<TuBitMap>(AWidth, AHeight);
    TBitmapData d;
    if (b->Map(TMapAccess::Write, d)) {
        // Rows are found by the pitch, as a mapped row can be longer than its visible pixels.
        for (int32_t y = 0; y < d.Height; ++y)
            ARow(reinterpret_cast<uint32_t*>(d.Data + ptrdiff_t(y) * d.Pitch), y, d.Width);
        b->Unmap(d);
    }
    // Once accepted, the picture belongs to the pool and the local owner must let go; if refused,
    // it is freed here.
    if (pool->AddBitMapInThePool(b.get(), AName)) b.release();
}

// The spectrum's pictures: hue from left to right, lightness from white at
// the top to black at the bottom; the grey one with saturation 0 (a row is one
// grey).
void PoolSpectrumImage(const char* AName, float ASaturation) {
    // The same size as AreaWidth, so the picture fills its panel without scaling.
    constexpr int32_t Size = 178;
    PoolPicture(AName, Size, Size, [ASaturation](uint32_t* ARow, int32_t Y, int32_t W) {
        // Dividing by Size - 1 makes the ends exact: row 0 has lightness 1 and row 177 has
        // lightness 0.
        const float l = 1 - float(Y) / (Size - 1);
        // A grey row needs one conversion, a coloured one a conversion per pixel. The hue divides
        // by Size, so the last column, 177 / 178, stops just short of the red that column 0
        // already shows.
        if (ASaturation == 0)
            std::fill(ARow, ARow + W, HSLToColor(0, 0, l) | 0xFF000000u);
        else
            for (int32_t x = 0; x < W; ++x)
                ARow[x] = HSLToColor(float(x) / Size, ASaturation, l) | 0xFF000000u;
    });
}

// Keys in the image pool, under which PoolPicture draws whatever the pool does not hold yet.
constexpr const char* SpectrumImage = "color palette 2.png";
constexpr const char* SpectrumGreyImage = "color palette grayscale.png";
constexpr const char* GreyScaleImage = "grayscale.png";

// The grey slider's background: black at the left to white at the right, one
// column per grey level, as the slider's 0 to 255.
void PoolGreyScaleImage() {
    PoolPicture(GreyScaleImage, 256, 14, [](uint32_t* ARow, int32_t, int32_t W) {
        for (int32_t x = 0; x < W; ++x)
            ARow[x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(x) << 8 | uint32_t(x);
    });
}

} // namespace

TuColorSpectrumPanel::TuColorSpectrumPanel(TColorsForm* AForm, TuComponent* AOwner, float L, float T, float W,
                                           float H)
    : TuPanel(AOwner, L, T, W, H), FForm(AForm) {
    SetBackColor(0xFF000000);
    // Put in the pool before the name is set below, so that the name has a picture to refer to.
    PoolSpectrumImage(SpectrumImage, 1);
    FitBackGroundSize = LongBoolTrue;
    SetUserBackGroundBitmapName1(SpectrumImage);
    FHelpKey = "color-spectrum-panel";
    picker = TuButton::CreateButton(this, "", 0, 0, false);
    picker->SetWidth(PickerSize);
    picker->SetHeight(PickerSize);
    picker->SetBackColor(0xFFFFFFFF);
    picker->CallBackProc = MakeCallBack<&TuColorSpectrumPanel::CallBack>(this);
    picker->CallBackID = idColorPicker;
    picker->SetVisible(true);
}

void TuColorSpectrumPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    // Picker moves come with LParam 8, the message MovePicker also sends; other messages have had
    // their handling in the base class.
    if (Msg != MsgControl || WParam != idColorPicker || LParam != 8 || !picker) return;
    // The picker travels over the panel's size less its own, so it can reach both ends. With a
    // panel of 178 and a picker of 14 the travel is 164, and a left of 82 gives X = 0.5. The
    // minimum of 1 prevents a division by zero.
    const float fw = std::max(1.0f, GetWidth() - picker->GetWidth()),
                fh = std::max(1.0f, GetHeight() - picker->GetHeight());
    X = std::clamp(picker->GetLeft() / fw, 0.0f, 1.0f);
    // Y is a lightness and grows upwards, while the control's top grows downwards.
    Y = 1 - std::clamp(picker->GetTop() / fh, 0.0f, 1.0f);
    if (FForm) FForm->doOnChange();
}

// Takes fractions from the top left corner, so AFracY runs opposite to Y. It ends in the same
// callback as a drag, and the target changes with it.
void TuColorSpectrumPanel::MovePicker(float AFracX, float AFracY) {
    picker->SetLeft(AFracX * (GetWidth() - picker->GetWidth()));
    picker->SetTop(AFracY * (GetHeight() - picker->GetHeight()));
    CallBack(picker, MsgControl, idColorPicker, 8);
}

TAlphaColor TuColorSpectrumPanel::GetColor() const {
    // Hue 1 is the same red as hue 0, so the right edge is folded back to 0. The result has full
    // saturation and is opaque; the form applies the saturation factor afterwards.
    return HSLToColor(X >= 1 ? 0 : X, 1, Y) | 0xFF000000u;
}

// Moves the picker to match a colour without calling doOnChange, unlike MovePicker, so showing a
// colour does not send one to the target. Saturation and alpha have no place in the spectrum and
// are not kept.
void TuColorSpectrumPanel::SetColor(TAlphaColor AColor) {
    float h, s, l;
    ColorToHSL(AColor, h, s, l);
    X = std::clamp(h, 0.0f, 1.0f);
    Y = std::clamp(l, 0.0f, 1.0f);
    picker->SetLeft(X * (GetWidth() - picker->GetWidth()));
    picker->SetTop((1 - Y) * (GetHeight() - picker->GetHeight()));
}

// ---- form -------------------------------------------------------------------

TColorsForm::TColorsForm(TuComponent* AOwner, bool AFull, float AGlobalSaturation)
    : TuForm(AOwner), FullPalette(AFull), PaletteSize(AFull ? 48 : 16) {
    // The controls must exist before the saturation is shown. doCreateForm makes the palette
    // buttons without colours; UpdateSatururation gives them their first ones.
    doCreateForm();
    GlobalSaturation = std::clamp(AGlobalSaturation, 0.0f, 1.0f);
    PutValue(Satu, GlobalSaturation);
    UpdateSatururation();
}

TColorsForm::~TColorsForm() = default;

void TColorsForm::doCreateForm() {
    TForm& F = Form();
    F.SetFormStyle(TFormStyle::StayOnTop);
    F.SetBorderStyle(TFormBorderStyle::Single);
    F.SetBorderIcons(TBorderIcons(biSystemMenu));
    F.SetCaption("-");
    F.PositionKind = TFormPosition::ScreenCenter;
    F.FillColor = 0xFF000000;
    AutoFocus = true;
    TuComponent* host = backPanel ? static_cast<TuComponent*>(backPanel) : this;
    if (backPanel) {
        backPanel->SetBackColor(Palette(clg3));
        backPanel->CanEditSettings = LongBoolTrue;
        backPanel->CanEditCommands = 0;
    }
    const TCallBackProc cb = MakeCallBack<&TColorsForm::CallBack>(this);
    // Buttons go in rows of eight. Number 10 is in column 2 of row 1, at left 22 * 2 + 4 = 48 and
    // top 20 * 1 + 10 = 30.
    for (int32_t i = 0; i < PaletteSize; ++i) {
        TuFader* b = TuFader::CreateColorFader<TuFaderColor>(host, "", (Margin + BtnW) * float(i % 8) + 4,
                                                             (Margin + BtnH) * float(i / 8) + 10);
        b->SetWidth(BtnW);
        b->SetHeight(BtnH);
        b->ColorZoneProportion = 1;
        // A palette button is there to be picked, so it must not open a colour dialog of its own.
        b->ColorDialogEnabled = 0;
        b->DisplayColorValueOnMouseOver = 0;
        b->CallBackProc = cb;
        // CallBack gets the button's index back by subtracting idColorButton0, so the PaletteSize
        // ids from there on must stay free of other controls.
        b->CallBackID = idColorButton0 + i;
        b->SetVisible(true);
        BtnArray.push_back(b);
    }
    const TuFader* last = BtnArray.back();
    const float top = last->GetTop() + last->GetHeight() + Spacing;
    // The grey spectrum lies behind the coloured one at the same place. The coloured panel's
    // opacity is GlobalSaturation, so a lower factor lets more grey show through.
    backpalette = new TuPanel(host, Margin, top, AreaWidth, AreaWidth);
    backpalette->FHelpKey = "color-spectrum-panel";
    backpalette->SetBackColor(0xFF808080);
    PoolSpectrumImage(SpectrumGreyImage, 0);
    backpalette->FitBackGroundSize = LongBoolTrue;
    backpalette->SetUserBackGroundBitmapName1(SpectrumGreyImage);
    backpalette->SetVisible(true);
    palette = new TuColorSpectrumPanel(this, host, Margin, top, AreaWidth, AreaWidth);
    palette->SetVisible(true);
    float y = top + AreaWidth + Spacing;
    // Stacks a control under the one before it and moves y on, so the order of the calls below is
    // the order on the form.
    auto place = [&](TuControlBase* C, intptr_t AId) {
        C->SetLeft(Margin);
        C->SetTop(y);
        C->SetWidth(AreaWidth);
        C->CallBackProc = cb;
        C->CallBackID = AId;
        C->SetVisible(true);
        y += C->GetHeight() + Margin;
    };
    if (FullPalette) {
        Satu = TuFader::CreateFloatSlider(host, Translate("caption_saturation"), 0, 0, "", "%.2f");
        Satu->SetMinMax(0, 1);
        PutValue(Satu, 1);
        place(Satu, idColorSaturation);
        Hexa = TuFader::CreateHexaValue(host, Translate("caption_hexa"), 0, 0, "");
        Hexa->SetMinMax(0, 268435456.0f);
        place(Hexa, idColorHexa);
        Opac = TuFader::CreateIntSlider(host, Translate("caption_opacity"), 0, 0, "");
        Opac->SetMinMax(0, 255);
        place(Opac, idColorOpacity);
        gray = TuFader::CreateIntSlider(host, Translate("caption_grayscale"), 0, 0, "");
        gray->SetMinMax(0, 255);
        // No bar over the grey ramp, only the cursor on it.
        PoolGreyScaleImage();
        gray->ShowFader = 0;
        gray->ShowCursor = LongBoolTrue;
        gray->BackGroundBitmapFitSize = 4; // scaled within the borders
        gray->SetUserBackGroundBitmapName1(GreyScaleImage);
        place(gray, idColorGray);
        ComplementaryBtn = TuButton::CreateButton(host, Translate("cmd_complementary"), 0, 0, false);
        place(ComplementaryBtn, idColorComplementary);
        AutoClose = TuSwitch::CreateRightLed(host, Translate("caption_auto_close"), 0, 0);
        // Id 0 has no case in CallBack; the switch is read when a palette button is picked.
        place(AutoClose, 0);
        AutoClose->SetONValue();
        // place has already added Margin after the last control, so this makes the gap before the
        // closing buttons Spacing in all.
        y += Spacing - Margin;
    }
    CancelBtn = TuButton::CreateButton(host, Translate("cmd_cancel"), 0, 0, false);
    place(CancelBtn, idColorCancel);
    CloseBtn = TuButton::CreateButton(host, Translate("cmd_close"), 0, 0, false);
    place(CloseBtn, idColorClose);
    // Opaque black stands for an unused slot; LoadData does not count it when it looks for the
    // next one to fill.
    LastColors.fill(0xFF000000);
    F.SetClientSize(int32_t(4 + AreaWidth),
                    int32_t(std::nearbyint(CloseBtn->GetTop() + CloseBtn->GetHeight() + 8)));
}

TAlphaColor TColorsForm::ButtonColor(int32_t I) const {
    return I >= 0 && I < int32_t(BtnArray.size()) ? FaderColor(BtnArray[size_t(I)]) : 0;
}

void TColorsForm::FillBtnColors() {
    // The full form's 48 buttons are 24 palette colours under the saturation factor, 16 fixed
    // colours without it and 8 last colours. The small form has the first 16 palette colours
    // alone.
    const int32_t saturated = FullPalette ? 24 : 16;
    for (int32_t i = 0; i < saturated; ++i)
        PutColor(BtnArray[size_t(i)], Saturated(Palette(TColorSet(cl0 + i))));
    if (FullPalette) {
        static const TColorSet fixed[] = {clg0,    clg1,  clg2,          clg3,       clg4,  clg5,
                                          clg6,    clg7,  clg8,          clg9,       clg10, clg11,
                                          clWhite, clRed, clVuMeterMIDI, clAudioFlow};
        for (int32_t i = 0; i < 16; ++i)
            PutColor(BtnArray[size_t(24 + i)], Palette(fixed[i]));
        FillLastColors();
    }
    // Done last, when the buttons hold their final colours, since the hint is read back from them.
    for (TuFader* b : BtnArray)
        b->MouseOverHint = ColorHint(FaderColor(b));
}

void TColorsForm::FillLastColors() {
    // The small form ends at button 15, so buttons 40 to 47 exist in the full form only.
    if (!FullPalette) return;
    for (int32_t i = 0; i < 8; ++i) {
        TuFader* b = BtnArray[size_t(40 + i)];
        PutColor(b, LastColors[size_t(i)]);
        b->MouseOverHint = ColorHint(LastColors[size_t(i)]);
    }
}

// Must follow a change of GlobalSaturation: the palette buttons hold colours already weakened by
// it and the spectrum shows it as opacity.
void TColorsForm::UpdateSatururation() {
    FillBtnColors();
    if (palette) palette->SetOpacity(GlobalSaturation);
}

void TColorsForm::addToLastColors(TAlphaColor AColor) {
    if (!FullPalette) return;
    // A colour already kept, or already offered by a button, would take a slot for nothing.
    if (std::find(LastColors.begin(), LastColors.end(), AColor) != LastColors.end()) return;
    for (int32_t i = 0; i < PaletteSize; ++i)
        if (ButtonColor(i) == AColor) return;
    // The eight slots are used in turn: after slot 7 comes slot 0, so a ninth colour replaces the
    // oldest.
    LastColors[size_t(LastColorsIndex)] = AColor;
    LastColorsIndex = (LastColorsIndex + 1) % 8;
    FillLastColors();
    TControlServices& svc = ControlServices();
    // An open contextual menu is run again for the target once the last colours have changed,
    // provided the target still exists.
    if (IsLive(Target) && svc.ContextualMenuVisible && svc.ContextualMenuVisible() &&
        svc.ContextualMenuExecute)
        svc.ContextualMenuExecute(Target, true);
}

void TColorsForm::SetTragetColor(TAlphaColor ColorResult) {
    // The form can stay open longer than its target lives, so the kept pointer is checked before
    // each use.
    if (Target && IsLive(Target)) {
        switch (QuickMode) {
        case TColorColorMode::cmSimple:
            // In this mode the colour is the control's value, which a target that is not a
            // parameter does not have; such a target is left as it is.
            if (auto* p = dynamic_cast<TuParameter*>(Target)) p->SetColorValue(ColorResult, -1);
            break;
        case TColorColorMode::cmQuickColor:
            Target->SetQuickColor(ColorResult);
            break;
        case TColorColorMode::cmGlobalColor:
            Target->SetGlobalColor(ColorResult, 0);
            break;
        }
        Target->uInvalidate();
        // A visible settings panel may be showing the colour just changed, so it reads its values
        // again.
        TControlServices& svc = ControlServices();
        if (svc.SettingsPanelVisible && svc.SettingsPanelVisible() && svc.SettingsPanelGetAllValues)
            svc.SettingsPanelGetAllValues();
    }
    // Kept even without a live target: closing the form, or opening it for another target while it
    // is shown, puts this colour among the last ones.
    newColor = ColorResult;
}

// Refreshes the fields without callbacks, so no new change is sent. AApplySatuToHexa chooses
// whether the hexadecimal field shows the colour after the saturation factor or before it.
void TColorsForm::updateForm(bool AChangePalette, bool AApplySatuToHexa) {
    PutColor(Hexa, AApplySatuToHexa ? Saturated(CurrentColor) : CurrentColor);
    PutValue(Opac, float(ColorAlpha(CurrentColor)));
    // Callers pass false for a change made on the spectrum, where the picker is already in place,
    // and for the grey slider, which leaves the picker where it was.
    if (AChangePalette && palette) palette->SetColor(CurrentColor);
    if (palette) palette->SetOpacity(GlobalSaturation);
    // The plain mean in whole numbers: 255, 128 and 0 give 383 / 3 = 127.
    PutValue(gray, float((ColorRed(CurrentColor) + ColorGreen(CurrentColor) + ColorBlue(CurrentColor)) / 3));
}

// Called by the spectrum after a picker move. Its colour is opaque, so the opacity slider goes to
// 255 with it.
void TColorsForm::doOnChange() {
    CurrentColor = palette->GetColor();
    SetTragetColor(Saturated(CurrentColor));
    updateForm(false, true);
}

void TColorsForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg != MsgControl) {
        TuForm::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // A pick on a palette button comes with LParam 1, while the other controls handled below
    // report with 0.
    if (LParam == 1 && WParam >= idColorButton0 && WParam < idColorButton0 + PaletteSize) {
        CurrentColor = ButtonColor(int32_t(WParam - idColorButton0));
        // Sent as it is, because the button's colour already contains the saturation factor.
        // Applying a factor of 0.5 again would leave a quarter of the saturation.
        SetTragetColor(CurrentColor);
        updateForm(true, false);
        // The small form has no auto-close switch and hides after each pick.
        if (!AutoClose || AutoClose->IsOn()) Form().Hide();
        return;
    }
    if (LParam != 0) {
        TuForm::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idColorOpacity:
        // Replaces the top byte alone: with the slider at 128, FF336699 becomes 80336699.
        CurrentColor = (CurrentColor & 0x00FFFFFFu) | (uint32_t(std::lround(ValueOf(Opac))) & 0xFF) << 24;
        SetTragetColor(Saturated(CurrentColor));
        updateForm(true, true);
        break;
    case idColorGray: {
        const int32_t g = std::clamp(int32_t(std::lround(ValueOf(gray))), 0, 255);
        // The alpha is taken from the opacity slider, so a grey keeps the opacity shown. A slider
        // at 128 gives 80 for red, green and blue.
        CurrentColor =
            MakeColorARGB(uint8_t(std::clamp(int32_t(std::lround(ValueOf(Opac))), 0, 255)), g, g, g);
        SetTragetColor(Saturated(CurrentColor));
        updateForm(false, true);
        break;
    }
    case idColorSaturation:
        GlobalSaturation = std::clamp(ValueOf(Satu), 0.0f, 1.0f);
        // The palette is redrawn with the new factor first; then the current colour is sent again,
        // since its weakened form has changed although CurrentColor has not.
        UpdateSatururation();
        SetTragetColor(Saturated(CurrentColor));
        updateForm(true, true);
        break;
    case idColorComplementary:
        // Inverts red, green and blue and keeps alpha: FF336699 becomes FFCC9966.
        CurrentColor = (CurrentColor & 0xFF000000u) | (~CurrentColor & 0x00FFFFFFu);
        SetTragetColor(Saturated(CurrentColor));
        updateForm(true, false);
        break;
    case idColorHexa:
        CurrentColor = FaderColor(Hexa);
        // A typed colour is meant exactly, so the saturation factor is not applied to it.
        SetTragetColor(CurrentColor);
        updateForm(true, false);
        break;
    case idColorCancel:
        // Changes reach the target as they are made, so cancelling means sending back the colour
        // that Open was given.
        SetTragetColor(OldColor);
        Form().Hide();
        break;
    case idColorClose:
        addToLastColors(newColor);
        Form().Hide();
        break;
    default:
        TuForm::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TColorsForm::CancelEsc() {
    Form().SetModalResult(mrCancel);
}

void TColorsForm::SetVisible() {
    TuForm::SetVisible();
    // LoadData can change the last colours without touching their buttons, so they are filled
    // again before use.
    FillLastColors();
    Form().BringToFront();
}

void TColorsForm::Open(TuControlBase* ATarget, TColorColorMode AMode, TAlphaColor AColor, bool AFront) {
    // Read first, because SetVisible below changes the answer.
    const bool wasVisible = Form().Visible();
    QuickMode = AMode;
    Target = ATarget;
    // The same colour is the starting point and the one Cancel gives back. Opening shows it and
    // sends nothing to the target.
    OldColor = CurrentColor = AColor;
    updateForm(true, false);
    // The caption is more than a title: UpdateAccordingTheNewEditedCotrol uses it to find the same
    // setting on another control.
    Form().SetCaption(ATarget ? ATarget->GetCaption() : "-");
    // A form already on screen moves to the new target without being closed, so the last colour
    // sent is kept here as the Close button would have done.
    if (wasVisible)
        addToLastColors(newColor);
    else
        SetVisible();
    if (AFront) Form().BringToFront();
}

void TColorsForm::Execute(TuFader* ATarget) {
    Open(ATarget, TColorColorMode::cmSimple, FaderColor(ATarget), true);
}

void TColorsForm::ExecuteSmall(TuFader* ATarget, float AGlobalSaturation) {
    Execute(ATarget);
    // The caller gives the factor because the small form has no slider for it. It is set after the
    // form opens, and the palette is then refilled with it.
    GlobalSaturation = std::clamp(AGlobalSaturation, 0.0f, 1.0f);
    UpdateSatururation();
}

void TColorsForm::doExecuteQuickColor(TuControlBase* ATarget, TAlphaColor AInitialColor) {
    Open(ATarget, TColorColorMode::cmQuickColor, AInitialColor, false);
}

// Lets a shown form follow the user to another control by editing the setting with the same
// caption there. False means that nothing was taken over: a hidden form, no inspector, or no
// colour setting of that name.
bool TColorsForm::UpdateAccordingTheNewEditedCotrol(TuControlBase* ANewControl) {
    if (!Form().Visible()) return false;
    TMainForm* m = TheMainForm();
    TuSettingsPanelIntf* panel = m ? m->getSettingsPanelForControl(ANewControl) : nullptr;
    TuSettings_Panel* inspector = panel ? InspectorOf(panel) : nullptr;
    if (!inspector) return false;
    auto* line = dynamic_cast<TuFader*>(inspector->FindSettingFader(Form().Caption()));
    if (!line || line->GetFlowType() != COLOR) return false;
    line->EditColor();
    return true;
}

void TColorsForm::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    // A failure is logged and goes no further, so it does not stop the caller's saving.
    try {
        TuForm::SaveData(AIniFile, AName);
        for (int32_t i = 0; i < 8; ++i)
            AIniFile.WriteColor(AName, "LastColor-" + std::to_string(i), LastColors[size_t(i)]);
        // The small form has neither the switch nor the slider and writes the last colours without
        // them.
        if (AutoClose) AIniFile.WriteInteger(AName, "AUTOCLOSE", AutoClose->IsOn() ? 1 : 0);
        if (Satu) AIniFile.WriteData(AName, "SATURATION", GlobalSaturation);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SaveData", E);
    }
}

void TColorsForm::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    try {
        LastColorsIndex = 0;
        for (int32_t i = 0; i < 8; ++i) {
            const std::string key = "LastColor-" + std::to_string(i);
            // A missing key keeps the slot's present colour.
            if (!AIniFile.ValueExists(AName, key)) continue;
            LastColors[size_t(i)] = AIniFile.ReadColor(AName, key, LastColors[size_t(i)]);
            // The next free slot follows the last one read that is not opaque black. With slots 0
            // to 2 filled it is 3; with all eight filled it is 0 again.
            if (LastColors[size_t(i)] != 0xFF000000u) LastColorsIndex = (i + 1) % 8;
        }
        if (AutoClose && AIniFile.ValueExists(AName, "AUTOCLOSE")) {
            if (AIniFile.ReadInteger(AName, "AUTOCLOSE", 1) != 0)
                AutoClose->SetONValue();
            else
                AutoClose->SetOFFValue();
        }
        if (Satu && AIniFile.ValueExists(AName, "SATURATION")) {
            GlobalSaturation = std::clamp(AIniFile.ReadData(AName, "SATURATION", 1), 0.0f, 1.0f);
            // Setting the slider makes no callback, so the palette is refreshed by the call that
            // follows.
            PutValue(Satu, GlobalSaturation);
            UpdateSatururation();
        }
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "LoadData", E);
    }
}

// ---- the main form's choosers ---------------------------------------------

namespace {

// A chooser's form is made the first time it is opened: its controls and
// pictures cost the start about a millisecond, and nothing shows or reads
// them before then.
class TColorChooser : public TuColorChooserIntf {
  public:
    explicit TColorChooser(bool AFull) : Full(AFull) {}
    bool GetVisible() const override { return Form && Form->Form().Visible(); }
    // Hiding a form that was never made does nothing, whereas showing one makes it.
    void SetVisible(bool V) override {
        if (V)
            Made().SetVisible();
        else if (Form)
            Form->Form().Hide();
    }
    void ShowForInterface() override { Made().SetVisible(); }
    void ShowForControl(TuControlBase* ACtrl, uint32_t AQuickColor) override {
        Made().doExecuteQuickColor(ACtrl, AQuickColor);
    }
    // Walks up the chain of owners, so a control nested in the form's panels counts too. A null
    // control belongs to no form.
    bool OwnsControl(const TuControlBase* ACtrl) const override {
        if (!Form) return false;
        for (const TuComponent* c = ACtrl; c; c = c->Owner())
            if (c == Form.get()) return true;
        return false;
    }
    void ResetCaption() override {
        if (Form) Form->Form().SetCaption("-");
    }
    TColorsForm& Made();

    const bool Full;
    std::unique_ptr<TColorsForm> Form;
};

TColorChooser* ChooserOf(TuColorChooserIntf* AChooser) {
    return dynamic_cast<TColorChooser*>(AChooser);
}

// Null before there is a main form or before its chooser is set, so callers must check.
TColorChooser* MainChooser(bool AFull) {
    TMainForm* m = TheMainForm();
    return m ? ChooserOf((AFull ? m->ColorChooserFull : m->ColorChooserSmall).get()) : nullptr;
}

// The full form's section, kept as read until the form is made, then handed
// to it; a form never made writes the section back as it was read. A later
// read changes the keys it holds and leaves the others, as it would the form.
class TColorsSection : public TuStateSectionIntf {
  public:
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override {
        TColorChooser* c = MainChooser(true);
        if (!c) return;
        // Values read but never handed to a form go back as the same text, without the cost of
        // making the form.
        if (!c->Form && !FKept.empty()) {
            for (const auto& [ident, value] : FKept)
                AIni.WriteString(ASection, ident, value);
            return;
        }
        // Nothing read: the new form's own values, as they always were saved.
        c->Made().SaveData(AIni, ASection);
    }
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override {
        TColorChooser* c = MainChooser(true);
        // Once the form exists it is the one holder of the settings, and nothing is kept here any
        // more.
        if (c && c->Form) {
            c->Form->LoadData(AIni, ASection);
            return;
        }
        // ApplyTo rebuilds the section under this name, so it is remembered with the values.
        FName = ASection;
        TStringList lines;
        AIni.ReadSectionValues(ASection, lines);
        for (const std::string& line : lines) {
            // Splits at the first equals sign, so a value may contain others: "a=b=c" gives "a"
            // and "b=c". A line without one is passed over.
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string ident = line.substr(0, eq), value = line.substr(eq + 1);
            auto at = std::find_if(FKept.begin(), FKept.end(), [&](const auto& k) { return k.first == ident; });
            if (at != FKept.end())
                at->second = std::move(value);
            else
                FKept.emplace_back(std::move(ident), std::move(value));
        }
    }
    // Hands what was read to the form just made.
    void ApplyTo(TColorsForm& AForm) {
        if (FKept.empty()) return;
        // A temporary ini object lets the form's own LoadData read the kept text, with the same
        // defaults and limits as a direct load.
        TuMemIniFile ini("");
        for (const auto& [ident, value] : FKept)
            ini.WriteString(FName, ident, value);
        // Emptied because the form holds the values from here on and SaveSection must take them
        // from it.
        FKept.clear();
        AForm.LoadData(ini, FName);
    }

  private:
    std::string FName;
    std::vector<std::pair<std::string, std::string>> FKept;
};

TColorsForm& TColorChooser::Made() {
    if (Form) return *Form;
    // Form is set before the kept settings are applied, so a call to Made from within that step
    // returns this form and does not start another.
    Form = std::make_unique<TColorsForm>(nullptr, Full, 1);
    // The kept section belongs to the full chooser that the main form holds; a small one starts
    // from the defaults.
    if (TMainForm* m = Full ? TheMainForm() : nullptr; m && m->ColorChooserFull.get() == this) {
        auto it = m->StateSections.find("COLORS");
        if (it != m->StateSections.end())
            if (auto* section = dynamic_cast<TColorsSection*>(it->second.get())) section->ApplyTo(*Form);
    }
    return *Form;
}

// The main form's chooser's form; made only when AMake.
TColorsForm* Chooser(bool AFull, bool AMake = true) {
    TColorChooser* c = MainChooser(AFull);
    if (!c) return nullptr;
    // Without AMake, a form not yet opened gives null and stays unmade.
    return AMake ? &c->Made() : c->Form.get();
}

} // namespace

TColorsForm* ColorsFormOf(TuColorChooserIntf* AChooser) {
    TColorChooser* c = ChooserOf(AChooser);
    return c ? &c->Made() : nullptr;
}

void ShowColorFormForControl(TuControlBase* AControl, TAlphaColor AColor) {
    if (TColorsForm* f = Chooser(true)) f->doExecuteQuickColor(AControl, AColor);
}

void ResetColorFormCaption() {
    // A form not yet made already starts with this caption, so there is no need to make it.
    if (TColorsForm* f = Chooser(true, false)) f->Form().SetCaption("-");
}

std::unique_ptr<TuColorChooserIntf> MakeColorChooser(TMainForm&, bool AFull) {
    // The colour faders and the control framework open the main form's choosers.
    StandardControlServices().EditColor = [](TuControlBase* AControl, bool ASmall, float ASaturation) {
        auto* fader = dynamic_cast<TuFader*>(AControl);
        TColorsForm* f = Chooser(!ASmall);
        if (!fader || !f) return;
        ASmall ? f->ExecuteSmall(fader, ASaturation) : f->Execute(fader);
    };
    TControlServices& svc = ControlServices();
    svc.ColorChooserExists = [] { return MainChooser(true) != nullptr; };
    svc.ColorChooserTakesControl = [](TuControlBase* C) {
        // Only a shown form takes a control.
        TColorsForm* f = Chooser(true, false);
        return f && f->UpdateAccordingTheNewEditedCotrol(C);
    };
    svc.SetColorChooserTarget = [](TuControlBase* C) {
        TMainForm* m = TheMainForm();
        if (!m) return;
        // The clicked control is noted in all cases; the colour form follows it only while the
        // full chooser is shown.
        m->LatestClickedControlForEditDesign = C;
        if (m->ColorChooserFull && m->ColorChooserFull->GetVisible()) m->SetColorForm();
    };
    return std::make_unique<TColorChooser>(AFull);
}

std::unique_ptr<TuStateSectionIntf> MakeColorsStateSection(TMainForm&) {
    return std::make_unique<TColorsSection>();
}

} // namespace tarvo

// TuFader: the design settings a fader offers the inspector, its measured
// caption and symbol, and the quick colour spread over its colours.
#include "controls/standard/uFader.h"
#include "controls/standard/uTintedLooks.h"

#include <exception>

#include "controls/base/uImagePool.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {
constexpr const char* TabDesign = "tab_design";
constexpr const char* TabMouse = "tab_mouse";
} // namespace

// The flags set by the construction steps choose the lines, and each line is tied to the address
// of a member. The choice is made once per call: changing a flag afterwards does not alter lines
// already added.
void TuFader::CreateOptionalDesignSettings() {
    const TFlowType ft = EVT->FlowType;
    const bool textFlow = ft.isType(ALL_TEXT);
    const bool colourFlow = ft.isType(COLOR);
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // The value font: chosen from the list (not saved), restored by its name.
    const auto valueFontLines = [&](int32_t t, bool withItalicAndUnderline) {
        AddLineColor(t, &ValueFontColor, "value font color");
        // The factor is relative to the control's height: CalcSizes multiplies the two and takes
        // off BorderWidthx2 to get the font size.
        AddLineFloat(t, &ValueFontSizeFactor, "value font size factor", 0, "", 0, 3, 0.9f, "%.4f");
        AddLineComboBox(t, &ValueFontIndex, "value font", TarvoFontListCommaText());
        // The SetLastSetting calls act on the line added just before them, so nothing may be
        // inserted between a line and its calls.
        SetLastSettingCallback(this, own, idValueFontChanged);
        SetLastSettingNotSaved();
        // An index means something only for the list it was picked from, so the name is what gets
        // saved; its line is hidden because the user chooses through the list above.
        AddLineString(t, &ValueFontName, "value font name");
        SetLastSettingInvisible();
        AddLineLongBool(t, &ValueFontBold, "value font bold");
        if (withItalicAndUnderline) {
            AddLineLongBool(t, &ValueFontItalic, "value font italic");
            AddLineLongBool(t, &ValueFontUnderline, "value font underline");
        }
        AddLineComboBox(t, &ValueHAlignment, "value align", "center,left,right");
        AddLineComboBox(t, &ValueVAlignment, "value V align", "center,top,bottom");
    };

    if (CanEditDesign) {
        const int32_t t = AddSettingsTab(TabDesign);
        // Tested before HasFaderSettings, so a text flow gets no fader or cursor lines even when
        // that flag is set.
        if (textFlow) {
            AddLineCaption(t, "layout", 0);
            if (!VerticalNew) AddLineComboBox(t, &TextAlign, "text align", "centered,top,botttom");
        } else if (HasFaderSettings) {
            AddLineCaption(t, "layout", 0);
            // The member holds the position in the list, and the same number reads differently in
            // each: 0 is "caption up" for a VerticalNew fader and "centered" otherwise. Reordering
            // the entries would change the meaning of stored values.
            AddLineComboBox(t, &TextAlign, "text align",
                            VerticalNew ? "caption up,caption bottom" : "centered,top,botttom,left+right");
            AddLineCaption(t, "fader", 0);
            AddLineLongBool(t, &ShowFader, "show fader");
            AddLineLongBool(t, &FaderEnabled, "mouse active");
            AddLineLongBool(t, &MouseWheelEnabled, "mouse wheel enabled");
            AddLineColor(t, &FaderColor, "fader color");
            AddLineFloat(t, &FaderLineThickness, "line thickness", 0, "pix", 2, 40, 6, "%.0f");
            AddLineComboBox(t, &faderLayout, "fader layout", "plain,dashed,line,fixed line");
            AddLineFloat(t, &roundBorder, "round border", 1, "pix", 0, 20, 0, "%.0f");
            AddLineFloat(t, &faderWidthFactor, VerticalNew ? "fader height factor" : "fader width factor", 0,
                         "", 0, 1, 0.6f, "%.2f");
            if (CanBeSymmetric) {
                AddLineLongBool(t, &FaderSymmetric, "symetric fader");
                SetLastSettingDisplayedCaption("symmetric fader");
            }
            AddLineCaption(t, "cursor", 0);
            AddLineLongBool(t, &ShowCursor, "show cursor");
            AddLineColor(t, &CursorColor, "cursor color");
            AddLineFloat(t, &CursorWidth, "cursor width", 1, "pix", 1, 200, 0, "%.0f");
            AddLineLongBool(t, &showCursorInnerLine, "show cursor inner line");
            AddLineColor(t, &CursorInnerLineColor, "cursor inner line color");
        }
        // Stands outside the branch above, so text flows get the value lines too, less those about
        // symbol, sign and arrays.
        if (HasValueSettings) {
            AddLineCaption(t, "value", 0);
            AddLineLongBool(t, &ShowValue, "show value");
            if (!textFlow) {
                AddLineLongBool(t, &ShowSymbol, "show symbol");
                AddLineLongBool(t, &ShowValueOnClick, "show value and symbol on click");
                if (CanHaveNegativeByDefaultOption)
                    AddLineLongBool(t, &ValueNegativeByDefault, "negative value by default");
            }
            AddLineLongBool(t, &hintValueOnMouseDown, "hint value on mouse down");
            AddLineComboBox(t, &EditValueMouseMode, "value edition mode",
                            "on double click,on simple click,disabled");
            if (!textFlow) AddLineLongBool(t, &DisplayArrayValues, "display array values");
            valueFontLines(t, true);
        }
        if (colourFlow) {
            AddLineCaption(t, "fader", 0);
            AddLineLongBool(t, &ShowFader, "show fader");
            AddLineFloat(t, &ColorZoneProportion, "color zone proportion", 0, "", 0, 1, 0.3f, "%.2f");
            AddLineCaption(t, "color value", 0);
            AddLineLongBool(t, &DisplayColorValueOnMouseOver, "display color value on mouse over");
            valueFontLines(t, false);
        }
        // None of the calls above adds this line; it belongs to settings made elsewhere.
        if (VerticalNew) DeleteSettingLine("vertical");
    }
    // Not nested under CanEditDesign: a fader whose design is locked still offers its mouse
    // settings.
    if (CanHaveHiPrecision) {
        const int32_t t = AddSettingsTab(TabMouse);
        AddLineCaption(t, "touch screen and mouse", 0);
        // TestMouseHiprecision depends on this order: 1 needs a touch in progress, 2 is always on.
        AddLineComboBox(t, &MouseHiPrecision, "touch hi precision",
                        "\"disabled\",\"touch screen\",\"always\"");
        AddLineInteger(t, &MouseHiPrecisionFactor, "precision factor", 1, 100, 1, "x",
                       static_cast<float>(MouseHiPrecisionFactor));
        AddLineComboBox(t, &MouseMode, "mouse mode", "relative,absolute");
        AddLineLongBool(t, &CircularFader, "circular mouse");
    }
    if (HasKeyboardArrowsSettings) {
        const int32_t t = AddSettingsTab(TabMouse);
        AddLineCaption(t, "keyboard arrows", 0);
        AddLineLongBool(t, &KeyboardArrowsEnabled, "keyboard arrows enabled");
    }
}

// Works only when NeedCalcSizes is set. The flag is cleared here after measuring, so leaving early
// for want of a living visual does not clear it.
void TuFader::CalcSizes() {
    if (!NeedCalcSizes) return;
    TuParameter::CalcSizes();
    // Measuring needs the visual: without it the sizes wait for one.
    TuControlVisualIntf* v = ControlVisual();
    if (!v || !v->IsAlive()) return;
    const float h = GetHeight();
    const auto measure = [&](const std::string& AText, const std::string& AFamily, float ASize, uint32_t AStyle) {
        float w = 0, ht = 0;
        // A failed measurement counts as width 0. The flag is still cleared below, so it is not
        // tried again until something sets it.
        return v->MeasureText(AText, ASize, AFamily, AStyle, w, ht) ? w : 0.0f;
    };
    // With height 20, factor 0.5 and BorderWidthx2 of 2 the font size is 8; a text 30 wide with a
    // border of 1 then gives 1 + 30 + 2 = 33.
    FCaptionWidth = FBorderWidth +
                    measure(GetCaption(), FCaptionFontName, CaptionFontSizeFactor * h - BorderWidthx2,
                            GetCaptionFontStyle()) +
                    2;
    const std::string symbol = GetSymbol();
    // Unlike the caption width, this is the bare text width, with no border or gap added.
    FSymbolWidth = symbol.empty() ? 0
                                  : measure(symbol, ValueFontName, ValueFontSizeFactor * h - BorderWidthx2,
                                            GetValueFontStyle());
    NeedCalcSizes = false;
}

// Derives the whole look from one colour: going by the factors, the back is darkest at 0.5, the
// fader 0.8, the cursor and highlight 1.3. Colours set by hand before are overwritten.
void TuFader::SetQuickColor(TAlphaColor Col) {
    TuParameter::SetQuickColor(Col);
    FaderColor = AdjustColorLightSat(Col, 0.8f, 1, 0);
    globalColor = Col;
    FCaptionFontColor = Palette(clFontLight);
    // Reads the caption colour set on the line above, so the two must keep their order.
    SetBorderColor(FCaptionFontColor);
    CursorColor = AdjustColorLightSat(Col, 1.3f, 1, 0);
    CursorInnerLineColor = AdjustColorLightSat(Col, 0.7f, 0.5f, 0);
    HilitedColor = AdjustColorLightSat(Col, 1.3f, 1, 0);
    ValueFontColor = Palette(clFontLight);
    SetBackColor(AdjustColorLightSat(Col, 0.5f, 0.5f, 0));
}

float TuFader::getLeftIconMargin() const {
    // Room is kept only for a named image that is not fitted to the control. Otherwise, with
    // border 1 and height 20, the margin is 1 + 20 + 2 = 23, a square icon and a gap.
    if (BackGroundBitmapFitSize != 0 || FUserBackGroundBitmapName1.empty()) return FBorderWidth;
    return FBorderWidth + GetHeight() + 2;
}

bool TuFader::TestMouseHiprecision() const {
    if (MouseHiPrecision == 2) return true;
    // The service is a callback that may be unset; the test below checks it before calling, and
    // mode 1 without it gives false.
    const auto& touching = StandardControlServices().IsTouching;
    return MouseHiPrecision == 1 && touching && touching();
}

// ---- tinted images ----

namespace {
// The tinted copy of image file S under the pool key AKey into ASlot.
void MakeTintedImage(TuFader& F, const std::string& AKey, const std::string& S, TAlphaColor AColor,
                     TuBitMap*& ASlot) {
    F.LoadUserBackGroundBitMap("", ASlot, false, false); // lets an own image go
    if (S.empty()) return;
    TuImagePool* pool = F.GetImagePool();
    // On a hit AColor is ignored: the pooled copy keeps the tint it was made with, and the slot
    // shares that bitmap.
    if (pool && pool->IsInPool(AKey)) {
        ASlot = pool->ImagePoolDictionary[AKey];
        return;
    }
    try {
        TuBitMap* b = nullptr;
        // The pool can hold a name with a null bitmap, so the pointer is tested as well as the
        // name.
        if (pool && pool->IsInPool(S) && pool->ImagePoolDictionary[S]) {
            // A picture the program drew and pooled has no file to read.
            b = new TuBitMap(1, 1);
            // Tinting works in place, so it is done on a copy; recolouring the pooled picture
            // itself would change it for its other users.
            b->Assign(*pool->ImagePoolDictionary[S]);
        } else {
            std::string n = S;
            // The name is tried as given first and resolved against the patch only when no such
            // file exists.
            if (!uFileExists(n)) n = TuImagePool::ResolveImageFileName(n, F.PatchParent);
            if (n.empty()) {
                TraceFileNotFound(S);
                return;
            }
            b = new TuBitMap(n);
        }
        b->SetBitMapColor(AColor);
        // Either the pool takes the bitmap or the control keeps it as its own. The slot is just a
        // pointer to it, in both cases.
        if (!(pool && pool->AddBitMapInThePool(b, AKey))) F.KeepOwnBitmap(b);
        ASlot = b;
    } catch (const std::exception& E) {
        // The error is traced and goes no further, so a bad image does not interrupt the caller,
        // which may be painting.
        TraceExceptionObjProcIdent(&F, "SetMouseOverAndForeGroundBitMaps", S, E);
    }
}
} // namespace

void TuFader::SetMouseOverAndForeGroundBitMaps(const std::string& S) {
    TuImagePool* pool = GetImagePool();
    if (!pool) {
        MakeTintedImage(*this, "foreground " + S, S, FForeGroundColor, UserBackGroundBitmap3);
        MakeTintedImage(*this, "mouseover " + S, S, FMouseOverColor, UserBackGroundBitmap4);
        return;
    }
    // Pooled looks are drawn at their first paint (TintedLook), in the colour
    // of the first control that asks for them.
    const auto ask = [&](const std::string& AKey, TAlphaColor AColor, TuBitMap*& ASlot) {
        // The slot is emptied even when S is empty. TintedLook returns a filled slot untouched, so
        // an old image left here would keep showing.
        LoadUserBackGroundBitMap("", ASlot, false, false);
        if (S.empty()) return;
        if (pool->IsInPool(AKey))
            ASlot = pool->ImagePoolDictionary[AKey];
        else
            pool->TintsToCome.emplace(AKey, AColor);
    };
    ask("foreground " + S, FForeGroundColor, UserBackGroundBitmap3);
    ask("mouseover " + S, FMouseOverColor, UserBackGroundBitmap4);
}

TuBitMap* TintedLook(TuFader& F, bool AMouseOver) {
    // A reference to the member itself, so assigning to it below fills the control's slot and
    // later paints return at once.
    TuBitMap*& slot = AMouseOver ? F.UserBackGroundBitmap4 : F.UserBackGroundBitmap3;
    const std::string& S = F.FUserBackGroundBitmapName1;
    TuImagePool* pool = F.GetImagePool();
    // Without a pool the images were already made when the name was set, so an empty slot stays
    // empty.
    if (slot || S.empty() || !pool) return slot;
    // Must match the keys of SetMouseOverAndForeGroundBitMaps exactly, space included, or the
    // waiting tint is not found.
    const std::string key = (AMouseOver ? "mouseover " : "foreground ") + S;
    const auto toCome = pool->TintsToCome.find(key);
    if (toCome == pool->TintsToCome.end()) {
        // Drawn for another control already, or not drawable (traced then).
        if (pool->IsInPool(key)) slot = pool->ImagePoolDictionary[key];
        return slot;
    }
    // Copied out first, because erasing the entry invalidates the iterator.
    const TAlphaColor colour = toCome->second;
    // Removed before drawing, so an image that cannot be loaded is tried and traced once, not at
    // every paint.
    pool->TintsToCome.erase(toCome);
    MakeTintedImage(F, key, S, colour, slot);
    return slot;
}

} // namespace tarvo

#pragma once
// TuFader: the value control on which every inlet, outlet and setting editor
// is built. The value lives in the inherited event EVT (uParameter.h); the
// fader adds the position in 0..1 with three response curves, clipping and
// integer rounding, the reading of typed or received text for every flow type,
// the displayed text, the saved keys, the design settings, and one paired
// fader (PendingParam, a field of TuParameter) that mirrors every change.
//
// Reports: to "notify" is doCallBack1(0), which does nothing while CallBackID
// is -1; otherwise the owner's direct callback runs at once on the changing
// thread, or the report is queued ("video", "async" or "main"). Repaints are
// requested (uFullPaint), only while the fader is shown, so a burst of changes
// from any thread leads to one paint. Every setter compares with the stored
// value first: a stream of equal values causes neither report nor repaint.
//
// Construction: the constructor is the base constructor (every default of the
// fields below); the named constructors (CreateIntSlider, CreateTextField ...)
// build one kind of value each on top of it, as chains of Init steps, a later
// step overriding an earlier one. TuButton and TuListBox start from the bare
// constructor, where every fader field is zero, false or empty.
//
// Threads: the value setters may be called from any thread (engine, preset
// fades, remote input) and take no lock; everything else (construction,
// settings, saving and loading, display text) runs on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/values/uParameter.h"
#include "core/model/uEvtText.h"

namespace tarvo {

class TuMemIniFile;

// WParam ids a fader answers in its own CallBack.
inline constexpr intptr_t idFaderProcessClick = 0xFABD032; // the visual's click processing
inline constexpr intptr_t idValueFontChanged = 0xFABD040;  // "value font" was chosen

// The font of a value text: bold, italic and underline as bits 0, 1 and 2.
using TFontStyles = uint32_t;

// What the standard controls need of later subsystems; an empty entry skips
// that step (headless, or the subsystem is not running). Main thread.
struct TStandardControlServices {
    // Registers AControl under the comma list of cluster names (after removing
    // its old entries) and lets every cluster rebuild its members.
    std::function<void(const std::string& ANames, TuControlBase* AControl)> UpdateClusters;
    // Opens the colour chooser for a colour fader (small: with the saturation).
    std::function<void(TuControlBase* AControl, bool ASmall, float ASaturation)> EditColor;
    // The visual's click processing (the fader visual fills it).
    std::function<void(TuControlBase* AControl)> ProcessClick;
    // A touch is in progress (the touch policy).
    std::function<bool()> IsTouching;
    // Both the main on/off switch and the master synchro's run: quantized
    // changes wait for the next quantize point.
    std::function<bool()> TransportRunning;
    // Queues AValue for AControl at the next point of quantize level ALevel.
    std::function<void(TuControlBase* AControl, int32_t ALevel, bool ALookAhead, float AValue)>
        AddQuantizedChange;
};
TStandardControlServices& StandardControlServices();

class TuFader : public TuParameter {
  public:
    struct TBare {};
    // CreateFader: the defaults of every field.
    TuFader(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);
    // TuParameter's constructor only: every fader field zero, false or empty.
    TuFader(TBare, TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);
    ~TuFader() override;

    // ---- Named constructors. C is TuFader or one of its variants. ----
    template <class C = TuFader>
    static C* CreateFader(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt) {
        return new C(AOwner, L, T, W, H, Capt);
    }
    template <class C = TuFader, class... A>
    static C* Make(TuComponent* AOwner, const std::string& Capt, float L, float T, float W, float H,
                   void (TuFader::*AInit)(A...), A... args) {
        C* f = new C(AOwner, L, T, W, H, Capt);
        (f->*AInit)(args...);
        return f;
    }
    template <class C = TuFader>
    static C* CreateIntSlider(TuComponent* O, const std::string& Capt, float L, float T,
                              const std::string& Symb) {
        return Make<C, const std::string&>(O, Capt, L, T, 160, 14, &TuFader::InitIntSlider, Symb);
    }
    template <class C = TuFader>
    static C* CreateFloatSlider(TuComponent* O, const std::string& Capt, float L, float T,
                                const std::string& Symb, const std::string& Format) {
        return Make<C, const std::string&, const std::string&>(O, Capt, L, T, 160, 14,
                                                               &TuFader::InitFloatSlider, Symb, Format);
    }
    template <class C = TuFader>
    static C* CreateFloatValue(TuComponent* O, const std::string& Capt, float L, float T,
                               const std::string& Symb, const std::string& Format) {
        return Make<C, const std::string&, const std::string&>(O, Capt, L, T, 160, 14,
                                                               &TuFader::InitFloatValue, Symb, Format);
    }
    template <class C = TuFader>
    static C* CreateIntValue(TuComponent* O, const std::string& Capt, float L, float T,
                             const std::string& Symb) {
        return Make<C, const std::string&>(O, Capt, L, T, 160, 14, &TuFader::InitIntValue, Symb);
    }
    template <class C = TuFader>
    static C* CreateArrayValue(TuComponent* O, const std::string& Capt, float L, float T,
                               const std::string& Symb, const std::string& Format) {
        return Make<C, const std::string&, const std::string&>(O, Capt, L, T, 160, 14,
                                                               &TuFader::InitArrayValue, Symb, Format);
    }
    template <class C = TuFader>
    static C* CreateSysexValue(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitSysexValue);
    }
    template <class C = TuFader>
    static C* CreateTextField(TuComponent* O, const std::string& Capt, const std::string& Txt, float L,
                              float T) {
        return Make<C, const std::string&>(O, Capt, L, T, 160, 14, &TuFader::InitTextField, Txt);
    }
    template <class C = TuFader>
    static C* CreateIpAddress(TuComponent* O, const std::string& Capt, const std::string& Text, float L,
                              float T) {
        return Make<C, const std::string&>(O, Capt, L, T, 160, 14, &TuFader::InitTextField, Text);
    }
    template <class C = TuFader>
    static C* CreateHexaValue(TuComponent* O, const std::string& Capt, float L, float T,
                              const std::string& Symb) {
        return Make<C, const std::string&>(O, Capt, L, T, 160, 14, &TuFader::InitHexaValue, Symb);
    }
    template <class C = TuFader>
    static C* CreateBitwiseValue(TuComponent* O, const std::string& Capt, float L, float T,
                                 const std::string& Symb) {
        return Make<C, const std::string&>(O, Capt, L, T, 160, 14, &TuFader::InitBitwiseValue, Symb);
    }
    template <class C = TuFader>
    static C* CreatePointerValue(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitPointerValue);
    }
    template <class C = TuFader>
    static C* CreateColorFader(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitColorFader);
    }
    template <class C = TuFader>
    static C* CreateMIDIFader(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 12, &TuFader::InitMIDIFader);
    }
    template <class C = TuFader>
    static C* CreateMIDIVumeter(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 12, &TuFader::InitMIDIVumeter);
    }
    template <class C = TuFader>
    static C* CreateBitMapFader(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitBitMapFader);
    }
    template <class C = TuFader>
    static C* CreateTimecode(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitTimecode);
    }
    template <class C = TuFader>
    static C* CreateGainSlider(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitGainSlider);
    }
    template <class C = TuFader>
    static C* CreateVerticalSlider(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitVerticalSlider);
    }
    template <class C = TuFader>
    static C* CreateVerticalGainSlider(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitVerticalGainSlider);
    }
    template <class C = TuFader>
    static C* CreateMIDINoteSlider(TuComponent* O, const std::string& Capt, float L, float T) {
        return Make<C>(O, Capt, L, T, 160, 14, &TuFader::InitMIDINoteSlider);
    }
    template <class C = TuFader>
    static C* CreateDir(TuComponent* O, const std::string& Capt, const std::string& iniDir, float L, float T,
                        const std::string& ADefaultFolder) {
        return Make<C, const std::string&, const std::string&>(O, Capt, L, T, 160, 14, &TuFader::InitDir,
                                                               iniDir, ADefaultFolder);
    }
    template <class C = TuFader>
    static C* CreateFileName(TuComponent* O, const std::string& Capt, const std::string& Ext,
                             const std::string& Filter, float L, float T, const std::string& ADefaultFolder) {
        return Make<C, const std::string&, const std::string&, const std::string&>(
            O, Capt, L, T, 160, 14, &TuFader::InitFileName, Ext, Filter, ADefaultFolder);
    }

    // The construction steps, each running the step it is built on first.
    void InitIntSlider(const std::string& Symb);
    void InitFloatSlider(const std::string& Symb, const std::string& Format);
    void InitFloatValue(const std::string& Symb, const std::string& Format);
    void InitIntValue(const std::string& Symb);
    void InitArrayValue(const std::string& Symb, const std::string& Format);
    void InitSysexValue();
    void InitTextField(const std::string& Txt);
    void InitHexaValue(const std::string& Symb);
    void InitBitwiseValue(const std::string& Symb);
    void InitPointerValue();
    void InitColorFader();
    void InitMIDIFader();
    void InitMIDIVumeter();
    void InitBitMapFader();
    void InitTimecode();
    void InitGainSlider();
    void InitVerticalSlider();
    void InitVerticalGainSlider();
    void InitMIDINoteSlider();
    void InitDir(const std::string& iniDir, const std::string& ADefaultFolder);
    void InitFileName(const std::string& Ext, const std::string& Filter, const std::string& ADefaultFolder);

    // ---- Value setters (any thread) ----
    // Rounds (IsInteger) and clips unless MinMaxNoLimit; skips a value equal
    // to the stored one (compared before rounding and clipping); notifies and
    // repaints on a change; mirrors into PendingParam; doRecord records.
    void SetValue(float Avalue, bool doRecord) override;
    // As SetValue without recording, but a step that leaves the value the
    // fader keeps (rounded and clipped) where it is tells nobody.
    void SetValueFadeStep(float Avalue) override;
    void ForceFloatValue(float Avalue);
    void SetValueNoLimit(float Avalue);
    void ForceFloatValueNoLimit(float Avalue);
    // Never notifies nor requests a paint: only raises the repaint flags.
    virtual void SetValueNoCallBack(float Avalue);
    virtual void SetValueVariant(const TVariant& Avalue);
    void ForceFloatValueVariant(const TVariant& Avalue);
    // AIndex < 0: a one-element colour; else element AIndex (the event grows).
    void SetColorValue(TAlphaColor Avalue, int32_t AIndex) override;
    void SetEVTValue(TEVT* PEV) override;
    // Reads the text by flow type. A text that does not parse is traced and
    // ignored: the value stays and the caller gets no error.
    void SetTextValue(const std::string& Avalue) override;
    virtual void SetFaderPosition(float Avalue, bool doRecord);
    void ForceFaderPosition(float Avalue);
    void SetFaderPositionNoCallBack(float Avalue);
    void ForceFaderPositionNoCallBack(float Avalue);
    float GetFaderPosition() const { return FFaderPosition; }

    // ---- Conversions and queries ----
    float EvtToFaderPosition(float Avalue) const;
    // Stores the value of position Avalue as the first element (no report) and returns it.
    float FaderPositionToEvt(float Avalue);
    std::string GetSymbol() const;
    void SetSymbol(const std::string& S);
    void updateCluster() override;
    void SetRecordedValue(float X, float Y, float Z) override;
    void EditColor();
    void SetValueFontIndex();
    TFontStyles GetValueFontStyle() const;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetCaption() const override { return FCaption; }
    void EditSettingsCallBackProc() override;

    // ---- Display text and activity level (main thread) ----
    void UpdDisp() override;
    std::string GetDisplayText() const;
    void uPaintIfChanged() override;
    void CheckFaderPosition();
    void CheckFaderPositionMIDIorBitmap();
    // Any thread: a MIDI message or frame passed (level 1, repaint).
    void AllumeMIDIorBitmap();
    void CallBackPaint(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // ---- Saving and loading (main thread) ----
    void SaveData(TuMemIniFile& AIniFile, const std::string& name) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& name) override;
    void SaveDataPreset(TuMemIniFile& AIniFile, const std::string& name);
    void LoadDataPreset(TuMemIniFile& AIniFile, const std::string& name);
    virtual void doSaveData(TuMemIniFile& AIniFile, const std::string& name, bool AIsPreset);
    virtual void doLoadData(TuMemIniFile& AIniFile, const std::string& name, bool AIsPreset);
    void LoadDataFade(TuMemIniFile& AIniFile, const std::string& name, float AFadeTime, int32_t AShape,
                      TLongBool AFadeEnabled);
    float ReadFloatValue(TuMemIniFile& AIniFile, const std::string& name);
    // SavedName, else the caption: the stem of every saved key.
    std::string SavedKeyName() const { return SavedName.empty() ? GetCaption() : SavedName; }

    // ---- Design settings, sizes and colours (main thread) ----
    void CreateOptionalDesignSettings() override;
    void CalcSizes() override;
    void SetQuickColor(TAlphaColor Col) override;
    TAlphaColor GetQuickColor() const override { return FaderColor; }
    float getLeftIconMargin() const;
    bool TestMouseHiprecision() const;
    void FitUserBackGroundBitMapSize() {}
    // The foreground (image 3) and mouse-over (image 4) looks of image file S,
    // tinted with FForeGroundColor and FMouseOverColor and shared through
    // the image pool as "foreground S" and "mouseover S".
    void SetMouseOverAndForeGroundBitMaps(const std::string& S);

    // ---- Fields (main thread unless noted) ----
    float FOldValueAsFloat = 0;
    TAlphaColor FOldValueAsColor = 0;
    std::string FOldValueAsString;
    float FFaderPosition = 0; // any thread; the activity level of MIDI and bitmap faders
    std::string FormatString;
    std::string FSymbol;
    std::string FileMask;
    std::string DefaultExt;
    float CursorWidth = 0;
    TLongBool showCursorInnerLine = 0;
    TAlphaColor CursorInnerLineColor = 0;
    float faderWidthFactor = 0;
    int32_t TextAlign = 0;
    int32_t faderLayout = 0; // 0 plain, 1 dashed, 2 line, 3 fixed line
    float roundBorder = 0;
    TLongBool ShowCursor = 0;
    TLongBool ShowFader = 0;
    TLongBool FaderSymmetric = 0;
    TLongBool CanBeSymmetric = 0;
    TLongBool DisplayArrayValues = 0;
    TAlphaColor FaderColor = 0;
    TAlphaColor CursorColor = 0;
    TAlphaColor ValueFontColor = 0;
    float ValueFontSizeFactor = 0;
    TLongBool ValueFontBold = 0, ValueFontItalic = 0, ValueFontUnderline = 0;
    TLongBool ValueNegativeByDefault = 0;
    TLongBool CanHaveNegativeByDefaultOption = 0;
    TLongBool ShowBrackets = 0;
    int32_t ValueHAlignment = 0; // 0 center, 1 left, 2 right
    int32_t ValueVAlignment = 0; // 0 center, 1 top, 2 bottom
    std::string ValueFontName;
    int32_t ValueFontIndex = 0;
    TLongBool ShowSymbol = 0;
    TLongBool ShowValueOnClick = 0;
    TLongBool hintValueOnMouseDown = 0;
    TLongBool VerticalNew = 0;
    float FaderLineThickness = 0;
    float ColorZoneProportion = 0;
    TLongBool DisplayColorValueOnMouseOver = 0;
    TLongBool SaveSettingsDisabled = 0;
    std::string ExternalCaption;
    int32_t MouseHiPrecision = 0; // 0 disabled, 1 touch screen, 2 always
    int32_t MouseHiPrecisionFactor = 0;
    TLongBool CanHaveHiPrecision = 0;
    TLongBool HasKeyboardArrowsSettings = 0;
    TLongBool HasValueSettings = 0;
    TLongBool HasFaderSettings = 0;
    int32_t MouseMode = 0; // 0 relative, 1 absolute
    TLongBool MouseWheelEnabled = 0;
    TLongBool KeyboardArrowsEnabled = 0;
    std::string CursorBitMapName;
    std::string TxtToDisp;
    int32_t EditValueMouseMode = 0; // 0 double click, 1 simple click, 2 disabled
    TLongBool FaderEnabled = 0;
    TLongBool ColorDialogEnabled = 0;
    TLongBool useSmallPalette = 0;
    float SmallPaletteSaturation = 0;
    std::unique_ptr<TStringList> Listvalue; // item texts of list values
    TAlphaColor DisplayedValueFontColor = 0;
    TuFader* PolySource = nullptr; // kept for the owner
    TuFader* PolyDest = nullptr;
    TLongBool CanChangeMousePos = 0;
    std::string OldValueText;
    std::function<std::string(float)> DefferedGetSymbol; // overrides FSymbol
    TLongBool CircularFader = 0;
    TLongBool VerticalMouseKnob = 0;
    int32_t ParamOrder = 0;
    bool FTextValueCanBeMinimized = false;
    bool FNeedUpdateMinimizedText = false;
    float FSymbolWidth = 0;
    TAlphaColor FForeGroundColor = 0, FMouseOverColor = 0;
    std::string DefaultFolder;

  protected:
    // Repaint request, only while shown.
    void RepaintIfVisible();
    // The notification, then whether the fader survived it.
    bool NotifyAndSurvive();
    // The paired fader, when set and alive.
    TuFader* LivePair() const;

  private:
    // Avalue as the fader keeps it: rounded (IsInteger), then clipped unless MinMaxNoLimit.
    float KeptValue(float Avalue) const;
    // Stores Avalue as kept, notifies and repaints; false when the fader did not survive.
    bool StoreValue(float Avalue);
    // What follows a set: the paired fader follows, doRecord records.
    void AfterSet(float Avalue, bool doRecord);
    void SetFaderDefaults();
    std::string ValueToText(int32_t ACount);
    void ValueBox();
    void InitPathField(uint32_t AFlow, const std::string& ADefaultFolder);
    void ReadValueKeys(TuMemIniFile& AIniFile, const std::string& S, const std::string& N);
};

// Variants that other code recognises by class; they add nothing.
class TuFaderMidiNote : public TuFader {
  public:
    using TuFader::TuFader;
};
class TuFaderVerticalLegacy : public TuFader {
  public:
    using TuFader::TuFader;
};
class TuFaderColor : public TuFader {
  public:
    using TuFader::TuFader;
};
class TuFaderTimecode : public TuFader {
  public:
    using TuFader::TuFader;
};
class TuFaderText : public TuFader {
  public:
    using TuFader::TuFader;
};
class TuFaderVertical : public TuFader {
  public:
    using TuFader::TuFader;
    static TuFaderVertical* CreateFloatSliderVerticalNew(TuComponent* O, const std::string& Capt, float L,
                                                         float T, const std::string& Symb,
                                                         const std::string& Format);
    void InitFloatSliderVerticalNew(const std::string& Symb, const std::string& Format);
};

} // namespace tarvo

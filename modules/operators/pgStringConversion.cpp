// Numbers to text and back, bit patterns to binary and hexadecimal text, a
// text's hash and translation, random texts and a name tagged with the voice
// number. Texts travel one UTF-16 code unit per cell.
//
// The "format" texts come from wires and patch files: they go through the
// validating formatter (core/base/uFormatNumber.h), never to the C library.
// A format that does not suit the number leaves the outlet as it was.
#include <cmath>
#include <cstring>

#include "controls/standard/uListbox.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uFormatNumber.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uPatchModel.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// Nearest 64-bit integer, halves to even; NaN gives 0, values past the range its ends.
int64_t RoundSat64(double x) {
    // RoundToInt64 reports failure instead of clamping, and the next line then sorts out the
    // cause. NaN has to be tested first: it compares false with 0 and would otherwise end up as
    // INT64_MIN.
    int64_t v = 0;
    if (RoundToInt64(x, v)) return v;
    return std::isnan(x) ? 0 : (x > 0 ? INT64_MAX : INT64_MIN);
}

std::string DecimalText(int64_t v) {
    return std::to_string(v);
}

// A text terminal of the operators: no symbol, flow TEXT, empty texts taken.
void TextTerminal(TuFader* F, const std::string& Initial, bool AcceptEmpty = true) {
    F->SetSymbol("");
    F->SetFlowType(TEXT);
    if (AcceptEmpty) F->AllowZeroLenAsInput = LongBoolTrue;
    // An empty Initial leaves the field's present text alone; it does not clear it.
    if (!Initial.empty()) F->EVT->SetText(Initial);
}

// An integer number terminal 0 .. 2^31 shown without decimals.
void IntegerTerminal(TuFader* F) {
    // Shared by the inlet of Int to Str and the outlet of Str to Int, so a change of range here
    // moves both ends.
    F->IsInteger = LongBoolTrue;
    F->SetMinMax(0, 2147483648.0f);
    F->FormatString = "%.0f";
}

// Every value (as comma text when there are several) or the first cell as
// it stands through Conv; false when one conversion fails.
template <class F> bool ConvertCells(const TEVT& In, F Conv, std::string& Out) {
    // The list form is used from two cells up; a single value is returned as bare text without
    // going through JoinCommaText.
    if (In.Flen > 1) {
        std::vector<std::string> items;
        items.reserve(static_cast<size_t>(In.Flen));
        for (int32_t i = 0; i < In.Flen; ++i) {
            std::string s;
            // One bad cell gives up the whole list before Out is assigned, so no partial list
            // comes out.
            if (!Conv(In.Pvalue[i], s)) return false;
            items.push_back(std::move(s));
        }
        Out = JoinCommaText(items, true);
        return true;
    }
    // With a length of 0 or 1 the first stored cell is used, so an emptied inlet still converts
    // its last value. Only an inlet without storage gives 0.
    return Conv(In.StorageLen() > 0 ? In.Pvalue[0] : 0.0f, Out);
}

class TpgString_Integer_To_string : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        IntegerTerminal(In1);
        TextTerminal(Out1, "0");
        formatStr = TuFader::CreateTextField<TuOpFader>(this, "format", "", 0, 0);
        registerControl(formatStr, true, false, false);
    }
    // Builds the text in a local string and hands it to the outlet only on success, which is how a
    // format that fails leaves the former text standing. Cells 3.7 and 2.5 with no format become
    // the items "4" and "2".
    void Compute() override {
        const std::string fmt = formatStr->EVT->GetText();
        std::string text;
        const bool ok = ConvertCells(
            *In1->EVT,
            [&](float x, std::string& s) {
                // Rounding comes before the choice of format, so the plain and the formatted text
                // show the same integer.
                const int64_t r = RoundSat64(x);
                if (fmt.empty()) {
                    s = DecimalText(r);
                    return true;
                }
                return FormatNumberInt(fmt, r, s);
            },
            text);
        if (ok) Out1->EVT->SetText(text);
    }
    TuFader* formatStr = nullptr;
};

// Works from two format sources: the precision list, cached in fStr, and the typed format, which
// wins when it is not empty.
class TpgString_Float_To_string : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        TextTerminal(Out1, "0", false);
        precision = TuListBox::CreateComboBox(this, "precision", 0, 0,
                                              "integer,x.x,x.xx,x.xxx,x.xxxx,x.xxxxx,optimal");
        precision->SavedName = "prec";
        registerControl(precision, true, false, false);
        precision->setItemIndex(2);
        // Primes the cache to match the item selected just above, because CallBack rereads the
        // list only on WParam 2 and may run for another control first.
        fStr = GetFloatFormat(2);
        formatStr = TuFader::CreateTextField<TuOpFader>(this, "format", "", 0, 0);
        registerControl(formatStr, true, false, false);
    }
    // Left empty because the conversion sits in CallBack, which needs WParam to tell whether the
    // precision changed. A direct call to Compute therefore leaves the outlet as it is.
    void Compute() override {}
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Messages at or above the limit belong to the module base class; the ones below it lead
        // to a new conversion.
        if (WParam >= OperatorOwnIdLimit) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard g(this);
        if (WParam == 2) fStr = GetFloatFormat(precision->getItemIndex());
        std::string fmt = formatStr->EVT->GetText();
        if (fmt.empty()) fmt = fStr;
        // The format decides the number type handed over, since the two formatters take different
        // ones. With "%d" a cell of 2.7 is first rounded to 3; with "%.2f" it is passed on as a
        // double.
        const bool asInteger = fmt.find_first_of("dxu") != std::string::npos;
        std::string text;
        const bool ok = ConvertCells(
            *In1->EVT,
            [&](float x, std::string& s) {
                return asInteger ? FormatNumberInt(fmt, RoundSat64(x), s)
                                 : FormatNumberFloat(fmt, static_cast<double>(x), s);
            },
            text);
        if (ok) Out1->EVT->SetText(text);
    }
    TuFader* formatStr = nullptr;
    TuListBox* precision = nullptr;
    std::string fStr;
};

// Str to Int and Str to Float: the text read with the lenient float reader
// (a comma also counts as the decimal separator); 0 for an empty text.
class TpgString_To_Number : public TpgOperator_1_1 {
  public:
    // AInteger separates the two kinds: it adds the trim of the text, the rounding of the result
    // and the integer look of the outlet.
    TpgString_To_Number(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                        bool AInteger)
        : TpgOperator_1_1(AOwner, L, T, Q1, Q2, AAbstract), Integer(AInteger) {}
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        TextTerminal(In1, "0");
        if (Integer) IntegerTerminal(Out1);
        Out1->EVT->Pvalue[0] = 0;
        SetPureCompute();
    }
    void Compute() override {
        const std::string text = In1->EVT->GetText();
        // Only the integer kind trims, and it does so before the empty test, so a text that trims
        // to nothing gives 0 without reaching the reader.
        stmp = Integer ? TrimControls(text) : text;
        TEVT& out = *Out1->EVT;
        if (stmp.empty()) {
            // This path writes the first cell and leaves the outlet's length alone; the normal
            // path below sets the length to 1.
            out.Pvalue[0] = 0;
            return;
        }
        const double v = StrToFloatSafe(stmp);
        out.setLen(1);
        // In the default rounding mode nearbyint takes halves to the even neighbour: "2.5" gives 2
        // and "3.5" gives 4.
        out.Pvalue[0] = static_cast<float>(Integer ? std::nearbyint(v) : v);
    }
    std::string stmp;

  private:
    bool Integer;
};

// Shows the bit pattern of the first cell in two notations. It reads the raw 32 bits, not the
// cell's value as a float.
class TpgBitwise_To_string : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        In1->IsInteger = LongBoolTrue;
        In1->SetFlowType(BITWISE);
        In1->SetMinMax(-2147483648.0f, 2147483648.0f);
        Out1->SetCaption("binary");
        TextTerminal(Out1, "0000");
        OutString = TuFader::CreateTextField<TuOpFader>(this, "hexa", "0000", 0, 0);
        // The hexadecimal field is a result like the outlet, so typing into it is turned off and
        // it is registered as an output.
        OutString->SetEditEnabled(false);
        registerControl(OutString, false, true, true);
        SetPureCompute();
    }
    // An empty inlet still holds its last cell: "binary" shows it, "hexa" is empty.
    void Compute() override {
        const TEVT& in = *In1->EVT;
        const uint32_t c = in.StorageLen() > 0 ? in.RawCell(0) : 0;
        Out1->EVT->SetText(IntToBinaryText(c));
        // The format puts a dollar sign before at least eight hexadecimal digits, so small
        // patterns are padded with zeros.
        OutString->EVT->SetText(in.EVTPointerToString(1, "$%.8x"));
    }
    TuFader* OutString = nullptr;
};

class TpgBitwise_String_To_Bitwise : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        In1->SavedName = "binary";
        TextTerminal(In1, "$0000");
        Out1->IsInteger = LongBoolTrue;
        Out1->SetFlowType(BITWISE);
        Out1->SetMinMax(-2147483648.0f, 2147483648.0f);
        SetPureCompute();
    }
    void Compute() override {
        const std::string t = In1->EVT->GetText();
        int64_t v = 0;
        // IsIntegerText guards the conversion, and a text refused by either step gives 0. The
        // assignment also discards whatever a failed conversion may have left in v.
        if (!IsIntegerText(t) || !TextToInt64(t, v)) v = 0;
        // The cast keeps the low 32 bits: -1 becomes 0xFFFFFFFF and 4294967296 becomes 0.
        Out1->EVT->SetCardinalValue(static_cast<uint32_t>(v));
    }
};

class TpgString_Hash : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        TextTerminal(In1, "");
        Out1->SetSymbol("");
        Out1->SetFlowType(BITWISE);
        SetPureCompute();
    }
    // The base class loads first, then the hash is computed from the text now in the inlet. In the
    // other order the outlet would hold the hash of the text before loading.
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TpgOperator_1_1::LoadData(AIniFile, nam);
        TModuleEditGuard g(this);
        Compute();
    }
    // Over the bytes of the cells' float forms in memory order.
    void Compute() override {
        const TEVT& in = *In1->EVT;
        // The size is in bytes, four per cell, so a text of three code units hashes 12 bytes. An
        // empty text gives 0 without touching the cells.
        Out1->EVT->SetCardinalValue(in.Flen > 0 ? RotateXorHash(in.Pvalue, 4 * in.Flen) : 0);
    }
};

class TpgTarvo_Translator_String : public TpgOperator_1_1 {
  public:
    using TpgOperator_1_1::TpgOperator_1_1;
    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        In1->SetCaption("translator ID");
        TextTerminal(In1, "");
        TextTerminal(Out1, "");
        SetPureCompute();
    }
    void Compute() override {
        std::string id = In1->EVT->GetText();
        // The identifier works with or without its leading mark: "name" and "#name" look up the
        // same entry. An empty inlet looks up "#" alone.
        if (id.empty() || id[0] != '#') id.insert(0, 1, '#');
        Out1->EVT->SetText(TranslateText(id));
    }
};

// Shared by the size slider and the trigger button, since both lead to the same action in
// CallBack.
inline constexpr intptr_t StrRandomId = 1026592;

// Makes a new random text at creation, when the size changes and when the trigger fires, and does
// nothing per block.
class TpgString_Random : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clTextModuleColor));
        output = TuFader::CreateTextField<TuOpFader>(this, "out", "", 0, 0);
        output->EVT->MinMaxNoLimit = LongBoolTrue;
        registerControl(output, false, true, true);
        size = TuFader::CreateIntSlider<TuOpFader>(this, "size", 0, 0, "");
        registerControl(size, true, false, true);
        size->SetMinMax(0, 16384);
        size->LogScale = lsLog;
        size->EVT->MinMaxNoLimit = LongBoolTrue;
        size->SetValue(16, false);
        size->DefaultValue = 16;
        generateBtn = TuButton::CreateButton<TuOpButton>(this, "trigger in", 0, 0, false);
        registerControl(generateBtn, true, false, true);
        // The casts give the list one element type; without them the compiler could not deduce it
        // from a TuFader pointer and a TuButton pointer.
        for (TuControlBase* c : {static_cast<TuControlBase*>(size), static_cast<TuControlBase*>(generateBtn)}) {
            c->CallBackID = StrRandomId;
            SetDirectCallBack(*this, c);
        }
        DontNeedProcess = true;
        // Comes last because Generate reads size and writes output, so both controls must exist
        // and size must hold its starting value.
        Generate();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam != StrRandomId || LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard g(this);
        Generate();
    }
    void Generate() { output->EVT->SetText(RandomString(size->EVT->GetIntegerValue())); }
    TuFader *output = nullptr, *size = nullptr;
    TuButton* generateBtn = nullptr;
};

class TpgString_concat_voice_number : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clTextModuleColor));
        nameFader = TuFader::CreateTextField<TuOpFader>(this, "text", "", 0, 0);
        registerControl(nameFader, true, false, true);
        OutFader = TuFader::CreateTextField<TuOpFader>(this, "out", "", 0, 0);
        registerControl(OutFader, false, true, true);
        DontNeedProcess = true;
        // Run once here so that the outlet already holds the voice number before a text arrives.
        Compute();
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam >= OperatorOwnIdLimit) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TModuleEditGuard g(this);
        Compute();
    }
    void Compute() {
        stmp = TrimControls(nameFader->EVT->GetText());
        // The voice number is read at each computation and not cached. A module for which no patch
        // is found uses 0.
        const TPatchModel* p = PatchOf(*this);
        const std::string v = std::to_string(p ? p->PolyOrder : 0);
        // The dash appears only between two parts: "osc" in voice 3 gives "osc-3", while an empty
        // text gives just "3".
        stmp = stmp.empty() ? v : stmp + "-" + v;
        OutFader->EVT->SetText(stmp);
    }
    std::string stmp;
    TuFader *nameFader = nullptr, *OutFader = nullptr;
};

} // namespace

// Str to Int and Str to Float are one C++ class told apart by the last argument, so their
// registered names differ from the class name.
void StringConversionKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgString_Integer_To_string>(Out, {234, "TpgString_Integer_To_string", "Int to Str", "Texts"});
    AddKind<TpgString_Float_To_string>(Out, {279, "TpgString_Float_To_string", "Float to Str", "Texts"});
    AddKind<TpgString_To_Number>(Out, {471, "TpgString_To_Integer", "Str to Int", "Texts"}, true);
    AddKind<TpgString_To_Number>(Out, {472, "TpgString_To_Float", "Str to Float", "Texts"}, false);
    AddKind<TpgBitwise_To_string>(Out, {728, "TpgBitwise_To_string", "Bit to String", "Texts"});
    AddKind<TpgBitwise_String_To_Bitwise>(Out, {834, "TpgBitwise_String_To_Bitwise", "String to Bit", "Operators"});
    AddKind<TpgString_Hash>(Out, {835, "TpgString_Hash", "String Hash", "Texts"});
    AddKind<TpgTarvo_Translator_String>(Out, {814, "TpgTarvo_Translator_String", "Translator", "System"});
    AddKind<TpgString_Random>(Out, {872, "TpgString_Random", "Str Random", "Texts"});
    AddKind<TpgString_concat_voice_number>(Out, {738, "TpgString_concat_voice_number", "Concat Voice Num", "Texts"});
}

} // namespace tarvo

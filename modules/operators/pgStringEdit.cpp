// Text editing operators: case, trimming, search and replace, tokens,
// extracting, deleting and inserting characters, the length, and the positions
// of a pattern (plain or a regular expression). Positions and lengths count
// UTF-16 code units from 0, as texts travel.
#include <algorithm>
#include <stdexcept>

#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/operators/pgOperators.h"
#include "modules/operators/pgRegex.h"

namespace tarvo {

namespace {

enum class TEditKind { Upper, Lower, Trim, Replace, Token, Extract, Delete, Length, Insert, Find };

struct TEditRow {
    int32_t Num;
    const char* ClassName;
    const char* Caption;
    const char* Family; // the module browser's folder
    TEditKind Kind;
};

// Each module keeps a pointer to its row, so the table must outlive the modules. A new row also
// needs its kind handled in Compute and, if it has extra controls, in CreateControls.
const TEditRow EditRows[] = {
    {783, "TpgString_Uppercase", "Str Uppercase", "Texts", TEditKind::Upper},
    {784, "TpgString_Lowercase", "Str Lowercase", "Texts", TEditKind::Lower},
    {785, "TpgString_Trim", "Str Trim", "Texts", TEditKind::Trim},
    {703, "TpgString_replace", "Str Replace", "Texts", TEditKind::Replace},
    {787, "TpgString_Get_Token", "Str Token", "Texts", TEditKind::Token},
    {780, "TpgString_Extract", "Str Extract", "Texts", TEditKind::Extract},
    {782, "TpgString_Delete", "Str Delete", "Texts", TEditKind::Delete},
    {781, "TpgString_Get_Length", "Str Length", "Texts", TEditKind::Length},
    {786, "TpgString_Insert", "Str Insert", "Texts", TEditKind::Insert},
    {769, "TpgString_Find_Position", "Str Find", "Texts", TEditKind::Find},
};

// Cuts code units 0 to 32 from both ends and keeps those inside the text. The bounds a < b and b >
// a stop the scans on a text made only of such units, which gives an empty result.
std::u16string TrimBelow33(const std::u16string& s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] < 33)
        ++a;
    while (b > a && s[b - 1] < 33)
        --b;
    return s.substr(a, b - a);
}

// One class serves all the editing kinds: Row->Kind decides which extra controls are created and
// which branch of Compute runs. A and B change meaning with the kind, so the two switches must
// stay in step.
class TpgStringEdit : public TpgOperator_1_1 {
  public:
    TpgStringEdit(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                  const TEditRow* ARow)
        : TpgOperator_1_1(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}

    void CreateControls() override {
        TpgOperator_1_1::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        // Both ends start as text terminals; Length and Find turn the outlet into a number further
        // down.
        for (TuFader* f : {In1, Out1}) {
            f->SetSymbol("");
            f->SetFlowType(TEXT);
            f->AllowZeroLenAsInput = LongBoolTrue;
        }
        switch (Row->Kind) {
        case TEditKind::Replace:
            A = TextInlet("old pattern");
            B = TextInlet("new pattern");
            break;
        case TEditKind::Token:
            // For this kind B is a second output, while the other kinds that use B have an inlet
            // there.
            B = TuFader::CreateTextField<TuOpFader>(this, "rest", "", 0, 0);
            registerControl(B, false, true, true);
            A = TextInlet("separator");
            break;
        case TEditKind::Extract:
        case TEditKind::Delete:
            A = IntInlet("start position");
            B = IntInlet("count");
            B->SetValue(1, false);
            B->DefaultValue = 1;
            break;
        case TEditKind::Insert:
            A = TextInlet("to insert");
            B = IntInlet("position");
            break;
        case TEditKind::Length:
            Out1->SetFlowType(INTEGER);
            Out1->AllowZeroLenAsInput = LongBoolFalse;
            break;
        case TEditKind::Find:
            Out1->SetFlowType(ALL_NUMBER);
            Out1->EVT->setLen(1);
            // -1 is the "not found" answer, so the outlet reads correctly before the first search.
            Out1->EVT->Pvalue[0] = -1;
            A = TextInlet("string to find");
            SetDirectCallBack(*this, A);
            Regex = TuSwitch::CreateRightLed<TuOpSwitch>(this, "use regular expression", 0, 0);
            registerControl(Regex, true, false, false);
            SetSeparator(Regex, true, "options");
            break;
        // Upper, Lower and Trim need no extra control, so A and B stay null and their branches in
        // Compute must not use them.
        default:
            break;
        }
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        // Find computes only on messages with LParam 0 and leaves the others to TuModule; the
        // other kinds use the operator's own handling throughout.
        if (Row->Kind == TEditKind::Find && LParam != 0) {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
            return;
        }
        TpgOperator_1_1::CallBack(Sender, Msg, WParam, LParam);
    }

    void Compute() override {
        TEVT& out = *Out1->EVT;
        switch (Row->Kind) {
        case TEditKind::Upper:
            out.SetText(UpperNoAccents(In1->EVT->GetText()));
            return;
        case TEditKind::Lower:
            out.SetText(LowerCaseASCII(In1->EVT->GetText()));
            return;
        case TEditKind::Trim:
            out.SetText16(TrimBelow33(In1->EVT->GetText16()));
            return;
        case TEditKind::Replace:
            out.SetText(ReplaceTextIfFound(In1->EVT->GetText(), A->EVT->GetText(), B->EVT->GetText()));
            return;
        case TEditKind::Token: {
            // The separator text is a set in which each character splits. With ",;" the text
            // "a,b;c" gives "a" and the rest "b;c", which can feed another such module to get the
            // next token.
            stmp = TrimBelow33(In1->EVT->GetText16());
            const std::u16string seps = A->EVT->GetText16();
            size_t i = seps.empty() ? std::u16string::npos : stmp.find_first_of(seps);
            // Without a separator the whole trimmed text is the token, and the rest comes out
            // empty.
            if (i == std::u16string::npos) i = stmp.size();
            out.SetText16(stmp.substr(0, i));
            stmp = i < stmp.size() ? stmp.substr(i + 1) : std::u16string();
            B->EVT->SetText16(stmp);
            return;
        }
        case TEditKind::Extract: {
            const std::u16string t = In1->EVT->GetText16();
            // A negative start is raised to 0 and the count is not shortened: "hello" from -2 with
            // count 3 gives "hel".
            const int64_t s = std::max<int64_t>(0, A->EVT->GetIntegerValue());
            const int64_t c = B->EVT->GetIntegerValue();
            // The start is checked because substr throws when it lies past the end. A count that
            // reaches too far needs no check, as substr stops at the end of the text.
            if (s >= static_cast<int64_t>(t.size()) || c <= 0)
                out.SetText16(u"");
            else
                out.SetText16(t.substr(static_cast<size_t>(s), static_cast<size_t>(c)));
            return;
        }
        case TEditKind::Delete: {
            stmp = In1->EVT->GetText16();
            const int64_t s = A->EVT->GetIntegerValue();
            const int64_t c = B->EVT->GetIntegerValue();
            // Unlike Extract, a negative start leaves the text unchanged here. "hello" from 1 with
            // count 2 becomes "hlo".
            if (s >= 0 && s < static_cast<int64_t>(stmp.size()) && c > 0)
                stmp.erase(static_cast<size_t>(s), static_cast<size_t>(c));
            out.SetText16(stmp);
            return;
        }
        case TEditKind::Length:
            if (out.StorageLen() < 1) out.setLen(1);
            // Counts code units, so a character stored as a surrogate pair adds 2.
            out.Pvalue[0] = static_cast<float>(In1->EVT->GetText16().size());
            return;
        case TEditKind::Insert: {
            stmp = In1->EVT->GetText16();
            // Insert throws on a position past the end, so it is clamped: in "abc", -1 inserts in
            // front and 99 appends.
            const int64_t p = std::clamp<int64_t>(B->EVT->GetIntegerValue(), 0, static_cast<int64_t>(stmp.size()));
            stmp.insert(static_cast<size_t>(p), A->EVT->GetText16());
            out.SetText16(stmp);
            return;
        }
        case TEditKind::Find:
            Find();
            return;
        }
    }

  private:
    TuFader* TextInlet(const std::string& Capt) {
        TuFader* f = TuFader::CreateTextField<TuOpFader>(this, Capt, "", 0, 0);
        registerControl(f, true, false, true);
        return f;
    }
    TuFader* IntInlet(const std::string& Capt) {
        TuFader* f = TuFader::CreateIntValue<TuOpFader>(this, Capt, 0, 0, "");
        registerControl(f, true, false, true);
        // The field itself sets no limits, so Compute has to bring positions and counts into range
        // before using them.
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        return f;
    }

    // Every start of the pattern, overlapping ones too without a regular
    // expression; [-1] when there is none. An expression that fails (invalid,
    // or past the match limits) traces once until the pattern changes.
    void Find() {
        const std::u16string text = In1->EVT->GetText16();
        const std::u16string pattern = A->EVT->GetText16();
        std::vector<int32_t> starts;
        // An empty pattern is kept out of both searches, since a plain find would match it at each
        // position; the answer is -1 instead.
        if (!pattern.empty()) {
            if (Regex->EVT->GetValue() == 1.0f) {
                std::string error;
                if (!RegexMatchStarts(pattern, text, starts, error)) {
                    // Compute can run many times with the same bad pattern, so the last one traced
                    // is remembered and not reported again.
                    if (FailedPattern != pattern) {
                        FailedPattern = pattern;
                        TraceExceptionObj(this, std::runtime_error(error));
                    }
                } else {
                    // A search that succeeds forgets the failed pattern, so if that pattern comes
                    // back and fails, it is traced anew.
                    FailedPattern.clear();
                }
            } else {
                // Searching again from p + 1, not from the end of the match, is what finds
                // overlaps: "aa" in "aaaa" gives 0, 1 and 2.
                for (size_t p = text.find(pattern); p != std::u16string::npos; p = text.find(pattern, p + 1))
                    starts.push_back(static_cast<int32_t>(p));
            }
        }
        TEVT& out = *Out1->EVT;
        if (starts.empty()) {
            out.setLen(1);
            out.Pvalue[0] = -1;
            return;
        }
        // The outlet becomes a list with one cell per match, sized before the cells are filled.
        out.setLen(static_cast<int32_t>(starts.size()));
        for (size_t i = 0; i < starts.size(); ++i)
            out.Pvalue[i] = static_cast<float>(starts[i]);
    }

    const TEditRow* Row;
    TuFader *A = nullptr, *B = nullptr;
    TuSwitch* Regex = nullptr;
    // Working copy for the kinds that edit in place; after Token it holds the rest of the text.
    std::u16string stmp;
    std::u16string FailedPattern;
};

} // namespace

// Hands each module the address of its table row, from which the constructor takes the kind.
void StringEditKinds(std::vector<TModuleKind>& Out) {
    for (const TEditRow& r : EditRows)
        AddKind<TpgStringEdit>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
}

} // namespace tarvo

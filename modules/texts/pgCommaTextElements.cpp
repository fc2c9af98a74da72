// Comma-text element modules: item positions from a search (plain, exact or by
// regular expression), a range extracted, items deleted, one inserted, items
// picked by position, and items dealt out to several comma texts or woven
// from several. Positions count from 0.
#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "modules/operators/pgRegex.h"
#include "modules/texts/pgCommaTextModule.h"

namespace tarvo {

namespace {

const std::string SepInput = "input", SepOutput = "output", SepNone;

class TpgComma_Text_Get_String_Index : public TpgCommaTextModule {
  public:
    using TpgCommaTextModule::TpgCommaTextModule;
    void CreateControls() override {
        BeginText();
        input = TextInlet("comma text in", &SepInput);
        stsearch = TextInlet("string to search");
        // Starts at -1, the value that stands for no match.
        index = IntTerm("index", false, 8192).Sep(SepOutput).Value(-1);
        useRegularExpressions = Switch("use regular expression");
        SetSeparator(useRegularExpressions, true, "options");
        exactString = Switch("exact string");
    }
    void Compute(intptr_t) override {
        TEVT& out = *index->EVT;
        out.setLen(0);
        try {
            SLtmp = ReadItems(*input->EVT);
            // An empty search is passed over below, since find would report an empty string in
            // every item and each position would count as a match.
            const std::string search = TrimControls(stsearch->EVT->GetText());
            if (!search.empty()) {
                const bool regex = useRegularExpressions->EVT->GetValue() != 0;
                const bool exact = exactString->EVT->GetValue() != 0;
                const std::u16string pattern = UTF8ToUTF16(search);
                for (size_t j = 0; j < SLtmp.size(); ++j) {
                    const std::string item = TrimControls(SLtmp[j]);
                    if (Matches(item, search, pattern, regex, exact))
                        out.ConcatValue(float(j));
                }
            }
        } catch (const std::exception& e) {
            TraceExceptionObj(this, e);
            // A failure on a later item may come after matches were already added; they are
            // dropped, so an error reads as -1 and not as a partial result.
            out.setLen(0);
        }
        // No match, an empty search and an error end alike: one value, -1, which cannot be taken
        // for a position.
        if (out.Flen <= 0) {
            out.setLen(1);
            out.Pvalue[0] = -1;
        }
        index->uFullPaint();
    }
    TuFader *input = nullptr, *stsearch = nullptr, *index = nullptr;
    TItemList SLtmp;
    TuSwitch *useRegularExpressions = nullptr, *exactString = nullptr;

  private:
    TuSwitch* Switch(const std::string& Capt) {
        TuSwitch* s = RightLed(*this, Capt);
        TArrTerm(*this, s, true, false, false).Direct().Id(FTriggerId).Value(0);
        return s;
    }
    // Regex is tested first, so with both switches on the exact one has no effect. With neither
    // on, the search text may stand anywhere in the item, upper and lower case told apart.
    static bool Matches(const std::string& Item, const std::string& Search, const std::u16string& Pattern,
                        bool Regex, bool Exact) {
        if (Regex) {
            bool found = false;
            std::string error;
            // A false return means that the search itself failed, not that nothing matched: found
            // carries that answer. The throw ends the loop in Compute, which traces the error.
            if (!RegexHasNonEmptyMatch(Pattern, UTF8ToUTF16(Item), found, error)) throw std::runtime_error(error);
            return found;
        }
        if (Exact) return Item == Search;
        return Item.find(Search) != std::string::npos;
    }
};

// The items of In from S to E (both included) into Out; a position below 0
// fails the way an item list's index does, before anything is written.
void AppendRange(const TItemList& In, int64_t S, int64_t E, TItemList& Out) {
    // The bounds are tested inside the loop, so a range with S beyond E adds nothing and raises no
    // error. With three items, S = -1 and E = 1 throws at -1, while S = 5 and E = 2 passes
    // quietly.
    for (int64_t i = S; i <= E; ++i) {
        if (i < 0 || i >= int64_t(In.size())) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
        Out.push_back(In[size_t(i)]);
    }
}

// "comma text in", "comma text out" and two positions that start the computation.
class TpgCommaTextPositions : public TpgCommaTextModule {
  public:
    TuFader *input = nullptr, *output = nullptr, *first = nullptr, *second = nullptr;
    TItemList SLtmp1, SLtmp2;

  protected:
    using TpgCommaTextModule::TpgCommaTextModule;
    // Called from CreateControls of the derived classes; the terminal pointers are null until it
    // has run.
    void BuildTerminals(const std::string& First, const std::string& FirstSep, const std::string& Second) {
        BeginText();
        input = TextInlet("comma text in", &SepNone);
        output = TextOutlet("comma text out").NoQueued();
        first = IntTerm(First, true, 8192).Direct().Id(FTriggerId).Sep(FirstSep);
        second = IntTerm(Second, true, 8192).Direct().Id(FTriggerId);
    }
};

// first: "start index", second: "end index" (included).
class TpgComma_Text_Extract : public TpgCommaTextPositions {
  public:
    using TpgCommaTextPositions::TpgCommaTextPositions;
    void CreateControls() override { BuildTerminals("start index", "range", "end index"); }
    // The end is cut to the last item but the start is not. With five items, 3 to 99 gives items 3
    // and 4, while 7 to 99 becomes 7 to 4, an empty range that writes an empty list.
    void Compute(intptr_t) override {
        SLtmp1 = ReadItems(*input->EVT);
        SLtmp2.clear();
        if (!SLtmp1.empty()) {
            const int64_t s = first->EVT->GetIntegerValue();
            const int64_t e = std::min<int64_t>(int64_t(SLtmp1.size()) - 1, second->EVT->GetIntegerValue());
            try {
                AppendRange(SLtmp1, s, e, SLtmp2);
            } catch (const std::exception& ex) {
                // A failed look-up leaves the outlet as it was.
                TraceExceptionObj(this, ex);
                return;
            }
        }
        WriteItems(*output->EVT, SLtmp2);
    }
};

// first: "delete index", second: "delete count".
class TpgComma_Text_Delete : public TpgCommaTextPositions {
  public:
    using TpgCommaTextPositions::TpgCommaTextPositions;
    void CreateControls() override {
        BuildTerminals("delete index", "", "delete count");
        // Has to follow BuildTerminals, which creates second.
        second->SetValueNoCallBack(1);
        second->DefaultValue = 1;
    }
    void Compute(intptr_t) override {
        const int64_t c = second->EVT->GetIntegerValue();
        const int64_t p = first->EVT->GetIntegerValue();
        SLtmp1 = ReadItems(*input->EVT);
        SLtmp2.clear();
        // With nothing to delete, the input event is copied as it stands instead of being written
        // anew from its items. The test also catches an empty list, where p = 0 is already past
        // the end, and keeps begin() + p valid below.
        if (p >= int64_t(SLtmp1.size()) || p < 0 || c < 1) {
            input->EVT->copyto(*output->EVT);
            return;
        }
        SLtmp2.assign(SLtmp1.begin(), SLtmp1.begin() + p);
        // Index 1 and count 2 turn a,b,c,d into a,d; a count reaching past the end removes the
        // whole tail. The sum is taken in 64 bits, so a large count cannot wrap round.
        if (p + c < int64_t(SLtmp1.size())) SLtmp2.insert(SLtmp2.end(), SLtmp1.begin() + (p + c), SLtmp1.end());
        WriteItems(*output->EVT, SLtmp2);
    }
};

// Unlike the other modules here it does not go by FTriggerId: Start gives each inlet its place in
// the fader table as callback id, and IsTrigger accepts a range of such places.
class TpgComma_Text_Insert : public TpgCommaTextModule {
  public:
    using TpgCommaTextModule::TpgCommaTextModule;
    // Its starting inlets keep their registration ids.
    static constexpr int64_t MaxItems = ArrayLenLimit;
    void CreateControls() override {
        BeginText();
        input = Start(TextInlet("comma text in", &SepNone));
        outPut = TextOutlet("comma text out").NoQueued();
        toinsert = Start(TextInlet("string to insert", &SepNone).Unbounded().Len(0));
        insertPos = Start(IntTerm("insert index", true, 16383).Direct());
        insertPos->LogScale = lsLinear;
    }
    // An inlet whose place in the fader table is above 5 would not start the computation.
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return WParam >= 0 && WParam <= 5 && LParam == 0;
    }
    // With the items a,b, inserting x at 1 gives a,x,b and at 2 gives a,b,x; at 4 two empty items
    // fill the gap, so x still ends at the position asked for. A negative index or one above
    // MaxItems leaves the outlet unchanged.
    void Compute(intptr_t) override {
        SLtmp1 = ReadItems(*input->EVT);
        SLtmp2.clear();
        const int64_t p = insertPos->EVT->GetIntegerValue();
        const std::string s = toinsert->EVT->GetText();
        const int64_t n = int64_t(SLtmp1.size());
        if (p < 0) {
            // Below the first item there is no place for it: traced, nothing written.
            TraceExceptionObj(this, std::out_of_range("List index out of bounds (" + std::to_string(p) + ")"));
            return;
        }
        if (p < n) {
            SLtmp2.assign(SLtmp1.begin(), SLtmp1.begin() + p);
            SLtmp2.push_back(s);
            SLtmp2.insert(SLtmp2.end(), SLtmp1.begin() + p, SLtmp1.end());
        } else {
            // The padding is bounded so that a wire cannot make the thread allocate without limit.
            if (p > MaxItems) return;
            SLtmp2 = SLtmp1;
            // Here p is at least n, so the resize can add empty items but cuts none off.
            SLtmp2.resize(size_t(p));
            SLtmp2.push_back(s);
        }
        WriteItems(*outPut->EVT, SLtmp2);
    }
    TuFader *input = nullptr, *toinsert = nullptr, *outPut = nullptr, *insertPos = nullptr;
    TItemList SLtmp1, SLtmp2;

  private:
    TuFader* Start(TuFader* F) {
        // The fader must already be in the table: one not found there gets -1, which IsTrigger
        // rejects.
        F->CallBackID = TabFaderIndexOf(F);
        return F;
    }
    int32_t TabFaderIndexOf(const TuFader* F) const {
        for (int32_t i = 0; i < LengthTabFaders; ++i)
            if (TabFader(i).Control == F) return i;
        return -1;
    }
};

// Joins the picked items with bare commas instead of using WriteItems, so a single index yields
// the item's own text. Pieces follow the order of the index array and may repeat: from a,b,c the
// indexes 2,0,0 give c,a,a.
class TpgComma_Text_Get_String : public TpgCommaTextModule {
  public:
    using TpgCommaTextModule::TpgCommaTextModule;
    void CreateControls() override {
        BeginText();
        input = TextInlet("comma text in", &SepInput);
        index = IntTerm("index", true, 1024).Direct().Id(FTriggerId).Value(0);
        stout = TextOutlet("string").Sep(SepOutput);
    }
    void Compute(intptr_t) override {
        stringResult.clear();
        if (input->EVT->Flen > 0) {
            SLtmp = ReadItems(*input->EVT);
            const TEVT& idx = *index->EVT;
            for (int32_t j = 0; j < idx.Flen; ++j) {
                int64_t k = -1;
                // A value that cannot be rounded is treated like a position outside the list: it
                // yields an empty piece, so the result keeps one place for each index.
                if (!RoundToInt64(idx.Pvalue[j], k)) k = -1;
                const std::string piece = k >= 0 && k < int64_t(SLtmp.size()) ? SLtmp[size_t(k)] : std::string();
                // Tests j, not whether the result is empty, so an empty first piece keeps its
                // comma: on a,b the indexes 9,0 give ",a".
                stringResult = j == 0 ? piece : stringResult + "," + piece;
            }
        }
        stout->EVT->SetText(stringResult);
    }
    TuFader *input = nullptr, *stout = nullptr, *index = nullptr;
    TItemList SLtmp;
    std::string stringResult;
};

inline constexpr intptr_t idCombine = 842241;

// Common part of the two combine modules. onQuery asks for the largest number of texts; at
// creation BeginCombine takes the answer, the derived class makes that many terminals, and
// AddCombineSize adds the control for how many of them take part.
class TpgComma_Text_Combine_Base : public TpgCommaTextModule {
  protected:
    using TpgCommaTextModule::TpgCommaTextModule;
    void QueryCombine(const std::string& Title) {
        AskCount(Title, "number of combined Comma Text max", 1, CommaTextMaxTerminals, 4);
    }
    void BeginCombine() {
        // Has to precede the terminals, because they are given the trigger id as it is when they
        // are created.
        FTriggerId = idCombine;
        BeginText();
        nbCombineMax = AnsweredCount(1, CommaTextMaxTerminals, 4);
    }
    void AddCombineSize() {
        TuFader* f = IntSlider(*this, "combine size");
        NumOfCombine = TArrTerm(*this, f, true, false, false)
                           .Range(1, float(nbCombineMax))
                           .ValueDefault(float(nbCombineMax))
                           .Direct()
                           .Id(FTriggerId);
    }

  public:
    int32_t nbCombineMax = 0;
    TuFader* NumOfCombine = nullptr;
    TItemList SLtmp;
};

// Deals the items out in turn, item i going to outlet i mod k: with k = 2, a,b,c,d gives a,c and
// b,d.
class TpgComma_Text_Combine_Inverse : public TpgComma_Text_Combine_Base {
  public:
    using TpgComma_Text_Combine_Base::TpgComma_Text_Combine_Base;
    void onQuery() override { QueryCombine("Comma Text Combine Inverse"); }
    void CreateControls() override {
        BeginCombine();
        input = TextInlet("comma text in", &SepInput);
        for (int32_t i = 0; i < nbCombineMax; ++i) {
            TArrTerm t = TextOutlet("out " + std::to_string(i + 1));
            if (i == 0) t.Sep("output comma text");
            output[size_t(i)] = t;
        }
        AddCombineSize();
    }
    void Compute(intptr_t) override {
        const int32_t k = std::min(NumOfCombine->EVT->GetIntegerValue(), nbCombineMax);
        // Stops before the division by k below; the outlets stay as they are.
        if (k < 1) return;
        SLtmp = SplitCommaText(TrimControls(input->EVT->GetText()), true);
        for (int32_t i = 0; i < k; ++i)
            SLout[size_t(i)].clear();
        // Cuts the count down to whole rounds, so the outlets get equally many items: 7 items over
        // 3 outlets deal 6 and leave the last one out. Fewer items than outlets would give 0, so
        // in that case they are all dealt: 2 over 3 fill two outlets.
        int64_t m = (int64_t(SLtmp.size()) / k) * k;
        if (m < 1) m = int64_t(SLtmp.size());
        for (int64_t i = 0; i < m; ++i)
            SLout[size_t(i % k)].push_back(SLtmp[size_t(i)]);
        for (int32_t i = 0; i < k; ++i)
            WriteItems(*output[size_t(i)]->EVT, SLout[size_t(i)], false);
        // Outlets beyond k are emptied, or they would keep texts from a larger combine size.
        for (int32_t i = k; i < nbCombineMax; ++i)
            output[size_t(i)]->EVT->SetText("");
    }
    TuFader* input = nullptr;
    std::array<TuFader*, CommaTextMaxTerminals> output{};
    std::array<TItemList, CommaTextMaxTerminals> SLout;
};

// Takes the first item of each of the first k texts, then the second of each, and so on. Shorter
// texts are filled up with empty items, so item r of text i lands at r * k + i: a,b and x give
// a,x,b and an empty item.
class TpgComma_Text_Combine : public TpgComma_Text_Combine_Base {
  public:
    using TpgComma_Text_Combine_Base::TpgComma_Text_Combine_Base;
    void onQuery() override { QueryCombine("Comma Text Combine"); }
    void CreateControls() override {
        BeginCombine();
        static const std::string sep = "input comma text";
        for (int32_t i = 0; i < nbCombineMax; ++i)
            input[size_t(i)] = TextInlet("in " + std::to_string(i + 1), i == 0 ? &sep : nullptr);
        output = TextOutlet("comma text out").NoCallBack();
        AddCombineSize();
    }
    void Compute(intptr_t) override {
        SLtmp.clear();
        const int32_t k = std::min(NumOfCombine->EVT->GetIntegerValue(), nbCombineMax);
        size_t longest = 0;
        for (int32_t i = 0; i < k; ++i) {
            // Read with the loose rules but written with the strict ones; the inverse module does
            // the opposite.
            SLin[size_t(i)] = ReadItems(*input[size_t(i)]->EVT, false);
            longest = std::max(longest, SLin[size_t(i)].size());
        }
        for (size_t r = 0; r < longest; ++r)
            for (int32_t i = 0; i < k; ++i)
                SLtmp.push_back(r < SLin[size_t(i)].size() ? SLin[size_t(i)][r] : std::string());
        WriteItems(*output->EVT, SLtmp);
    }
    std::array<TuFader*, CommaTextMaxTerminals> input{};
    TuFader* output = nullptr;
    std::array<TItemList, CommaTextMaxTerminals> SLin;
};

} // namespace

// Adds to the list it is given: TextModuleKinds passes in the one that already went through the
// conversion modules.
void CommaTextElementKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgComma_Text_Get_String_Index>(Out, {562, "TpgComma_Text_Get_String_Index", "CommaTxt Get Str Idx", "Texts"});
    AddKind<TpgComma_Text_Extract>(Out, {600, "TpgComma_Text_Extract", "CommaTxt Extract", "Texts"});
    AddKind<TpgComma_Text_Delete>(Out, {840, "TpgComma_Text_Delete", "CommaTxt Delete", "Texts"});
    AddKind<TpgComma_Text_Insert>(Out, {841, "TpgComma_Text_Insert", "CommaTxt Insert", "Texts"});
    AddKind<TpgComma_Text_Get_String>(Out, {563, "TpgComma_Text_Get_String", "CommaTxt Get Str", "Texts"});
    AddKind<TpgComma_Text_Combine_Inverse>(Out, {887, "TpgComma_Text_Combine_Inverse", "CommaTxt Combine Inv", "Texts"});
    AddKind<TpgComma_Text_Combine>(Out, {888, "TpgComma_Text_Combine", "CommaTxt Combine", "Texts"});
}

} // namespace tarvo

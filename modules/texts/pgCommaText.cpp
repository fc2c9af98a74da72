// Comma-text conversions: separate texts into one comma text and back, comma
// text to numbers, the item count, a new item count, and the editor whose
// items are typed in its settings.
#include <algorithm>
#include <array>

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "modules/texts/pgCommaTextModule.h"

namespace tarvo {

namespace {

// Named objects instead of literals because TextInlet takes the address of its separator text,
// with nullptr for a terminal that has none.
const std::string SepInputStrings = "input strings", SepOutput = "output", SepInput = "input";

// Joins the inlets, in order, into one comma text. The inlet count is fixed in CreateControls from
// the answered query, and Compute walks just that many slots of the array.
class TpgComma_Text_Strings_to_Comma_Text : public TpgCommaTextModule {
  public:
    using TpgCommaTextModule::TpgCommaTextModule;
    // The range and the 8 are repeated in CreateControls for AnsweredCount; change both places
    // together.
    void onQuery() override { AskCount("Strings To Comma Text", "number of strings", 2, CommaTextMaxTerminals, 8); }
    void CreateControls() override {
        BeginText();
        nbStrings = AnsweredCount(2, CommaTextMaxTerminals, 8);
        // Slots count from 1 to match the captions, so slot 0 stays null and the array has one
        // element more than the maximum.
        for (int32_t i = 1; i <= nbStrings; ++i)
            input[size_t(i)] = TextInlet("in " + std::to_string(i), i == 1 ? &SepInputStrings : nullptr);
        output = TextOutlet("comma text out").Sep(SepOutput);
    }
    void Compute(intptr_t) override {
        SLtmp.clear();
        // Finds the last inlet that holds text, so that trailing empty inlets add no items while
        // empty ones in between keep their place. With "A", "", "B", "" the last is 3 and the
        // items are A, an empty one and B; with nothing filled it stays 0 and an empty list is
        // written.
        int32_t last = 0;
        for (int32_t i = 1; i <= nbStrings; ++i)
            if (input[size_t(i)]->EVT->Flen >= 1) last = i;
        for (int32_t i = 1; i <= last; ++i)
            SLtmp.push_back(TrimControls(input[size_t(i)]->EVT->GetText()));
        WriteItems(*output->EVT, SLtmp);
    }
    std::array<TuFader*, CommaTextMaxTerminals + 1> input{};
    TuFader* output = nullptr;
    int32_t nbStrings = 0;
    TItemList SLtmp;
};

// Spreads the items over the outlets, one each. It is also the base of the float variant:
// CreateControls and Compute stay common, and the protected virtuals decide the wording, the
// outlet's kind and how an item is written.
class TpgComma_Text_To_Strings : public TpgCommaTextModule {
  public:
    using TpgCommaTextModule::TpgCommaTextModule;
    void onQuery() override { AskCount(QueryTitle(), QueryLabel(), 2, CommaTextMaxTerminals, 8); }
    void CreateControls() override {
        BeginText();
        nbStrings = AnsweredCount(2, CommaTextMaxTerminals, 8);
        input = TextInlet("comma text in", &SepInput);
        for (int32_t i = 1; i <= nbStrings; ++i) {
            TArrTerm t = TextOutlet("out " + std::to_string(i));
            if (i == 1) t.Sep(FirstSeparator());
            output[size_t(i)] = t;
            MakeOutlet(t);
        }
    }
    void Compute(intptr_t) override {
        SLtmp = ReadItems(*input->EVT);
        // Items beyond the outlet count are dropped. The smaller value is taken as size_t, before
        // narrowing, so a very long list cannot wrap the int.
        const int32_t n = int32_t(std::min<size_t>(SLtmp.size(), size_t(nbStrings)));
        // Each outlet is written on every run, so a shorter text leaves no old values behind: 3
        // items on 8 outlets fill the first three and pass nullptr for 4 to 8.
        for (int32_t i = 1; i <= nbStrings; ++i)
            Put(*output[size_t(i)]->EVT, i <= n ? &SLtmp[size_t(i - 1)] : nullptr);
    }
    TuFader* input = nullptr;
    std::array<TuFader*, CommaTextMaxTerminals + 1> output{};
    int32_t nbStrings = 0;
    TItemList SLtmp;

  protected:
    virtual std::string QueryTitle() const { return "Comma Text To Strings"; }
    virtual std::string QueryLabel() const { return "number of strings max"; }
    virtual std::string FirstSeparator() const { return "output strings"; }
    // Runs once per outlet, after its creation as a text outlet; an override may turn it into
    // another kind.
    virtual void MakeOutlet(TuFader*) {}
    // Item or, without one, the empty value.
    virtual void Put(TEVT& Out, const std::string* Item) { Out.SetText(Item ? *Item : std::string()); }
};

class TpgComma_Text_To_Floats : public TpgComma_Text_To_Strings {
  public:
    using TpgComma_Text_To_Strings::TpgComma_Text_To_Strings;

  protected:
    std::string QueryTitle() const override { return "Comma Text To Floats"; }
    std::string QueryLabel() const override { return "number of Floats max"; }
    std::string FirstSeparator() const override { return "output floats"; }
    // The base has just made a text outlet; this turns it into a one-number data outlet. The
    // length is set before element 0 is written.
    void MakeOutlet(TuFader* F) override {
        F->FormatString = "%g";
        F->SetFlowType(ALL_DATA);
        F->EVT->setLen(1);
        F->EVT->Pvalue[0] = 0;
    }
    void Put(TEVT& Out, const std::string* Item) override {
        Out.setLen(1);
        // A missing item gives 0, so downstream it looks the same as an item "0"; the item count
        // tells them apart.
        Out.Pvalue[0] = Item ? static_cast<float>(StrToFloatSafe(*Item)) : 0.0f;
    }
};

class TpgComma_Text_Get_Size : public TpgCommaTextModule {
  public:
    using TpgCommaTextModule::TpgCommaTextModule;
    void CreateControls() override {
        BeginText();
        input = TextInlet("comma text in");
        size = IntTerm("size", false, 1024).ReadOnly();
    }
    void Compute(intptr_t) override {
        SLtmp = ReadItems(*input->EVT);
        size->EVT->setLen(1);
        size->EVT->Pvalue[0] = float(SLtmp.size());
    }
    TuFader *input = nullptr, *size = nullptr;
    TItemList SLtmp;
};

// Cuts or pads the list to the requested number of items and writes it out as comma text.
class TpgComma_Text_Set_Size : public TpgCommaTextModule {
  public:
    using TpgCommaTextModule::TpgCommaTextModule;
    void CreateControls() override {
        BeginText();
        input = TextInlet("comma text in");
        output = TextOutlet("comma text out").NoCallBack().NoSave();
        size = IntTerm("new size", true, 4096).Direct().Id(FTriggerId);
    }
    void Compute(intptr_t) override {
        const int32_t n = size->EVT->GetIntegerValue();
        // An out-of-range size is not clamped: the outlet keeps its former text. 0 passes and
        // gives an empty list. The upper bound matches the terminal's and limits what resize may
        // allocate.
        if (n < 0 || n > 4096) return;
        SLtmp = ReadItems(*input->EVT);
        // Cuts from the end or appends empty items: A,B,C at size 2 keeps A and B, at size 5 gains
        // two empty items.
        SLtmp.resize(size_t(n));
        WriteItems(*output->EVT, SLtmp);
    }
    TuFader *input = nullptr, *output = nullptr, *size = nullptr;
    TItemList SLtmp;
};

// The items are typed in the settings ("edition") or in the outlet itself;
// either edit shows in the other and the size follows.
class TpgComma_Text_Editor : public TpgCommaTextModule {
  public:
    using TpgCommaTextModule::TpgCommaTextModule;
    // Ties the settings editor's callback to IsTrigger and to the branch in Compute that copies
    // from the settings to the outlet.
    static constexpr intptr_t idEdition = 34666;
    void CreateControls() override {
        BeginText();
        CommaText = TextOutlet("comma text out").SavedAs("comma text").NoSave();
        CommaText->EVT->SetText(StrCommaText);
        CommaText->ValueText = StrCommaText;
        Size = IntTerm("size", false, 16384).SavedAs("num");
        // Its queued report is the user's edit; no recompute through the direct path.
        RemoveCallBacks(CommaText);
        // Assigned after the removal above, so that the removal cannot take this callback away.
        CommaText->CallBackProc = MakeCallBack<&TpgComma_Text_Editor::CallBack>(this);
        UpdateSize();
    }
    void CreateSettings() override {
        TpgCommaTextModule::CreateSettings();
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "edit items", 0);
        // The editor works on StrCommaText through its address, which is why Compute finds the new
        // text there when idEdition arrives.
        AddLineCommaText(t, &StrCommaText, "edition", 320, false);
        SetLastSettingCallback(this, MakeCallBack<&TpgComma_Text_Editor::CallBack>(this), idEdition);
    }
    // Accepts the two edit sources alone. The null test covers a call made before CreateControls,
    // while there is no outlet yet.
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return LParam == 0 && (WParam == idEdition || (CommaText && WParam == CommaText->CallBackID));
    }
    void Compute(intptr_t Id) override {
        if (Id == idEdition) {
            // An emptied setting is not passed on: outlet and size keep their values. Emptying the
            // outlet itself takes the other branch and does update the size.
            if (StrCommaText.empty()) return;
            CommaText->SetTextValue(StrCommaText);
        } else {
            StrCommaText = CommaText->EVT->GetText();
        }
        UpdateSize();
    }
    TuFader *CommaText = nullptr, *Size = nullptr;
    std::string StrCommaText = "A,B,C,D";
    TItemList SLtmp;

  private:
    // Counts the items of StrCommaText, not of the outlet, so callers bring that member up to date
    // first; the initial "A,B,C,D" gives 4. Size must already exist.
    void UpdateSize() {
        SLtmp = SplitCommaText(StrCommaText, true);
        Size->EVT->setLen(1);
        Size->EVT->Pvalue[0] = float(SLtmp.size());
    }
};

} // namespace

// The classes above have internal linkage, so this function is how the rest of the program gets to
// create them.
void CommaTextConversionKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgComma_Text_Strings_to_Comma_Text>(Out, {441, "TpgComma_Text_Strings_to_Comma_Text", "Str to CommaTxt", "Texts"});
    AddKind<TpgComma_Text_To_Strings>(Out, {559, "TpgComma_Text_To_Strings", "CommaTxt to Str", "Texts"});
    AddKind<TpgComma_Text_To_Floats>(Out, {561, "TpgComma_Text_To_Floats", "CommaTxt to Floats", "Texts"});
    AddKind<TpgComma_Text_Get_Size>(Out, {560, "TpgComma_Text_Get_Size", "CommaTxt Size", "Texts"});
    AddKind<TpgComma_Text_Set_Size>(Out, {859, "TpgComma_Text_Set_Size", "CommaTxt Set Size", "Texts"});
    AddKind<TpgComma_Text_Editor>(Out, {598, "TpgComma_Text_Editor", "CommaText Edit", "Texts"});
}

} // namespace tarvo

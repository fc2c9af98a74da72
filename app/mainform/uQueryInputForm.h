#pragma once
// TQueryInputForm: the small modal box that asks for an item of a list and,
// or, up to two whole numbers. The INPUT_QUERY_LIST command shows a list; a
// module's creation query shows the list and sliders the module declares.
// The form opens centred on the mouse, stays on top, and leaves the chosen
// list index or slider values in QueryResult1 and QueryResult2 and 11
// (confirmed) or 10 (cancelled) as its modal result.
//
// A query with neither a list nor a first slider has nothing to place the
// buttons under: it is laid out with the buttons alone, and callers are
// expected not to ask one.
//
// Threads: main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "app/form/uForm.h"

namespace tarvo {

class TuButton;
class TuCaption;
class TuFader;
class TuListBox;

inline constexpr TModalResult QueryConfirmed = 11;
inline constexpr TModalResult QueryCancelled = 10;
inline constexpr intptr_t idQueryOk = 4081, idQueryCancel = 4082, idQueryList = 4083;

class TQueryInputForm : public TuForm {
  public:
    // QueryList is comma text (empty: no list); an empty QuerySt1 or QuerySt2
    // asks for no such slider. Builds the form; does not show it.
    TQueryInputForm(TuComponent* AOwner, const std::string& Capt, const std::string& CaptionList,
                    const std::string& QueryList, int32_t QueryListDefaultIdx, const std::string& QuerySt1,
                    int32_t QueryMinValue1, int32_t QueryMaxValue1, int32_t DefaultIdx1,
                    const std::string& QuerySt2, int32_t QueryMinValue2, int32_t QueryMaxValue2,
                    int32_t DefaultIdx2);

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Return confirms (after applying a value typed into a slider), Escape
    // cancels (dropping it); any other key goes to the base form.
    void QueryKeyDown(uint16_t Key, char32_t KeyChar, TShiftState Shift);

    TuButton* btnOk = nullptr;
    TuButton* btnCancel = nullptr;
    TuListBox* LBChoix1 = nullptr;
    TuCaption* DispLabel = nullptr;
    TuFader* FaderChoix1 = nullptr;
    int32_t QueryResult1 = 0;
    TuFader* FaderChoix2 = nullptr;
    int32_t QueryResult2 = 0;
    // The lines that say what a question's answer does, under its slider, where the
    // language file explains it ("query_explain_" and the label, lower case, spaces as "_").
    std::vector<TuCaption*> Explanations;

  private:
    void ReadResults();
};

// The command host's list query and the modules' creation query through this
// form (each keeps its last form and frees it when it asks again); and their removal.
void InstallQueryInputForms();
void RemoveQueryInputForms();

} // namespace tarvo

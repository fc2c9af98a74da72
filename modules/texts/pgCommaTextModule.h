#pragma once
// What every comma-text module shares: a comma text is read into an item list
// and written back with the core's one reader and writer (SplitCommaText,
// JoinCommaText: strict rules unless a module says loose), the text colour, no
// per-block step, and inlets that recompute at once when they change: each
// starting inlet calls CallBack directly with the module's trigger id (64001
// unless a module names another), and CallBack recomputes under the module
// base's edit guard for that id only (LParam 0), handing every other call to
// the module base.
#include <string>
#include <vector>

#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

using TItemList = std::vector<std::string>;

// The callback id of the starting inlets.
inline constexpr intptr_t idCommaTextChanged = 64001;
// The largest count of terminals a module asks for.
inline constexpr int32_t CommaTextMaxTerminals = 128;

inline TItemList ReadItems(const TEVT& E, bool Strict = true) {
    return SplitCommaText(E.GetText(), Strict);
}
inline void WriteItems(TEVT& E, const TItemList& L, bool Strict = true) {
    E.SetText(JoinCommaText(L, Strict));
}

class TpgCommaTextModule : public TpgArrayModule {
  protected:
    using TpgArrayModule::TpgArrayModule;
    // The text colour, no per-block step.
    void BeginText();
    // A text inlet (empty, takes empty events) that starts the computation.
    TArrTerm TextInlet(const std::string& Capt, const std::string* SepCaption = nullptr);
    // A text outlet, empty at creation.
    TArrTerm TextOutlet(const std::string& Capt);
    // An integer terminal on the fourth-power curve whose range only bounds
    // what the user dials.
    TArrTerm IntTerm(const std::string& Capt, bool In, float Max);
    bool IsTrigger(intptr_t WParam, intptr_t LParam) const override {
        return WParam == FTriggerId && LParam == 0;
    }
    intptr_t FTriggerId = idCommaTextChanged;
};

void CommaTextConversionKinds(std::vector<TModuleKind>& Out);
void CommaTextElementKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo

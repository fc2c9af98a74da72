#pragma once
// The formula module: one outlet computed element by element from up to six
// inlets with a formula the user types in the settings, whose variables "a"
// to "f" read the inlets.
//
// Threads: the formula is parsed on the main thread into a new tree, which is
// published under TModuleEditGuard and computed there at once; the patch
// thread computes with the tree in force when its block starts. Each side has
// its own evaluation state; the parser's vocabulary is fixed at creation.
#include <atomic>
#include <memory>
#include <string>

#include "modules/operators/pgOperators.h"
#include "modules/utility/mathparser/uMathParser.h"

namespace tarvo {

class TpgMath_Formula;

class TuMathParser : public TMathParser {
  public:
    explicit TuMathParser(TpgMath_Formula* AModuleParent) : ModuleParent(AModuleParent) {}
    // The variables "a" to "f": element EventIndex of the k-th inlet, modulo its length.
    void RegisterParams();
    TpgMath_Formula* ModuleParent;
};

class TpgMath_Formula : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr int32_t MaxInputs = 6;
    static constexpr intptr_t idInletChange = 1, idFormulaEdited = 2;
    ~TpgMath_Formula() override;
    void onQuery() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    std::string GetCaption() const override;

    // Main thread: parses Formula and computes at once; errors go to the trace.
    void ParseFormula();

    std::atomic<bool> needCalc{false};
    std::unique_ptr<TuMathParser> Parser;
    std::string Formula, formulaText, formulaShortText;
    int32_t nbInputs = 1;
    TuFader* InValues[MaxInputs] = {};
    TuFader* OutValue = nullptr;
    // The tree in force (owned); replaced under the patch lock.
    PTTermTreeNode TermTree = nullptr;
    // The tree in force laid out for the block; replaced with it.
    TMPBlockPlan Plan;

  private:
    // The output from the tree in force; raises the first evaluation error.
    void CalcFormula(TMPEvalState& S);
    std::unique_ptr<TMPEvalState> FEditState, FBlockState;
};

} // namespace tarvo

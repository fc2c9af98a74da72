#pragma once
// What the array modules share beyond the terminal builder and module base of
// every family (modules/operators/pgTerminalBuilder.h): their own callback
// ids, the one-inlet one-outlet base, the pattern operations and the kinds
// the module factory registers.
#include <cstdint>
#include <vector>

#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

// Explicit callback ids of the array modules.
inline constexpr intptr_t idArr0 = 0xAF00, idArr1 = 0xAF01, idArr2 = 0xAF02;

inline float Frac(double x) {
    return static_cast<float>(x - static_cast<double>(static_cast<int64_t>(x)));
}

// One "array in" and one "array out" after "bypass": with "bypass" on the
// output is a copy of the input, otherwise Transform computes it.
class TpgArrayInOut : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void Compute(intptr_t Id) override;
    virtual void Transform(const TEVT& In, TEVT& Out) = 0;
    TuFader *input = nullptr, *outPut = nullptr;

  protected:
    // The colour, "bypass", "array in" (after a separator, with InId when
    // given) and "array out" (reporting nothing when Quiet).
    void BeginInOut(intptr_t InId = -1, bool Quiet = false, const std::string& SepCaption = "");
};

// Out := In without repeated patterns, first occurrences in input order.
void RemoveDuplicatePatterns(const TEVT& In, TEVT& Out, std::vector<uint64_t>& Scratch);
// Out := In without the elements whose pattern List holds, order kept.
void DeleteListedPatterns(const TEVT& In, const TEVT& List, TEVT& Out, std::vector<uint32_t>& Scratch);

// Kinds of each family (the module factory registers them all).
void ArrayValueKinds(std::vector<TModuleKind>& Out);
void ArrayTransformKinds(std::vector<TModuleKind>& Out);
void ArrayMoveKinds(std::vector<TModuleKind>& Out);
void ArrayTimingKinds(std::vector<TModuleKind>& Out);
void ConcatKinds(std::vector<TModuleKind>& Out);
void ArrayCombineKinds(std::vector<TModuleKind>& Out);
void MultiCompareKinds(std::vector<TModuleKind>& Out);
void QueueKinds(std::vector<TModuleKind>& Out);
void ArrayDisplayKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo

/*
 * Collects the array module kinds in one vector, to which each family appends in the order of the
 * calls, and hands the list to the module type table.
 */
#include "modules/arrays/pgArrays.h"

#include "modules/arrays/pgArrayConventions.h"

namespace tarvo {

std::vector<TModuleKind> ArrayModuleKinds() {
    std::vector<TModuleKind> k;
    ArrayValueKinds(k);
    ArrayTransformKinds(k);
    ArrayMoveKinds(k);
    ArrayTimingKinds(k);
    ConcatKinds(k);
    ArrayCombineKinds(k);
    MultiCompareKinds(k);
    QueueKinds(k);
    ArrayDisplayKinds(k);
    return k;
}

void RegisterArrayModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, ArrayModuleKinds());
}

} // namespace tarvo

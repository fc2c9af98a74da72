#pragma once
// The type-table entry of a module class made the plain way: NewModule in
// the patch that asks, at its place, with the creation answers.
#include <cstdint>

#include "engine/modules/uModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

template <class T> TModuleTypeEntry PlainModuleEntry(TModuleIdentity AIdentity) {
    return {std::move(AIdentity), [](const TModuleCreateArgs& a) -> TuModule* {
                return NewModule<T>(static_cast<TuComponent*>(a.Owner), a.L, a.T, a.QIdx1, a.QIdx2, false);
            }};
}

} // namespace tarvo

/*
 * Passes an identity through a thread-local pointer: a scope sets it, the first take clears it,
 * and the scope's end restores the previous one.
 */
#include "engine/modules/uModuleIdentity.h"

namespace tarvo {

namespace {
thread_local const TModuleIdentity* gBeingMade = nullptr;
} // namespace

TModuleIdentityScope::TModuleIdentityScope(const TModuleIdentity& AIdentity) : FPrevious(gBeingMade) {
    gBeingMade = &AIdentity;
}

TModuleIdentityScope::~TModuleIdentityScope() {
    gBeingMade = FPrevious;
}

const TModuleIdentity* TakeModuleIdentity() {
    const TModuleIdentity* id = gBeingMade;
    gBeingMade = nullptr;
    return id;
}

} // namespace tarvo

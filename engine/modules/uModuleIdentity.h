#pragma once
// A module type's identity, declared once, in the row that registers the
// type with the module factory: the number files save it under, the class
// name files and help pages know it by, the caption a new module shows, and
// its family (the module browser's folder, where its module file sits). The
// factory hands the identity to the module it makes: TuModule's constructor
// takes its number, caption and class name from it, so a module class states
// none of them itself, and one class made as several types is each of them.
//
// Threads: a scope and the module it makes belong to one thread.
#include <cstdint>
#include <string>

namespace tarvo {

struct TModuleIdentity {
    int32_t Num = 0;
    std::string ClassName;
    std::string Caption;
    std::string Family;
};

// The identity the next module constructed on this thread takes, until the
// scope ends (scopes nest). It holds the identity by reference: a temporary
// would be gone before the module is made.
class TModuleIdentityScope {
  public:
    explicit TModuleIdentityScope(const TModuleIdentity& AIdentity);
    explicit TModuleIdentityScope(TModuleIdentity&&) = delete;
    ~TModuleIdentityScope();
    TModuleIdentityScope(const TModuleIdentityScope&) = delete;
    TModuleIdentityScope& operator=(const TModuleIdentityScope&) = delete;

  private:
    const TModuleIdentity* FPrevious;
};

// The identity of the module being made on this thread, taken once: the
// modules it makes for itself get none. Null outside a scope.
const TModuleIdentity* TakeModuleIdentity();

} // namespace tarvo

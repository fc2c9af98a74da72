#pragma once
// Root of every object that the core services may hold a plain reference to
// (lock contexts, message targets, trace subjects). It only knows its class name.
#include <string>

namespace tarvo {

class TObject {
  public:
    virtual ~TObject() = default;
    // The class name shown in traces: the demangled dynamic type without namespace.
    virtual std::string ClassName() const;
};

// Class name of an object that may be null; empty for null.
std::string ClassNameOf(const TObject* obj);

} // namespace tarvo

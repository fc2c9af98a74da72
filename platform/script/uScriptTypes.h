#pragma once
// The types of the script language. A type is made once by the compiler and
// never changes afterwards; compiled code only holds pointers to its types,
// so a unit compiled once (the host interface) is shared read-only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

struct TScriptFunc;

enum class TScriptKind : uint8_t {
    Void,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    Bool,
    Char,
    Enum,
    Single,
    Double,
    String,
    Set,
    Record,
    StaticArray,
    DynArray,
    Pointer,
    Variant,
    Nil,
};

struct TScriptType;

struct TScriptField {
    std::string Name; // lower case
    TScriptType* Type;
    int Offset; // in slots
};

struct TScriptType {
    TScriptKind Kind = TScriptKind::Void;
    std::string Name;              // as declared, for messages
    int Slots = 1;                 // slots a value takes
    TScriptType* Elem = nullptr;   // element of arrays, target of pointers, base of sets
    TScriptType* Alias = nullptr;  // the type this one was declared equal to
    int32_t Lo = 0, Count = 0;     // static arrays: first index and element count
    std::vector<TScriptField> Fields;
    std::vector<std::string> EnumNames; // lower case, also the members of an anonymous set
    // Methods declared on this type (lower-cased name -> overloads).
    std::map<std::string, std::vector<TScriptFunc*>> Methods;

    bool IsInteger() const { return Kind >= TScriptKind::Int8 && Kind <= TScriptKind::Int64; }
    bool IsOrdinal() const { return IsInteger() || Kind == TScriptKind::Bool || Kind == TScriptKind::Char || Kind == TScriptKind::Enum; }
    bool IsFloat() const { return Kind == TScriptKind::Single || Kind == TScriptKind::Double; }
    bool IsNumber() const { return IsInteger() || IsFloat(); }
    // Types whose slots keep an object.
    bool IsManaged() const {
        return Kind == TScriptKind::String || Kind == TScriptKind::DynArray || Kind == TScriptKind::Pointer ||
               Kind == TScriptKind::Variant || Kind == TScriptKind::Nil;
    }
    bool HasManaged() const;
    // The type at the root of an alias chain.
    const TScriptType* Root() const {
        const TScriptType* t = this;
        while (t->Alias)
            t = t->Alias;
        return t;
    }
};

} // namespace tarvo

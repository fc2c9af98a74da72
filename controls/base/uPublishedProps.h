#pragma once
// Published properties: each control class lists the properties it publishes
// by name, with their kind and accessors. Settings lines bound to a property,
// remote commands, internal commands and user modules read and write a
// control's properties through these lists. A class's list extends its parent
// class's list; a name is looked up without regard to case, the class's own
// entries first.
//
// Threads: the lists are built once (function-local statics) and read-only
// afterwards; the accessors run on the thread of the caller and do what the
// property's setter does on that thread.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarvo {

class TuControlBase;

enum class TPropKind : uint8_t {
    pkOrdinal, // integers, booleans, enumerations
    pkFloat,
    pkText,
    pkColor // a colour: read and written as an ordinal
};

struct TPublishedProp {
    std::string Name;
    TPropKind Kind = TPropKind::pkOrdinal;
    // One pair is set, by kind; a read-only property has no setter.
    std::function<int64_t(const TuControlBase&)> GetOrd;
    std::function<void(TuControlBase&, int64_t)> SetOrd;
    std::function<float(const TuControlBase&)> GetFloat;
    std::function<void(TuControlBase&, float)> SetFloat;
    std::function<std::string(const TuControlBase&)> GetText;
    std::function<void(TuControlBase&, const std::string&)> SetText;
};
using PPropInfo = const TPublishedProp*;

class TPublishedProps {
  public:
    TPublishedProps(const TPublishedProps* AParent, std::initializer_list<TPublishedProp> AProps);
    // The property of that name, null when the class publishes none.
    PPropInfo Find(std::string_view AName) const;
    const std::vector<TPublishedProp>& Own() const { return FProps; }

  private:
    const TPublishedProps* FParent;
    std::vector<TPublishedProp> FProps;
};

// Accessors through a descriptor; a null descriptor reads 0 or empty and
// writes nothing, as does a read-only property written.
int64_t GetOrdProp(const TuControlBase& AObj, PPropInfo AInfo);
void SetOrdProp(TuControlBase& AObj, PPropInfo AInfo, int64_t AValue);
float GetFloatProp(const TuControlBase& AObj, PPropInfo AInfo);
void SetFloatProp(TuControlBase& AObj, PPropInfo AInfo, float AValue);
std::string GetStrProp(const TuControlBase& AObj, PPropInfo AInfo);
void SetStrProp(TuControlBase& AObj, PPropInfo AInfo, const std::string& AValue);

// Builders of entries from member functions of a class C (a TuControlBase or
// a descendant): the getter is required, the setter may be null.
template <class C, class G, class S> TPublishedProp OrdProp(std::string AName, G (C::*AGet)() const, S ASet) {
    TPublishedProp p;
    p.Name = std::move(AName);
    p.GetOrd = [AGet](const TuControlBase& o) {
        return static_cast<int64_t>((static_cast<const C&>(o).*AGet)());
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
        p.SetOrd = [ASet](TuControlBase& o, int64_t v) {
            using Arg = G;
            if constexpr (std::is_same_v<Arg, bool>)
                (static_cast<C&>(o).*ASet)(v != 0);
            else
                (static_cast<C&>(o).*ASet)(static_cast<Arg>(v));
        };
    return p;
}
template <class C, class S> TPublishedProp ColorProp(std::string AName, uint32_t (C::*AGet)() const, S ASet) {
    TPublishedProp p = OrdProp(std::move(AName), AGet, ASet);
    p.Kind = TPropKind::pkColor;
    return p;
}
template <class C, class S> TPublishedProp FloatProp(std::string AName, float (C::*AGet)() const, S ASet) {
    TPublishedProp p;
    p.Name = std::move(AName);
    p.Kind = TPropKind::pkFloat;
    p.GetFloat = [AGet](const TuControlBase& o) { return (static_cast<const C&>(o).*AGet)(); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
        p.SetFloat = [ASet](TuControlBase& o, float v) { (static_cast<C&>(o).*ASet)(v); };
    return p;
}
template <class C, class S>
TPublishedProp TextProp(std::string AName, std::string (C::*AGet)() const, S ASet) {
    TPublishedProp p;
    p.Name = std::move(AName);
    p.Kind = TPropKind::pkText;
    p.GetText = [AGet](const TuControlBase& o) { return (static_cast<const C&>(o).*AGet)(); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
        p.SetText = [ASet](TuControlBase& o, const std::string& v) { (static_cast<C&>(o).*ASet)(v); };
    return p;
}

} // namespace tarvo

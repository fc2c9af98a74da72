#pragma once
// The values a script works on. Every scalar lives in one slot: integers,
// booleans, chars, enums and sets in `i`, floats in `d` (a Single is a double
// rounded to float precision when it is stored), references (var parameters
// and element addresses) in `p`. Strings, dynamic arrays, pointers and
// variants keep their object in `o`; records and static arrays take
// consecutive slots. A pointer is never a machine address: it is an object
// (a dynamic array or a host array) and an element offset, checked at every
// dereference.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

struct TScriptSlot;

// Objects that a slot may keep alive.
struct TScriptObj {
    enum TKind : uint8_t { okString, okArray, okHostArray, okVariant, okHost };
    explicit TScriptObj(TKind AKind) : Kind(AKind) {}
    virtual ~TScriptObj() = default;
    TKind Kind;
};

using TScriptObjRef = std::shared_ptr<TScriptObj>;

struct TScriptSlot {
    union {
        int64_t i;
        double d;
        TScriptSlot* p;
    };
    TScriptObjRef o;
    TScriptSlot() : i(0) {}
};

// Counts the bytes that a runner's strings and arrays hold, against its quota.
struct TScriptMemory {
    int64_t Used = 0;
    int64_t Quota = 64 << 20;
};

// UTF-16 text; an empty string is a slot without object.
struct TScriptString : TScriptObj {
    explicit TScriptString(std::u16string AText, TScriptMemory* AMem = nullptr);
    ~TScriptString() override;
    std::u16string Text;
    TScriptMemory* Mem;
    int64_t Counted;
};

// A dynamic array: Count elements of ElemSlots slots each.
struct TScriptArray : TScriptObj {
    TScriptArray(int64_t ACount, int AElemSlots, TScriptMemory* AMem);
    ~TScriptArray() override;
    std::vector<TScriptSlot> Data;
    int ElemSlots;
    TScriptMemory* Mem;
    int64_t Count() const { return ElemSlots ? int64_t(Data.size()) / ElemSlots : 0; }
};

// 32-bit float data owned by the host (a parameter's event). The host keeps
// one such object per array and the script reaches the data only through it,
// so a pointer stays valid when the host reallocates.
struct TScriptHostArray : TScriptObj {
    TScriptHostArray() : TScriptObj(okHostArray) {}
    virtual float* HostData() = 0;
    virtual int32_t HostLength() = 0;
};

// What a runner knows of its host (the script module). Host routines get it
// back; ParamArray lets the element accesses of parameters read and write
// the host's data directly (nullptr: they go through the host routine).
struct TScriptHostContext {
    virtual ~TScriptHostContext() = default;
    virtual TScriptHostArray* ParamArray(int32_t /*AParam*/) { return nullptr; }
};

// An opaque host object behind a script `pointer` field (a string list).
struct TScriptHostObject : TScriptObj {
    TScriptHostObject() : TScriptObj(okHost) {}
};

// A variant: an integer, a float, a boolean or a text.
struct TScriptVariant : TScriptObj {
    enum TVarKind : uint8_t { vkInt, vkFloat, vkBool, vkString };
    TScriptVariant() : TScriptObj(okVariant) {}
    TVarKind VarKind = vkInt;
    int64_t I = 0;
    double D = 0;
    std::u16string S;
};

// Raised by ScriptSetText when the runner's memory quota would be exceeded.
struct TScriptMemoryError {};

// A double as the nearest Single (IEEE rounding; beyond the range: infinite),
// without the undefined conversion of C++ for values out of range.
inline float ScriptToFloat(double AValue) {
    constexpr double kMax = 3.4028234663852886e38;  // FLT_MAX
    constexpr double kEdge = 3.4028235677973366e38; // FLT_MAX plus half a unit in the last place
    if (AValue > kMax || AValue < -kMax) {
        if (AValue < kEdge && AValue > -kEdge)
            return AValue > 0 ? float(kMax) : -float(kMax);
        return AValue > 0 ? __builtin_inff() : -__builtin_inff();
    }
    return float(AValue); // NaN and values in range convert as they are
}
inline double ScriptRoundSingle(double AValue) { return double(ScriptToFloat(AValue)); }

std::u16string ScriptUtf8To16(const std::string& AText);
std::string ScriptUtf16To8(const std::u16string& AText);

// Text of a slot holding a string (empty when none).
const std::u16string& ScriptSlotText(const TScriptSlot& ASlot);
void ScriptSetText(TScriptSlot& ASlot, std::u16string AText, TScriptMemory* AMem = nullptr);

} // namespace tarvo

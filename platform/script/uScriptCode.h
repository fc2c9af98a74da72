#pragma once
// Compiled scripts: register bytecode. Each routine is its own instruction
// array working on a frame of slots (result first, then parameters, locals
// and temporaries); globals live in the runner. Operands are frame slot
// numbers unless the opcode says otherwise. Types are settled at compile
// time, so no instruction tests the type of a number.
#include "platform/script/uScriptTypes.h"
#include "platform/script/uScriptValue.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

class TScriptRunner;

#define TARVO_SCRIPT_OPS(X)                                                                                     \
    X(NOP) X(MOVN) X(MOV) X(KI) X(KD) X(KOBJ) X(CLR) X(GETGN) X(GETG) X(SETGN) X(SETG) X(LEAL) X(LEAG)         \
    X(REFOFF) X(LDN) X(LD) X(STN) X(ST) X(COPYN) X(IDXS) X(IDXD) X(SCHR) X(SSETCH) X(ADD) X(SUB) X(MUL)        \
    X(DIV) X(MOD) X(NEG) X(AND) X(OR) X(XOR) X(NOT) X(SHL) X(SHR) X(ADD32) X(SUB32) X(MUL32) X(ADDK32)         \
    X(ADDK) X(W32) X(WU32) X(W8) X(WU8) X(W16) X(WU16) X(EQ) X(NE) X(LT) X(LE) X(GT) X(GE)        \
    X(NOTB) X(FADD) X(FSUB) X(FMUL) X(FDIV) X(FNEG) X(FEQ) X(FNE) X(FLT) X(FLE) X(FGT) X(FGE)     \
    X(I2F) X(U2F) X(F2S) X(JMP) X(JMPB) X(JF) X(JT) X(SCAT) X(SCMP) X(CH2S) X(INSET) X(SETRANGE)      \
    X(CALL) X(BCALL) X(RET) X(PLD) X(PST) X(PINC) X(PEQ) X(TOVAR) X(TRY) X(POPH) X(FINN) X(FINJ)      \
    X(ENDFIN) X(RAISE) X(RERAISE) X(EXCMSG) X(SETLEN) X(ALEN) X(LDXG) X(STXG) X(STXGS) X(LDXL)   \
    X(STXL) X(STXLS) X(SETGS) X(FADDK) X(FSUBK) X(FMULK) X(FDIVK) X(ANDK) X(MODK) X(DIVK) X(EQK) X(NEK) X(LTK)     \
    X(LEK) X(GTK) X(GEK) X(JEQ) X(JNE) X(JLT) X(JLE) X(JGT) X(JGE) X(JEQK) X(JNEK) X(JLTK) X(JLEK) X(JGTK) X(JGEK) \
    X(FORUP) X(FORDN) X(HGETF) X(HGETU) X(HSETF) X(HSETU)

enum TScriptOp : uint16_t {
#define TARVO_SCRIPT_ENUM(n) op##n,
    TARVO_SCRIPT_OPS(TARVO_SCRIPT_ENUM)
#undef TARVO_SCRIPT_ENUM
        opCount
};

struct TScriptIns {
    const void* Label = nullptr; // handler address, filled when the routine is first made runnable
    int32_t a = 0, b = 0, c = 0, d = 0;
    union {
        int64_t ki;
        double kd;
        const void* ptr;
    };
    uint16_t Op = opNOP;
    TScriptIns() : ki(0) {}
};

struct TScriptCallCtx;
// A routine of the host or of the run-time library. Args[0] is the result
// slot of a function; the parameters follow (a var or record parameter as a
// reference in `p`).
using TScriptNativeFn = void (*)(TScriptCallCtx& ACtx, TScriptSlot* AArgs);

struct TScriptParam {
    std::string Name; // lower case
    TScriptType* Type = nullptr;
    bool ByRef = false;   // var, or a record handed to the host
    bool IsConst = false;
    bool HasDefault = false;
    TScriptSlot Default;
    TScriptType* DefaultType = nullptr; // the constant's own type (converted at each call)
    int Slot = 0;
};

// Host routines that the runner does itself on a parameter's array when the
// host gives it (TScriptHostContext::ParamArray); otherwise the native runs.
enum class TScriptInline : uint8_t { None, ArrayGetFloat, ArrayGetBits, ArraySetFloat, ArraySetBits };

struct TScriptFunc {
    std::string Name;     // as declared
    TScriptType* Result = nullptr;
    TScriptType* SelfType = nullptr; // methods: self is the first parameter, by reference
    std::vector<TScriptParam> Params;
    bool IsOverload = false;
    TScriptNativeFn Native = nullptr;
    TScriptInline Inline = TScriptInline::None;
    bool Defined = false; // a body was compiled (or a native bound)
    // Bytecode routines.
    std::vector<TScriptIns> Code;
    std::vector<uint32_t> Pos; // line << 12 | column, per instruction
    int FrameSize = 0;
    int ResultSlots = 0;
    int ParamEnd = 0; // first slot after the parameters
    std::vector<int32_t> ManagedSlots; // slots cleared when the routine returns
    bool Prepared = false;
};

// A compiled program: the routines reachable from its entry points, the
// layout and first values of its globals, its constant objects. Read-only
// once made; several runners may run one program.
struct TScriptProgram {
    std::vector<std::shared_ptr<TScriptFunc>> Funcs;
    std::vector<std::shared_ptr<TScriptType>> Types;
    std::vector<TScriptSlot> GlobalInit;
    std::deque<TScriptObjRef> Constants; // stable addresses: instructions point to them
    std::vector<std::shared_ptr<const TScriptProgram>> Bases; // units this one extends (kept alive)
    TScriptFunc* Find(const std::string& AName) const; // a global procedure by name, nullptr when none
    std::vector<std::pair<std::string, TScriptFunc*>> Entries;
    std::vector<std::pair<std::string, int>> GlobalNames; // lower-cased name -> global slot
};

// The handler address of every opcode (direct-threaded code).
const void* const* ScriptOpLabels();

} // namespace tarvo

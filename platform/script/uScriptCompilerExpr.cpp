// Expressions, conversions and calls.
#include "platform/script/uScriptCompilerImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {

// Natives the compiler calls for conversions (uScriptBuiltins.cpp).
void ScriptVarToString(TScriptCallCtx&, TScriptSlot*);
void ScriptVarToFloat(TScriptCallCtx&, TScriptSlot*);
void ScriptVarToInt(TScriptCallCtx&, TScriptSlot*);
void ScriptStrLength(TScriptCallCtx&, TScriptSlot*);
void ScriptStrSetLength(TScriptCallCtx&, TScriptSlot*);
void ScriptVarEqual(TScriptCallCtx&, TScriptSlot*);

namespace {
// True for the kinds whose whole range fits a signed 32-bit number. That is why UInt8 and UInt16
// are in the list and UInt32 is not.
bool IsSigned32(TScriptKind k) {
    return k == TScriptKind::Int8 || k == TScriptKind::Int16 || k == TScriptKind::Int32 || k == TScriptKind::UInt8 ||
           k == TScriptKind::UInt16;
}
// Wraps a constant to the width of a kind, as WrapOp's instructions do at run time; both must
// agree, or folded code would give other results. The step through unsigned types keeps the low
// bits: 300 becomes 44 as UInt8, and 200 becomes -56 as Int8. Kinds not listed pass unchanged.
int64_t WrapTo(TScriptKind k, int64_t v) {
    switch (k) {
    case TScriptKind::Int8:
        return int8_t(uint8_t(uint64_t(v)));
    case TScriptKind::UInt8:
        return uint8_t(uint64_t(v));
    case TScriptKind::Int16:
        return int16_t(uint16_t(uint64_t(v)));
    case TScriptKind::UInt16:
        return uint16_t(uint64_t(v));
    case TScriptKind::Int32:
        return int32_t(uint32_t(uint64_t(v)));
    case TScriptKind::UInt32:
        // Held as a non-negative 64-bit number: -1 becomes 4294967295, not a negative value.
        return int64_t(uint32_t(uint64_t(v)));
    default:
        return v;
    }
}
// The instruction that wraps a register to a kind. opNOP means that there is nothing to do, and
// callers test for it where such a kind can occur.
TScriptOp WrapOp(TScriptKind k) {
    switch (k) {
    case TScriptKind::Int8:
        return opW8;
    case TScriptKind::UInt8:
        return opWU8;
    case TScriptKind::Int16:
        return opW16;
    case TScriptKind::UInt16:
        return opWU16;
    case TScriptKind::Int32:
        return opW32;
    case TScriptKind::UInt32:
        return opWU32;
    default:
        return opNOP;
    }
}
// Orders integer kinds by width and ignores the sign: Int32 and UInt32 are both 3. Whatever is not
// listed, Int64 included, ranks as 4.
int Rank(TScriptKind k) {
    switch (k) {
    case TScriptKind::Int8:
    case TScriptKind::UInt8:
        return 1;
    case TScriptKind::Int16:
    case TScriptKind::UInt16:
        return 2;
    case TScriptKind::Int32:
    case TScriptKind::UInt32:
        return 3;
    default:
        return 4;
    }
}
// Producers whose destination may be retargeted to a variable.
bool Retargetable(uint16_t op) {
    // Each entry must write its result to slot a and do nothing else with a, because MoveInto
    // replaces that field. Instructions that use a as the base of a call frame or as an address
    // must stay out of the list.
    switch (op) {
    case opKI: case opKD: case opGETGN: case opLDN: case opADD: case opSUB: case opMUL: case opDIV: case opMOD:
    case opNEG: case opAND: case opOR: case opXOR: case opNOT: case opSHL: case opSHR: case opADD32: case opSUB32:
    case opMUL32: case opADDK32: case opADDK: case opW32: case opWU32: case opW8: case opWU8: case opW16:
    case opWU16: case opEQ: case opNE: case opLT: case opLE: case opGT: case opGE: case opNOTB: case opFADD: case opFSUB: case opFMUL: case opFDIV: case opFNEG:
    case opFEQ: case opFNE: case opFLT: case opFLE: case opFGT: case opFGE: case opI2F: case opU2F: case opF2S:
    case opPLD: case opLDXG: case opLDXL: case opFADDK: case opFSUBK: case opFMULK: case opFDIVK: case opANDK:
    case opMODK: case opDIVK: case opEQK: case opNEK: case opLTK: case opLEK: case opGTK: case opGEK:
        return true;
    default:
        return false;
    }
}
} // namespace

// Appends an instruction and returns its index, which jumps need for patching. Code and Pos grow
// together, one position per instruction; whoever removes an instruction must remove both entries.
// Without a current routine there is nowhere to put code, so the expression had to be constant.
int TScriptCompiler::Impl::Emit(TScriptOp AOp, int32_t a, int32_t b, int32_t c) {
    if (!Fn)
        Fail("constant expression expected");
    Fn->Code.emplace_back();
    TScriptIns& ins = Fn->Code.back();
    ins.Op = AOp;
    ins.a = a;
    ins.b = b;
    ins.c = c;
    Fn->Pos.push_back(uint32_t(PrevLine) << 12 | uint32_t(std::min(PrevCol, 4095)));
    return int(Fn->Code.size()) - 1;
}

// Temporaries form a stack: this raises TempTop, and callers release slots by setting it back.
// Calls in a row give neighbouring slots, which the hand-made call frames rely on. FrameSize keeps
// the highest mark reached.
int TScriptCompiler::Impl::NewTemp(TScriptType* AType) {
    if (!Fn)
        Fail("constant expression expected");
    int slot = TempTop;
    TempTop += AType->Slots;
    if (TempTop > 60000)
        Fail("routine too large");
    Fn->FrameSize = std::max(Fn->FrameSize, TempTop);
    MarkManaged(slot, AType);
    return slot;
}

// For types whose value lives in the integer part of a slot: integers, booleans, characters,
// enumerations and sets. AInt is taken as it is, so a caller that needs wrapping does it first.
TScriptExpr TScriptCompiler::Impl::Const(TScriptType* AType, int64_t AInt) {
    TScriptExpr e;
    e.Mode = TScriptExpr::emConst;
    e.Type = AType;
    e.K.i = AInt;
    return e;
}

TScriptExpr TScriptCompiler::Impl::ConstF(TScriptType* AType, double AValue) {
    TScriptExpr e;
    e.Mode = TScriptExpr::emConst;
    e.Type = AType;
    e.K.d = AValue;
    return e;
}

// An empty string stays a null object. MoveInto turns that into opCLR, and no entry in the
// constant table is needed.
TScriptExpr TScriptCompiler::Impl::ConstS(const std::u16string& AText) {
    TScriptExpr e;
    e.Mode = TScriptExpr::emConst;
    e.Type = tString;
    if (!AText.empty())
        e.K.o = std::make_shared<TScriptString>(AText);
    return e;
}

// Describes a slot that already holds a value. The result is not assignable unless the caller sets
// LValue, as ParseDesignator does for a function's result.
TScriptExpr TScriptCompiler::Impl::RegExpr(int ASlot, TScriptType* AType) {
    TScriptExpr e;
    e.Mode = TScriptExpr::emReg;
    e.Type = AType;
    e.Reg = ASlot;
    return e;
}

// --- moving values

void TScriptCompiler::Impl::MoveInto(int ASlot, TScriptType* AType, TScriptExpr& V) {
    // Managed values need instructions that also look after the object behind the slot, so below
    // the choice is between pairs such as opMOV and opMOVN. The wrong half of a pair would upset
    // the ownership of strings and arrays.
    bool managed = AType->IsManaged();
    // Records and static arrays are copied by address, even when they take a single slot. ASlot
    // must be a slot of the current frame, as opLEAL makes its address.
    if (AType->Slots > 1 || AType->Kind == TScriptKind::Record || AType->Kind == TScriptKind::StaticArray) {
        int src = AddrOf(V);
        int dst = NewTemp(tPointer);
        Emit(opLEAL, dst, ASlot);
        Emit(opCOPYN, dst, src, AType->Slots);
        return;
    }
    switch (V.Mode) {
    case TScriptExpr::emConst:
        if (managed) {
            if (!V.K.o) {
                Emit(opCLR, ASlot);
            } else {
                // The program owns the constant, and the instruction keeps the address of this
                // entry. The container must therefore leave its elements in place when it grows.
                Prog->Constants.push_back(V.K.o);
                Emit(opKOBJ, ASlot);
                Last().ptr = &Prog->Constants.back();
                if (AType->Kind == TScriptKind::Pointer)
                    Last().ki = 0;
            }
        } else if (AType->IsFloat()) {
            Emit(opKD, ASlot);
            Last().kd = V.K.d;
        } else {
            Emit(opKI, ASlot);
            Last().ki = V.K.i;
        }
        return;
    case TScriptExpr::emReg:
        if (V.Reg == ASlot)
            return;
        // Saves a move: for x := a + b the addition first targets a temporary, and its destination
        // is then changed to x. This needs an unmanaged value in a temporary that the last
        // instruction produced, and no Barrier at the current position. The old temporary is never
        // written after this, so the caller must go on with ASlot and not with V.Reg.
        if (V.Reg >= LocalTop && !Fn->Code.empty() && Barrier != Here() && Last().a == V.Reg && Retargetable(Last().Op) && !managed) {
            Last().a = ASlot;
            return;
        }
        Emit(managed ? opMOV : opMOVN, ASlot, V.Reg);
        return;
    case TScriptExpr::emGlobal:
        Emit(managed ? opGETG : opGETGN, ASlot, V.Reg);
        return;
    case TScriptExpr::emRef:
        if (V.Off == -1) { // a character of a string: Reg refers to the string, K.i holds the index slot
            int s = NewTemp(tString);
            Emit(opLD, s, V.Reg, 0);
            Emit(opSCHR, ASlot, s, int32_t(V.K.i));
            return;
        }
        Emit(managed ? opLD : opLDN, ASlot, V.Reg, V.Off);
        return;
    case TScriptExpr::emPtr:
        Emit(opPLD, ASlot, V.Reg);
        return;
    case TScriptExpr::emIdx:
        // Off is the first slot of the array and Reg holds the index; the bounds that Index saved
        // go into d and ki.
        Emit(V.GlobalBase ? opLDXG : opLDXL, ASlot, V.Off, V.Reg);
        Last().d = V.Lo;
        Last().ki = V.Count;
        return;
    default:
        Fail("value expected");
    }
}


// Returns the register of a value that already has one, without a copy. That can be the register
// of a variable, so the result is for reading; code that wants to change it uses ToNewReg.
int TScriptCompiler::Impl::ToReg(TScriptExpr& E) {
    if (E.Mode == TScriptExpr::emReg)
        return E.Reg;
    if (E.Mode == TScriptExpr::emNone)
        Fail("value expected");
    int t = NewTemp(E.Type);
    MoveInto(t, E.Type, E);
    return t;
}

// Gives the value a register that belongs to the caller, who may overwrite it. The pointer form of
// inc and the short-circuit operators depend on this.
int TScriptCompiler::Impl::ToNewReg(TScriptExpr& E) {
    int t = NewTemp(E.Type);
    MoveInto(t, E.Type, E);
    return t;
}

// Returns a register holding the address of E. The address may be that of the variable itself, so
// it must not be modified. A constant has no slot and is first put into a temporary, whose address
// is returned.
int TScriptCompiler::Impl::AddrOf(TScriptExpr& E) {
    int t;
    switch (E.Mode) {
    case TScriptExpr::emReg:
        t = NewTemp(tPointer);
        Emit(opLEAL, t, E.Reg);
        return t;
    case TScriptExpr::emGlobal:
        t = NewTemp(tPointer);
        Emit(opLEAG, t, E.Reg);
        return t;
    case TScriptExpr::emIdx: {
        // Two steps: the address of the array, then that of the element. The 1 in the low half of
        // ki is the element size, because emIdx is made for one-slot elements alone.
        int base = NewTemp(tPointer);
        Emit(E.GlobalBase ? opLEAG : opLEAL, base, E.Off);
        t = NewTemp(tPointer);
        Emit(opIDXS, t, base, E.Reg);
        Last().d = E.Lo;
        Last().ki = (int64_t(E.Count) << 32) | 1u;
        return t;
    }
    case TScriptExpr::emRef:
        // With no offset the reference is already the address wanted, and no instruction is
        // needed.
        if (E.Off == 0)
            return E.Reg;
        if (E.Off < 0) {
            int v = ToNewReg(E);
            t = NewTemp(tPointer);
            Emit(opLEAL, t, v);
            return t;
        }
        t = NewTemp(tPointer);
        Emit(opREFOFF, t, E.Reg, E.Off);
        return t;
    default: {
        int v = ToNewReg(E);
        t = NewTemp(tPointer);
        Emit(opLEAL, t, v);
        return t;
    }
    }
}

// The common path of assignments: checks that P may be written, converts V to its type and picks
// the instruction by the place. P has been evaluated before, so a register in it, such as an index
// or an address, must still hold its value here.
void TScriptCompiler::Impl::Store(TScriptExpr& P, TScriptExpr V) {
    if (!P.LValue)
        Fail("cannot assign to this expression");
    if (P.ReadOnly)
        Fail("cannot assign to a constant");
    // The loop variables of the enclosing loops are in ForVars. The flag is compared with the slot
    // because globals and locals may have equal numbers.
    if (P.Mode == TScriptExpr::emReg || P.Mode == TScriptExpr::emGlobal)
        for (auto& [slot, global] : ForVars)
            if (slot == P.Reg && global == (P.Mode == TScriptExpr::emGlobal))
                Fail("cannot assign to a for-loop variable");
    V = Convert(std::move(V), P.Type);
    TScriptType* t = P.Type;
    // Copied slot by slot through two addresses, the same path MoveInto takes for records and
    // static arrays.
    if (t->Slots > 1 || t->Kind == TScriptKind::Record || t->Kind == TScriptKind::StaticArray) {
        int src = AddrOf(V);
        int dst = AddrOf(P);
        Emit(opCOPYN, dst, src, t->Slots);
        return;
    }
    bool managed = t->IsManaged();
    switch (P.Mode) {
    case TScriptExpr::emReg:
        MoveInto(P.Reg, t, V);
        return;
    case TScriptExpr::emGlobal: {
        int r = ToReg(V);
        if (t->Kind == TScriptKind::Single && !Fn->Code.empty() && Last().Op == opF2S && Last().a == r &&
            r >= LocalTop && Barrier != Here()) {
            // The rounding instruction becomes the store. opF2S t, s followed by a store of t
            // turns into opSETGS g, s; b still names the source. This is done just for a temporary
            // made by the last instruction, as t is no longer written.
            Last().Op = opSETGS; // round while storing
            Last().a = P.Reg;
            return;
        }
        Emit(managed ? opSETG : opSETGN, P.Reg, r);
        return;
    }
    case TScriptExpr::emIdx: {
        int r = ToReg(V);
        TScriptOp op = P.GlobalBase ? opSTXG : opSTXL;
        if (t->Kind == TScriptKind::Single && !Fn->Code.empty() && Last().Op == opF2S && Last().a == r &&
            r >= LocalTop && Barrier != Here()) {
            // Here the operands do not line up, so the rounding is removed and the store reads its
            // source directly. Code and Pos are popped together to stay in step.
            r = Last().b;
            Fn->Code.pop_back();
            Fn->Pos.pop_back();
            op = P.GlobalBase ? opSTXGS : opSTXLS;
        }
        Emit(op, r, P.Off, P.Reg);
        Last().d = P.Lo;
        Last().ki = P.Count;
        return;
    }
    case TScriptExpr::emRef: {
        if (P.Off == -1) { // a character of a string
            int r = ToReg(V);
            Emit(opSSETCH, P.Reg, int32_t(P.K.i), r);
            return;
        }
        int r = ToReg(V);
        Emit(managed ? opST : opSTN, r, P.Reg, P.Off);
        return;
    }
    case TScriptExpr::emPtr: {
        int r = ToReg(V);
        Emit(opPST, r, P.Reg);
        return;
    }
    default:
        Fail("cannot assign to this expression");
    }
}

// --- conversions

bool TScriptCompiler::Impl::Compatible(const TScriptType* F, const TScriptType* T, int* ACost) const {
    // Rates an implicit conversion for overload choice: 0 for no change, up to 7 for unpacking a
    // variant, and -1 when there is none. The first test that matches decides, so the order
    // matters. From Int32, Int64 costs 2, a float 4 and Variant 6, so the closer type wins. Float
    // to integer is missing on purpose of the rules: Convert asks for Round or Trunc.
    int cost = 0;
    const TScriptType* fr = F->Root();
    const TScriptType* tr = T->Root();
    if (F == T)
        cost = 0;
    else if (fr == tr)
        cost = 1;
    else if (T->Kind == TScriptKind::Variant)
        cost = F->Kind == TScriptKind::Void || F->Kind == TScriptKind::Record ? -1 : 6;
    else if (F->Kind == TScriptKind::Variant)
        cost = (T->IsNumber() || T->Kind == TScriptKind::String || T->Kind == TScriptKind::Bool) ? 7 : -1;
    else if (F->IsInteger() && T->IsInteger())
        cost = Rank(T->Kind) >= Rank(F->Kind) ? 2 : 3;
    else if (F->IsInteger() && T->IsFloat())
        cost = 4;
    else if (F->IsFloat() && T->IsFloat())
        cost = T->Kind == TScriptKind::Double ? 2 : 3;
    else if (F->Kind == TScriptKind::Char && T->Kind == TScriptKind::String)
        cost = 3;
    else if (F->Kind == TScriptKind::Nil &&
             (T->Kind == TScriptKind::Pointer || T->Kind == TScriptKind::DynArray || T->Kind == TScriptKind::String))
        cost = 1;
    else if (F->Kind == TScriptKind::Pointer && T->Kind == TScriptKind::Pointer &&
             (!F->Elem || !T->Elem || F->Elem->Root() == T->Elem->Root()))
        cost = 1;
    else if (F->Kind == T->Kind && (F->Kind == TScriptKind::Bool || F->Kind == TScriptKind::Char ||
                                    F->Kind == TScriptKind::String))
        cost = 0;
    else if (F->Kind == TScriptKind::Set && T->Kind == TScriptKind::Set && (!F->Elem || !T->Elem || F->Elem->Root() == T->Elem->Root()))
        cost = 1;
    else if (F->Kind == TScriptKind::DynArray && T->Kind == TScriptKind::DynArray && F->Elem->Root() == T->Elem->Root())
        cost = 1;
    else
        cost = -1;
    // Written even when the answer is false, as -1. Callers may pass null if they do not need the
    // cost.
    if (ACost)
        *ACost = cost;
    return cost >= 0;
}

// Turns E into type T or ends in Fail. Constants are mostly folded, so that constant expressions
// stay usable where there is no routine to hold code. AExplicit is set for casts and allows
// conversions between ordinals that assignments refuse.
TScriptExpr TScriptCompiler::Impl::Convert(TScriptExpr E, TScriptType* T, bool AExplicit) {
    TScriptType* F = E.Type;
    if (F == T)
        return E;
    // Changes just the type and emits nothing. Mode, place and LValue stay, so a variable seen
    // through an alias type can still be assigned.
    auto retype = [&](TScriptExpr x) {
        x.Type = T;
        return x;
    };
    // Reads the source and writes to a new temporary, so a variable that is converted keeps its
    // own value.
    auto unary = [&](TScriptOp op, TScriptExpr& x) {
        int r = ToReg(x);
        int t = NewTemp(T);
        Emit(op, t, r);
        return RegExpr(t, T);
    };
    // Calls a conversion native with a frame of two neighbours, the result and its argument.
    // Afterwards TempTop is set back so that the result alone remains.
    auto native = [&](TScriptNativeFn fn, TScriptExpr& x) {
        int base = NewTemp(T);
        int arg = NewTemp(x.Type);
        MoveInto(arg, x.Type, x);
        Emit(opBCALL, base);
        Last().ptr = reinterpret_cast<const void*>(fn);
        TempTop = base + T->Slots;
        return RegExpr(base, T);
    };
    if (F->Root() == T->Root() && F->Kind == T->Kind)
        return retype(E);
    if (T->Kind == TScriptKind::Variant) {
        // Enumerations and other ordinals without a case of their own below keep this integer tag.
        // Characters become strings first, so a variant holds one text form. The tag goes into d
        // for opTOVAR.
        TScriptVariant::TVarKind k = TScriptVariant::vkInt;
        if (F->IsFloat())
            k = TScriptVariant::vkFloat;
        else if (F->Kind == TScriptKind::Bool)
            k = TScriptVariant::vkBool;
        else if (F->Kind == TScriptKind::String || F->Kind == TScriptKind::Char) {
            if (F->Kind == TScriptKind::Char)
                E = Convert(std::move(E), tString);
            k = TScriptVariant::vkString;
        } else if (!F->IsOrdinal())
            Fail("incompatible types: " + F->Name + " and Variant");
        int r = ToReg(E);
        int t = NewTemp(T);
        Emit(opTOVAR, t, r);
        Last().d = k;
        return RegExpr(t, T);
    }
    if (F->Kind == TScriptKind::Variant) {
        if (T->Kind == TScriptKind::String)
            return native(ScriptVarToString, E);
        if (T->IsFloat())
            return Convert(native(ScriptVarToFloat, E), T);
        if (T->IsInteger() || T->Kind == TScriptKind::Bool)
            return Convert(retype(native(ScriptVarToInt, E)), T, true);
    }
    if (F->IsInteger() && T->IsInteger()) {
        // Folded with the same wrapping as at run time, so 300 given to a UInt8 is 44 in both
        // cases.
        if (E.Mode == TScriptExpr::emConst)
            return Const(T, WrapTo(T->Kind, E.K.i));
        if (Rank(T->Kind) > Rank(F->Kind) && (IsSigned32(F->Kind) || T->Kind == TScriptKind::Int64 || F->Kind == TScriptKind::UInt32))
            return retype(E);
        if (T->Kind == TScriptKind::Int64)
            return retype(E);
        // Narrowing, or a change of sign at the same width, has to cut the value: Int32 to UInt32
        // turns -1 into 4294967295.
        return unary(WrapOp(T->Kind), E);
    }
    if (F->IsInteger() && T->IsFloat()) {
        if (E.Mode == TScriptExpr::emConst)
            return ConstF(T, T->Kind == TScriptKind::Single ? ScriptRoundSingle(double(E.K.i)) : double(E.K.i));
        // Goes through double. Single needs a second step that rounds, as both float kinds occupy
        // a slot as a double.
        TScriptExpr d = unary(opI2F, E);
        if (T->Kind == TScriptKind::Single)
            return unary(opF2S, d);
        return d;
    }
    if (F->IsFloat() && T->IsFloat()) {
        // A Single is kept in its slot as an already rounded double, so widening costs nothing.
        // The other direction has to round.
        if (T->Kind == TScriptKind::Double)
            return retype(E);
        if (E.Mode == TScriptExpr::emConst)
            return ConstF(T, ScriptRoundSingle(E.K.d));
        return unary(opF2S, E);
    }
    if (F->Kind == TScriptKind::Char && T->Kind == TScriptKind::String) {
        if (E.Mode == TScriptExpr::emConst)
            return ConstS(std::u16string(1, char16_t(E.K.i)));
        return unary(opCH2S, E);
    }
    // The one way from string to character, for a constant of exactly one character. A string
    // variable is refused, since its length is not known here.
    if (F->Kind == TScriptKind::String && T->Kind == TScriptKind::Char && E.Mode == TScriptExpr::emConst &&
        ScriptSlotText(E.K).size() == 1)
        return Const(T, ScriptSlotText(E.K)[0]);
    if (F->Kind == TScriptKind::Nil && (T->Kind == TScriptKind::Pointer || T->Kind == TScriptKind::DynArray ||
                                        T->Kind == TScriptKind::String)) {
        // The slot is reset to empty, so that nil reads as a null pointer, an array without
        // elements or an empty string, according to the new type.
        TScriptExpr n = E;
        n.K = TScriptSlot();
        return retype(n);
    }
    int cost;
    // Types of the same kind that differ in name but fit each other, such as the empty set literal
    // and a declared set.
    if (Compatible(F, T, &cost) && F->Kind == T->Kind)
        return retype(E);
    if (AExplicit) {
        if (T->Kind == TScriptKind::Pointer || F->Kind == TScriptKind::Pointer)
            Fail("integers and pointers do not convert into each other");
        if ((F->IsOrdinal()) && (T->IsOrdinal())) {
            if (E.Mode == TScriptExpr::emConst)
                return Const(T, T->IsInteger() ? WrapTo(T->Kind, E.K.i) : E.K.i);
            // Wrapping comes first for integer targets; an Int64 needs none and falls through to
            // the plain change of type at the end.
            if (T->IsInteger() && WrapOp(T->Kind) != opNOP)
                return unary(WrapOp(T->Kind), E);
            if (T->Kind == TScriptKind::Char)
                return unary(opWU16, E);
            if (T->Kind == TScriptKind::Bool) {
                // Compares with zero, so that a register with 5 gives true as 1 and not as 5. Code
                // that tests booleans bit by bit, such as opAND, relies on 0 and 1.
                int r = ToReg(E);
                TScriptExpr z = Const(tInt64, 0);
                int zr = ToReg(z);
                int t = NewTemp(T);
                Emit(opNE, t, r, zr);
                return RegExpr(t, T);
            }
            return retype(E);
        }
        if (F->IsFloat() && T->IsInteger())
            Fail("use Round or Trunc to turn a float into an integer");
    }
    Fail("incompatible types: " + F->Name + " and " + T->Name);
}

// Called with the type name consumed and "(" as the next token. The cast is explicit, so
// UInt8(300) is allowed and gives 44.
TScriptExpr TScriptCompiler::Impl::CastTo(TScriptType* T) {
    Expect("(");
    TScriptExpr e = ParseExpr();
    Expect(")");
    return Convert(e, T, true);
}

// --- operators

TScriptExpr TScriptCompiler::Impl::ToBoolValue(TScriptExpr E) {
    // Variants are accepted as conditions and unpacked; integers are not, unlike in C.
    if (E.Type->Kind != TScriptKind::Bool && E.Type->Kind != TScriptKind::Variant)
        Fail("boolean expected");
    return Convert(E, tBool);
}

// Emits a jump that is taken when E equals AJumpIf and adds its index to AFixups, where the caller
// fills in the target later. A constant condition gives a plain jump or no code at all, so the
// list may stay unchanged.
void TScriptCompiler::Impl::CondJump(TScriptExpr E, bool AJumpIf, std::vector<int>& AFixups) {
    E = ToBoolValue(E);
    if (E.Mode == TScriptExpr::emConst) {
        if ((E.K.i != 0) == AJumpIf)
            AFixups.push_back(Emit(opJMP));
        return;
    }
    int r = ToReg(E);
    // A comparison made only for this jump becomes the jump.
    if (E.Mode == TScriptExpr::emReg && r >= LocalTop && !Fn->Code.empty() && Barrier != Here() && Last().a == r) {
        // Three tables in step: entry k of jmp and neg belongs to entry k of cmp. Float
        // comparisons are absent, and with NaN the swap would not hold: "not a < b" is then true
        // while "a >= b" is false.
        static const TScriptOp cmp[] = {opEQ, opNE, opLT, opLE, opGT, opGE, opEQK, opNEK, opLTK, opLEK, opGTK, opGEK};
        static const TScriptOp jmp[] = {opJEQ, opJNE, opJLT, opJLE, opJGT, opJGE, opJEQK, opJNEK, opJLTK, opJLEK, opJGTK, opJGEK};
        static const TScriptOp neg[] = {opJNE, opJEQ, opJGE, opJGT, opJLE, opJLT, opJNEK, opJEQK, opJGEK, opJGTK, opJLEK, opJLTK};
        for (size_t k = 0; k < std::size(cmp); ++k)
            if (Last().Op == cmp[k]) {
                // To jump when a < b is false, opLT becomes opJGE. The operands stay in place; the
                // result slot a is cleared, since the boolean is no longer produced.
                Last().Op = AJumpIf ? jmp[k] : neg[k];
                Last().a = 0;
                AFixups.push_back(Here() - 1);
                return;
            }
    }
    AFixups.push_back(Emit(AJumpIf ? opJT : opJF, 0, r));
}

// Compiles one operator on two parsed operands. The kinds are tried in a fixed order: sets with
// "in", strings, variants, sets, pointers, floats and last the ordinals. Each block returns or
// fails for its kind, except that a string comparison goes on as an integer one.
TScriptExpr TScriptCompiler::Impl::Binary(const std::string& AOp, TScriptExpr L, TScriptExpr R) {
    // Compared as a view: the lengths first, most tests end there.
    const std::string_view op(AOp);
    TScriptType* lt = L.Type;
    TScriptType* rt = R.Type;
    bool cmp = op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
    // Taken before the operands are converted. It stays true afterwards in the string and float
    // blocks, because Convert turns a constant character or number into another constant.
    bool bothConst = L.Mode == TScriptExpr::emConst && R.Mode == TScriptExpr::emConst;
    auto emit3 = [&](TScriptOp o, TScriptType* t, TScriptExpr& a, TScriptExpr& b) {
        int ra = ToReg(a), rb = ToReg(b);
        int d = NewTemp(t);
        Emit(o, d, ra, rb);
        return RegExpr(d, t);
    };
    if (op == "in") {
        if (rt->Kind != TScriptKind::Set || !lt->IsOrdinal())
            Fail("'in' needs an ordinal and a set");
        return emit3(opINSET, tBool, L, R);
    }
    // Strings and chars
    bool ls = lt->Kind == TScriptKind::String || lt->Kind == TScriptKind::Char;
    bool rs = rt->Kind == TScriptKind::String || rt->Kind == TScriptKind::Char;
    // Two characters are compared as ordinals further down, which is cheaper. With "+" they still
    // become strings, so 'a' + 'b' is 'ab'.
    if (ls && rs && !(lt->Kind == TScriptKind::Char && rt->Kind == TScriptKind::Char && cmp)) {
        L = Convert(std::move(L), tString);
        R = Convert(std::move(R), tString);
        if (op == "+") {
            if (bothConst)
                return ConstS(ScriptSlotText(L.K) + ScriptSlotText(R.K));
            return emit3(opSCAT, tString, L, R);
        }
        if (!cmp)
            Fail("operator not applicable to strings");
        if (bothConst) {
            int c = ScriptSlotText(L.K).compare(ScriptSlotText(R.K));
            bool v = op == "=" ? c == 0 : op == "<>" ? c != 0 : op == "<" ? c < 0 : op == ">" ? c > 0 : op == "<=" ? c <= 0 : c >= 0;
            return Const(tBool, v);
        }
        // Reduces the comparison to numbers: s < t becomes opSCMP(s, t) < 0. L, R and both types
        // are replaced, and the ordinal code at the end emits the rest, where the zero can be
        // folded into the instruction.
        TScriptExpr c = emit3(opSCMP, tInt32, L, R);
        TScriptExpr z = Const(tInt32, 0);
        L = c;
        R = z;
        lt = rt = tInt32;
    }
    if (lt->Kind == TScriptKind::Variant || rt->Kind == TScriptKind::Variant) {
        if (op != "=" && op != "<>")
            Fail("only = and <> compare variants");
        // Both operands are converted before base is taken, since conversions allocate
        // temporaries. The native finds its arguments in the slots right after its result.
        L = Convert(std::move(L), tVariant);
        R = Convert(std::move(R), tVariant);
        int base = NewTemp(tBool);
        int a1 = NewTemp(tVariant);
        MoveInto(a1, tVariant, L);
        int a2 = NewTemp(tVariant);
        MoveInto(a2, tVariant, R);
        Emit(opBCALL, base);
        Last().ptr = reinterpret_cast<const void*>(&ScriptVarEqual);
        // Keeps the one-slot boolean result and frees the two argument slots.
        TempTop = base + 1;
        TScriptExpr e = RegExpr(base, tBool);
        if (op == "<>") {
            int t = NewTemp(tBool);
            Emit(opNOTB, t, base);
            return RegExpr(t, tBool);
        }
        return e;
    }
    if (lt->Kind == TScriptKind::Set || rt->Kind == TScriptKind::Set) {
        if (op == "+" || op == "*" || op == "=" || op == "<>") {
            // A set is a 64-bit mask, so union and intersection are a bitwise or and and. An empty
            // literal has no element type, so the result takes the type of the operand that has
            // one.
            TScriptOp o = op == "+" ? opOR : op == "*" ? opAND : op == "=" ? opEQ : opNE;
            return emit3(o, cmp ? tBool : (lt->Elem ? lt : rt), L, R);
        }
        if (op == "-") {
            // The difference is L and not R: {1, 2, 3} is 14 and {2} is 4, and 14 and not 4 is 10,
            // which is {1, 3}.
            int rb = ToReg(R);
            int n = NewTemp(rt);
            Emit(opNOT, n, rb);
            TScriptExpr ne = RegExpr(n, rt);
            return emit3(opAND, lt->Elem ? lt : rt, L, ne);
        }
        Fail("operator not applicable to sets");
    }
    if (lt->Kind == TScriptKind::Pointer || rt->Kind == TScriptKind::Pointer || lt->Kind == TScriptKind::Nil ||
        rt->Kind == TScriptKind::Nil) {
        if (op != "=" && op != "<>")
            Fail("only = and <> compare pointers");
        // There is an instruction for equality alone, so "<>" negates its result. A nil operand
        // takes part as an empty slot.
        TScriptExpr e = emit3(opPEQ, tBool, L, R);
        if (op == "<>") {
            int t = NewTemp(tBool);
            Emit(opNOTB, t, e.Reg);
            return RegExpr(t, tBool);
        }
        return e;
    }
    bool lo = lt->IsOrdinal(), ro = rt->IsOrdinal();
    if ((lt->Kind == TScriptKind::Bool || rt->Kind == TScriptKind::Bool) && !(lt->Kind == rt->Kind))
        Fail("incompatible types: " + lt->Name + " and " + rt->Name);
    if ((lt->Kind == TScriptKind::Enum || rt->Kind == TScriptKind::Enum) && lt->Root() != rt->Root())
        Fail("incompatible types: " + lt->Name + " and " + rt->Name);
    // The "/" operator gives a float even for two integers: 7 / 2 is 3.5. Integer division is div.
    bool isFloat = lt->IsFloat() || rt->IsFloat() || op == "/";
    if (isFloat) {
        if (!(lt->IsNumber() && rt->IsNumber()))
            Fail("incompatible types: " + lt->Name + " and " + rt->Name);
        L = Convert(std::move(L), tDouble);
        R = Convert(std::move(R), tDouble);
        // An operator that floats do not have, such as mod, matches none of these lines and is
        // caught by the lookup below.
        if (bothConst) {
            double a = L.K.d, b = R.K.d;
            if (op == "+") return ConstF(tDouble, a + b);
            if (op == "-") return ConstF(tDouble, a - b);
            if (op == "*") return ConstF(tDouble, a * b);
            if (op == "/") return ConstF(tDouble, a / b);
            if (op == "=") return Const(tBool, a == b);
            if (op == "<>") return Const(tBool, a != b);
            if (op == "<") return Const(tBool, a < b);
            if (op == ">") return Const(tBool, a > b);
            if (op == "<=") return Const(tBool, a <= b);
            if (op == ">=") return Const(tBool, a >= b);
        }
        static const std::map<std::string, TScriptOp, std::less<>> fops = {{"+", opFADD}, {"-", opFSUB}, {"*", opFMUL},
                                                               {"/", opFDIV}, {"=", opFEQ},  {"<>", opFNE},
                                                               {"<", opFLT},  {">", opFGT},  {"<=", opFLE},
                                                               {">=", opFGE}};
        // The transparent comparison std::less<> lets the view be looked up without making a
        // string of it.
        auto it = fops.find(op);
        if (it == fops.end())
            Fail("operator not applicable to floats");
        // Brings a constant to the right, where it fits into the instruction: 2 * x becomes x * 2.
        // Just + and * allow the exchange.
        if (L.Mode == TScriptExpr::emConst && R.Mode != TScriptExpr::emConst && (op == "+" || op == "*"))
            std::swap(L, R);
        if (R.Mode == TScriptExpr::emConst && !cmp) {
            TScriptOp k = op == "+" ? opFADDK : op == "-" ? opFSUBK : op == "*" ? opFMULK : opFDIVK;
            int ra = ToReg(L);
            int d = NewTemp(tDouble);
            Emit(k, d, ra);
            Last().kd = R.K.d;
            return RegExpr(d, tDouble);
        }
        return emit3(it->second, cmp ? tBool : tDouble, L, R);
    }
    if (!lo || !ro)
        Fail("incompatible types: " + lt->Name + " and " + rt->Name);
    // Result type of integer arithmetic.
    TScriptType* t;
    // Int64 wins over the other integers, and two UInt32 stay UInt32. A UInt32 with a signed
    // operand widens to Int64, so that negative values survive, unless a constant that is not
    // negative shows that there is no need: u + 1 stays UInt32, u + i becomes Int64.
    if (lt->Kind == TScriptKind::Bool)
        t = tBool;
    else if (!lt->IsInteger() || !rt->IsInteger())
        t = tInt32; // chars and enums compare as integers
    else if (lt->Kind == TScriptKind::Int64 || rt->Kind == TScriptKind::Int64)
        t = tInt64;
    else if (lt->Kind == TScriptKind::UInt32 && rt->Kind == TScriptKind::UInt32)
        t = tUInt32;
    else if (lt->Kind == TScriptKind::UInt32 || rt->Kind == TScriptKind::UInt32)
        t = (bothConst || (L.Mode == TScriptExpr::emConst && L.K.i >= 0) || (R.Mode == TScriptExpr::emConst && R.K.i >= 0))
                ? tUInt32
                : tInt64;
    else
        t = tInt32;
    // A shift takes its type from the left operand alone; the count does not widen it.
    if (op == "shl" || op == "shr")
        t = lt->IsInteger() ? (Rank(lt->Kind) <= 3 ? (lt->Kind == TScriptKind::UInt32 ? tUInt32 : tInt32) : tInt64) : tInt32;
    if (bothConst) {
        // Folded on unsigned numbers, because an overflow of signed ones is undefined in C++.
        // Comparisons return their boolean at once and skip the choice of an integer type below.
        int64_t a = L.K.i, b = R.K.i, v = 0;
        if (op == "+") v = int64_t(uint64_t(a) + uint64_t(b));
        else if (op == "-") v = int64_t(uint64_t(a) - uint64_t(b));
        else if (op == "*") v = int64_t(uint64_t(a) * uint64_t(b));
        else if (op == "div" || op == "mod") {
            if (b == 0)
                Fail("division by zero");
            // Division by -1 is handled apart: the smallest 64-bit number divided by -1 overflows
            // in C++. The quotient is a wrapped negation and the remainder is 0.
            v = b == -1 ? (op == "div" ? int64_t(0 - uint64_t(a)) : 0) : (op == "div" ? a / b : a % b);
        } else if (op == "and") v = a & b;
        else if (op == "or") v = a | b;
        else if (op == "xor") v = a ^ b;
        else if (op == "shl") v = int64_t(uint64_t(a) << (b & 63));
        else if (op == "shr") v = Rank(lt->Kind) <= 3 ? int64_t(uint32_t(a) >> (b & 31)) : int64_t(uint64_t(a) >> (b & 63));
        else if (op == "=") return Const(tBool, a == b);
        else if (op == "<>") return Const(tBool, a != b);
        else if (op == "<") return Const(tBool, a < b);
        else if (op == ">") return Const(tBool, a > b);
        else if (op == "<=") return Const(tBool, a <= b);
        else if (op == ">=") return Const(tBool, a >= b);
        else Fail("operator not applicable to integers");
        // Two Int32 constants wrap like Int32 variables: 2147483647 + 1 gives -2147483648. The
        // widening below is for the other types.
        if (t == tInt32 && L.Type->Kind == TScriptKind::Int32 && R.Type->Kind == TScriptKind::Int32)
            return Const(t, WrapTo(t->Kind, v));
        // Constants widen rather than wrap.
        if (v > INT32_MAX || v < INT32_MIN)
            return Const(v > UINT32_MAX || v < 0 ? tInt64 : (t->Kind == TScriptKind::UInt32 ? tUInt32 : tInt64), v);
        return Const(t == tBool ? tBool : (t->Kind == TScriptKind::UInt32 ? tUInt32 : tInt32), v);
    }
    if (cmp) {
        static const std::map<std::string, TScriptOp, std::less<>> ops = {{"=", opEQ}, {"<>", opNE}, {"<", opLT},
                                                              {">", opGT}, {"<=", opLE}, {">=", opGE}};
        static const std::map<std::string, TScriptOp, std::less<>> kops = {{"=", opEQK}, {"<>", opNEK}, {"<", opLTK},
                                                               {">", opGTK}, {"<=", opLEK}, {">=", opGEK}};
        static const std::map<std::string, std::string> mirror = {{"=", "="}, {"<>", "<>"}, {"<", ">"},
                                                                  {">", "<"}, {"<=", ">="}, {">=", "<="}};
        std::string o = AOp;
        // The constant moves to the right, so the comparison is mirrored and not negated: 5 < x
        // becomes x > 5. Both operands cannot be constant here, as that case was folded above.
        if (L.Mode == TScriptExpr::emConst) {
            std::swap(L, R);
            o = mirror.at(AOp);
        }
        if (R.Mode == TScriptExpr::emConst) {
            int ra = ToReg(L);
            int d = NewTemp(tBool);
            Emit(kops.at(o), d, ra);
            Last().ki = R.K.i;
            return RegExpr(d, tBool);
        }
        return emit3(ops.at(o), tBool, L, R);
    }
    if (t == tBool) {
        // ParseBinaryLevel compiles "and" and "or" with jumps when the left side is a boolean that
        // is not constant, so from there this sees a constant left side or xor.
        TScriptOp o = op == "and" ? opAND : op == "or" ? opOR : op == "xor" ? opXOR : opNOP;
        if (o == opNOP)
            Fail("operator not applicable to booleans");
        return emit3(o, tBool, L, R);
    }
    bool is32 = t->Kind == TScriptKind::Int32;
    TScriptOp o;
    if (op == "+") o = is32 ? opADD32 : opADD;
    else if (op == "-") o = is32 ? opSUB32 : opSUB;
    else if (op == "*") o = is32 ? opMUL32 : opMUL;
    else if (op == "div") o = opDIV;
    else if (op == "mod") o = opMOD;
    else if (op == "and") o = opAND;
    else if (op == "or") o = opOR;
    else if (op == "xor") o = opXOR;
    else if (op == "shl") o = opSHL;
    else if (op == "shr") o = opSHR;
    else Fail("operator not applicable to integers");
    // Subtraction of a constant becomes an addition: x - 5 adds -5. The negation is done unsigned
    // so that it cannot overflow.
    if ((o == opADD32 || o == opSUB32) && R.Mode == TScriptExpr::emConst) {
        int ra = ToReg(L);
        int d = NewTemp(t);
        Emit(opADDK32, d, ra);
        Last().ki = o == opADD32 ? R.K.i : int64_t(0 - uint64_t(R.K.i));
        return RegExpr(d, t);
    }
    // The divisors 0 and -1 keep the general instructions. With another constant the quotient
    // cannot grow beyond the dividend, so this path needs no wrapping, while -2147483648 div -1
    // leaves the Int32 range and gets it below.
    if (R.Mode == TScriptExpr::emConst && (o == opAND || ((o == opMOD || o == opDIV) && R.K.i != 0 && R.K.i != -1)) &&
        t->Kind != TScriptKind::UInt32) {
        int ra = ToReg(L);
        int d = NewTemp(t);
        Emit(o == opAND ? opANDK : o == opMOD ? opMODK : opDIVK, d, ra);
        Last().ki = R.K.i;
        return RegExpr(d, t);
    }
    TScriptExpr e = emit3(o, t, L, R);
    // Tells opSHR the width of the left operand. It is set right here, while the shift is still
    // the last instruction.
    if (o == opSHR)
        Last().d = Rank(lt->Kind) <= 3 ? 32 : 64;
    // Wraps the results that a 64-bit instruction can push out of 32 bits. Int32 has its own
    // instructions for + - and *, so div and shl remain; for UInt32 it is + - * and shl. As
    // UInt32, 0 - 1 gives -1 first and 4294967295 after wrapping.
    if ((is32 && (o == opDIV || o == opSHL)) || (t->Kind == TScriptKind::UInt32 && o != opAND && o != opOR && o != opXOR && o != opSHR && o != opDIV && o != opMOD)) {
        int d = NewTemp(t);
        Emit(WrapOp(t->Kind), d, e.Reg);
        return RegExpr(d, t);
    }
    return e;
}

// The loosest level: comparisons and "in", from left to right. Since "and" binds tighter, a > 0
// and b > 0 would read as a > (0 and b) > 0, and scripts need parentheses around the comparisons.
// TNest bounds the depth of recursion.
TScriptExpr TScriptCompiler::Impl::ParseExpr() {
    TNest nest(*this);
    TScriptExpr L = ParseSimple();
    for (;;) {
        std::string op;
        if (Tok.Kind == TScriptTok::Sym && (Is("=") || Is("<>") || Is("<") || Is(">") || Is("<=") || Is(">=")))
            op = Tok.Text;
        else if (IsKw("in"))
            op = "in";
        else
            return L;
        NextTok();
        TScriptExpr R = ParseSimple();
        L = Binary(op, std::move(L), std::move(R));
    }
}

// The adding level (+ - or xor) over terms, or the multiplying level
// (* / div mod and shl shr) over factors; "or" and "and" on booleans stop
// as soon as their result is known.
TScriptExpr TScriptCompiler::Impl::ParseBinaryLevel(bool ATerm) {
    // ATerm true is the tighter level, with factors as operands; false is the looser one, whose
    // operands are terms. That gives * and "and" precedence over + and "or".
    auto operand = [&] { return ATerm ? ParseFactor() : ParseTerm(); };
    TScriptExpr L = operand();
    for (;;) {
        bool isOp = ATerm ? (Is("*") || Is("/") || IsKw("div") || IsKw("mod") || IsKw("and") || IsKw("shl") || IsKw("shr"))
                          : (Is("+") || Is("-") || IsKw("or") || IsKw("xor"));
        if (!isOp)
            return L;
        // Copied before NextTok replaces the token.
        std::string op = Tok.Text;
        NextTok();
        if (op == (ATerm ? "and" : "or") && L.Type->Kind == TScriptKind::Bool && L.Mode != TScriptExpr::emConst) {
            // The left side gets a register of its own, because the right side is written to the
            // same one. If the jump is taken, t holds the left value, which is then the result;
            // otherwise the right value has replaced it. Both paths thus end with the answer in t.
            int t = ToNewReg(L);
            int j = Emit(ATerm ? opJF : opJT, 0, t);
            TScriptExpr R = ToBoolValue(operand());
            MoveInto(t, tBool, R);
            // The target is the place after the move, so a taken jump skips both the evaluation of
            // the right side and its store.
            PatchJump(j, Here());
            L = RegExpr(t, tBool);
            continue;
        }
        L = Binary(op, std::move(L), operand());
    }
}

TScriptExpr TScriptCompiler::Impl::ParseSimple() { return ParseBinaryLevel(false); }

TScriptExpr TScriptCompiler::Impl::ParseTerm() { return ParseBinaryLevel(true); }

// Builds a 64-bit mask. Constant elements are collected while parsing and the rest is kept in
// items for code after the literal. [1, 3..5] sets bits 1, 3, 4 and 5, which is 58, with no code
// at all. The element type is that of the first element.
TScriptExpr TScriptCompiler::Impl::ParseSetLiteral() {
    TScriptType* setType = nullptr;
    int t = -1;
    int64_t constBits = 0;
    bool allConst = true;
    std::vector<std::pair<TScriptExpr, TScriptExpr>> items;
    if (!Is("]")) {
        do {
            TScriptExpr a = ParseExpr();
            // A single element is treated as the range from itself to itself, so one path serves
            // both forms.
            TScriptExpr b = a;
            bool range = Accept("..");
            if (range)
                b = ParseExpr();
            if (!a.Type->IsOrdinal())
                Fail("set element must be ordinal");
            if (!setType) {
                setType = NewType(TScriptKind::Set, "set");
                setType->Elem = a.Type;
            }
            if (a.Mode == TScriptExpr::emConst && b.Mode == TScriptExpr::emConst) {
                // Both ends are limited to the bits 0 to 63, which also keeps the shift defined
                // and the loop short. A range whose end lies before its start adds nothing.
                for (int64_t k = std::max<int64_t>(a.K.i, 0); k <= b.K.i && k < 64; ++k)
                    constBits |= int64_t(uint64_t(1) << k);
            } else {
                allConst = false;
                items.push_back({a, b});
            }
        } while (Accept(","));
    }
    Expect("]");
    if (!setType) {
        // An empty literal has no element type, and Compatible accepts it for a set of whatever
        // element type.
        setType = NewType(TScriptKind::Set, "set");
    }
    if (allConst)
        return Const(setType, constBits);
    t = NewTemp(setType);
    // The constant part is loaded first, then each computed element or range is added to it. The
    // other order would wipe out the added bits.
    Emit(opKI, t);
    Last().ki = constBits;
    for (auto& [a, b] : items) {
        int ra = ToReg(a), rb = ToReg(b);
        Emit(opSETRANGE, t, ra, rb);
    }
    return RegExpr(t, setType);
}

// Parses an operand with its signs and "not". These apply to one factor, so -a * b is (-a) * b and
// not a = b is (not a) = b.
TScriptExpr TScriptCompiler::Impl::ParseFactor() {
    TNest nest(*this);
    // A copy, as the literal is still needed after NextTok has moved on.
    TScriptToken t = Tok;
    switch (t.Kind) {
    case TScriptTok::Int:
        NextTok();
        // The literal is typed before a minus sign is applied. 2147483648 does not fit Int32 and
        // is Int64, so -2147483648 is Int64 as well.
        return Const(t.IntVal >= INT32_MIN && t.IntVal <= INT32_MAX ? tInt32 : tInt64, t.IntVal);
    case TScriptTok::Float:
        NextTok();
        return ConstF(tDouble, t.FloatVal);
    case TScriptTok::Str:
        NextTok();
        // A literal of one character is a Char and turns into a string where one is needed. The
        // empty literal stays a string.
        if (t.Str.size() == 1)
            return Const(tChar, t.Str[0]);
        return ConstS(t.Str);
    case TScriptTok::End:
        Fail("expression expected");
    default:
        break;
    }
    if (Accept("(")) {
        TScriptExpr e = ParseExpr();
        Expect(")");
        return e;
    }
    if (Accept("["))
        return ParseSetLiteral();
    if (Accept("-")) {
        TScriptExpr e = ParseFactor();
        if (e.Mode == TScriptExpr::emConst) {
            if (e.Type->IsFloat())
                return ConstF(e.Type, -e.K.d);
            // A UInt32 has no negative values, so its negation becomes Int64. The unsigned
            // subtraction keeps the smallest Int64 defined, which is its own negation.
            if (e.Type->IsInteger())
                return Const(e.Type->Kind == TScriptKind::UInt32 ? tInt64 : e.Type, int64_t(0 - uint64_t(e.K.i)));
        }
        if (e.Type->IsFloat()) {
            int r = ToReg(e);
            int d = NewTemp(tDouble);
            Emit(opFNEG, d, r);
            return RegExpr(d, tDouble);
        }
        if (!e.Type->IsInteger())
            Fail("number expected");
        // The narrow kinds widen to Int32, so the negation of the Int8 value -128 is 128 and not
        // -128 again.
        TScriptType* rt = e.Type->Kind == TScriptKind::Int64 || e.Type->Kind == TScriptKind::UInt32 ? tInt64 : tInt32;
        int r = ToReg(e);
        int d = NewTemp(rt);
        Emit(opNEG, d, r);
        // Needed for one value: the negation of -2147483648 is out of range and wraps back to
        // itself.
        if (rt == tInt32)
            Emit(opW32, d, d);
        return RegExpr(d, rt);
    }
    if (Accept("+"))
        return ParseFactor();
    if (AcceptKw("not")) {
        TScriptExpr e = ParseFactor();
        // For a boolean this is the logical negation. For an integer it flips the bits and wraps
        // to the type, so not 0 is 255 for a UInt8 and -1 for an Int32.
        if (e.Type->Kind == TScriptKind::Bool) {
            if (e.Mode == TScriptExpr::emConst)
                return Const(tBool, !e.K.i);
            int r = ToReg(e);
            int d = NewTemp(tBool);
            Emit(opNOTB, d, r);
            return RegExpr(d, tBool);
        }
        if (!e.Type->IsInteger())
            Fail("boolean or integer expected");
        if (e.Mode == TScriptExpr::emConst)
            return Const(e.Type, WrapTo(e.Type->Kind, ~e.K.i));
        int r = ToReg(e);
        int d = NewTemp(e.Type);
        Emit(opNOT, d, r);
        if (WrapOp(e.Type->Kind) != opNOP)
            Emit(WrapOp(e.Type->Kind), d, d);
        return RegExpr(d, e.Type);
    }
    if (AcceptKw("nil")) {
        TScriptExpr e;
        e.Mode = TScriptExpr::emConst;
        e.Type = tNil;
        return e;
    }
    if (AcceptKw("true"))
        return Const(tBool, 1);
    if (AcceptKw("false"))
        return Const(tBool, 0);
    // Names come after the words tested above, which therefore cannot be used as identifiers in an
    // expression.
    if (t.Kind == TScriptTok::Ident)
        return ParseDesignator();
    Fail("expression expected");
}

} // namespace tarvo

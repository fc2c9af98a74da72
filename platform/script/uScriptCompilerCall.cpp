// Names, members, indexing, calls and the routines the compiler knows itself.
#include "platform/script/uScriptCompilerImpl.h"

#include <algorithm>

namespace tarvo {

// Natives behind length and setlength on strings. TryIntrinsic stores their addresses in opBCALL
// instructions and lays out their argument slots by hand, so the order of the slots there has to
// match what these functions read.
void ScriptStrLength(TScriptCallCtx&, TScriptSlot*);
void ScriptStrSetLength(TScriptCallCtx&, TScriptSlot*);

// Builds an expression from a symbol without emitting code. The value is fetched later, when
// MoveInto, AddrOf or Store looks at Mode. Types and routines are no values and end in Fail;
// ParseDesignator deals with those two kinds before it comes here.
TScriptExpr TScriptCompiler::Impl::SymExpr(const std::string& AName, const TScriptSym& S) {
    TScriptExpr e;
    e.Type = S.Type;
    switch (S.Kind) {
    case TScriptSym::skConst:
    case TScriptSym::skEnum:
        e.Mode = TScriptExpr::emConst;
        e.K = S.Value;
        return e;
    case TScriptSym::skVar:
        e.LValue = true;
        e.ReadOnly = S.ReadOnly;
        // Globals and locals number their slots separately, so slot 3 can mean one of each. Mode
        // keeps them apart, and code that compares slots must compare this too.
        if (S.Global) {
            e.Mode = TScriptExpr::emGlobal;
            e.Reg = S.Slot;
        } else if (S.ByRef) {
            // The slot of a by-reference variable holds an address, not the value. Off 0 stands
            // for the start of the variable; Member and Index add to it for parts of a record or
            // array.
            e.Mode = TScriptExpr::emRef;
            e.Reg = S.Slot;
            e.Off = 0;
        } else {
            e.Mode = TScriptExpr::emReg;
            e.Reg = S.Slot;
        }
        return e;
    default:
        Fail("value expected: " + AName);
    }
}

// A bare name and a name with empty parentheses both give an empty list; AHadParens tells them
// apart. The closing parenthesis is tested before the first ParseExpr, which would otherwise stop
// with "expression expected".
std::vector<TScriptExpr> TScriptCompiler::Impl::ParseArgs(bool& AHadParens) {
    std::vector<TScriptExpr> args;
    AHadParens = Accept("(");
    if (!AHadParens)
        return args;
    if (Accept(")"))
        return args;
    do
        args.push_back(ParseExpr());
    while (Accept(","));
    Expect(")");
    return args;
}

TScriptExpr TScriptCompiler::Impl::ParseDesignator() {
    // Spelling and position are saved before ExpectIdent moves on, so that an error shows the name
    // as it was typed and points at it.
    std::string raw = Tok.Raw;
    const int line = Tok.Line, col = Tok.Col;
    std::string name = ExpectIdent();
    // May be null without being an error: the routines of TryIntrinsic are no symbols and are
    // looked up by name further down.
    const TScriptSym* s = Locals ? Locals->Find(name) : Globals->Find(name);
    // Made in place: each branch's expression is the one returned.
    TScriptExpr e = [&]() -> TScriptExpr {
        // Before "(" the name is a recursive call instead, and a variable of the same name hides
        // this meaning. Slot 0 is where a routine leaves its result, the slot that EmitCall sees
        // as base in the caller's frame.
        if (Fn && Fn->Result && name == FuncNameLower && !Is("(") && !(s && s->Kind == TScriptSym::skVar)) {
            // The function's name stands for its result.
            TScriptExpr r = RegExpr(0, Fn->Result);
            r.LValue = true;
            return r;
        }
        if (!s || s->Kind == TScriptSym::skType) {
            // A type name before "(" is a cast. Intrinsics come after the symbol lookup, so a
            // declared variable, constant or routine of the same name is found first.
            TScriptType* t = s ? s->Type : FindType(name);
            if (t && Is("("))
                return CastTo(t);
            TScriptExpr r;
            if (!TryIntrinsic(name, r, nullptr))
                FailAt(line, col, t ? "value expected: " + raw : "unknown identifier: " + raw);
            return r;
        }
        if (s->Kind == TScriptSym::skFunc)
            return CallFuncs(s->Funcs, nullptr, name);
        return SymExpr(name, *s);
    }();
    for (;;) {
        if (Accept(".")) {
            std::string m = ExpectIdent();
            e = Member(e, m);
        } else if (Accept("[")) {
            e = Index(e);
        } else if (Accept("^")) {
            if (e.Type->Kind != TScriptKind::Pointer || !e.Type->Elem)
                Fail("typed pointer expected");
            if (!e.Type->Elem->IsNumber() && e.Type->Elem->Kind != TScriptKind::Bool)
                Fail("pointers reach numbers only");
            // Only the pointer itself is loaded here. The access stays open as emPtr, so that the
            // same expression can be read with opPLD or assigned with opPST.
            int r = ToReg(e);
            TScriptExpr d;
            d.Mode = TScriptExpr::emPtr;
            d.Type = e.Type->Elem;
            d.Reg = r;
            d.LValue = true;
            e = d;
        } else
            return e;
    }
}

// A field costs no instruction, just a shift of the place: with the record at slot 10 and a field
// at offset 2 the result is slot 12, and for a reference Off grows by 2. Starting from a copy of E
// keeps LValue and ReadOnly, so a field of a read-only record is read-only as well. A name that
// matches no field goes on to the methods.
TScriptExpr TScriptCompiler::Impl::Member(TScriptExpr E, const std::string& AName) {
    if (E.Type->Kind == TScriptKind::Record) {
        for (auto& f : E.Type->Fields) {
            if (f.Name != AName)
                continue;
            TScriptExpr r = E;
            r.Type = f.Type;
            switch (E.Mode) {
            case TScriptExpr::emReg:
            case TScriptExpr::emGlobal:
                r.Reg += f.Offset;
                break;
            case TScriptExpr::emRef:
                r.Off += f.Offset;
                break;
            default:
                Fail("record value expected");
            }
            return r;
        }
    }
    std::vector<TScriptFunc*> cands;
    // Walks from the type down its aliases and stops at the first one that has methods of this
    // name. Overloads of a type further down are not mixed in; they are hidden.
    for (const TScriptType* t = E.Type; t; t = t->Alias) {
        (Locals ? static_cast<const TScriptScope*>(Locals) : Globals.get())->FindMethods(t, AName, cands);
        if (!cands.empty())
            break;
    }
    // A string type whose aliases gave nothing still gets the methods declared for the built-in
    // string.
    if (cands.empty() && E.Type->Kind == TScriptKind::String) {
        (Locals ? static_cast<const TScriptScope*>(Locals) : Globals.get())->FindMethods(tString, AName, cands);
    }
    if (cands.empty())
        Fail("unknown member: " + AName);
    return CallFuncs(cands, &E, AName);
}

// Handles one index per round and makes E the element it found, so a[i, j] means the same as
// a[i][j]. The position is taken before each index, for the range error.
TScriptExpr TScriptCompiler::Impl::Index(TScriptExpr E) {
    do {
        const int line = Tok.Line, col = Tok.Col;
        TScriptExpr ix = ParseExpr();
        TScriptType* t = E.Type;
        if (t->Kind == TScriptKind::String) {
            ix = Convert(std::move(ix), tInt64);
            // The index gets a register of its own, because K.i refers to that slot until the
            // character is loaded or stored, which may be several instructions later.
            int ir = ToNewReg(ix);
            TScriptExpr c;
            if (E.LValue) {
                // A character has no slot to point at. The expression therefore refers to the
                // whole string, marks the case with Off -1 and carries the slot of the index in
                // K.i. Code that handles emRef has to test for this mark before it uses Off as an
                // offset.
                c.Mode = TScriptExpr::emRef;
                c.Reg = AddrOf(E);
                c.Off = -1;
                c.K.i = ir;
                c.LValue = true;
                c.ReadOnly = E.ReadOnly;
            } else {
                // A computed string is no place to assign to, so its character is read at once
                // into a temporary.
                int sr = ToReg(E);
                int d = NewTemp(tChar);
                Emit(opSCHR, d, sr, ir);
                c = RegExpr(d, tChar);
            }
            c.Type = tChar;
            E = c;
        } else if (t->Kind == TScriptKind::StaticArray) {
            if (!ix.Type->IsOrdinal())
                Fail("ordinal index expected");
            int es = t->Elem->Slots;
            // A constant index is checked now and becomes a plain offset. For array[1..10] with
            // elements of 2 slots, index 3 gives k = 2 and moves the place by 4 slots.
            if (ix.Mode == TScriptExpr::emConst && E.Mode != TScriptExpr::emConst && E.Mode != TScriptExpr::emPtr) {
                int64_t k = ix.K.i - t->Lo;
                if (k < 0 || k >= t->Count)
                    FailAt(line, col, "index out of range");
                if (E.Mode == TScriptExpr::emRef)
                    E.Off += int(k) * es;
                else
                    E.Reg += int(k) * es;
                E.Type = t->Elem;
            } else if (es == 1 && !t->Elem->IsManaged() &&
                       (E.Mode == TScriptExpr::emGlobal || E.Mode == TScriptExpr::emReg)) {
                // Unmanaged one-slot elements in a global or local array need no address. Off
                // keeps the first slot of the array and Reg the index, and the later load or store
                // does the indexing in a single instruction. Lo and Count travel along because
                // that instruction takes both.
                ix = Convert(std::move(ix), tInt64, true);
                TScriptExpr r;
                r.Mode = TScriptExpr::emIdx;
                r.Reg = ToReg(ix);
                r.Off = E.Reg;
                r.GlobalBase = E.Mode == TScriptExpr::emGlobal;
                r.Lo = t->Lo;
                r.Count = t->Count;
                r.Type = t->Elem;
                r.LValue = E.LValue;
                r.ReadOnly = E.ReadOnly;
                E = r;
            } else {
                // The general case computes the address of the element into a register and goes on
                // with a reference.
                ix = Convert(std::move(ix), tInt64, true);
                int ir = ToReg(ix);
                int base = AddrOf(E);
                int d = NewTemp(tPointer);
                Emit(opIDXS, d, base, ir);
                Last().d = t->Lo;
                // Two numbers share ki: the count in the upper 32 bits and the element size in the
                // lower ones. Ten elements of 3 slots give (10 << 32) | 3. AddrOf packs opIDXS in
                // the same way, so a change has to be made in both places.
                Last().ki = (int64_t(t->Count) << 32) | uint32_t(es);
                TScriptExpr r;
                r.Mode = TScriptExpr::emRef;
                r.Reg = d;
                r.Type = t->Elem;
                r.LValue = E.LValue;
                r.ReadOnly = E.ReadOnly;
                E = r;
            }
        } else if (t->Kind == TScriptKind::DynArray) {
            ix = Convert(std::move(ix), tInt64, true);
            int ir = ToReg(ix);
            int arr = ToReg(E);
            int d = NewTemp(tPointer);
            MarkManaged(d, tString); // keeps the array alive while the element is used
            Emit(opIDXD, d, arr, ir);
            Last().d = t->Elem->Slots;
            TScriptExpr r;
            r.Mode = TScriptExpr::emRef;
            r.Reg = d;
            r.Type = t->Elem;
            // An element can be assigned even when the array expression itself is a computed
            // value, since the store goes through the reference to the element. ReadOnly is still
            // inherited.
            r.LValue = true;
            r.ReadOnly = E.ReadOnly;
            E = r;
        } else
            Fail("array or string expected");
    } while (Accept(","));
    Expect("]");
    return E;
}

// Picks the overload with the lowest sum of Compatible costs and emits the call. Too many
// arguments rule a candidate out, and so does a missing one without a default value. The arguments
// are parsed once, before the candidates are compared, so their types do not depend on the routine
// chosen.
TScriptExpr TScriptCompiler::Impl::CallFuncs(const std::vector<TScriptFunc*>& ACands, TScriptExpr* ASelf,
                                             const std::string& AName) {
    const int line = PrevLine, col = PrevCol; // the routine's name
    bool parens;
    std::vector<TScriptExpr> args = ParseArgs(parens);
    TScriptFunc* best = nullptr;
    int bestCost = 1 << 30;
    for (TScriptFunc* f : ACands) {
        if (args.size() > f->Params.size())
            continue;
        bool ok = true;
        int total = 0;
        if (ASelf && f->SelfType) {
            int c;
            if (!Compatible(ASelf->Type, f->SelfType, &c))
                continue;
            total += c;
        }
        for (size_t k = 0; k < f->Params.size() && ok; ++k) {
            const TScriptParam& p = f->Params[k];
            if (k >= args.size()) {
                ok = p.HasDefault;
                continue;
            }
            int c;
            // By-value arguments may still be converted. A var parameter needs a writable argument
            // with the same root type, because the callee works on the variable itself and nothing
            // converts a value back. Record parameters of native routines are exempt from the
            // writable test, so constants and computed records can be passed there.
            if (!Compatible(args[k].Type, p.Type, &c))
                ok = false;
            else if (p.ByRef && !(p.Type->Kind == TScriptKind::Record && f->Native) &&
                     (!args[k].LValue || args[k].ReadOnly))
                ok = false;
            else if (p.ByRef && args[k].Type->Root() != p.Type->Root() &&
                     !(p.Type->Kind == TScriptKind::Pointer && !p.Type->Elem && args[k].Type->Kind == TScriptKind::Pointer))
                ok = false; // a var pointer parameter takes any pointer
            else
                total += c;
        }
        // Strictly less, so on a tie the candidate listed first wins. For the literal 5, a routine
        // taking Int64 costs 2 and one taking Double costs 4, and the first is called.
        if (ok && total < bestCost) {
            best = f;
            bestCost = total;
        }
    }
    if (!best) {
        TScriptExpr out;
        // A declared routine may share its name with an intrinsic. When no overload fits, the
        // intrinsic gets the arguments already parsed, as the tokens are gone by now.
        if (!ASelf && TryIntrinsic(AName, out, &args))
            return out;
        FailAt(line, col, "no routine " + AName + " matches these arguments");
    }
    return EmitCall(best, ASelf, args);
}

// Lays out the callee's frame at the top of the caller's temporaries: the result at base, then the
// object of a method at base + ResultSlots, and each parameter at its own Slot. The callee finds
// its values by these positions, so nothing else may be allocated between them.
TScriptExpr TScriptCompiler::Impl::EmitCall(TScriptFunc* F, TScriptExpr* ASelf, std::vector<TScriptExpr>& AArgs) {
    if (!Fn)
        Fail("constant expression expected");
    // Arguments are evaluated; now the frame of the call goes on top.
    int base = TempTop;
    // The frame is reserved in one step before it is filled. Temporaries made while an argument is
    // converted or copied then land above the frame and not inside it.
    TempTop += F->ParamEnd;
    Fn->FrameSize = std::max(Fn->FrameSize, TempTop);
    if (F->Result)
        MarkManaged(base, F->Result);
    // Puts the address of an argument into a slot of the callee's frame, with the instruction that
    // suits the place where the value lives. For a reference with an offset, opREFOFF makes a new
    // address and leaves the old register untouched.
    auto addrInto = [&](int slot, TScriptExpr& e) {
        switch (e.Mode) {
        case TScriptExpr::emReg:
            Emit(opLEAL, slot, e.Reg);
            break;
        case TScriptExpr::emGlobal:
            Emit(opLEAG, slot, e.Reg);
            break;
        case TScriptExpr::emRef:
            if (e.Off >= 0) {
                Emit(opREFOFF, slot, e.Reg, e.Off);
                break;
            }
            [[fallthrough]];
        case TScriptExpr::emIdx:
            if (e.Mode == TScriptExpr::emIdx) {
                int r = AddrOf(e);
                Emit(opMOV, slot, r);
                break;
            }
            [[fallthrough]];
        default: {
            int v = ToNewReg(e);
            Emit(opLEAL, slot, v);
        }
        }
        MarkManaged(slot, tString); // a reference may keep an array alive
    };
    if (F->SelfType) {
        TScriptExpr self = ASelf ? *ASelf : TScriptExpr();
        if (!ASelf)
            Fail("method needs an object");
        if (self.Type != F->SelfType)
            self = Convert(std::move(self), F->SelfType);
        // The object is passed by address. For a computed or read-only object the method gets the
        // address of a copy, so that it cannot change a constant.
        if (!self.LValue || self.ReadOnly) {
            int v = ToNewReg(self);
            self = RegExpr(v, F->SelfType);
        }
        addrInto(base + F->ResultSlots, self);
    }
    for (size_t k = 0; k < F->Params.size(); ++k) {
        const TScriptParam& p = F->Params[k];
        int slot = base + p.Slot;
        if (k >= AArgs.size()) {
            // The default was stored as a constant of its own type. It is rebuilt here and goes
            // through the same conversion as a written argument, for each call anew.
            TScriptExpr d;
            d.Mode = TScriptExpr::emConst;
            d.Type = p.DefaultType ? p.DefaultType : p.Type;
            d.K = p.Default;
            d = Convert(std::move(d), p.Type);
            MoveInto(slot, p.Type, d);
            MarkManaged(slot, p.Type);
            continue;
        }
        if (p.ByRef) {
            const TScriptExpr& a = AArgs[k];
            // Passing a loop variable by reference would let the callee change it behind the loop,
            // so it is refused with the same test as an assignment in Store. Slot and global flag
            // are compared together, since a global and a local can have equal numbers.
            if (a.Mode == TScriptExpr::emReg || a.Mode == TScriptExpr::emGlobal)
                for (auto& [fslot, global] : ForVars)
                    if (fslot == a.Reg && global == (a.Mode == TScriptExpr::emGlobal))
                        Fail("cannot assign to a for-loop variable");
            addrInto(slot, AArgs[k]);
        } else {
            TScriptExpr v = Convert(AArgs[k], p.Type);
            MoveInto(slot, p.Type, v);
            if (F->Native)
                MarkManaged(slot, p.Type);
        }
    }
    if (F->Native && F->Result && F->Inline == TScriptInline::None) {
        // A host routine may leave its result unwritten: the script then sees zero.
        for (int k = 0; k < F->ResultSlots; ++k)
            Emit(F->Result->HasManaged() ? opCLR : opKI, base + k);
    }
    if (F->Native) {
        // Indexed by the value of Inline, so the order here must follow the order of that
        // enumeration.
        static const TScriptOp inlineOps[] = {opBCALL, opHGETF, opHGETU, opHSETF, opHSETU};
        Emit(inlineOps[size_t(F->Inline)], base);
        Last().ptr = reinterpret_cast<const void*>(F->Native);
    } else {
        Emit(opCALL, base);
        // The instruction holds a bare pointer to the routine, not its code: the body may still be
        // incomplete, as in a recursive call. The routine object must keep its address as long as
        // the instruction is used.
        Last().ptr = F;
    }
    // Gives the argument slots back but keeps the result, which the caller of EmitCall goes on
    // using as an ordinary temporary. A routine without a result releases its whole frame.
    TempTop = base + F->ResultSlots;
    if (!F->Result) {
        TScriptExpr v;
        v.Type = tVoid;
        v.Mode = TScriptExpr::emNone;
        v.K.i = 1; // a call
        return v;
    }
    TScriptExpr r = RegExpr(base, F->Result);
    return r;
}

// Compiles the routines that no declaration could describe, such as length on arrays of different
// types. Returns false, with no token consumed, for a name not in the list. Once the name is
// known, wrong arguments end in Fail and not in false. AArgs is null when the arguments are still
// to be parsed.
bool TScriptCompiler::Impl::TryIntrinsic(const std::string& AName, TScriptExpr& AOut, std::vector<TScriptExpr>* AArgs) {
    static const char* const names[] = {"length", "setlength", "high", "low", "inc", "dec", "ord", "chr",
                                        "assigned", "succ", "pred", "getexceptionmessage", "exceptionmessage"};
    if (std::find_if(std::begin(names), std::end(names), [&](const char* n) { return AName == n; }) == std::end(names))
        return false;
    std::vector<TScriptExpr> own;
    if (!AArgs) {
        bool parens;
        own = ParseArgs(parens);
        AArgs = &own;
    }
    std::vector<TScriptExpr>& a = *AArgs;
    auto need = [&](size_t lo, size_t hi) {
        if (a.size() < lo || a.size() > hi)
            Fail("wrong number of arguments for " + AName);
    };
    auto voidExpr = [&] {
        TScriptExpr v;
        v.Type = tVoid;
        // The same mark that EmitCall puts on a call without a result.
        v.K.i = 1;
        return v;
    };
    if (AName == "getexceptionmessage" || AName == "exceptionmessage") {
        need(0, 0);
        int t = NewTemp(tString);
        Emit(opEXCMSG, t);
        AOut = RegExpr(t, tString);
        return true;
    }
    // Comes before a[0] is touched, which does not exist for an empty list. The branches below
    // narrow the count where they take just one or two arguments.
    need(1, 2);
    TScriptExpr& x = a[0];
    TScriptType* t = x.Type;
    if (AName == "length" || AName == "high" || AName == "low") {
        need(1, 1);
        // The bounds of a static array are part of its type, so the answer is a constant. For
        // array[1..10], length gives 10, low gives 1 and high gives 1 + 10 - 1 = 10.
        if (t->Kind == TScriptKind::StaticArray) {
            AOut = Const(tInt32, AName == "length" ? t->Count : AName == "low" ? t->Lo : t->Lo + t->Count - 1);
            return true;
        }
        if (AName == "low") {
            if (t->Kind == TScriptKind::String || t->Kind == TScriptKind::DynArray) {
                // Strings count from 1 and dynamic arrays from 0, whatever their length, so no
                // code is needed.
                AOut = Const(tInt32, t->Kind == TScriptKind::String ? 1 : 0);
                return true;
            }
            Fail("array or string expected");
        }
        int d = NewTemp(tInt32);
        if (t->Kind == TScriptKind::DynArray) {
            int r = ToReg(x);
            Emit(opALEN, d, r);
        } else if (t->Kind == TScriptKind::String || t->Kind == TScriptKind::Char) {
            // A single character is turned into a string first, so one native serves both. It is
            // converted before base is taken, because the result slot and the argument must be
            // neighbours.
            TScriptExpr s = Convert(x, tString);
            int base = NewTemp(tInt32);
            int arg = NewTemp(tString);
            MoveInto(arg, tString, s);
            Emit(opBCALL, base);
            Last().ptr = reinterpret_cast<const void*>(&ScriptStrLength);
            Emit(opMOVN, d, base);
        } else
            Fail("array or string expected");
        // The last index of a dynamic array is its length less one: 2 for three elements and -1
        // for an empty array. A string counts from 1, so its high equals its length and needs no
        // step.
        if (AName == "high" && t->Kind == TScriptKind::DynArray)
            Emit(opADDK32, d, d), Last().ki = -1;
        AOut = RegExpr(d, tInt32);
        return true;
    }
    if (AName == "setlength") {
        need(2, 2);
        if (!x.LValue || x.ReadOnly)
            Fail("variable expected");
        TScriptExpr n = Convert(a[1], tInt64);
        int nr = ToReg(n);
        // The variable itself has to change, so its address is passed on and not its value.
        int ref = AddrOf(x);
        if (t->Kind == TScriptKind::DynArray) {
            Emit(opSETLEN, ref, nr, t->Elem->Slots);
        } else if (t->Kind == TScriptKind::String) {
            int base = NewTemp(tInt32);
            // The frame of the native, allocated in a row from base: first the reference to the
            // string, then the new length. The reference moves with opMOV, the managed form, and
            // the number with opMOVN.
            int r1 = NewTemp(tPointer);
            int r2 = NewTemp(tInt64);
            Emit(opMOV, r1, ref);
            Emit(opMOVN, r2, nr);
            Emit(opBCALL, base);
            Last().ptr = reinterpret_cast<const void*>(&ScriptStrSetLength);
        } else
            Fail("array or string expected");
        AOut = voidExpr();
        return true;
    }
    if (AName == "inc" || AName == "dec") {
        if (!x.LValue || x.ReadOnly)
            Fail("variable expected");
        int64_t sign = AName == "inc" ? 1 : -1;
        if (t->Kind == TScriptKind::Pointer) {
            if (a.size() > 1)
                Fail("pointers step by one element");
            // Steps a copy of the pointer and writes it back through Store, which also refuses a
            // for-loop variable. The step is 1 or -1 elements.
            int r = ToNewReg(x);
            Emit(opPINC, r);
            Last().ki = sign;
            Store(x, RegExpr(r, t));
        } else if (t->IsOrdinal()) {
            // Without a second argument the step is 1. A constant step is folded into the
            // instruction with its sign, so dec(x, 3) adds -3; a computed one is added or
            // subtracted from a register.
            TScriptExpr step = a.size() > 1 ? Convert(a[1], tInt64) : Const(tInt64, 1);
            int r = ToReg(x);
            int d = NewTemp(t);
            if (step.Mode == TScriptExpr::emConst) {
                Emit(t->Kind == TScriptKind::Int32 ? opADDK32 : opADDK, d, r);
                Last().ki = sign * step.K.i;
            } else {
                int sr = ToReg(step);
                Emit(sign > 0 ? opADD : opSUB, d, r, sr);
            }
            // The sum is formed in a wider register, so narrow types are cut back to their range
            // before the store: a UInt8 of 255 becomes 256 and wraps to 0.
            if (t->Kind != TScriptKind::Int32 && t->IsInteger() && t->Kind != TScriptKind::Int64)
                Emit(t->Kind == TScriptKind::UInt32 ? opWU32 : t->Kind == TScriptKind::UInt8 ? opWU8 : t->Kind == TScriptKind::Int8 ? opW8 : t->Kind == TScriptKind::UInt16 ? opWU16 : opW16, d, d);
            Store(x, RegExpr(d, t));
        } else
            Fail("ordinal or pointer expected");
        AOut = voidExpr();
        return true;
    }
    need(1, 1);
    if (AName == "ord") {
        if (!t->IsOrdinal())
            Fail("ordinal expected");
        // Emits nothing: the slot already holds the ordinal number and just the type changes.
        // UInt32 becomes Int64, since 4294967295 does not fit Int32. LValue is cleared because the
        // result is a value and not a variable.
        AOut = x;
        AOut.Type = t->Kind == TScriptKind::Int64 ? tInt64 : tInt32;
        AOut.LValue = false;
        if (t->Kind == TScriptKind::UInt32)
            AOut.Type = tInt64;
        return true;
    }
    if (AName == "chr") {
        AOut = Convert(x, tChar, true);
        return true;
    }
    if (AName == "succ" || AName == "pred") {
        if (!t->IsOrdinal())
            Fail("ordinal expected");
        // ToReg may return the register of the variable itself, so the sum goes to a new temporary
        // and x keeps its value.
        int r = ToReg(x);
        int d = NewTemp(t);
        Emit(opADDK, d, r);
        Last().ki = AName == "succ" ? 1 : -1;
        AOut = RegExpr(d, t);
        return true;
    }
    if (AName == "assigned") {
        if (t->Kind != TScriptKind::Pointer && t->Kind != TScriptKind::DynArray)
            Fail("pointer expected");
        TScriptExpr n;
        n.Mode = TScriptExpr::emConst;
        n.Type = tNil;
        // A dynamic array counts as assigned when its length is not 0, so an empty array and nil
        // give the same answer. Pointers are compared with nil instead.
        if (t->Kind == TScriptKind::DynArray) {
            int r = ToReg(x);
            int d = NewTemp(tInt32);
            Emit(opALEN, d, r);
            TScriptExpr z = Const(tInt32, 0);
            AOut = Binary("<>", RegExpr(d, tInt32), z);
            return true;
        }
        AOut = Binary("<>", x, n);
        return true;
    }
    return false;
}

} // namespace tarvo

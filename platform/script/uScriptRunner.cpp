/*
 * Executes compiled script routines by jumping from one instruction to the next through the label
 * address each carries, with slots of one fixed stack as registers. Run places the arguments in
 * the bottom frame, and Dispatch works until that frame returns; script calls put their frames
 * higher on the same stack and keep the return points in FCalls. Errors travel as TScriptThrow:
 * Dispatch unwinds to the innermost entry of FHandlers and continues there, or lets the error out
 * to Run, which fills FError and releases the stack's objects. FFins remembers how a finally block
 * was entered, so that its end can go on, rethrow or jump.
 */
#include "platform/script/uScriptRunner.h"

#include <cmath>
#include <cstring>
#include <exception>

namespace tarvo {

namespace {

// Carries a script error through C++ frames. With Fatal set, recover refuses every handler, so the
// script cannot catch it.
struct TScriptThrow {
    std::string Text;
    bool Fatal;
};

// Keeps the low 32 bits and extends their sign: 2147483648 becomes -2147483648. The way through
// unsigned types avoids signed overflow.
inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

[[noreturn]] void Fail(const char* AText) { throw TScriptThrow{AText, false}; }

// The handlers that need objects with destructors live out of the dispatch
// loop: its computed jumps may not leave such scopes.
[[gnu::noinline]] void SetChar(TScriptSlot& AStr, int64_t AIndex, int64_t AChar, TScriptMemory* AMem) {
    const std::u16string& s = ScriptSlotText(AStr);
    if (AIndex < 1 || AIndex > int64_t(s.size()))
        Fail("string index out of range");
    // Copying a slot copies its object reference, so another slot may hold the same string. The
    // edit is made on a copy and stored in this slot alone.
    std::u16string copy = s;
    copy[size_t(AIndex - 1)] = char16_t(AChar);
    ScriptSetText(AStr, std::move(copy), AMem);
}

// The quota is tested before anything is built, at two bytes per UTF-16 unit: 300 and 200 units
// need 1000 bytes on top of Used. Dispatch turns the memory error into one the script can catch.
[[gnu::noinline]] void Concat(TScriptSlot& ADst, const TScriptSlot& AL, const TScriptSlot& AR, TScriptMemory* AMem) {
    const std::u16string& l = ScriptSlotText(AL);
    const std::u16string& r = ScriptSlotText(AR);
    if (int64_t(l.size() + r.size()) * 2 + AMem->Used > AMem->Quota)
        throw TScriptMemoryError{};
    // Built apart from the operands, because ADst may be the slot of AL or AR, as in s := s + t.
    std::u16string s;
    s.reserve(l.size() + r.size());
    s.append(l).append(r);
    ScriptSetText(ADst, std::move(s), AMem);
}

// Fills just the member that fits the kind; every kind but float and string takes the integer.
// ADst is written last, so it may be the same slot as ASrc.
[[gnu::noinline]] void ToVariant(TScriptSlot& ADst, const TScriptSlot& ASrc, int AKind) {
    auto v = std::make_shared<TScriptVariant>();
    v->VarKind = TScriptVariant::TVarKind(AKind);
    switch (v->VarKind) {
    case TScriptVariant::vkFloat:
        v->D = ASrc.d;
        break;
    case TScriptVariant::vkString:
        v->S = ScriptSlotText(ASrc);
        break;
    default:
        v->I = ASrc.i;
    }
    ADst.o = std::move(v);
}

// A negative length counts as 0, and length 0 is stored as a null reference, which ALEN reads as
// 0. Setting the length the array already has keeps the same object.
[[gnu::noinline]] void SetArrayLength(TScriptSlot& AVar, int64_t ACount, int AElemSlots, TScriptMemory& AMem) {
    int64_t n = ACount < 0 ? 0 : ACount;
    auto* old = static_cast<TScriptArray*>(AVar.o.get());
    if (old && old->Count() == n)
        return;
    // The division limits n first, so the product in the second test cannot overflow 64 bits.
    if (n > (int64_t(1) << 40) / (int64_t(AElemSlots) * int64_t(sizeof(TScriptSlot))) ||
        n * AElemSlots * int64_t(sizeof(TScriptSlot)) + AMem.Used > AMem.Quota)
        Fail("script memory quota exceeded");
    // A new array: references to elements of the old one stay valid.
    auto arr = std::make_shared<TScriptArray>(n, AElemSlots, &AMem);
    if (old) {
        // Counted in slots, not elements: going from 2 to 3 elements of 4 slots copies 8 slots and
        // leaves the last 4 as the constructor made them.
        size_t keep = std::min(old->Data.size(), arr->Data.size());
        for (size_t k = 0; k < keep; ++k)
            arr->Data[k] = old->Data[k];
    }
    AVar.i = 0;
    if (n)
        AVar.o = std::move(arr);
    else
        AVar.o.reset();
}

} // namespace

// Thrown inside a host routine, this passes through BCALL into the catch of Dispatch, where a try
// of the script can take it.
void TScriptCallCtx::Fail(const std::string& AMessage) { throw TScriptThrow{AMessage, false}; }
TScriptMemory* TScriptCallCtx::Mem() { return &Runner->Memory; }

void TScriptRunner::RaiseError(const std::string& AText, bool AFatal) { throw TScriptThrow{AText, AFatal}; }

// The stack gets its full size here and must not be resized later: frame pointers and the
// references made by LEAL are raw pointers into it.
TScriptRunner::TScriptRunner(std::shared_ptr<const TScriptProgram> AProgram, int AStackSlots)
    : FProgram(std::move(AProgram)), FStack(size_t(AStackSlots)) {
    FGlobals = FProgram->GlobalInit;
    // MaxCallDepth still has its default here; with a higher limit set later the vector simply
    // grows.
    FCalls.reserve(size_t(MaxCallDepth) + 8);
    FHandlers.reserve(64);
    FFins.reserve(64);
}

TScriptRunner::~TScriptRunner() {
    // Globals and stack hold objects counted in Memory: release them first.
    FGlobals.clear();
    FStack.clear();
}

// A linear search with an exact comparison, so upper and lower case must match the stored name.
// Null when there is no such global.
TScriptSlot* TScriptRunner::GlobalByName(const std::string& AName) {
    for (auto& e : FProgram->GlobalNames)
        if (e.first == AName)
            return &FGlobals[size_t(e.second)];
    return nullptr;
}

// Drops only the control stacks. The slots stay as they are, which lets Result be read after a
// successful run.
void TScriptRunner::Reset() {
    FCalls.clear();
    FHandlers.clear();
    FFins.clear();
}

bool TScriptRunner::Run(const std::string& AName) {
    const TScriptFunc* f = FProgram->Find(AName);
    if (!f) {
        FError = {};
        FError.Text = FError.Message = "no routine named " + AName;
        return false;
    }
    return Run(f);
}

// Arguments are integers; parameters without one get 0. A null, undefined or native routine is
// refused before the stack is touched. After success slot 0 keeps the result until the next run.
bool TScriptRunner::Run(const TScriptFunc* AFunc, const int32_t* AArgs, int ANbArgs) {
    Reset();
    FError = {};
    FBudgetLeft = StepBudget > 0 ? StepBudget : INT64_MAX;
    // The budget is handed out in chunks, so that a safe point normally only decrements one
    // counter. A budget of 10000 gives chunks of 4096, 4096 and 1808, and the 10000th safe point
    // ends the run.
    FChunk = std::min<int64_t>(FBudgetLeft, 4096);
    FBudgetLeft -= FChunk;
    if (!AFunc || !AFunc->Defined || AFunc->Native) {
        FError.Text = FError.Message = "routine cannot run";
        return false;
    }
    // Entry frame at the bottom of the stack: result, then the parameters.
    TScriptSlot* fp = FStack.data();
    int slot = AFunc->ResultSlots;
    for (size_t k = 0; k < AFunc->Params.size(); ++k) {
        const TScriptParam& p = AFunc->Params[k];
        fp[p.Slot].o.reset();
        fp[p.Slot].i = int(k) < ANbArgs ? AArgs[k] : 0;
        // A float parameter needs the value converted: 3 must arrive as 3.0, not as the bits of
        // the integer 3.
        if (p.Type->IsFloat())
            fp[p.Slot].d = int(k) < ANbArgs ? double(AArgs[k]) : 0.0;
        slot = p.Slot + p.Type->Slots;
    }
    (void)slot;
    try {
        Execute(AFunc, 0);
    } catch (const TScriptThrow& t) {
        FError.Text = t.Text;
        FError.Fatal = t.Fatal;
        FError.Message = t.Text;
        // recover has set the position before the error left Dispatch. It stays 0 for a routine
        // without position data, and the message then names no place.
        if (FError.Line > 0)
            FError.Message += " at line " + std::to_string(FError.Line) + ", column " + std::to_string(FError.Column);
        // Frames left by the error release their objects now.
        for (auto& s : FStack)
            if (s.o)
                s.o.reset();
        Reset();
        return false;
    } catch (const std::exception& e) {
        // A host routine failed in a way of its own: the run ends, the runner stays usable.
        FError.Text = std::string("host routine failed: ") + e.what();
        FError.Message = FError.Text;
        for (auto& s : FStack)
            if (s.o)
                s.o.reset();
        Reset();
        return false;
    }
    return true;
}

// Label addresses can be taken only inside the function that holds the labels, so a throwaway
// runner calls Dispatch once just to fetch the table. Later calls return the stored pointer.
const void* const* ScriptOpLabels() {
    static const void* const* labels = [] {
        const void* const* t = nullptr;
        TScriptRunner r(std::make_shared<TScriptProgram>(), 1);
        r.Dispatch(nullptr, 0, &t);
        return t;
    }();
    return labels;
}

void TScriptRunner::Execute(const TScriptFunc* AEntry, int32_t AFp) { Dispatch(AEntry, AFp, nullptr); }

// Has two uses: with ALabelsOut set it hands out the label table and returns before AEntry is
// touched, so AEntry may be null; otherwise it runs AEntry with its frame at slot AFp.
void TScriptRunner::Dispatch(const TScriptFunc* AEntry, int32_t AFp, const void* const** ALabelsOut) {
#define TARVO_SCRIPT_LABEL(n) &&L_##n,
    // The order is that of TARVO_SCRIPT_OPS, so adding an instruction needs both an entry in that
    // list and a label L_ here.
    static const void* const labels[] = {TARVO_SCRIPT_OPS(TARVO_SCRIPT_LABEL)};
#undef TARVO_SCRIPT_LABEL
    if (ALabelsOut) {
        *ALabelsOut = labels;
        return;
    }
    const TScriptFunc* fn = AEntry;
    const TScriptIns* ip = fn->Code.data();
    TScriptSlot* fp = FStack.data() + AFp;
    TScriptSlot* const stackEnd = FStack.data() + FStack.size();
    TScriptSlot* gp = FGlobals.data();
    // A RET at this call depth leaves Dispatch, and handlers from below it are not used.
    const size_t baseDepth = FCalls.size();
    // The result and the locals of the entry routine start at zero.
    for (int s = 0; s < fn->ResultSlots; ++s) {
        fp[s].i = 0;
        if (fp[s].o)
            fp[s].o.reset();
    }
    // Starts at ParamEnd, because the slots between the result and the locals already hold the
    // arguments.
    for (int s = fn->ParamEnd; s < fn->FrameSize; ++s) {
        fp[s].i = 0;
        if (fp[s].o)
            fp[s].o.reset();
    }

    // Safe points count down a chunk of the budget; the abort flag is read at
    // each, the hook and the rest of the budget once a chunk is spent.
    auto slowSafePoint = [&]() {
        if (FAborted.load(std::memory_order_relaxed))
            throw TScriptThrow{"script aborted", true};
        // Budget remains, so the abort flag alone led here, and it was cleared again in the
        // meantime.
        if (FChunk > 0)
            return;
        if (FBudgetLeft <= 0)
            throw TScriptThrow{"script step budget exhausted", true};
        if (YieldHook) {
            // The flag is read again after the hook, so an Abort from within it works at this safe
            // point and not one later.
            YieldHook(*this);
            if (FAborted.load(std::memory_order_relaxed))
                throw TScriptThrow{"script aborted", true};
        }
        FChunk = std::min<int64_t>(FBudgetLeft, 4096);
        FBudgetLeft -= FChunk;
    };
// Belongs in whatever can repeat without end: a loop or recursion that passes no safe point could
// be neither aborted nor stopped by the budget.
#define SAFEPOINT                                                                                            \
    do {                                                                                                     \
        if (--FChunk <= 0 || FAborted.load(std::memory_order_relaxed))                                       \
            slowSafePoint();                                                                                 \
    } while (0)
    auto fail = [](const char* AText) { throw TScriptThrow{AText, false}; };

    // Finds the innermost handler of this run for an error; false when the
    // error ends the run (fatal, or no handler).
    auto recover = [&](TScriptThrow& t) {
        if (FError.Line == 0) {
            uint32_t pos = fn->Pos.empty() ? 0 : fn->Pos[size_t(ip - fn->Code.data())];
            FError.Line = int(pos >> 12);
            FError.Column = int(pos & 0xFFF);
        }
        // A handler of the entry routine itself has Depth equal to baseDepth and is accepted.
        if (t.Fatal || FHandlers.empty() || size_t(FHandlers.back().Depth) < baseDepth)
            return false;
        THandler h = FHandlers.back();
        FHandlers.pop_back();
        // Cuts both stacks back to their sizes at the TRY. Slots of the abandoned frames are not
        // cleared here; CALL zeroes results and locals when it lays a new frame over them.
        FCalls.resize(size_t(h.Depth));
        FFins.resize(size_t(h.FinDepth));
        FExcMessage = t.Text;
        // Cleared so that the next error records its own position instead of keeping this one.
        FError = {};
        fn = h.Func;
        fp = FStack.data() + h.Fp;
        // Kind 1 tells ENDFIN to throw the error again once the finally block has run.
        if (h.IsFinally)
            FFins.push_back({1, 0});
        ip = fn->Code.data() + h.Pc;
        return true;
    };

// The operand names read fp and ip at each use. Once a handler has changed either of them, A, B
// and C mean other slots.
#define A fp[ip->a]
#define B fp[ip->b]
#define C fp[ip->c]
#define NEXT goto* (++ip)->Label
// Targets are indexes into the code of the current routine, so a jump cannot lead into another
// one.
#define JUMP(pc)                                                                                             \
    do {                                                                                                     \
        ip = fn->Code.data() + (pc);                                                                         \
        goto* ip->Label;                                                                                     \
    } while (0)

    // A catch ends its try block, so the loop enters it again after each recovered error, and the
    // first jump resumes where recover has set ip.
    for (;;) {
        try {
            goto* ip->Label;

        L_NOP:
            NEXT;
        L_MOVN:
            // Copies the number alone and leaves any object in A in place; slots that hold objects
            // need MOV.
            A.i = B.i;
            NEXT;
        L_MOV:
            A = B;
            NEXT;
        L_KI:
            A.i = ip->ki;
            NEXT;
        L_KD:
            A.d = ip->kd;
            NEXT;
        L_KOBJ:
            // Only the reference is copied, so all loads of one constant share a single object.
            A.o = *static_cast<const TScriptObjRef*>(ip->ptr);
            NEXT;
        L_CLR:
            A.i = 0;
            A.o.reset();
            NEXT;
        L_GETGN:
            A.i = gp[ip->b].i;
            NEXT;
        L_GETG:
            A = gp[ip->b];
            NEXT;
        L_SETGN:
            gp[ip->a].i = B.i;
            NEXT;
        L_SETG:
            gp[ip->a] = B;
            NEXT;
        L_LEAL:
            // A frame slot has no owning object, so the reference keeps none. References into
            // dynamic arrays, made by IDXD, do.
            A.p = &fp[ip->b];
            A.o.reset();
            NEXT;
        L_LEAG:
            A.p = &gp[ip->b];
            A.o.reset();
            NEXT;
        L_REFOFF: {
            // a and b may be the same slot. The address is then replaced in place, and the owner
            // is already there.
            TScriptSlot* p = B.p + ip->c;
            if (ip->a != ip->b)
                A.o = B.o;
            A.p = p;
            NEXT;
        }
        L_LDN:
            A.i = B.p[ip->c].i;
            NEXT;
        L_LD:
            A = B.p[ip->c];
            NEXT;
        L_STN:
            B.p[ip->c].i = A.i;
            NEXT;
        L_ST:
            B.p[ip->c] = A;
            NEXT;
        L_COPYN: {
            TScriptSlot* d = A.p;
            const TScriptSlot* s = B.p;
            if (d != s)
                for (int k = 0; k < ip->c; ++k)
                    d[k] = s[k];
            NEXT;
        }
        L_IDXS: {
            // a := ref b + (index c - lo) * size, lo in d, count and size in ki.
            int64_t idx = C.i - ip->d;
            // For bounds 5..9 with elements of 2 slots, lo is 5, count 5 and size 2: index 7 gives
            // idx 2 and an offset of 4 slots, while index 10 gives idx 5 and fails.
            int32_t count = int32_t(ip->ki >> 32), size = int32_t(ip->ki & 0xFFFFFFFF);
            if (idx < 0 || idx >= count)
                fail("index out of range");
            TScriptSlot* p = B.p + idx * size;
            if (ip->a != ip->b)
                A.o = B.o;
            A.p = p;
            NEXT;
        }
        L_IDXD: {
            auto* arr = static_cast<TScriptArray*>(B.o.get());
            int64_t idx = C.i;
            // Dynamic arrays count from 0, and a null array, being empty, fails for every index.
            if (!arr || idx < 0 || idx >= arr->Count())
                fail("index out of range");
            TScriptSlot* p = arr->Data.data() + idx * ip->d;
            // The reference shares ownership of the array, so it stays valid when SETLEN puts a
            // new array into the variable. The address was taken first because A may be B.
            A.o = B.o;
            A.p = p;
            NEXT;
        }
        L_SCHR: {
            const std::u16string& s = ScriptSlotText(B);
            int64_t idx = C.i;
            if (idx < 1 || idx > int64_t(s.size()))
                fail("string index out of range");
            A.i = s[size_t(idx - 1)];
            NEXT;
        }
        L_SSETCH:
            // string referenced by a, index b, char c
            SetChar(*A.p, B.i, C.i, &Memory);
            NEXT;
        L_ADD:
            // Computed unsigned, because signed overflow is undefined in C++; the largest value
            // plus 1 wraps to the smallest.
            A.i = int64_t(uint64_t(B.i) + uint64_t(C.i));
            NEXT;
        L_SUB:
            A.i = int64_t(uint64_t(B.i) - uint64_t(C.i));
            NEXT;
        L_MUL:
            A.i = int64_t(uint64_t(B.i) * uint64_t(C.i));
            NEXT;
        L_DIV:
            if (C.i == 0)
                fail("division by zero");
            // Dividing the smallest 64-bit value by -1 overflows and can trap the processor, so -1
            // is done as a wrapping negation. Other quotients round toward zero: -7 by 2 gives -3.
            A.i = (C.i == -1) ? int64_t(0 - uint64_t(B.i)) : B.i / C.i;
            NEXT;
        L_MOD:
            if (C.i == 0)
                fail("division by zero");
            // The same overflow threatens here, and the remainder by -1 is 0 anyway. The sign
            // follows the left operand: -7 by 2 leaves -1.
            A.i = (C.i == -1) ? 0 : B.i % C.i;
            NEXT;
        L_NEG:
            A.i = int64_t(0 - uint64_t(B.i));
            NEXT;
        L_AND:
            A.i = B.i & C.i;
            NEXT;
        L_OR:
            A.i = B.i | C.i;
            NEXT;
        L_XOR:
            A.i = B.i ^ C.i;
            NEXT;
        L_NOT:
            A.i = ~B.i;
            NEXT;
        L_SHL:
            // A count beyond the width is undefined in C++, so only its low 6 bits are used:
            // shifting by 64 changes nothing.
            A.i = int64_t(uint64_t(B.i) << (C.i & 63));
            NEXT;
        // At width 32 the value is cut to its low half first, so zeros move in from above: -1
        // shifted by 28 gives 15. Uncut, the extended sign would bring ones down.
        L_SHR:
            // d: bit width of the left operand's type (32 shifts its unsigned 32 bits)
            A.i = ip->d == 32 ? int64_t(uint32_t(B.i) >> (C.i & 31)) : int64_t(uint64_t(B.i) >> (C.i & 63));
            NEXT;
        L_ADD32:
            A.i = Wrap32(int64_t(uint64_t(B.i) + uint64_t(C.i)));
            NEXT;
        L_SUB32:
            A.i = Wrap32(int64_t(uint64_t(B.i) - uint64_t(C.i)));
            NEXT;
        L_MUL32:
            A.i = Wrap32(int64_t(uint64_t(B.i) * uint64_t(C.i)));
            NEXT;
        L_ADDK32:
            A.i = Wrap32(int64_t(uint64_t(B.i) + uint64_t(ip->ki)));
            NEXT;
        L_ADDK:
            A.i = int64_t(uint64_t(B.i) + uint64_t(ip->ki));
            NEXT;
        L_W32:
            A.i = Wrap32(B.i);
            NEXT;
        L_WU32:
            A.i = int64_t(uint32_t(uint64_t(B.i)));
            NEXT;
        L_W8:
            // The narrowing instructions keep the low bits and extend them by the type's sign: 200
            // becomes -56 in W8 and stays 200 in WU8.
            A.i = int8_t(uint8_t(uint64_t(B.i)));
            NEXT;
        L_WU8:
            A.i = uint8_t(uint64_t(B.i));
            NEXT;
        L_W16:
            A.i = int16_t(uint16_t(uint64_t(B.i)));
            NEXT;
        L_WU16:
            A.i = uint16_t(uint64_t(B.i));
            NEXT;
// Comparisons leave 1 or 0 in A, ready for JF, JT and NOTB. With a NaN operand the float forms
// give 0, except FNE, which gives 1.
#define TARVO_CMP(name, expr)                                                                                \
    L_##name:                                                                                                \
        A.i = (expr);                                                                                        \
        NEXT;
            TARVO_CMP(EQ, B.i == C.i)
            TARVO_CMP(NE, B.i != C.i)
            TARVO_CMP(LT, B.i < C.i)
            TARVO_CMP(LE, B.i <= C.i)
            TARVO_CMP(GT, B.i > C.i)
            TARVO_CMP(GE, B.i >= C.i)
            TARVO_CMP(FEQ, B.d == C.d)
            TARVO_CMP(FNE, B.d != C.d)
            TARVO_CMP(FLT, B.d < C.d)
            TARVO_CMP(FLE, B.d <= C.d)
            TARVO_CMP(FGT, B.d > C.d)
            TARVO_CMP(FGE, B.d >= C.d)
            TARVO_CMP(EQK, B.i == ip->ki)
            TARVO_CMP(NEK, B.i != ip->ki)
            TARVO_CMP(LTK, B.i < ip->ki)
            TARVO_CMP(LEK, B.i <= ip->ki)
            TARVO_CMP(GTK, B.i > ip->ki)
            TARVO_CMP(GEK, B.i >= ip->ki)
#undef TARVO_CMP
        L_NOTB:
            // Logical, unlike NOT: flipping the bits of 1 gives -2, which JT would still take as
            // true.
            A.i = B.i == 0;
            NEXT;
        L_FADD:
            A.d = B.d + C.d;
            NEXT;
        L_FSUB:
            A.d = B.d - C.d;
            NEXT;
        L_FMUL:
            A.d = B.d * C.d;
            NEXT;
        L_FDIV:
            // Zero is not tested as in DIV: IEEE division yields an infinity or NaN and raises no
            // script error.
            A.d = B.d / C.d;
            NEXT;
        L_FNEG:
            A.d = -B.d;
            NEXT;
        L_I2F:
            A.d = double(B.i);
            NEXT;
        L_U2F:
            // Reads the bits as unsigned, so -1 becomes about 1.8e19 instead of -1.0.
            A.d = double(uint64_t(B.i));
            NEXT;
        L_F2S:
            A.d = ScriptRoundSingle(B.d);
            NEXT;
        L_JMP:
            JUMP(ip->a);
        L_JMPB:
            SAFEPOINT;
            JUMP(ip->a);
        L_JF:
            if (B.i == 0)
                JUMP(ip->a);
            NEXT;
        L_JT:
            if (B.i != 0)
                JUMP(ip->a);
            NEXT;
        L_SCAT:
            Concat(A, B, C, &Memory);
            NEXT;
        L_SCMP: {
            // Compares UTF-16 units by value, so case matters. The result is reduced to -1, 0 or
            // 1.
            int cmp = ScriptSlotText(B).compare(ScriptSlotText(C));
            A.i = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
            NEXT;
        }
        L_CH2S:
            ScriptSetText(A, std::u16string(1, char16_t(B.i)), &Memory);
            NEXT;
        L_INSET:
            // A set is 64 bits, one per member: with members 1 and 3 it is 10, and testing 3 gives
            // 1. Values outside 0..63 are not members, and testing them first keeps the shift
            // defined.
            A.i = (B.i >= 0 && B.i < 64) ? ((uint64_t(C.i) >> B.i) & 1) : 0;
            NEXT;
        L_SETRANGE:
            // Adds to the bits already in A. The range is clipped to 0..63, and a reversed one
            // adds nothing; 2..4 adds 28.
            for (int64_t k = B.i < 0 ? 0 : B.i; k <= C.i && k < 64; ++k)
                A.i |= int64_t(uint64_t(1) << k);
            NEXT;
        L_CALL: {
            const auto* callee = static_cast<const TScriptFunc*>(ip->ptr);
            SAFEPOINT;
            TScriptSlot* nfp = fp + ip->a;
            // Both limits are tested before the new frame is touched and while ip is still on the
            // call, so the error names the caller's line.
            if (nfp + callee->FrameSize > stackEnd)
                fail("script stack overflow");
            if (int(FCalls.size()) >= MaxCallDepth)
                fail("call depth exceeded");
            // The result and the locals start at zero.
            for (int s = 0; s < callee->ResultSlots; ++s) {
                nfp[s].i = 0;
                if (nfp[s].o)
                    nfp[s].o.reset();
            }
            // The arguments were put into the new frame before the call, so its parameter slots
            // are skipped.
            for (int s = callee->ParamEnd; s < callee->FrameSize; ++s) {
                nfp[s].i = 0;
                if (nfp[s].o)
                    nfp[s].o.reset();
            }
            // Pc is the call instruction itself; the NEXT at the end of RET steps past it.
            FCalls.push_back({fn, int32_t(ip - fn->Code.data()), int32_t(fp - FStack.data())});
            fn = callee;
            fp = nfp;
            ip = fn->Code.data();
            goto* ip->Label;
        }
        L_BCALL: {
            TScriptCallCtx ctx{this, HostContext};
            // The host routine works on the caller's slots from a onward. An error it raises finds
            // ip unchanged and so names the line of this call.
            reinterpret_cast<TScriptNativeFn>(const_cast<void*>(ip->ptr))(ctx, fp + ip->a);
            NEXT;
        }
        L_RET: {
            // Releases the objects of the slots listed for the routine now rather than when the
            // stack is reused. An object the caller still needs must not be in a listed slot.
            for (int32_t s : fn->ManagedSlots)
                if (fp[s].o)
                    fp[s].o.reset();
            if (FCalls.size() == baseDepth)
                return;
            // A reference into FCalls, so its fields are read before the pop.
            const TCallFrame& cf = FCalls.back();
            fn = cf.Func;
            fp = FStack.data() + cf.Fp;
            ip = fn->Code.data() + cf.Pc;
            FCalls.pop_back();
            NEXT;
        }
        L_PLD: {
            const TScriptSlot& ptr = B;
            // A pointer is an object plus an index in i, and nil is the missing object whatever i
            // holds. The index counts floats in a host array and slots in a script array.
            if (!ptr.o)
                fail("nil pointer");
            if (ptr.o->Kind == TScriptObj::okHostArray) {
                auto* h = static_cast<TScriptHostArray*>(ptr.o.get());
                if (ptr.i < 0 || ptr.i >= h->HostLength())
                    fail("pointer out of range");
                A.d = double(h->HostData()[ptr.i]);
            } else if (ptr.o->Kind == TScriptObj::okArray) {
                auto* arr = static_cast<TScriptArray*>(ptr.o.get());
                if (ptr.i < 0 || ptr.i >= int64_t(arr->Data.size()))
                    fail("pointer out of range");
                A = arr->Data[size_t(ptr.i)];
            } else
                fail("invalid pointer");
            NEXT;
        }
        L_PST: {
            // *b := a
            const TScriptSlot& ptr = B;
            if (!ptr.o)
                fail("nil pointer");
            if (ptr.o->Kind == TScriptObj::okHostArray) {
                auto* h = static_cast<TScriptHostArray*>(ptr.o.get());
                if (ptr.i < 0 || ptr.i >= h->HostLength())
                    fail("pointer out of range");
                h->HostData()[ptr.i] = ScriptToFloat(A.d);
            } else if (ptr.o->Kind == TScriptObj::okArray) {
                auto* arr = static_cast<TScriptArray*>(ptr.o.get());
                if (ptr.i < 0 || ptr.i >= int64_t(arr->Data.size()))
                    fail("pointer out of range");
                arr->Data[size_t(ptr.i)] = A;
            } else
                fail("invalid pointer");
            NEXT;
        }
        L_PINC:
            // Moves only the index and tests no range; PLD and PST do that, so a pointer may stand
            // past the end while it is not used.
            A.i += ip->ki;
            NEXT;
        L_PEQ:
            // Two nil pointers are equal even when their indexes differ, for example 3 and 0.
            A.i = (B.o == C.o) && (!B.o || B.i == C.i);
            NEXT;
        L_TOVAR:
            ToVariant(A, B, ip->d);
            NEXT;
        L_TRY:
            // Records all that recover needs to come back: the handler's code index a, the frame,
            // and the depths of the call and finally stacks. A nonzero b marks a finally block.
            FHandlers.push_back({fn, ip->a, int32_t(fp - FStack.data()), int32_t(FCalls.size()),
                                 int32_t(FFins.size()), ip->b != 0});
            NEXT;
        L_POPH:
            // Ends a protected part that raised nothing. It must match its TRY, or a later error
            // would go to the wrong handler.
            FHandlers.pop_back();
            NEXT;
        L_FINN:
            // Enters a finally block the normal way: ENDFIN takes this entry off and goes on with
            // the next instruction.
            FFins.push_back({0, 0});
            NEXT;
        L_FINJ:
            // Enters the finally block on the way to another place: ENDFIN jumps to a after the
            // block has run.
            FFins.push_back({2, ip->a});
            NEXT;
        L_ENDFIN: {
            // Copied before the pop. Each way into a finally block pushes exactly one entry, and
            // this takes it off, so nested blocks find their own.
            TFinState st = FFins.back();
            FFins.pop_back();
            if (st.Kind == 1)
                throw TScriptThrow{FExcMessage, false};
            if (st.Kind == 2)
                JUMP(st.Target);
            NEXT;
        }
        L_RAISE:
            // Error texts are kept in UTF-8, as host messages are, and EXCMSG converts them back
            // to UTF-16 for the script.
            FExcMessage = ScriptUtf16To8(ScriptSlotText(A));
            throw TScriptThrow{FExcMessage, false};
        L_RERAISE:
            // Throws the message stored by the last recovered or raised error; FExcMessage is its
            // only source.
            throw TScriptThrow{FExcMessage, false};
        L_EXCMSG:
            ScriptSetText(A, ScriptUtf8To16(FExcMessage), &Memory);
            NEXT;
        L_SETLEN:
            // the dynamic array referenced by a gets length b, elements of c slots
            SetArrayLength(*A.p, B.i, ip->c, Memory);
            NEXT;
        L_ALEN: {
            auto* arr = static_cast<TScriptArray*>(B.o.get());
            A.i = arr ? arr->Count() : 0;
            NEXT;
        }
        // Numbers in static arrays: base b (globals or frame), index c, first index d, count ki.
#define TARVO_INDEXED(name, body)                                                                            \
    L_##name : {                                                                                             \
        const int64_t k = C.i - ip->d;                                                                       \
        if (uint64_t(k) >= uint64_t(ip->ki))                                                                 \
            fail("index out of range");                                                                      \
        body;                                                                                                \
        NEXT;                                                                                                \
    }
            // The unsigned comparison tests both ends at once: with first index 1 and count 10,
            // index 0 gives -1, which is huge as unsigned, and index 11 gives 10. Elements are one
            // slot wide, so k needs no scaling.
            TARVO_INDEXED(LDXG, A.i = gp[ip->b + k].i)
            TARVO_INDEXED(STXG, gp[ip->b + k].i = A.i)
            TARVO_INDEXED(STXGS, gp[ip->b + k].d = ScriptRoundSingle(A.d))
            TARVO_INDEXED(LDXL, A.i = fp[ip->b + k].i)
            TARVO_INDEXED(STXL, fp[ip->b + k].i = A.i)
            TARVO_INDEXED(STXLS, fp[ip->b + k].d = ScriptRoundSingle(A.d))
#undef TARVO_INDEXED
        L_SETGS:
            gp[ip->a].d = ScriptRoundSingle(B.d);
            NEXT;
        L_FADDK:
            A.d = B.d + ip->kd;
            NEXT;
        L_FSUBK:
            A.d = B.d - ip->kd;
            NEXT;
        L_FMULK:
            A.d = B.d * ip->kd;
            NEXT;
        L_FDIVK:
            A.d = B.d / ip->kd;
            NEXT;
        L_ANDK:
            A.i = B.i & ip->ki;
            NEXT;
        L_MODK:
            A.i = B.i % ip->ki; // the compiler gives no 0 and no -1
            NEXT;
        L_DIVK:
            A.i = B.i / ip->ki;
            NEXT;
// Compares and jumps in one instruction without a safe point, so a loop closed by one of these
// alone would escape the abort flag and the budget.
#define TARVO_JCMP(name, expr)                                                                               \
    L_##name:                                                                                                \
        if (expr)                                                                                            \
            JUMP(ip->a);                                                                                     \
        NEXT;
            TARVO_JCMP(JEQ, B.i == C.i)
            TARVO_JCMP(JNE, B.i != C.i)
            TARVO_JCMP(JLT, B.i < C.i)
            TARVO_JCMP(JLE, B.i <= C.i)
            TARVO_JCMP(JGT, B.i > C.i)
            TARVO_JCMP(JGE, B.i >= C.i)
            TARVO_JCMP(JEQK, B.i == ip->ki)
            TARVO_JCMP(JNEK, B.i != ip->ki)
            TARVO_JCMP(JLTK, B.i < ip->ki)
            TARVO_JCMP(JLEK, B.i <= ip->ki)
            TARVO_JCMP(JGTK, B.i > ip->ki)
            TARVO_JCMP(JGEK, B.i >= ip->ki)
#undef TARVO_JCMP
        // Element accesses of parameters: a = the call frame (result first for
        // reads), ptr = the host routine that serves what is not direct.
        L_HGETF:
        L_HGETU: {
            TScriptSlot* args = fp + ip->a;
            // Slot 0 takes the result, slot 1 names the array and slot 2 is the index. Without a
            // direct array the code goes on in BCALL, which reads the same a and ptr.
            TScriptHostArray* h = HostContext ? HostContext->ParamArray(int32_t(args[1].i)) : nullptr;
            if (!h) {
                args[0].i = 0; // what the script sees when the host writes no result
                goto L_BCALL;
            }
            const int64_t i = args[2].i;
            // An index outside the array reads as 0 and raises no error.
            float v = (i >= 0 && i < h->HostLength()) ? h->HostData()[i] : 0.f;
            if (ip->Op == opHGETF)
                args[0].d = double(v);
            else {
                // Gives the float's bit pattern as an unsigned number: 1.0 reads as 1065353216.
                uint32_t bits;
                std::memcpy(&bits, &v, 4);
                args[0].i = bits;
            }
            NEXT;
        }
        L_HSETF:
        L_HSETU: {
            TScriptSlot* args = fp + ip->a;
            // Writes have no result slot, so array, index and value sit one slot lower than in the
            // reads.
            TScriptHostArray* h = HostContext ? HostContext->ParamArray(int32_t(args[0].i)) : nullptr;
            const int64_t i = args[1].i;
            if (!h || i >= h->HostLength())
                goto L_BCALL; // growing the room is the host's
            // A negative index into an existing array is ignored; it neither fails nor reaches the
            // host.
            if (i >= 0) {
                float v;
                if (ip->Op == opHSETF)
                    v = ScriptToFloat(args[2].d);
                else {
                    uint32_t bits = uint32_t(args[2].i);
                    std::memcpy(&v, &bits, 4);
                }
                h->HostData()[i] = v;
            }
            NEXT;
        }
        L_FORUP:
            // a: the loop variable, b: the limit, c: the loop's first instruction;
            // d: 32 for an Integer counter (a body that set it far away wraps it)
            if (A.i != B.i) {
                // The limit is compared before the step, so a loop up to the largest integer ends
                // without overflow. For 1 to 3 the body runs with 1, 2 and 3. The test comes after
                // the body, so an empty range must be skipped before the loop.
                A.i = int64_t(uint64_t(A.i) + 1);
                if (ip->d)
                    A.i = Wrap32(A.i);
                SAFEPOINT;
                JUMP(ip->c);
            }
            NEXT;
        L_FORDN:
            if (A.i != B.i) {
                // Mirrors FORUP: from 3 down to 1 the body runs with 3, 2 and 1, and the counter
                // still holds 1 afterwards.
                A.i = int64_t(uint64_t(A.i) - 1);
                if (ip->d)
                    A.i = Wrap32(A.i);
                SAFEPOINT;
                JUMP(ip->c);
            }
            NEXT;

        } catch (TScriptThrow& t) {
            if (!recover(t))
                throw;
        } catch (const TScriptMemoryError&) {
            // Made an ordinary error, so the script can catch running out of memory.
            TScriptThrow t{"script memory quota exceeded", false};
            // A plain throw would pass on the memory error itself; Run needs a TScriptThrow to
            // report text and position.
            if (!recover(t))
                throw t;
        }
    }
#undef A
#undef B
#undef C
#undef NEXT
#undef JUMP
#undef SAFEPOINT
}

} // namespace tarvo

// Declarations: types, constants, variables and routine headers and bodies.
#include "platform/script/uScriptCompilerImpl.h"

#include <algorithm>

namespace tarvo {

std::string TScriptCompileError::Message() const {
    return Text + " at line " + std::to_string(Line) + ", column " + std::to_string(Column);
}

namespace {

// The built-in types are made once per process and never change; units of
// every compiler point to them.
struct TBuiltinTypes {
    // Each type sits behind its own pointer, so addresses held in ByName stay valid when this
    // vector grows and when the finished table is moved out of the function that fills it.
    std::vector<std::unique_ptr<TScriptType>> Owned;
    std::unordered_map<std::string, TScriptType*, TScriptNameHash, TScriptNameEq> ByName;
    // AName is the display spelling; only the aliases become lookup keys. A type added with an
    // empty alias list, such as void or nil, can't be found by name from a script.
    TScriptType* Add(TScriptKind AKind, const std::string& AName, std::initializer_list<const char*> AAliases) {
        Owned.push_back(std::make_unique<TScriptType>());
        TScriptType* t = Owned.back().get();
        t->Kind = AKind;
        t->Name = AName;
        for (const char* a : AAliases)
            ByName[a] = t;
        return t;
    }
};

// A function-local static is built on the first call, and the language makes concurrent first
// calls wait for it. The order of the Add calls is a contract: the Impl constructor fetches these
// types by position.
const TBuiltinTypes& Builtins() {
    static const TBuiltinTypes b = [] {
        TBuiltinTypes t;
        t.Add(TScriptKind::Void, "void", {});
        t.Add(TScriptKind::Int32, "Integer", {"integer", "longint", "int32"});
        // Aliases of one row are the same type object. A parameter of type uint64 and one of type
        // int64 therefore have equal signatures and can't tell two overloads apart.
        t.Add(TScriptKind::Int64, "Int64", {"int64", "uint64", "nativeint", "sizeint"});
        t.Add(TScriptKind::UInt32, "UInt32", {"uint32", "cardinal", "longword"});
        t.Add(TScriptKind::UInt8, "Byte", {"byte", "uint8"});
        t.Add(TScriptKind::Int8, "ShortInt", {"shortint", "int8"});
        t.Add(TScriptKind::Int16, "SmallInt", {"smallint", "int16"});
        t.Add(TScriptKind::UInt16, "Word", {"word", "uint16"});
        t.Add(TScriptKind::Bool, "Boolean", {"boolean", "bytebool", "wordbool", "longbool", "bool"});
        t.Add(TScriptKind::Char, "Char", {"char", "widechar", "ansichar"});
        t.Add(TScriptKind::Single, "Single", {"single"});
        t.Add(TScriptKind::Double, "Double", {"double", "extended", "currency", "tdatetime"});
        t.Add(TScriptKind::String, "String", {"string", "ansistring", "widestring", "unicodestring"});
        t.Add(TScriptKind::Pointer, "Pointer", {"pointer"});
        t.Add(TScriptKind::Variant, "Variant", {"variant"});
        t.Add(TScriptKind::Nil, "nil", {});
        return t;
    }();
    return b;
}

} // namespace

// The indices below follow the order of the Add calls in Builtins(), so a type inserted in the
// middle there shifts the numbers here; one added at the end does not.
TScriptCompiler::Impl::Impl(std::shared_ptr<const TScriptUnit> ABase) : Base(std::move(ABase)) {
    const auto& b = Builtins();
    auto get = [&](size_t k) { return b.Owned[k].get(); };
    tVoid = get(0);
    tInt32 = get(1);
    tInt64 = get(2);
    tUInt32 = get(3);
    tUInt8 = get(4);
    tInt8 = get(5);
    tInt16 = get(6);
    tUInt16 = get(7);
    tBool = get(8);
    tChar = get(9);
    tSingle = get(10);
    tDouble = get(11);
    tString = get(12);
    tPointer = get(13);
    tVariant = get(14);
    tNil = get(15);
    BuiltinTypes = &b.ByName;
    Prog = std::make_shared<TScriptProgram>();
    Globals = std::make_shared<TScriptScope>();
    if (Base) {
        // The base's globals are copied with their slot numbers unchanged, since symbols found
        // through the parent scope carry those numbers. New globals follow them: with 10 base
        // slots, the first global declared here gets slot 10.
        Prog->GlobalInit = Base->Program->GlobalInit;
        Prog->GlobalNames = Base->Program->GlobalNames;
        // Scopes and overload lists hold raw pointers to the base's types and routines; this
        // reference keeps their owner alive.
        Prog->Bases.push_back(Base->Program);
        Globals->Parent = Base->Scope;
        GlobalCount = int(Prog->GlobalInit.size());
    }
}

// The program owns the type, so the returned pointer lives as long as the program. Types are
// compared by address, and each call makes a distinct one even when the shape equals an earlier
// type.
TScriptType* TScriptCompiler::Impl::NewType(TScriptKind AKind, const std::string& AName, int ASlots) {
    auto t = std::make_shared<TScriptType>();
    t->Kind = AKind;
    t->Name = AName;
    t->Slots = ASlots;
    Prog->Types.push_back(t);
    return t.get();
}

// Looks in the routine's scope, then the unit's, then the built-in table, so a script type can
// take over a built-in name. A symbol of another kind doesn't end the search; the next level is
// tried. Returns null when nothing matches.
TScriptType* TScriptCompiler::Impl::FindType(const std::string& AName) const {
    const TScriptName key(AName);
    if (Locals)
        if (const TScriptSym* s = Locals->Find(key); s && s->Kind == TScriptSym::skType)
            return s->Type;
    if (const TScriptSym* s = Globals->Find(key); s && s->Kind == TScriptSym::skType)
        return s->Type;
    auto it = BuiltinTypes->find(key);
    return it == BuiltinTypes->end() ? nullptr : it->second;
}

// --- tokens

void TScriptCompiler::Impl::Start(std::string_view AText) {
    Lex = std::make_unique<TScriptLexer>(AText);
    // Drops a token looked ahead in an earlier text; otherwise the NextTok below would deliver it
    // as the first token of this one.
    HasAhead = false;
    NextTok();
}

// Keeps the position of the token being left, then moves on. A token already read by Peek is used
// before the lexer is asked for another.
void TScriptCompiler::Impl::NextTok() {
    PrevLine = Tok.Line;
    PrevCol = Tok.Col;
    // Tokens are read into place: their strings keep their storage.
    if (HasAhead) {
        // Swapping rather than copying hands the old token's string storage to Ahead, where the
        // next Peek reuses it.
        std::swap(Tok, Ahead);
        HasAhead = false;
    } else
        Lex->Next(Tok);
}

// Looks one token past Tok without consuming it. Repeated calls return the same token; the
// reference shows other contents once NextTok has swapped.
const TScriptToken& TScriptCompiler::Impl::Peek() {
    if (!HasAhead) {
        Lex->Next(Ahead);
        HasAhead = true;
    }
    return Ahead;
}

void TScriptCompiler::Impl::FailExpected(const char* AWord) const {
    Fail(std::string("'") + AWord + "' expected");
}

// Returns the lower-cased spelling, copied before NextTok overwrites Tok. A caller that needs the
// name as written must read Tok.Raw before calling this.
std::string TScriptCompiler::Impl::ExpectIdent() {
    if (Tok.Kind != TScriptTok::Ident)
        Fail("identifier expected");
    std::string s = Tok.Text;
    NextTok();
    return s;
}

// Never returns: the exception unwinds to Guard in the public methods. The position is that of the
// current token, so a check made after a name was consumed points to the token behind it.
void TScriptCompiler::Impl::Fail(const std::string& AText) const {
    throw TScriptSyntaxError{AText, Tok.Line, Tok.Col};
}

// --- declarations

bool TScriptCompiler::Impl::IsDeclaredHere(const std::string& AName) const {
    // Only the innermost scope counts, so a local may reuse the name of a global.
    const TScriptScope* s = Locals ? Locals : Globals.get();
    return s->Syms.count(AName) != 0;
}

// Inserts into the routine's scope while a body is being compiled, otherwise into the unit's. An
// existing symbol is left as it was when the name is taken.
void TScriptCompiler::Impl::Declare(const std::string& AName, TScriptSym ASym) {
    TScriptScope* s = Locals ? Locals : Globals.get();
    auto [at, fresh] = s->Syms.try_emplace(AName);
    if (!fresh)
        Fail("identifier redeclared: " + AName);
    at->second = std::move(ASym);
}

// Reserves a run of slots as long as the type and returns the first. With GlobalCount at 5, a
// three-slot record gets slots 5 to 7 and the next global starts at 8. AInit fills the first slot
// only, so it suits one-slot values; AName must already be lower case.
int TScriptCompiler::Impl::AddGlobal(const std::string& AName, TScriptType* AType, const TScriptSlot* AInit) {
    int slot = GlobalCount;
    GlobalCount += AType->Slots;
    Prog->GlobalInit.resize(size_t(GlobalCount));
    if (AInit)
        Prog->GlobalInit[size_t(slot)] = *AInit;
    Prog->GlobalNames.push_back({AName, slot});
    TScriptSym sym;
    sym.Kind = TScriptSym::skVar;
    sym.Type = AType;
    sym.Global = true;
    sym.Slot = slot;
    Declare(AName, sym);
    return slot;
}

// Each section parser returns at the first token it can't use, and this loop picks the next one
// from there. The routine keyword is tested but not consumed, because ParseRoutine reads it to
// tell a function from a procedure. A main block is not a declaration, so a bare "begin" fails
// here.
void TScriptCompiler::Impl::CompileDeclarations(bool /*AAllowMain*/) {
    while (Tok.Kind != TScriptTok::End) {
        if (AcceptKw("type"))
            ParseTypeSection();
        else if (AcceptKw("const"))
            ParseConstSection();
        else if (AcceptKw("var"))
            ParseVarSection(true);
        else if (IsKw("procedure") || IsKw("function"))
            ParseRoutine(false, nullptr);
        else if (AcceptKw("program")) {
            ExpectIdent();
            Expect(";");
        } else if (Accept(";")) {
        } else
            Fail("declaration expected");
    }
}

void TScriptCompiler::Impl::ParseTypeSection() {
    // Keywords arrive as identifiers, so the words that can end the section have to be excluded by
    // name.
    while (Tok.Kind == TScriptTok::Ident && !IsKw("procedure") && !IsKw("function") && !IsKw("var") &&
           !IsKw("const") && !IsKw("type") && !IsKw("begin")) {
        std::string name = Tok.Raw;
        std::string low = ExpectIdent();
        Expect("=");
        TScriptType* t;
        // The words set, array and record open a type expression and must reach ParseType even if
        // a type of that name could be found.
        if (Tok.Kind == TScriptTok::Ident && FindType(Tok.Text) && !IsKw("set") && !IsKw("array") &&
            !IsKw("record")) {
            // A named type: a distinct type that keeps the other's values.
            TScriptType* of = FindType(ExpectIdent());
            t = NewType(of->Kind, name, of->Slots);
            t->Elem = of->Elem;
            t->Lo = of->Lo;
            t->Count = of->Count;
            t->Fields = of->Fields;
            t->EnumNames = of->EnumNames;
            t->Alias = of;
        } else {
            t = ParseType(name);
        }
        TScriptSym sym;
        sym.Kind = TScriptSym::skType;
        sym.Type = t;
        // Declared only after its right-hand side is parsed, so a type can't refer to itself by
        // this name.
        Declare(low, sym);
        Accept(";");
    }
}

// AName goes to a type created here; with an empty name a generic one is used. A plain type name
// makes nothing new and returns the existing type.
TScriptType* TScriptCompiler::Impl::ParseType(const std::string& AName) {
    TNest nest(*this);
    if (Accept("^")) {
        TScriptType* t = NewType(TScriptKind::Pointer, AName.empty() ? "^" : AName);
        std::string target = ExpectIdent();
        // The target has to be known already; there is no later pass that fills in a pointer's
        // element type.
        t->Elem = FindType(target);
        if (!t->Elem)
            Fail("unknown type: " + target);
        return t;
    }
    if (Accept("(")) {
        TScriptType* t = NewType(TScriptKind::Enum, AName.empty() ? "enum" : AName);
        do {
            std::string n = ExpectIdent();
            TScriptSym sym;
            sym.Kind = TScriptSym::skEnum;
            sym.Type = t;
            // The ordinal is the position in the list, read before the name is appended: (a, b, c)
            // gives 0, 1, 2. Each name is also declared in the enclosing scope, so it must not
            // clash with another identifier there.
            sym.Value.i = int64_t(t->EnumNames.size());
            t->EnumNames.push_back(n);
            Declare(n, sym);
        } while (Accept(","));
        Expect(")");
        return t;
    }
    // Accepted for source compatibility only; the slot layout is the same with or without it.
    AcceptKw("packed");
    if (AcceptKw("set")) {
        ExpectKw("of");
        TScriptType* t = NewType(TScriptKind::Set, AName.empty() ? "set" : AName);
        t->Elem = ParseType();
        if (!t->Elem->IsOrdinal())
            Fail("set of an ordinal type expected");
        return t;
    }
    if (AcceptKw("record")) {
        // Starts at zero slots and grows by each field, so the running total is also the offset of
        // the next field. After a two-slot field at offset 0 the next one lies at offset 2.
        TScriptType* t = NewType(TScriptKind::Record, AName.empty() ? "record" : AName, 0);
        while (!IsKw("end")) {
            std::vector<std::string> names;
            do
                names.push_back(ExpectIdent());
            while (Accept(","));
            Expect(":");
            TScriptType* ft = ParseType();
            for (auto& n : names) {
                // Names earlier in the same comma list are already in Fields, so "a, a: Integer"
                // is caught too.
                for (auto& f : t->Fields)
                    if (f.Name == n)
                        Fail("field redeclared: " + n);
                t->Fields.push_back({n, ft, t->Slots});
                t->Slots += ft->Slots;
            }
            // The semicolon after the last field is optional.
            if (!Accept(";"))
                break;
        }
        ExpectKw("end");
        // An empty record still takes one slot, so its variables have a place in the frame and
        // arrays of it don't shrink to nothing.
        if (t->Slots == 0)
            t->Slots = 1;
        return t;
    }
    if (AcceptKw("array")) {
        if (Accept("[")) {
            std::vector<std::pair<int64_t, int64_t>> dims;
            do {
                // Null lets the first bound settle the index type; the second bound is then
                // converted to that type.
                TScriptType* kt = nullptr;
                TScriptSlot lo = ConstExpr(kt);
                Expect("..");
                TScriptSlot hi = ConstExpr(kt);
                // Bounds are inclusive: 3..3 is one element, 5..4 is refused, and a dimension
                // holds at most 1048576 elements.
                if (hi.i < lo.i || hi.i - lo.i >= (1 << 20))
                    Fail("bad array bounds");
                dims.push_back({lo.i, hi.i});
            } while (Accept(","));
            Expect("]");
            ExpectKw("of");
            TScriptType* elem = ParseType();
            // Built from the last dimension outwards, each level becoming the element of the next.
            // For [0..1, 0..2] of a one-slot type the inner array has 3 elements in 3 slots and
            // the outer 2 elements in 6 slots. Only the outermost takes the declared name.
            for (size_t k = dims.size(); k-- > 0;) {
                int64_t count = dims[k].second - dims[k].first + 1;
                // The limit counts slots rather than elements and is tested at each level, so
                // nesting can't get around it.
                if (count * elem->Slots > (1 << 20))
                    Fail("array too large");
                TScriptType* t =
                    NewType(TScriptKind::StaticArray, k == 0 && !AName.empty() ? AName : "array", int(count * elem->Slots));
                t->Elem = elem;
                t->Lo = int32_t(dims[k].first);
                t->Count = int32_t(count);
                elem = t;
            }
            return elem;
        }
        ExpectKw("of");
        TScriptType* t = NewType(TScriptKind::DynArray, AName.empty() ? "array" : AName);
        t->Elem = ParseType();
        return t;
    }
    std::string n = ExpectIdent();
    TScriptType* t = FindType(n);
    if (!t)
        Fail("unknown type: " + n);
    return t;
}

// AType works both ways. Null on entry accepts a constant of whatever type and reports that type
// back; otherwise the value is converted to the type given. The result is a single slot.
TScriptSlot TScriptCompiler::Impl::ConstExpr(TScriptType*& AType) {
    TScriptFunc* saved = Fn;
    Fn = nullptr; // no code may be emitted: anything not constant fails
    TScriptExpr e;
    try {
        e = ParseSimple();
    } catch (...) {
        // Fn is put back on the error path as well, so the routine being compiled isn't lost on
        // the way out.
        Fn = saved;
        throw;
    }
    Fn = saved;
    if (e.Mode != TScriptExpr::emConst)
        Fail("constant expression expected");
    if (AType && AType != e.Type)
        e = Convert(std::move(e), AType);
    AType = e.Type;
    return e.K;
}

void TScriptCompiler::Impl::ParseConstSection() {
    while (Tok.Kind == TScriptTok::Ident && !IsKw("procedure") && !IsKw("function") && !IsKw("var") &&
           !IsKw("const") && !IsKw("type") && !IsKw("begin")) {
        std::string name = ExpectIdent();
        if (Accept(":")) {
            // A typed constant: a read-only variable with its first value.
            TScriptType* t = ParseType();
            Expect("=");
            TScriptType* kt = t;
            // The kinds let through are those whose value ConstExpr can deliver in one slot;
            // records, sets and arrays are refused.
            if (!t->IsOrdinal() && !t->IsFloat() && t->Kind != TScriptKind::String)
                Fail("typed constants of this type are not supported");
            TScriptSlot v = ConstExpr(kt);
            // Must precede AddGlobal: inside a routine the name would be declared in the local
            // scope, while the read-only mark below is set in the global one.
            if (Locals)
                Fail("typed constants are declared globally");
            AddGlobal(name, t, &v);
            Globals->Syms[name].ReadOnly = true;
        } else {
            Expect("=");
            // An untyped constant takes no storage. Its value lives in the symbol, with the type
            // of the expression.
            TScriptType* t = nullptr;
            TScriptSym sym;
            sym.Kind = TScriptSym::skConst;
            sym.Value = ConstExpr(t);
            sym.Type = t;
            Declare(name, sym);
        }
        Expect(";");
    }
}

// Global variables get their first value through the program's GlobalInit. Local ones get frame
// slots, and their first value is stored by code emitted ahead of the body, so it is set again at
// each call.
void TScriptCompiler::Impl::ParseVarSection(bool AGlobal) {
    while (Tok.Kind == TScriptTok::Ident && !IsKw("procedure") && !IsKw("function") && !IsKw("var") &&
           !IsKw("const") && !IsKw("type") && !IsKw("begin")) {
        std::vector<std::string> names;
        do
            names.push_back(ExpectIdent());
        while (Accept(","));
        Expect(":");
        TScriptType* t = ParseType();
        bool hasInit = false;
        TScriptSlot init;
        if (Accept("=")) {
            // The type is passed in, so the constant is converted once here and shared by the
            // names of the list.
            TScriptType* kt = t;
            if (!t->IsOrdinal() && !t->IsFloat() && t->Kind != TScriptKind::String)
                Fail("initial values of this type are not supported");
            init = ConstExpr(kt);
            hasInit = true;
        }
        for (auto& n : names) {
            if (AGlobal) {
                AddGlobal(n, t, hasInit ? &init : nullptr);
            } else {
                TScriptSym sym;
                sym.Kind = TScriptSym::skVar;
                sym.Type = t;
                sym.Slot = LocalTop;
                LocalTop += t->Slots;
                // Temporaries start above the locals, so their base moves up with each variable.
                // With LocalTop at 3, "a, b" of a one-slot type take slots 3 and 4, and
                // temporaries begin at 5.
                TempTop = LocalTop;
                Fn->FrameSize = std::max(Fn->FrameSize, LocalTop);
                MarkManaged(sym.Slot, t);
                Declare(n, sym);
                if (hasInit) {
                    TScriptExpr place = RegExpr(sym.Slot, t);
                    TScriptExpr v;
                    v.Mode = TScriptExpr::emConst;
                    v.Type = t;
                    v.K = init;
                    Store(place, v);
                }
            }
        }
        Expect(";");
    }
}

// No parentheses and empty parentheses mean the same. Slots are not given out here; ParseRoutine
// does that once it knows the result and self.
void TScriptCompiler::Impl::ParseParams(TScriptFunc* AFn, bool ANative) {
    if (!Accept("("))
        return;
    if (Accept(")"))
        return;
    AFn->Params.reserve(4); // most routines take a few: one allocation
    do {
        bool byRef = false, isConst = false;
        if (AcceptKw("var") || AcceptKw("out"))
            byRef = true;
        else if (AcceptKw("const") || AcceptKw("constref"))
            isConst = true;
        std::vector<std::string> names;
        do
            names.push_back(ExpectIdent());
        while (Accept(","));
        // A parameter passed by var or out may leave out its type and is then a Variant; others
        // must name one.
        TScriptType* t = tVariant;
        if (Accept(":"))
            t = ParseType();
        else if (!byRef)
            Fail("':' expected");
        bool hasDefault = false;
        TScriptSlot def;
        TScriptType* defType = nullptr;
        if (Accept("=")) {
            // For a Variant parameter the default keeps its own type, and DefaultType records it
            // for the conversion at the call. For other types the default is already converted
            // here.
            TScriptType* kt = t->Kind == TScriptKind::Variant ? nullptr : t;
            def = ConstExpr(kt);
            defType = kt;
            hasDefault = true;
        }
        for (auto& n : names) {
            TScriptParam p;
            p.Name = n;
            p.Type = t;
            // The host sees records where the caller keeps them.
            p.ByRef = byRef || (ANative && t->Kind == TScriptKind::Record);
            p.IsConst = isConst;
            p.HasDefault = hasDefault;
            p.Default = def;
            p.DefaultType = defType;
            AFn->Params.push_back(p);
        }
    } while (Accept(";"));
    Expect(")");
}

// Result type, parameter names, const and defaults don't count, so overloads can't differ in those
// alone. Types are compared by address: a type declared as another name for Double differs from
// Double.
static bool SameSignature(const TScriptFunc* A, const TScriptFunc* B) {
    if (A->Params.size() != B->Params.size() || A->SelfType != B->SelfType)
        return false;
    for (size_t k = 0; k < A->Params.size(); ++k)
        if (A->Params[k].Type != B->Params[k].Type || A->Params[k].ByRef != B->Params[k].ByRef)
            return false;
    return true;
}

// Parses a header, lays out the frame, links the routine to earlier declarations of its name and,
// unless it is native or only announced, compiles the body. Returns the routine that now stands
// for the declaration, which is the earlier object when this header completes one.
TScriptFunc* TScriptCompiler::Impl::ParseRoutine(bool AHeaderOnly, TScriptNativeFn ANative) {
    bool isFunction = IsKw("function");
    NextTok();
    auto fn = std::make_shared<TScriptFunc>();
    // Kept because a redeclaration is noticed only after the header has been read, when Tok has
    // moved on.
    const int line = Tok.Line, col = Tok.Col;
    fn->Name = Tok.Raw;
    std::string name = ExpectIdent();
    if (Accept(".")) {
        fn->SelfType = FindType(name);
        if (!fn->SelfType)
            Fail("unknown type: " + name);
        fn->Name = Tok.Raw;
        name = ExpectIdent();
    }
    ParseParams(fn.get(), ANative != nullptr);
    if (isFunction) {
        Expect(":");
        fn->Result = ParseType();
    }
    bool forward = false;
    Accept(";");
    // Only overload and forward are recorded. Calling conventions, inline and static are read and
    // have no effect.
    for (;;) {
        if (AcceptKw("overload"))
            fn->IsOverload = true;
        else if (AcceptKw("forward"))
            forward = true;
        else if (IsKw("static") || IsKw("inline") || IsKw("register") || IsKw("cdecl") || IsKw("stdcall"))
            NextTok();
        else
            break;
        Accept(";");
    }
    // Frame layout: result, self, parameters.
    fn->ResultSlots = fn->Result ? fn->Result->Slots : 0;
    // With one-slot values, a function with parameters a and b gets its result in slot 0, a in 1
    // and b in 2, and ParamEnd is 3. In a method self comes after the result and moves the
    // parameters up by one. A parameter by reference takes one slot whatever its type.
    int slot = fn->ResultSlots;
    if (fn->SelfType)
        ++slot;
    for (auto& p : fn->Params) {
        p.Slot = slot;
        slot += p.ByRef ? 1 : p.Type->Slots;
    }
    fn->ParamEnd = slot;
    fn->FrameSize = slot;

    // Find an earlier declaration this one completes, or add an overload.
    TScriptFunc* target = fn.get();
    std::vector<TScriptFunc*>* list = nullptr;
    if (fn->SelfType) {
        // Indexing creates an empty list for a new method name. It is then filled with a copy, so
        // changes made below don't reach the base unit.
        list = &Globals->Methods[{fn->SelfType, name}];
        if (list->empty())
            Globals->FindMethods(fn->SelfType, name, *list); // inherit the base unit's overloads
    } else {
        auto it = Globals->Syms.find(name);
        if (it == Globals->Syms.end()) {
            TScriptSym sym;
            sym.Kind = TScriptSym::skFunc;
            // The overload list is copied for the same reason. A name that the base uses for
            // something other than a routine can't become one here.
            if (const TScriptSym* outer = Globals->Parent ? Globals->Parent->Find(name) : nullptr;
                outer && outer->Kind == TScriptSym::skFunc)
                sym.Funcs = outer->Funcs; // overloads of the base unit stay visible
            else if (outer && outer->Kind != TScriptSym::skFunc)
                Fail("identifier redeclared: " + name);
            it = Globals->Syms.emplace(name, sym).first;
        } else if (it->second.Kind != TScriptSym::skFunc)
            Fail("identifier redeclared: " + name);
        list = &it->second.Funcs;
    }
    // Only a routine with neither body nor native can be completed. The earlier object is kept, so
    // the body compiles against its parameter names, result and frame; the new header is dropped.
    for (TScriptFunc* old : *list)
        if (SameSignature(old, fn.get()) && !old->Defined && !old->Native) {
            target = old;
            break;
        }
    if (target == fn.get()) {
        for (size_t k = 0; k < list->size(); ++k) {
            TScriptFunc* old = (*list)[k];
            if (!SameSignature(old, fn.get()))
                continue;
            // Membership in this program's Funcs tells an own routine from an inherited one. An
            // own duplicate is an error, an inherited one gives way.
            bool own = std::any_of(Prog->Funcs.begin(), Prog->Funcs.end(), [&](auto& f) { return f.get() == old; });
            if (own)
                FailAt(line, col, "routine redeclared: " + fn->Name);
            list->erase(list->begin() + long(k)); // a routine of the base unit is hidden by this one
            break;
        }
        // Funcs owns the routine while the overload list only points to it. It is listed before
        // its body is compiled, so the body can call it.
        Prog->Funcs.push_back(fn);
        list->push_back(fn.get());
        // The first overload of a name becomes the entry; later ones are still compiled but add no
        // second entry. Methods are not entries.
        if (!fn->SelfType && EntryNames.insert(name).second)
            Prog->Entries.push_back({name, fn.get()});
    }
    LastDeclared = target;
    if (ANative) {
        target->Native = ANative;
        target->Defined = true;
        return target;
    }
    if (AHeaderOnly || forward)
        return target;
    if (Locals)
        Fail("nested routines are not supported");
    BeginRoutine(target);
    FuncNameLower = name;
    while (!IsKw("begin")) {
        if (AcceptKw("var"))
            ParseVarSection(false);
        else if (AcceptKw("const"))
            ParseConstSection();
        else if (AcceptKw("type"))
            ParseTypeSection();
        else
            Fail("'begin' expected");
    }
    ParseBlock();
    Accept(";");
    EndRoutine();
    return target;
}

// Resets the per-routine state and opens a scope holding result, self and the parameters. A
// non-null Locals is what tells other methods that a body is being compiled.
void TScriptCompiler::Impl::BeginRoutine(TScriptFunc* AFn) {
    Fn = AFn;
    Fn->Code.clear();
    Fn->Pos.clear();
    // Room for a short routine's code at once rather than by doublings.
    Fn->Code.reserve(32);
    Fn->Pos.reserve(32);
    auto scope = std::make_shared<TScriptScope>();
    scope->Parent = Globals;
    FLocalsHolder = scope;
    Locals = scope.get();
    Managed.clear();
    Barrier = -1;
    ForVars.clear();
    Loops.clear();
    Tries.clear();
    Exits.clear();
    if (Fn->Result) {
        TScriptSym r;
        r.Type = Fn->Result;
        r.Slot = 0;
        // The result counts as managed while the body is compiled; EndRoutine leaves it out of the
        // slots to clear.
        Locals->Syms["result"] = r;
        MarkManaged(0, Fn->Result);
    }
    if (Fn->SelfType) {
        TScriptSym s;
        s.Type = Fn->SelfType;
        s.Slot = Fn->ResultSlots;
        s.ByRef = true;
        Locals->Syms["self"] = s;
    }
    for (auto& p : Fn->Params) {
        TScriptSym s;
        s.Type = p.Type;
        s.Slot = p.Slot;
        s.ByRef = p.ByRef;
        s.ReadOnly = p.IsConst;
        // Also refuses a parameter called result in a function or self in a method, since those
        // symbols are already there.
        if (Locals->Syms.count(p.Name))
            Fail("parameter redeclared: " + p.Name);
        Locals->Syms[p.Name] = s;
        // A slot by reference only points to the caller's value, so this routine must not clear
        // it.
        if (!p.ByRef)
            MarkManaged(p.Slot, p.Type);
    }
    LocalTop = TempTop = Fn->ParamEnd;
}

// Early exits are patched to the single RET at the end. Here() is taken before the Emit, so it is
// the index of that instruction.
void TScriptCompiler::Impl::EndRoutine() {
    int end = Here();
    for (int j : Exits)
        PatchJump(j, end);
    Emit(opRET);
    // Result slots are skipped because the caller reads them after the return; clearing them would
    // lose the value.
    for (int s : Managed)
        if (s >= Fn->ResultSlots)
            Fn->ManagedSlots.push_back(s);
    // Runs last, when no more code is emitted; an instruction added afterwards would have a null
    // label.
    const void* const* labels = ScriptOpLabels();
    for (auto& ins : Fn->Code)
        ins.Label = labels[ins.Op];
    Fn->Defined = true;
    Fn = nullptr;
    Locals = nullptr;
    FLocalsHolder.reset();
}

void TScriptCompiler::Impl::MarkManaged(int ASlot, TScriptType* AType) {
    if (!AType->HasManaged())
        return;
    // Marks the whole run even when a single field is managed: a three-slot record at slot 4 marks
    // 4, 5 and 6.
    for (int k = 0; k < AType->Slots; ++k)
        Managed.insert(ASlot + k);
}

// --- public face

TScriptCompiler::TScriptCompiler(std::shared_ptr<const TScriptUnit> ABase)
    : FImpl(std::make_unique<Impl>(std::move(ABase))) {
    // With a base, the built-in routines are already reachable through its scope.
    if (!FImpl->Base)
        ScriptDeclareBuiltins(*this);
}

TScriptCompiler::~TScriptCompiler() = default;

namespace {
// Turns a syntax error into false plus its text and position. Other exceptions pass through, and
// AErr is left unchanged on success.
template <class F> bool Guard(TScriptCompileError& AErr, F&& AWork) {
    try {
        AWork();
        return true;
    } catch (const TScriptSyntaxError& e) {
        AErr = {e.Text, e.Line, e.Col};
    }
    return false;
}
} // namespace

// Adds declarations to the same unit and may be called repeatedly. A routine announced as forward
// in one text can get its body in a later one, as missing bodies are checked only in Compile.
bool TScriptCompiler::addDelayedCode(std::string_view AText) {
    return Guard(FError, [&] {
        if (AText.size() > MaxSourceBytes)
            throw TScriptSyntaxError{"source too large", 1, 1};
        FImpl->Start(AText);
        FImpl->CompileDeclarations(false);
    });
}

bool TScriptCompiler::addGlobalVar(int32_t AValue, const std::string& AName) {
    return Guard(FError, [&] {
        TScriptSlot v;
        // Integers go into the i member and floating values into d; the declared type decides
        // which one is read later.
        v.i = AValue;
        FImpl->AddGlobal(Lower(AName), FImpl->tInt32, &v);
    });
}

bool TScriptCompiler::addGlobalVar(int64_t AValue, const std::string& AName) {
    return Guard(FError, [&] {
        TScriptSlot v;
        v.i = AValue;
        FImpl->AddGlobal(Lower(AName), FImpl->tInt64, &v);
    });
}

bool TScriptCompiler::addGlobalVar(double AValue, const std::string& AName) {
    return Guard(FError, [&] {
        TScriptSlot v;
        v.d = AValue;
        FImpl->AddGlobal(Lower(AName), FImpl->tDouble, &v);
    });
}

// Parses exactly one header and binds the native to it. With a null AFn the routine is only
// announced, and Compile fails unless a body follows.
bool TScriptCompiler::addGlobalFunc(std::string_view AHeader, TScriptNativeFn AFn) {
    return Guard(FError, [&] {
        FImpl->Start(AHeader);
        if (!FImpl->IsKw("procedure") && !FImpl->IsKw("function"))
            FImpl->Fail("routine header expected");
        FImpl->ParseRoutine(true, AFn);
        if (FImpl->Tok.Kind != TScriptTok::End)
            FImpl->Fail("end of header expected");
    });
}

const TScriptFunc* TScriptCompiler::LastDeclared() const { return FImpl->LastDeclared; }

// Acts on the routine declared last, so it has to follow its addGlobalFunc directly. It does
// nothing for a routine without a native.
void TScriptCompiler::SetLastInline(TScriptInline AInline) {
    if (FImpl->LastDeclared && FImpl->LastDeclared->Native)
        FImpl->LastDeclared->Inline = AInline;
}

// Finds only variables declared in this unit, so a symbol shared with the base is never altered.
// The value stays in its slot and SetGlobalValue can still change it.
bool TScriptCompiler::MakeConstant(const std::string& AName) {
    auto it = FImpl->Globals->Syms.find(Lower(AName));
    if (it == FImpl->Globals->Syms.end() || it->second.Kind != TScriptSym::skVar)
        return false;
    it->second.ReadOnly = true;
    return true;
}

bool TScriptCompiler::SetGlobalValue(const std::string& AName, double AValue) {
    std::string low = Lower(AName);
    const TScriptSym* s = FImpl->Globals->Find(low);
    if (!s || s->Kind != TScriptSym::skVar || !s->Global)
        return false;
    // Writes this program's own first values. A base global has the same slot number in the copy,
    // so the base and other units built on it keep theirs.
    TScriptSlot& slot = FImpl->Prog->GlobalInit[size_t(s->Slot)];
    if (s->Type->IsFloat())
        slot.d = AValue;
    else
        slot.i = int64_t(AValue);
    return true;
}

// Compiles the script on top of what was declared before, then requires a body or native for each
// routine of this program, including those from addDelayedCode.
bool TScriptCompiler::Compile(std::string_view ASource) {
    FDone.reset();
    bool ok = Guard(FError, [&] {
        if (FImpl->Compiled)
            throw TScriptSyntaxError{"a compiler compiles one script", 1, 1};
        // Set before parsing, so a failed attempt uses up the compiler too.
        FImpl->Compiled = true;
        if (ASource.size() > MaxSourceBytes)
            throw TScriptSyntaxError{"source too large", 1, 1};
        FImpl->Start(ASource);
        FImpl->CompileDeclarations(true);
        // Routines declared and never given a body cannot run.
        for (auto& f : FImpl->Prog->Funcs)
            if (!f->Defined)
                throw TScriptSyntaxError{"routine declared but not defined: " + f->Name, 1, 1};
    });
    if (ok)
        FDone = FImpl->Prog;
    return ok;
}

// Returns null until a Compile has succeeded, and again after a further Compile call, which clears
// FDone first.
const TScriptFunc* TScriptCompiler::getGlobalVar(const std::string& AName) const {
    return FDone ? FDone->Find(AName) : nullptr;
}

// Shares the program and scope rather than copying them, so declarations added to this compiler
// afterwards show up in the unit as well.
std::shared_ptr<const TScriptUnit> TScriptCompiler::Unit() {
    auto u = std::make_shared<TScriptUnit>();
    u->Program = FImpl->Prog;
    u->Scope = FImpl->Globals;
    return u;
}

} // namespace tarvo

#pragma once
// Inside the compiler: scopes, symbols, the expression form and the parser
// state shared by the declaration, expression and statement units.
#include "platform/script/uScriptCompiler.h"

#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace tarvo {

struct TScriptSym {
    enum TKind { skVar, skConst, skType, skFunc, skEnum } Kind = skVar;
    TScriptType* Type = nullptr;
    bool Global = false;
    bool ByRef = false; // var parameters and self: the slot holds a reference
    bool ReadOnly = false;
    int Slot = 0;
    TScriptSlot Value; // constants
    std::vector<TScriptFunc*> Funcs;
};

// A name with its hash, computed once for a look-up through every scope.
struct TScriptName {
    std::string_view Text;
    size_t Hash;
    explicit TScriptName(std::string_view AText) : Text(AText), Hash(std::hash<std::string_view>{}(AText)) {}
};
struct TScriptNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view AText) const { return std::hash<std::string_view>{}(AText); }
    size_t operator()(const TScriptName& AName) const { return AName.Hash; }
};
struct TScriptNameEq {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const { return A == B; }
    bool operator()(const TScriptName& A, std::string_view B) const { return A.Text == B; }
    bool operator()(std::string_view A, const TScriptName& B) const { return A == B.Text; }
};

struct TScriptScope {
    std::unordered_map<std::string, TScriptSym, TScriptNameHash, TScriptNameEq> Syms;
    std::map<std::pair<const TScriptType*, std::string>, std::vector<TScriptFunc*>> Methods;
    std::shared_ptr<const TScriptScope> Parent;
    const TScriptSym* Find(const std::string& AName) const { return Find(TScriptName(AName)); }
    const TScriptSym* Find(const TScriptName& AKey) const {
        for (const TScriptScope* s = this; s; s = s->Parent.get()) {
            auto it = s->Syms.find(AKey);
            if (it != s->Syms.end())
                return &it->second;
        }
        return nullptr;
    }
    void FindMethods(const TScriptType* AType, const std::string& AName, std::vector<TScriptFunc*>& AOut) const {
        for (const TScriptScope* s = this; s; s = s->Parent.get()) {
            auto it = s->Methods.find({AType, AName});
            if (it != s->Methods.end())
                AOut.insert(AOut.end(), it->second.begin(), it->second.end());
        }
    }
};

// An expression as compiled so far.
struct TScriptExpr {
    // emIdx: a number in a static array of a frame (or of the globals when
    // GlobalBase): Off is the array's first slot, Reg the index slot.
    enum TMode { emNone, emReg, emConst, emGlobal, emRef, emPtr, emIdx } Mode = emNone;
    TScriptType* Type = nullptr;
    int Reg = 0;    // emReg: slot; emGlobal: global index; emRef: slot with the reference; emPtr: slot with the pointer
    int Off = 0;    // emRef: offset in slots
    TScriptSlot K;  // emConst
    bool LValue = false;
    bool ReadOnly = false;
    bool GlobalBase = false;
    int32_t Lo = 0, Count = 0;
};

struct TScriptCompiler::Impl {
    // --- state
    std::shared_ptr<const TScriptUnit> Base;
    std::shared_ptr<TScriptProgram> Prog;
    std::shared_ptr<TScriptScope> Globals;
    TScriptScope* Locals = nullptr; // current routine's scope (parameters and locals), or nullptr
    std::shared_ptr<TScriptScope> FLocalsHolder;
    int GlobalCount = 0;

    // current routine
    TScriptFunc* Fn = nullptr;
    int LocalTop = 0, TempTop = 0;
    std::set<int> Managed;
    struct TLoop {
        std::vector<int> Breaks, Continues;
        int TryDepth;
    };
    std::vector<TLoop> Loops;
    struct TTry {
        bool Finally;
        std::vector<int> Jumps; // FINJ to patch with the finally start
    };
    std::vector<TTry> Tries;
    std::vector<std::pair<int, bool>> ForVars; // counters of the loops being compiled (slot, global)
    std::vector<int> Exits;
    int Nesting = 0;
    bool Compiled = false;
    TScriptFunc* LastDeclared = nullptr;
    std::unordered_set<std::string> EntryNames; // the names in Prog->Entries

    // tokens
    std::unique_ptr<TScriptLexer> Lex;
    TScriptToken Tok, Ahead;
    bool HasAhead = false;
    int PrevLine = 1, PrevCol = 1; // where the last consumed token starts: run-time errors point there

    // built-in types
    const std::unordered_map<std::string, TScriptType*, TScriptNameHash, TScriptNameEq>* BuiltinTypes = nullptr;
    TScriptType *tVoid, *tInt32, *tInt64, *tUInt32, *tUInt8, *tInt8, *tInt16, *tUInt16, *tBool, *tChar,
        *tSingle, *tDouble, *tString, *tPointer, *tVariant, *tNil;

    Impl(std::shared_ptr<const TScriptUnit> ABase);
    TScriptType* NewType(TScriptKind AKind, const std::string& AName, int ASlots = 1);
    TScriptType* FindType(const std::string& AName) const;

    // --- tokens
    void Start(std::string_view AText);
    void NextTok();
    const TScriptToken& Peek();
    // The first character decides most tests without a full comparison;
    // inline, so a written word's length is known where it is tested.
    [[gnu::always_inline]] static bool Same(const std::string& AText, const char* AWord) {
        const std::string_view w(AWord);
        return AText.size() == w.size() && AText[0] == w[0] && std::memcmp(AText.data(), w.data(), w.size()) == 0;
    }
    [[gnu::always_inline]] bool Is(const char* ASym) const { return Tok.Kind == TScriptTok::Sym && Same(Tok.Text, ASym); }
    [[gnu::always_inline]] bool IsKw(const char* AKw) const { return Tok.Kind == TScriptTok::Ident && Same(Tok.Text, AKw); }
    [[gnu::always_inline]] bool Accept(const char* ASym) {
        if (!Is(ASym))
            return false;
        NextTok();
        return true;
    }
    [[gnu::always_inline]] bool AcceptKw(const char* AKw) {
        if (!IsKw(AKw))
            return false;
        NextTok();
        return true;
    }
    [[gnu::always_inline]] void Expect(const char* ASym) {
        if (!Accept(ASym))
            FailExpected(ASym);
    }
    [[gnu::always_inline]] void ExpectKw(const char* AKw) {
        if (!AcceptKw(AKw))
            FailExpected(AKw);
    }
    [[noreturn]] void FailExpected(const char* AWord) const;
    std::string ExpectIdent();
    [[noreturn]] void Fail(const std::string& AText) const;
    [[noreturn]] void FailAt(int ALine, int ACol, const std::string& AText) const {
        throw TScriptSyntaxError{AText, ALine, ACol};
    }

    // --- declarations (uScriptCompiler.cpp)
    void CompileDeclarations(bool AAllowMain);
    void ParseTypeSection();
    void ParseConstSection();
    void ParseVarSection(bool AGlobal);
    TScriptType* ParseType(const std::string& AName = "");
    TScriptFunc* ParseRoutine(bool AHeaderOnly, TScriptNativeFn ANative);
    void ParseParams(TScriptFunc* AFn, bool ANative);
    int AddGlobal(const std::string& AName, TScriptType* AType, const TScriptSlot* AInit);
    void Declare(const std::string& AName, TScriptSym ASym);
    bool IsDeclaredHere(const std::string& AName) const;
    void BeginRoutine(TScriptFunc* AFn);
    void EndRoutine();
    TScriptSlot ConstExpr(TScriptType*& AType);

    // --- code (uScriptCompilerExpr.cpp)
    int Emit(TScriptOp AOp, int32_t a = 0, int32_t b = 0, int32_t c = 0);
    TScriptIns& Last() { return Fn->Code.back(); }
    int Here() const { return int(Fn->Code.size()); }
    void PatchJump(int AIns, int ATarget) {
        Fn->Code[size_t(AIns)].a = ATarget;
        if (ATarget == Here())
            Barrier = ATarget; // code here is reached by a jump: the last instruction is not the only writer
    }
    int Barrier = -1;
    int NewTemp(TScriptType* AType);
    void MarkManaged(int ASlot, TScriptType* AType);

    TScriptExpr ParseExpr();
    TScriptExpr ParseSimple();
    TScriptExpr ParseTerm();
    TScriptExpr ParseBinaryLevel(bool ATerm);
    // Counts nesting while alive; too deep a nesting is a compile error.
    struct TNest {
        Impl& C;
        explicit TNest(Impl& AC) : C(AC) {
            if (++C.Nesting > MaxNesting)
                C.Fail("nesting too deep");
        }
        ~TNest() { --C.Nesting; }
    };
    TScriptExpr ParseFactor();
    TScriptExpr ParseDesignator();
    TScriptExpr ParseSetLiteral();
    TScriptExpr Binary(const std::string& AOp, TScriptExpr L, TScriptExpr R);
    TScriptExpr Convert(TScriptExpr E, TScriptType* ATo, bool AExplicit = false);
    bool Compatible(const TScriptType* AFrom, const TScriptType* ATo, int* ACost) const;
    int ToReg(TScriptExpr& E);
    int ToNewReg(TScriptExpr& E);
    int AddrOf(TScriptExpr& E);
    void Store(TScriptExpr& APlace, TScriptExpr AValue);
    void MoveInto(int ASlot, TScriptType* AType, TScriptExpr& AValue);
    TScriptExpr Const(TScriptType* AType, int64_t AInt);
    TScriptExpr ConstF(TScriptType* AType, double AValue);
    TScriptExpr ConstS(const std::u16string& AText);
    TScriptExpr RegExpr(int ASlot, TScriptType* AType);
    TScriptExpr SymExpr(const std::string& AName, const TScriptSym& ASym);
    TScriptExpr Member(TScriptExpr E, const std::string& AName);
    TScriptExpr Index(TScriptExpr E);
    TScriptExpr CallFuncs(const std::vector<TScriptFunc*>& ACands, TScriptExpr* ASelf, const std::string& AName);
    TScriptExpr EmitCall(TScriptFunc* AFn, TScriptExpr* ASelf, std::vector<TScriptExpr>& AArgs);
    std::vector<TScriptExpr> ParseArgs(bool& AHadParens);
    bool TryIntrinsic(const std::string& AName, TScriptExpr& AOut, std::vector<TScriptExpr>* AArgs);
    TScriptExpr CastTo(TScriptType* AType);
    void CondJump(TScriptExpr E, bool AJumpIf, std::vector<int>& AFixups);
    TScriptExpr ToBoolValue(TScriptExpr E);

    // --- statements (uScriptCompilerStmt.cpp)
    void ParseBlock();
    void ParseStatement();
    void ParseStatementList(const char* AEnd1, const char* AEnd2 = nullptr);
    void ParseIf();
    void ParseWhile();
    void ParseRepeat();
    void ParseFor();
    void CloseLoop(const std::vector<int>& AToEnd, int AContinue);
    void ParseCase();
    void ParseTry();
    void EmitLeave(int ATryDepth, std::vector<int>& AFixups);
    void FreeTemps() { TempTop = LocalTop; }
    std::string FuncNameLower;
};

inline std::string Lower(const std::string& AText) {
    std::string s = AText;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// The run-time library (uScriptBuiltins.cpp): natives declared by header.
void ScriptDeclareBuiltins(TScriptCompiler& ACompiler);
// Rounding of the language: half to even.
int64_t ScriptRound(double AValue);

} // namespace tarvo

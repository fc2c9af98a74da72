#pragma once
// The compiler of the script language: one pass from text to the typed
// register bytecode of uScriptCode.h. Declarations are added in order
// (text, host variables, host routines by their header), then the user's
// script is compiled on top of them. A compiler may start from a unit that
// another compiler made (the host interface, compiled once per process):
// that unit is shared read-only and the new declarations go into a scope of
// their own.
//
// Source size and nesting are bounded; every error names line and column.
#include "platform/script/uScriptCode.h"
#include "platform/script/uScriptLexer.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct TScriptScope;

// What a finished compiler leaves for others to build on.
struct TScriptUnit {
    std::shared_ptr<TScriptProgram> Program;
    std::shared_ptr<TScriptScope> Scope;
};

struct TScriptCompileError {
    std::string Text;
    int Line = 0, Column = 0;
    std::string Message() const; // "text at line L, column C"
};

class TScriptCompiler {
  public:
    explicit TScriptCompiler(std::shared_ptr<const TScriptUnit> ABase = nullptr);
    ~TScriptCompiler();
    TScriptCompiler(const TScriptCompiler&) = delete;
    TScriptCompiler& operator=(const TScriptCompiler&) = delete;

    // Declarations (types, constants, routines with a body) as text,
    // compiled at once. False on an error (LastError).
    bool addDelayedCode(std::string_view AText);
    // A global variable holding a copy of a host value.
    bool addGlobalVar(int32_t AValue, const std::string& AName);
    bool addGlobalVar(int64_t AValue, const std::string& AName);
    bool addGlobalVar(double AValue, const std::string& AName);
    // A routine bound to native code, declared by its header text.
    bool addGlobalFunc(std::string_view AHeader, TScriptNativeFn AFn);
    // The routine that the last addGlobalFunc declared.
    const TScriptFunc* LastDeclared() const;
    // Lets the runner serve the last declared routine on a parameter's array.
    void SetLastInline(TScriptInline AInline);
    // Makes a global variable read-only for scripts.
    bool MakeConstant(const std::string& AName);
    // Gives a global of the base unit another first value in this program
    // (host values copied at each compilation).
    bool SetGlobalValue(const std::string& AName, double AValue);

    // Compiles the user's script, once per compiler. False on an error
    // (LastError); a failed compilation leaves no program.
    bool Compile(std::string_view ASource);
    // The compiled program (after a successful Compile), nullptr otherwise.
    std::shared_ptr<const TScriptProgram> Program() const { return FDone; }
    // A global procedure of the program by name, nullptr when none.
    const TScriptFunc* getGlobalVar(const std::string& AName) const;
    // This compiler's declarations as a base for other compilers.
    std::shared_ptr<const TScriptUnit> Unit();

    const TScriptCompileError& LastError() const { return FError; }

    static constexpr size_t MaxSourceBytes = 1 << 20;
    static constexpr int MaxNesting = 128;

  private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    std::shared_ptr<const TScriptProgram> FDone;
    TScriptCompileError FError;
};

} // namespace tarvo

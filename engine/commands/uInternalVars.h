#pragma once
// The variables of the internal command language: one process-wide table of
// named values (integer, float, string, patch, module, event), and the target
// patch of every sender, kept as the patch variable named by the decimal text
// of the sender's UID. Names are compared exactly; a name has one current type,
// and storing a value of another type changes it. Variables are never removed.
//
// Patch and module variables hold the object's identity stamp, resolved
// through the id registry each time they are read: a variable whose module or
// patch has gone reads as none, never as a freed object.
//
// Threads: every operation may be called from any thread; the table has one
// lock, held only while an entry is read or written (never while a command runs).
#include <atomic>
#include <cstdint>
#include <string>

namespace tarvo {

class TuModule;
class TuPatch;
struct TEVT;

enum TInternalVarType : int32_t {
    ivtInteger = 0,
    ivtFloat = 1,
    ivtString = 2,
    ivtPatch = 3,
    ivtModule = 4,
    ivtEvt = 0x7FFFFFFF
};

// Set by PROMPT_FOR_SAVE and INPUT_QUERY_LIST when the user cancels; the
// template runner clears it before a template and tests it before each line.
extern std::atomic<bool> TemplateCancelled;

// "%" followed by a name: the text value of that name; any other text itself.
std::string ExpandVariableToken(const std::string& Text);
// The string variable of that name, else the text of the event variable of that
// name, else the name itself.
std::string GetVariableText(const std::string& Name);
// The text's own value when it is an integer literal, else the integer
// variable of that name, else -1 ("Var not found  " traced unless empty).
int64_t GetIntegerVar(const std::string& Text);
// Float variable, event variable's first value, integer variable, integer
// literal, float literal, else 0 ("Var not found  " traced unless empty).
double GetFloatVar(const std::string& Text);
// The live module of the module variable of that name, or none.
TuModule* GetModuleVar(const std::string& Name);
// A copy of the event variable of that name into Out; false when there is none.
bool GetEvtVar(const std::string& Name, TEVT& Out);
// True when Name is an event variable.
bool IsEvtVar(const std::string& Name);
// The sender's live target patch, or none ("Var patch not found  " + UID).
TuPatch* GetTargetPatch(int64_t SenderUID);

void SetIntegerVar(const std::string& Name, int64_t Value);
void SetFloatVar(const std::string& Name, double Value);
void SetStringVar(const std::string& Name, const std::string& Value);
void SetEvtVar(const std::string& Name, const TEVT& Value);
void SetModuleVar(const std::string& Name, TuModule* Module);
void SetTargetPatchVar(int64_t SenderUID, TuPatch* Patch, bool Trace);
// SET_VAR: an integer literal value makes an integer variable, a float literal
// a float variable, anything else a string of text(Value) + text(Suffix).
void DoSetVar(const std::string& Name, const std::string& Value, const std::string& Suffix);

// Index of the variable with that name and type, -1 when none.
int32_t FindInternalVar(const std::string& Name, TInternalVarType Type);
// Index of the variable with that name (any type), appended empty when none;
// -1 for the empty name, under which nothing is kept.
int32_t AddInternalVar(const std::string& Name);
// The type of the variable of that name; false when there is none.
bool InternalVarType(const std::string& Name, TInternalVarType& Type);
int32_t InternalVarCount();

} // namespace tarvo

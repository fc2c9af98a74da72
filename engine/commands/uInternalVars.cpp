/*
 * Keeps the named variables of command lines in one table behind a lock, where a name holds one
 * current value, of the type last set. Setters store under the lock and print any answer after
 * releasing it; readers copy the value out instead of returning a pointer into the table. Modules
 * and patches are kept as identity stamps and looked up anew on each read, so a variable that
 * outlives its object reads as null. A sender's target patch lives in the same table and must be
 * set before GetTargetPatch can find it.
 */
#include "engine/commands/uInternalVars.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/services/uComponent.h"
#include "core/services/uIDList.h"
#include "engine/commands/uInternalCommandHost.h"
#include "engine/commands/uInternalMessageText.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

std::atomic<bool> TemplateCancelled{false};

namespace {

// Only the value that belongs to typ counts; fields left from an earlier type stay in place but
// are not read.
struct TInternalVar {
    std::string Name;
    TInternalVarType typ = ivtInteger;
    std::string ValueString;
    double ValueFloat = 0;
    int64_t ValueInteger = 0;
    int64_t ValuePatch = 0;  // identity stamp of the patch
    int64_t ValueModule = 0; // identity stamp of the module
    // Only a shortcut: GetModuleVar checks it against the module before relying on it, so a stale
    // index costs a search and nothing more.
    int32_t ModuleIndexHint = 0; // where the module stood in its patch when last read
    std::unique_ptr<TEVT> ValueEvt;
};

// The table in order of creation, with an index by name; the lock is held
// only inside the functions below.
struct TVarTable {
    std::mutex Lock;
    // Entries are neither removed nor reordered, so positions returned by FindInternalVar stay
    // valid. Pointers to entries do not: adding a variable may reallocate the vector, so none may
    // be kept past the lock.
    std::vector<TInternalVar> Vars;
    std::unordered_map<std::string, size_t> Index;

    // An empty argument is never a variable: a line with missing arguments
    // must not read what another line stored under the empty name.
    TInternalVar* Find(const std::string& Name) {
        if (Name.empty()) return nullptr;
        auto it = Index.find(Name);
        return it == Index.end() ? nullptr : &Vars[it->second];
    }
    TInternalVar* Find(const std::string& Name, TInternalVarType Type) {
        TInternalVar* v = Find(Name);
        return v && v->typ == Type ? v : nullptr;
    }
    // A value stored under the empty name goes nowhere.
    TInternalVar Scratch;
    // An existing entry comes back with its old type and value, so a setter must write both the
    // value and typ before it unlocks.
    TInternalVar& Add(const std::string& Name) {
        if (Name.empty()) {
            Scratch = {};
            return Scratch;
        }
        if (TInternalVar* v = Find(Name)) return *v;
        Index.emplace(Name, Vars.size());
        Vars.emplace_back();
        Vars.back().Name = Name;
        return Vars.back();
    }
};

TVarTable& Table() {
    static TVarTable* t = new TVarTable; // kept to the very end of the process
    return *t;
}

void ConsoleLine(const std::string& S) {
    CommandAnswer(S);
}

// Gives null for stamp 0, a stamp not found in the registry, a component marked destroyed or one
// of another class, so callers need a single null test.
template <class C> C* Resolve(int64_t Stamp) {
    if (Stamp == 0) return nullptr;
    TuIDList* reg = GetGlobalIDList();
    TuComponent* c = reg ? reg->FindByOriginalUID(Stamp) : nullptr;
    if (!c || c->IsDestroyed()) return nullptr;
    return dynamic_cast<C*>(c);
}

} // namespace

int32_t FindInternalVar(const std::string& Name, TInternalVarType Type) {
    TVarTable& t = Table();
    std::lock_guard g(t.Lock);
    TInternalVar* v = t.Find(Name, Type);
    return v ? int32_t(v - t.Vars.data()) : -1;
}

int32_t AddInternalVar(const std::string& Name) {
    TVarTable& t = Table();
    std::lock_guard g(t.Lock);
    if (Name.empty()) return -1;
    TInternalVar& v = t.Add(Name);
    return int32_t(&v - t.Vars.data());
}

bool InternalVarType(const std::string& Name, TInternalVarType& Type) {
    TVarTable& t = Table();
    std::lock_guard g(t.Lock);
    TInternalVar* v = t.Find(Name);
    if (v) Type = v->typ;
    return v != nullptr;
}

int32_t InternalVarCount() {
    TVarTable& t = Table();
    std::lock_guard g(t.Lock);
    return int32_t(t.Vars.size());
}

// Text that names no string or Evt variable comes back unchanged, which lets callers pass literals
// and names alike; an integer variable N therefore yields "N", not its number.
std::string GetVariableText(const std::string& Name) {
    TVarTable& t = Table();
    std::lock_guard g(t.Lock);
    if (TInternalVar* v = t.Find(Name, ivtString)) return v->ValueString;
    if (TInternalVar* v = t.Find(Name, ivtEvt); v && v->ValueEvt) return v->ValueEvt->GetText();
    return Name;
}

// With NAME holding "hello", "%NAME" gives "hello" while plain "NAME" stays as it is; if NAME is
// unknown, "%NAME" gives "NAME" without the sign.
std::string ExpandVariableToken(const std::string& Text) {
    if (Text.empty() || Text[0] != '%') return Text;
    return GetVariableText(Text.substr(1));
}

int64_t GetIntegerVar(const std::string& Text) {
    int64_t lit = 0;
    // The literal is tried first, so "12" is 12 even if a variable has that name; GetFloatVar
    // tries variables first.
    if (InternalIntegerLiteral(Text, lit)) return lit;
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        if (TInternalVar* v = t.Find(Text, ivtInteger)) return v->ValueInteger;
    }
    // Printed after the lock is released: an OnAnswer hook may read variables, and one thread must
    // not lock a std::mutex twice.
    if (!Text.empty()) ConsoleLine("Var not found  " + Text);
    return -1;
}

double GetFloatVar(const std::string& Text) {
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        if (TInternalVar* v = t.Find(Text, ivtFloat)) return v->ValueFloat;
        if (TInternalVar* v = t.Find(Text, ivtEvt); v && v->ValueEvt) return v->ValueEvt->GetValue();
        if (TInternalVar* v = t.Find(Text, ivtInteger)) return double(v->ValueInteger);
    }
    int64_t i = 0;
    if (InternalIntegerLiteral(Text, i)) return double(i);
    double f = 0;
    if (InternalFloatLiteral(Text, f)) return f;
    if (!Text.empty()) ConsoleLine("Var not found  " + Text);
    return 0;
}

TuModule* GetModuleVar(const std::string& Name) {
    int64_t stamp = 0;
    int32_t hint = 0;
    {
        // Stamp and hint are copied so that the registry and the patch are searched without
        // holding the table's lock.
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        TInternalVar* v = t.Find(Name, ivtModule);
        if (!v) return nullptr;
        stamp = v->ValueModule;
        hint = v->ModuleIndexHint;
    }
    TuModule* m = Resolve<TuModule>(stamp);
    // A module taken out of its patch lingers until the patch's list is
    // rebuilt: it is gone for the commands already.
    auto* p = m ? dynamic_cast<TuPatch*>(m->Patch()) : nullptr;
    if (!p) return nullptr;
    if (p->findModuleByIndex(hint) == m) return m;
    const int32_t at = p->findModuleIndexByModule(m);
    if (at < 0) return nullptr;
    TVarTable& t = Table();
    std::lock_guard g(t.Lock);
    // The variable is looked up again because it may have been set to another module, or the
    // vector reallocated, while the lock was free; the new index is stored only if the stamp is
    // still the same.
    if (TInternalVar* v = t.Find(Name, ivtModule); v && v->ValueModule == stamp) v->ModuleIndexHint = at;
    return m;
}

bool GetEvtVar(const std::string& Name, TEVT& Out) {
    TVarTable& t = Table();
    std::lock_guard g(t.Lock);
    TInternalVar* v = t.Find(Name, ivtEvt);
    if (!v || !v->ValueEvt) return false;
    v->ValueEvt->copyto(Out);
    Out.FlowType = v->ValueEvt->FlowType;
    return true;
}

bool IsEvtVar(const std::string& Name) {
    return FindInternalVar(Name, ivtEvt) >= 0;
}

TuPatch* GetTargetPatch(int64_t SenderUID) {
    const std::string name = std::to_string(SenderUID);
    int64_t stamp = 0;
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        if (TInternalVar* v = t.Find(name, ivtPatch)) stamp = v->ValuePatch;
    }
    // A missing variable and one set to a null patch both leave stamp 0 and end in the same
    // message.
    TuPatch* p = Resolve<TuPatch>(stamp);
    if (!p) ConsoleLine("Var patch not found  " + name);
    return p;
}

void SetIntegerVar(const std::string& Name, int64_t Value) {
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        TInternalVar& v = t.Add(Name);
        v.ValueInteger = Value;
        v.typ = ivtInteger;
    }
    ConsoleLine("SET_VAR integer  " + Name + "=" + std::to_string(Value));
}

void SetFloatVar(const std::string& Name, double Value) {
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        TInternalVar& v = t.Add(Name);
        v.ValueFloat = Value;
        v.typ = ivtFloat;
    }
    ConsoleLine("SET_VAR float  " + Name + "=" + FloatToStrGeneral(Value, 15));
}

void SetStringVar(const std::string& Name, const std::string& Value) {
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        TInternalVar& v = t.Add(Name);
        v.ValueString = Value;
        v.typ = ivtString;
    }
    ConsoleLine("SET_VAR String  " + Name + "=" + Value);
}

void SetEvtVar(const std::string& Name, const TEVT& Value) {
    std::string values;
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        TInternalVar& v = t.Add(Name);
        if (!v.ValueEvt) v.ValueEvt = std::make_unique<TEVT>(nullptr, 1);
        Value.copyto(*v.ValueEvt);
        v.ValueEvt->FlowType = Value.FlowType;
        v.typ = ivtEvt;
        if (IsConsoleTraceOn())
            for (int32_t i = 0; i < Value.Flen; ++i)
                values += " " + FloatToStrGeneral(Value.Pvalue[i], 7);
    }
    ConsoleLine("SET_VAR Evt  " + Name + "=" + values);
}

void SetModuleVar(const std::string& Name, TuModule* Module) {
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        TInternalVar& v = t.Add(Name);
        // A null module stores stamp 0, which GetModuleVar resolves to null.
        v.ValueModule = Module ? Module->OriginalUID.load() : 0;
        v.typ = ivtModule;
    }
    if (Module)
        ConsoleLine("SET_VAR module  " + Name + "=" + Module->ClassName() + "  " + Module->ModuleUserName());
}

void SetTargetPatchVar(int64_t SenderUID, TuPatch* Patch, bool Trace) {
    // UID 42 becomes the name "42", so each sender has its own target patch.
    const std::string name = std::to_string(SenderUID);
    {
        TVarTable& t = Table();
        std::lock_guard g(t.Lock);
        TInternalVar& v = t.Add(name);
        v.ValuePatch = Patch ? Patch->OriginalUID.load() : 0;
        v.typ = ivtPatch;
    }
    if (Patch && Trace) {
        const std::string f = Patch->GetFileName();
        ConsoleLine("SET_VAR patch  " + name + "=" + (f.empty() ? std::string("noname") : f));
    }
}

// The form of Value picks the type: "$10" stores the integer 16, "2.5" a float, and other text a
// string. For a string, Value and Suffix are each replaced by a variable's text when they name
// one: with A holding "ab" and no variable C, Value "A" and Suffix "C" store "abC". Suffix is
// ignored for numbers.
void DoSetVar(const std::string& Name, const std::string& Value, const std::string& Suffix) {
    int64_t i = 0;
    double f = 0;
    if (InternalIntegerLiteral(Value, i))
        SetIntegerVar(Name, i);
    else if (InternalFloatLiteral(Value, f))
        SetFloatVar(Name, f);
    else
        SetStringVar(Name, GetVariableText(Value) + GetVariableText(Suffix));
}

} // namespace tarvo

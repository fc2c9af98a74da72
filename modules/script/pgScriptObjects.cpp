// The script's reach outside its module: any object of its patch or
// workspace by dotted address, and named data buses.
//
// Objects are written from whichever thread runs the procedure, so the
// target's value event is read and written under the event's own lock and
// the target's callback goes through the control framework (posted unless
// the target asks for a direct one). Every setter compares first, so the same
// value written twice runs the target's callback once.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "core/model/uGlobals.h"
#include "engine/modules/uObjectAccess.h"
#include "engine/structure/uBusRegistry.h"
#include "modules/script/pgScript.h"
#include "modules/script/pgScriptParams.h"

namespace tarvo {

namespace {

using R = TScriptHostRoutine;

// Unknown addresses traced per compilation; past this, further ones stay quiet.
constexpr size_t MaxTracedMissingObjects = 1024;

// Turns a script variant into the object framework's variant. A null pointer becomes the integer
// 0, script text is converted from UTF-16 to UTF-8, and a kind other than float or string is read
// from the integer field.
TVariant ToVariant(const TScriptVariant* V) {
    if (!V) return TVariant::Integer(0);
    switch (V->VarKind) {
    case TScriptVariant::vkFloat:
        return TVariant::Float(V->D);
    case TScriptVariant::vkString:
        return TVariant::Text(ScriptUtf16To8(V->S));
    default:
        return TVariant::Integer(V->I);
    }
}

// A number equals a number by value; anything involving a text by its text.
bool SameVariant(const TVariant& A, const TVariant& B) {
    double a = 0, b = 0;
    // Integer 1 and float 1.0 are equal here. As soon as one side is a text, both are compared as
    // texts, so the way a number is written out decides.
    if (A.Kind() != TVariant::vkText && B.Kind() != TVariant::vkText && A.AsFloat(a) && B.AsFloat(b))
        return a == b;
    return A.AsText() == B.AsText();
}

// Hands a value back in the script variant kind nearest to its own. Kinds that are neither float
// nor text go through a double to a 64-bit integer, which is exact for whole numbers up to 2 to
// the power of 53.
void ResultVariant(TScriptHostCall& C, const TVariant& V) {
    switch (V.Kind()) {
    case TVariant::vkFloat: {
        double d = 0;
        V.AsFloat(d);
        C.ResultVariantFloat(d);
        break;
    }
    case TVariant::vkText:
        C.ResultVariantStr(V.AsText());
        break;
    default: {
        double d = 0;
        V.AsFloat(d);
        C.ResultVariantInt(int64_t(d));
        break;
    }
    }
}

// Keeps a MIDI data byte in its 7-bit range: 200 becomes 127 and -5 becomes 0. A plain cast would
// turn 200 into a byte with the status bit set.
uint8_t Clamp7(int32_t v) {
    return uint8_t(std::clamp(v, 0, 127));
}

} // namespace

bool TpgScript::FindScriptObject(const std::string& AName, TObjectRef& ARef) {
    ARef = ResolveObject(this, AName);
    if (!ARef.Entry) {
        // While a document is being loaded or saved, a missing object is neither traced nor
        // counted, so it does not use up its single trace at a moment when the object may not
        // exist yet.
        if (TarvoSettings.LoadingOrSaving.IsOn()) return false;
        // One trace per address: a script that polls a missing object every block stays readable.
        auto it = FMissingObjects.find(AName);
        // A known missing address only raises its counter. A new one is stored and traced while
        // the table has room, which also keeps the table from growing with addresses a script
        // makes up.
        if (it != FMissingObjects.end())
            ++it->second;
        else if (FMissingObjects.size() < MaxTracedMissingObjects) {
            FMissingObjects.emplace(AName, 1);
            ScriptError(AName, "object not found");
        }
        return false;
    }
    // An entry that was found but is not valid gives false without a trace; callers treat it like
    // a missing object.
    return ARef.Entry->IsValid();
}

void TpgScript::ObjectRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    switch (ARoutine) {
    case R::FindObject: {
        // The shared pointer keeps the object list alive for the length of the call. Without a
        // workspace list both routines return an empty text.
        const std::shared_ptr<TuTarvoObject> D = WorkspaceObjects(this);
        C.ResultStr(D ? D->FindObject(C.Str(0)) : std::string());
        return;
    }
    case R::GetObjectsListHash: {
        const std::shared_ptr<TuTarvoObject> D = WorkspaceObjects(this);
        C.ResultStr(D ? D->HashString() : std::string());
        return;
    }
    case R::ObjectExists:
        // Resolves the address directly and not through FindScriptObject, so asking whether an
        // object exists leaves no "object not found" trace.
        C.ResultBool(ResolveObject(this, C.Str(0)).Entry != nullptr);
        return;
    default:
        break;
    }

    const std::string name = C.Str(0);
    TObjectRef ref;
    if (!FindScriptObject(name, ref)) {
        // A length of -1 tells the script that there is no object, as distinct from 0 for an empty
        // one. Other readers leave their result unset here.
        if (ARoutine == R::GetObjectLength) C.ResultInt(-1);
        return;
    }
    // E refers to the entry held by ref, so ref has to stay in scope and unchanged for as long as
    // E is used, including in the lambdas below.
    const TChild& E = *ref.Entry;
    // Settings lines above 0 apply through the setting's own setter, which reports itself.
    const bool direct = E.LSettingIndex <= 0;
    auto missing = [&](const char* AMessage) { ScriptError(name, AMessage); };
    // An element index a script may use: negative ones are ignored, huge ones refused.
    auto elementOk = [&](int32_t AIndex) {
        // A negative index is dropped silently, one at or past the limit with a warning. The
        // largest index accepted is MaxScriptParamElements - 1.
        if (AIndex < 0) return false;
        if (AIndex >= MaxScriptParamElements) {
            ScriptWarning(name,
                          "index " + std::to_string(AIndex) + " is past the elements an object may hold");
            return false;
        }
        return true;
    };

    switch (ARoutine) {
    case R::SetObject: {
        const TVariant v = ToVariant(C.Variant(1));
        // Returning early on an equal value spares the target its callback when a script writes
        // the same value in every block.
        if (SameVariant(E.GetValueVariant(), v)) return;
        E.SetValueVariant(v);
        if (direct) E.doCallback();
        return;
    }
    case R::SetObjectFloat:
    case R::SetObjectInteger:
    case R::SetObjectColor: {
        const bool isFloat = ARoutine == R::SetObjectFloat, isInt = ARoutine == R::SetObjectInteger;
        // The three routines share this path. An integer is stored as a float, which is exact up
        // to 16777216; 16777217 would be stored as 16777216. A colour is kept as raw bits and does
        // not use f.
        const float f = isFloat ? ScriptToFloat(C.Float(1)) : float(C.Int(1));
        const int32_t i = C.Int(1);
        const uint32_t bits = C.UInt(1);
        // Starts as false, so if the event is not visited nothing is written and no callback runs.
        bool differs = false;
        WithObjectEvent(E, [&](TEVT& ev) {
            const uint32_t cur = ObjectCellAt(ev, 0);
            // Cells hold raw 32-bit patterns. The float view is needed for the number routines,
            // and an empty event counts as 0.
            const float curf = ev.Flen > 0 ? std::bit_cast<float>(cur) : 0.0f;
            if (isFloat)
                differs = curf < f || curf > f;
            else if (isInt)
                differs = int32_t(std::nearbyint(curf)) != i;
            else
                differs = ev.Flen <= 0 || cur != bits;
        });
        if (!differs) return;
        // A settings line takes the value through its setter as a typed variant. The raw cell
        // write and the callback below are for the other objects.
        if (!direct) {
            E.SetValueVariant(isFloat ? TVariant::Float(f)
                              : isInt ? TVariant::Integer(i)
                                      : TVariant::Cardinal(bits));
            return;
        }
        // The event is locked a second time for the write, and the callback is called after the
        // lock has been released. For a number the length is set to 1, so an array target ends up
        // with a single element.
        WithObjectEvent(E, [&](TEVT& ev) {
            if (isFloat || isInt) ev.setLen(1);
            PutObjectCell(ev, 0, isFloat || isInt ? std::bit_cast<uint32_t>(f) : bits);
        });
        E.doCallback();
        return;
    }
    case R::SetObjectArray:
    case R::SetObjectArrayColor: {
        const int32_t index = C.Int(1);
        const uint32_t bits =
            ARoutine == R::SetObjectArray ? std::bit_cast<uint32_t>(ScriptToFloat(C.Float(2))) : C.UInt(2);
        // elementOk is called just for its warning; the write is given up before the event is
        // locked.
        if (index >= MaxScriptParamElements) {
            elementOk(index);
            return;
        }
        bool changed = false;
        const bool has = WithObjectEvent(E, [&](TEVT& ev) {
            if (index < 0) return;
            // Must be worked out before the cell is written. The length test comes first so that
            // RawCell is not asked for a cell past the end; an index past the length counts as a
            // change whatever the bits are.
            changed = index >= ev.Flen || ev.RawCell(index) != bits;
            PutObjectCell(ev, index, bits);
        });
        if (!has)
            missing(ARoutine == R::SetObjectArray ? "no float value found" : "no uint32 value found");
        else if (changed)
            E.doCallback();
        return;
    }
    case R::SetObjectMIDI: {
        const int32_t index = C.Int(1);
        const TScriptMidi m = C.Midi(2);
        // The cell packs channel, message and two data bytes in this order, and GetObjectMIDI
        // unpacks them in the same order. Only the data bytes are clamped; channel and message are
        // cut to 8 bits.
        const TMIDI cell{uint8_t(m.Channel), uint8_t(m.Msg), Clamp7(m.Data1), Clamp7(m.Data2)};
        uint32_t bits;
        std::memcpy(&bits, &cell, 4);
        const bool ok = index < 0 || elementOk(index);
        if (!WithObjectEvent(E, [&](TEVT& ev) {
                if (ok) PutObjectCell(ev, index, bits);
            }))
            missing("no MIDI value found");
        return;
    }
    case R::SetObjectTrigger:
        E.SetValueVariant(TVariant::Integer(1));
        return;
    case R::SetObjectString: {
        const std::string v = C.Str(1);
        // Compared as text, so writing "5" does nothing when the object's value already reads as
        // "5".
        if (E.GetValueVariant().AsText() == v) return;
        E.SetValueVariant(TVariant::Text(v));
        if (direct) E.doCallback();
        return;
    }
    case R::GetObject:
        ResultVariant(C, E.GetValueVariant());
        return;
    case R::GetObjectFloat:
    case R::GetObjectInteger: {
        float v = 0;
        WithObjectEvent(E, [&](TEVT& ev) { v = ev.Flen > 0 ? ev.Pvalue[0] : 0.0f; });
        if (ARoutine == R::GetObjectFloat)
            C.ResultSingle(v);
        else
            C.ResultInt(int32_t(std::nearbyint(v)));
        return;
    }
    case R::GetObjectArray:
    case R::GetObjectArrayColor:
    case R::GetObjectColor:
    case R::GetObjectMIDI: {
        // The colour of an object is its element 0, so that routine has no index argument to read.
        const int32_t index = ARoutine == R::GetObjectColor ? 0 : C.Int(1);
        uint32_t bits = 0;
        if (!WithObjectEvent(E, [&](TEVT& ev) { bits = ObjectCellAt(ev, index); })) {
            if (ARoutine == R::GetObjectArray) missing("no array value found");
            if (ARoutine == R::GetObjectArrayColor) missing("no color array value found");
            if (ARoutine == R::GetObjectMIDI) missing("no MIDI value found");
            // A colour read without an event goes on and returns 0; the other three have traced
            // the reason and return no result.
            if (ARoutine != R::GetObjectColor) return;
        }
        if (ARoutine == R::GetObjectArray)
            C.ResultSingle(std::bit_cast<float>(bits));
        else if (ARoutine == R::GetObjectMIDI) {
            // Unpacks the four bytes as SetObjectMIDI stored them: channel, message, data 1, data
            // 2.
            uint8_t b[4];
            std::memcpy(b, &bits, 4);
            C.ResultMidi({b[0], b[1], b[2], b[3]});
        } else
            C.ResultBits32(bits);
        return;
    }
    case R::GetObjectString:
        C.ResultStr(E.GetValueVariant().AsText());
        return;
    case R::GetObjectLength: {
        int32_t len = -1;
        if (!WithObjectEvent(E, [&](TEVT& ev) { len = ev.Flen; })) missing("no length value found");
        C.ResultInt(len);
        return;
    }
    case R::SetObjectLength: {
        // Anything below -1 is treated as -1. The limit is tested on the last index, so a length
        // of exactly MaxScriptParamElements passes, while 0 and -1 need no test.
        const int32_t l = std::max(C.Int(1), -1);
        if (l > 0 && !elementOk(l - 1)) return;
        if (!WithObjectEvent(E, [&](TEVT& ev) { ev.setLen(l); })) {
            missing("no length value found");
            return;
        }
        E.doCallback();
        return;
    }
    default:
        return;
    }
}

// ---- Buses -----------------------------------------------------------------------------------

int32_t TpgScript::ScriptBusIndex(const std::string& AName) {
    // Reads use the name as writes do (trimmed, upper-cased), so both reach the same bus.
    const std::string key = BusName(AName);
    // The cache spares a registry search on each access. Its entries can outlive a bus, which is
    // why BusRoutine drops an entry when an operation on it fails.
    if (auto it = busesDic.find(key); it != busesDic.end()) return it->second;
    int32_t index = FindBusIndex(key);
    // A name that is not registered yet is added, and this holds for reading as well as writing,
    // so a script may read a bus before anything has written to it.
    if (index < 0) index = AddBus(nullptr, key, gvData, 1, true);
    // A failed creation is not cached, so the next call tries again.
    if (index >= 0) busesDic[key] = index;
    return index;
}

void TpgScript::BusRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    const std::string name = C.Str(0);
    const int32_t index = ScriptBusIndex(name);
    // A failed operation drops the cached index: a bus deleted and made again is found anew.
    auto forget = [&] {
        // The cache is keyed by the normalised name, so the script's own spelling has to go
        // through BusName again to hit the entry.
        if (index >= 0) busesDic.erase(BusName(name));
    };
    switch (ARoutine) {
    case R::GetBusFloat:
    case R::GetBusArray: {
        const int32_t e = ARoutine == R::GetBusFloat ? 0 : C.Int(1);
        float v = 0;
        // EVTtmp is a member that serves as a scratch event here, so its contents last only until
        // the next use. When the read fails, the script gets 0.
        if (GetBusEVT(index, 0, EVTtmp))
            v = EVTtmp.GetArrayValue(e);
        else
            forget();
        if (ARoutine == R::GetBusFloat)
            C.ResultFloat(v);
        else
            C.ResultSingle(v);
        return;
    }
    case R::SetBusFloat:
    case R::SetBusArray: {
        const int32_t e = ARoutine == R::SetBusFloat ? 0 : C.Int(1);
        const float v = ScriptToFloat(C.Float(ARoutine == R::SetBusFloat ? 1 : 2));
        if (e < 0) return; // ignored, as the bus ignores it
        // No retry is made in this call: the value is lost, and the next call looks the bus up
        // anew.
        if (!SetBusValueAt(index, 0, e, v)) forget();
        return;
    }
    default:
        return;
    }
}

} // namespace tarvo

/*
 * Plays the script host in memory: HostRoutine takes a routine and its arguments, then changes
 * Params, a string list or a result, or records text in Lines and Messages for a test to compare.
 * A script's parameter handle is an index into Params, so CreateParam has to run before the other
 * parameter routines find anything. Array elements can be reached in two ways that share the same
 * storage: through the array that ParamArray returns, or through the element cases of HostRoutine
 * when it returns null.
 */
#pragma once
// A host for scripts that keeps parameters as float arrays, string lists as
// vectors and the written lines, so that tests see what scripts did.
#include "platform/script/uScriptHostInterface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::test {

// Growing Data can move its storage, so a pointer from HostData holds only until the next resize.
// The length counts floats, not bytes.
struct TFakeArray : TScriptHostArray {
    std::vector<float> Data;
    float* HostData() override { return Data.data(); }
    int32_t HostLength() override { return int32_t(Data.size()); }
};

struct TFakeList : TScriptHostObject {
    std::vector<std::string> Items;
};

struct TFakeParam {
    std::string Caption;
    int Type = 0;
    // Each new parameter makes its own array, but a copied one shares it. The array stays at its
    // address when Params grows and moves its elements.
    std::shared_ptr<TFakeArray> Array = std::make_shared<TFakeArray>();
    std::string Text;
    bool Input = true, Output = true;
};

class TFakeHost : public TScriptHost {
  public:
    std::vector<TFakeParam> Params;
    std::vector<std::string> Lines;
    std::vector<std::string> Messages;
    // Counts entries into HostRoutine; handing out an array through ParamArray does not add to it.
    int Calls = 0;
    bool Direct = true; // give the runner the parameters' arrays

    TScriptHostArray* ParamArray(int32_t AParam) override {
        if (!Direct || AParam < 0 || AParam >= int32_t(Params.size()))
            return nullptr;
        return Params[size_t(AParam)].Array.get();
    }

    void HostRoutine(TScriptHostRoutine R, TScriptHostCall& C) override {
        ++Calls;
        using HR = TScriptHostRoutine;
        // Turns argument k into a parameter, or null when the index is out of range. The pointer
        // goes into Params, so it must not be kept across a CreateParam.
        auto param = [&](int k) -> TFakeParam* {
            int i = C.Int(k);
            return i >= 0 && i < int(Params.size()) ? &Params[size_t(i)] : nullptr;
        };
        switch (R) {
        case HR::Writeln:
            // Two arguments are joined without a separator, so 'a' and 'b' become "ab".
            Lines.push_back(C.Count() == 2 ? C.Str(0) + C.Str(1) : C.Str(0));
            break;
        case HR::CreateParam: {
            TFakeParam p;
            p.Caption = C.Str(0);
            p.Type = C.Int(1);
            // A new parameter starts with one zero element, so its value can be read and set
            // before any SetLength.
            p.Array->Data.assign(1, 0.f);
            // Without a third argument both directions stay on. Otherwise 0 is input, 1 output and
            // 2 both; another value such as 3 turns both off.
            if (C.Count() > 2) {
                p.Input = C.Int(2) == 0 || C.Int(2) == 2;
                p.Output = C.Int(2) == 1 || C.Int(2) == 2;
            }
            Params.push_back(std::move(p));
            // The size is read after the push, so the first parameter gets 0.
            C.ResultInt(int64_t(Params.size()) - 1);
            break;
        }
        case HR::SetValue:
            // Element 0 doubles as the parameter's single value; with length zero the write is
            // dropped.
            if (auto* p = param(0); p && !p->Array->Data.empty())
                p->Array->Data[0] = float(C.Float(1));
            break;
        case HR::GetValue:
            if (auto* p = param(0); p && !p->Array->Data.empty())
                C.ResultSingle(p->Array->Data[0]);
            break;
        case HR::SetStringValue:
            if (auto* p = param(0))
                p->Text = C.Str(1);
            break;
        case HR::GetStringValue:
            if (auto* p = param(0))
                C.ResultStr(p->Text);
            break;
        case HR::GetLength:
            if (auto* p = param(0))
                C.ResultInt(int64_t(p->Array->Data.size()));
            break;
        case HR::SetLength:
            // Elements below the new length keep their values and added ones are zero; a negative
            // length is ignored.
            if (auto* p = param(0); p && C.Int(1) >= 0)
                p->Array->Data.resize(size_t(C.Int(1)));
            break;
        case HR::GetdataPointer:
            if (auto* p = param(0); p && !p->Array->Data.empty())
                C.ResultPointer(p->Array);
            break;
        case HR::SetDataArrayValue:
            // Past the length only room is reserved (not seen by readers): nothing to keep here.
            if (auto* p = param(0); p && C.Int(1) >= 0 && size_t(C.Int(1)) < p->Array->Data.size()) {
                // Copies the bits instead of converting a number: a colour such as $FF112233 has
                // more significant bits than a float can hold and would be rounded.
                uint32_t bits = C.Bits32(2);
                std::memcpy(&p->Array->Data[size_t(C.Int(1))], &bits, 4);
            }
            break;
        case HR::GetDataArrayValue: {
            // Unlike GetValue this sets a result even for a bad handle or index: zero bits, which
            // read as 0.0.
            uint32_t bits = 0;
            if (auto* p = param(0); p && C.Int(1) >= 0 && size_t(C.Int(1)) < p->Array->Data.size())
                std::memcpy(&bits, &p->Array->Data[size_t(C.Int(1))], 4);
            C.ResultBits32(bits);
            break;
        }
        case HR::SetMIDIArrayValue:
            if (auto* p = param(0); p && C.Int(1) >= 0) {
                // Writing here grows the array, unlike SetDataArrayValue: index 3 on a length of 1
                // gives length 4.
                if (size_t(C.Int(1)) >= p->Array->Data.size())
                    p->Array->Data.resize(size_t(C.Int(1)) + 1);
                TScriptMidi m = C.Midi(2);
                // A message fills one float's four bytes, each field cut to 8 bits.
                // GetMIDIArrayValue must unpack them in the same order.
                uint8_t b[4] = {uint8_t(m.Channel), uint8_t(m.Msg), uint8_t(m.Data1), uint8_t(m.Data2)};
                std::memcpy(&p->Array->Data[size_t(C.Int(1))], b, 4);
            }
            break;
        case HR::GetMIDIArrayValue: {
            TScriptMidi m;
            if (auto* p = param(0); p && !p->Array->Data.empty() && C.Int(1) >= 0) {
                uint8_t b[4];
                // The index wraps round: 5 on a length of 4 reads element 1. The empty check above
                // keeps the remainder from dividing by zero.
                std::memcpy(b, &p->Array->Data[size_t(C.Int(1)) % p->Array->Data.size()], 4);
                m = {b[0], b[1], b[2], b[3]};
            }
            // The message goes back through argument 2 and not as the routine's result.
            C.SetMidi(2, m);
            break;
        }
        case HR::SLCreate:
            C.StringListHandle(0).o = std::make_shared<TFakeList>();
            break;
        case HR::SLFree:
            C.StringListHandle(0).o.reset();
            break;
        case HR::SLAdd:
            if (auto* l = List(C))
                l->Items.push_back(C.Str(1));
            break;
        case HR::SLCount:
            if (auto* l = List(C))
                C.ResultInt(int64_t(l->Items.size()));
            break;
        case HR::SLIndexOf: {
            auto* l = List(C);
            // A missing item gives -1, but a missing list gives 0. Among duplicates the first
            // match wins.
            int64_t r = l ? -1 : 0;
            if (l)
                for (size_t k = 0; k < l->Items.size(); ++k)
                    if (l->Items[k] == C.Str(1)) {
                        r = int64_t(k);
                        break;
                    }
            C.ResultInt(r);
            break;
        }
        case HR::SLDelete:
            // The -1 that SLIndexOf gives for a missing item deletes nothing.
            if (auto* l = List(C); l && C.Int(1) >= 0 && size_t(C.Int(1)) < l->Items.size())
                l->Items.erase(l->Items.begin() + C.Int(1));
            break;
        case HR::SLGetCommaText:
            if (auto* l = List(C)) {
                std::string s;
                for (size_t k = 0; k < l->Items.size(); ++k)
                    s += (k ? "," : "") + l->Items[k];
                C.ResultStr(s);
            }
            break;
        case HR::SendTarvoMsg: {
            std::string s;
            for (int k = 0; k < C.Count(); ++k)
                s += (k ? "|" : "") + C.Str(k);
            Messages.push_back(s);
            break;
        }
        case HR::GetObject:
            C.ResultVariantFloat(0.25);
            break;
        case HR::SetObject: {
            const TScriptVariant* v = C.Variant(1);
            Messages.push_back("set " + C.Str(0) + "=" +
                               (v ? (v->VarKind == TScriptVariant::vkString ? ScriptUtf16To8(v->S)
                                     : v->VarKind == TScriptVariant::vkFloat ? std::to_string(v->D)
                                                                             : std::to_string(v->I))
                                  : "none"));
            break;
        }
        case HR::GetObjectMIDI:
            C.ResultMidi({1, 144, 60, 100});
            break;
        case HR::PathDelim:
            C.ResultStr("/");
            break;
        default:
            break; // routines without a result leave it as it was
        }
    }

  private:
    // The cast is unchecked and relies on SLCreate having filled the handle. It gives null after
    // SLFree.
    static TFakeList* List(TScriptHostCall& C) {
        return static_cast<TFakeList*>(C.StringListHandle(0).o.get());
    }
};

} // namespace tarvo::test

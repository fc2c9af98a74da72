/*
 * Walks a tree of controls and gives each named control, and under a policy also commands and
 * settings, a dotted address in a hash map; the entries then read and write their targets.
 * AddControl and BuildDics call each other down the tree, and the first claim on an address wins,
 * so the order of the walk decides name clashes. Fader values are reached directly through their
 * event, while SetEVTValue and SetValueVariant send setting values through a pending list to the
 * main queue. GetTreeCommaText takes the key snapshot that FindObject searches, so it or PrintTree
 * has to run first.
 */
#include "engine/modules/uTarvoObject.h"

#include "core/base/uStringsUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "controls/base/uControlBase.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uFader.h"
#include "controls/values/uParameter.h"
#include "core/base/uAliveMarkers.h"
#include "core/base/uCastCache.h"
#include "core/base/uMD5.h"
#include "core/base/uPolicies.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uLists.h"
#include "core/model/uLockers.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {

// Releases the locker on each way out of a scope, which AddControl needs for its early returns and
// for exceptions that leave the walk.
struct TLockerHold {
    explicit TLockerHold(TuLocker* L) : FL(L) { FL->Acquire(); }
    ~TLockerHold() { FL->Release(); }
    TuLocker* FL;
};

void TraceKey(const std::string& AKey) {
    TraceError(Translate(AKey), false);
}

// A null control gives null, so entries without a target can be passed in unchecked.
TuFader* ValueControl(TuControlBase* T) {
    return dynamic_cast<TuFader*>(T);
}

// A value reached by name may be written on any thread, inside a block too,
// where no setter counts it: the module that owns the control counts an edit.
TuFader* WrittenValueControl(TuControlBase* T) {
    TuFader* F = ValueControl(T);
    if (F)
        if (TuModule* M = CachedCast<TuModule>(F->FModuleParent)) M->NoteEdit();
    return F;
}

// 0 means no parameter or no event; ListedLines leaves entries with flow type 0 out of the
// listing.
uint32_t ValueFlowType(TuControlBase* T) {
    const TuParameter* P = dynamic_cast<TuParameter*>(T);
    return P && P->EVT ? P->EVT->FlowType.Value : 0u;
}

bool TargetAlive(const TuControlBase* T) {
    return T && !T->IsDestroyed() && T->CheckCode.load() == AliveCheckCode;
}

// The dot is not in the set, so a dot inside a caption survives and reads like one more level of
// the address.
bool IsUnsafe(unsigned char c) {
    switch (c) {
    case '"':
    case '%':
    case '\'':
    case '*':
    case '/':
    case ':':
    case '<':
    case '=':
    case '>':
    case '?':
    case '\\':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// Without a prefix the name stands alone, so no address starts with a dot: "patch" and "osc1" give
// "patch.osc1", an empty prefix and "osc1" give "osc1".
std::string Joined(const std::string& APrefix, const std::string& AName) {
    return APrefix.empty() ? AName : APrefix + "." + AName;
}

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string LowerAZ(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Comma text of items that all contain a space: each quoted, quotes doubled.
std::string QuotedCommaText(const std::vector<std::string>& ALines) {
    std::string out;
    for (size_t i = 0; i < ALines.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : ALines[i]) {
            // An item a"b c comes out as "a""b c", so a quote inside an item cannot end it early.
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The casts keep bytes above 127 from reaching tolower as negative values, for which its
        // behaviour is undefined.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// A setting's new value waits here until the "main" queue delivers it to the
// target's own setter; values whose target went away are dropped at the next post.
struct TPendingSetting {
    TuControlBase* Target = nullptr;
    int32_t Index = -1;
    TEVT Value;
};
// Guards gPending, which any posting thread fills and the main queue's callback empties.
std::mutex gPendingGuard;
std::vector<std::unique_ptr<TPendingSetting>> gPending;

void ApplyPendingSetting(void* AData, TuComponent*, intptr_t, intptr_t, intptr_t) {
    std::unique_ptr<TPendingSetting> p;
    {
        std::lock_guard<std::mutex> G(gPendingGuard);
        // AData serves only as a key to compare with the listed pointers. It is not dereferenced,
        // because a later post may already have purged and freed the entry.
        auto it =
            std::find_if(gPending.begin(), gPending.end(), [&](const auto& q) { return q.get() == AData; });
        if (it == gPending.end()) return;
        // Ownership moves out of the list under the guard, and the setter runs after the guard is
        // released. The mutex is not recursive, so a setter that posts another setting would
        // otherwise deadlock.
        p = std::move(*it);
        gPending.erase(it);
    }
    // The target may have gone between the post and the delivery; its value is then dropped here.
    if (!IsLive(p->Target)) return;
    p->Value.FOwner = p->Target;
    p->Target->CallBackSetSettingValueNotLocked(p->Target, MsgControl, p->Index,
                                                reinterpret_cast<intptr_t>(&p->Value));
}

void PostSettingValue(TuControlBase* ATarget, int32_t AIndex, const TEVT& AValue) {
    TuMessagesHandler* H = MessagesHandler(qtMain);
    // Without a main queue nothing would ever deliver the value, so it is dropped before it enters
    // the list.
    if (!H) return;
    auto p = std::make_unique<TPendingSetting>();
    p->Target = ATarget;
    p->Index = AIndex;
    // The value is copied, so the caller's event may change or go away before the main queue
    // delivers it.
    AValue.copyto(p->Value);
    TPendingSetting* raw = p.get();
    {
        std::lock_guard<std::mutex> G(gPendingGuard);
        std::erase_if(gPending, [](const auto& q) { return !IsLive(q->Target); });
        // The entry has to be in the list before the message is posted; a delivery that came first
        // would find nothing and lose the value.
        gPending.push_back(std::move(p));
    }
    H->uPostMessage(ATarget, ATarget, TCallBackProc{&ApplyPendingSetting, raw}, MsgControl, AIndex, 0, 0);
}

} // namespace

TTarvoObjectKinds& TarvoObjectKinds() {
    // Built on first use, so a layer may fill in its hooks during static initialisation whatever
    // the order of the source files.
    static TTarvoObjectKinds kinds;
    return kinds;
}

// Only the ends are trimmed, of every byte up to 32; inside, each space or underscore becomes its
// own dash and runs are not merged. "  My_Osc 1 " becomes "my-osc-1" and "A  B" becomes "a--b".
std::string NormalizeObjectAddress(const std::string& S) {
    size_t b = 0, e = S.size();
    while (b < e && static_cast<unsigned char>(S[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= 32)
        --e;
    std::string out;
    out.reserve(e - b);
    for (size_t i = b; i < e; ++i) {
        const unsigned char c = static_cast<unsigned char>(S[i]);
        // U+0091 and U+0093 in UTF-8.
        if (c == 0xC2 && i + 1 < e &&
            (static_cast<unsigned char>(S[i + 1]) == 0x91 || static_cast<unsigned char>(S[i + 1]) == 0x93)) {
            out += '-';
            // These characters take two bytes; skipping the second makes one dash of the pair.
            ++i;
        } else if (c >= 'A' && c <= 'Z')
            out += char(c - 'A' + 'a');
        else if (IsUnsafe(c) || c == '_' || c == ' ')
            out += '-';
        else
            out += char(c);
    }
    return out;
}

// ---- TChild ----------------------------------------------------------------

bool TChild::IsValid() const {
    // The stamp was copied in when the entry was made and is not read from the target, so it tells
    // a filled entry from a blank one. TargetAlive is the test of the target itself.
    return CheckCode == AliveCheckCode;
}

void TChild::Clear() {
    LTarget = nullptr;
    LFlowType = 0;
    LSettingIndex = -1;
    LCommandIndex = -1;
}

// The event of C's designated setting; null (traced) otherwise.
static TEVT* SettingEVT(const TChild& C) {
    // The index is checked against the target's present number of settings, not the number it had
    // when the dictionary was built.
    if (C.LTarget && C.LSettingIndex >= 0 && C.LSettingIndex < C.LTarget->nbOfSettings)
        return C.LTarget->SettingValueToEVT(C.LSettingIndex);
    TraceKey("error_object_has_no_evt");
    return nullptr;
}

TEVT* TChild::GetEVTValue() const {
    // The edit is counted when the event is fetched, before the caller writes, and also when it
    // then writes nothing. Code that only reads goes through ReadEVTValue so that it does not
    // count as an edit.
    if (TuFader* F = WrittenValueControl(LTarget)) return F->EVT;
    return SettingEVT(*this);
}

TEVT* TChild::ReadEVTValue() const {
    if (TuFader* F = ValueControl(LTarget)) return F->EVT;
    return SettingEVT(*this);
}

void TChild::SetEVTValue(TEVT* EV) const {
    if (!EV) return;
    if (TuFader* F = WrittenValueControl(LTarget)) {
        // A negative length copies no cells. The loop moves raw cells rather than floats, so the
        // bit patterns arrive unchanged whatever type they hold.
        const int32_t n = std::max(EV->Flen, 0);
        F->EVT->setLen(EV->Flen);
        for (int32_t i = 0; i < n; ++i)
            F->EVT->SetRawCell(i, EV->RawCell(i));
        F->uFullPaint();
    } else if (LTarget && LSettingIndex >= 0) {
        // Settings apply on the main thread through the target's own setter.
        PostSettingValue(LTarget, LSettingIndex, *EV);
    } else
        TraceKey("error_object_has_no_evt");
}

float TChild::GetValueFloat() const {
    TEVT* E = ReadEVTValue();
    return E ? E->GetValue() : 0.0f;
}

void TChild::SetValueFloat(float v) const {
    if (TEVT* E = GetEVTValue()) {
        // The length becomes 1 first, so a fader that held an array is left with this single
        // value.
        E->setLen(1);
        E->SetArrayValue(0, v);
    }
}

int32_t TChild::GetValueInteger() const {
    TEVT* E = ReadEVTValue();
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // An empty event gives 0.
    return E && E->Flen > 0 ? static_cast<int32_t>(std::nearbyint(E->Pvalue[0])) : 0;
}

void TChild::SetValueInteger(int32_t v) const {
    if (TEVT* E = GetEVTValue()) {
        E->setLen(1);
        E->SetArrayValue(0, float(v));
    }
}

std::string TChild::GetValueString() const {
    TEVT* E = ReadEVTValue();
    return E ? E->GetText() : std::string();
}

void TChild::SetValueString(const std::string& v) const {
    if (TEVT* E = GetEVTValue()) E->SetText(v);
}

float TChild::GetDataArrayValue(int32_t i) const {
    TEVT* E = ReadEVTValue();
    // An index outside the event reads as 0; the writing counterpart ignores it and does not
    // lengthen the event.
    return E && i >= 0 && i < E->Flen ? E->Pvalue[i] : 0.0f;
}

void TChild::SetDataArrayValue(int32_t i, float v) const {
    TEVT* E = GetEVTValue();
    if (E && i >= 0 && i < E->Flen) E->SetArrayValue(i, v);
}

uint32_t TChild::GetCardinalArrayValue(int32_t i) const {
    TEVT* E = ReadEVTValue();
    return E && i >= 0 && i < E->Flen ? E->RawCell(i) : 0;
}

void TChild::SetCardinalArrayValue(int32_t i, uint32_t v) const {
    TEVT* E = GetEVTValue();
    if (E && i >= 0 && i < E->Flen) E->SetRawCell(i, v);
}

TVariant TChild::GetValueVariant() const {
    // A missing or dead target gives 0 without a trace; only a live target that has no value is
    // traced below.
    if (!TargetAlive(LTarget)) return TVariant::Integer(0);
    if (TuFader* F = ValueControl(LTarget)) return EVTToVariant(*F->EVT);
    if (LSettingIndex >= 0 && LSettingIndex < LTarget->nbOfSettings)
        if (TEVT* E = LTarget->SettingValueToEVT(LSettingIndex)) return EVTToVariant(*E);
    TraceKey("error_object_has_no_value");
    return TVariant::Integer(0);
}

void TChild::SetValueVariant(const TVariant& v) const {
    if (!TargetAlive(LTarget)) {
        TraceError(Translate("error_object_has_no_value") + " : ", false);
        return;
    }
    // The cases are tried in a fixed order: value control, setting, command. An entry on a value
    // control therefore sets that control's value whatever its indexes say.
    if (TuFader* F = WrittenValueControl(LTarget)) {
        F->SetValueVariant(v);
        return;
    }
    if (LSettingIndex >= 0 && LSettingIndex < LTarget->nbOfSettings) {
        if (TEVT* E = LTarget->SettingValueToEVT(LSettingIndex)) {
            TEVT copy;
            // The copy takes the setting's flow type before the conversion, so VariantToEVT has
            // that type to work with. The setting's own event is only read here; the change goes
            // through the pending list.
            copy.FlowType = E->FlowType;
            VariantToEVT(copy, v);
            PostSettingValue(LTarget, LSettingIndex, copy);
        }
        return;
    }
    if (LCommandIndex >= 0 && size_t(LCommandIndex) < LTarget->Commands.size()) {
        // The entry keeps a position in Commands, not the command itself, so the order of that
        // list has to stay as it was when the dictionary was built. The value v plays no part for
        // a command.
        const TCommandType& C = LTarget->Commands[size_t(LCommandIndex)];
        // The command runs when the "async" queue delivers it, never on the caller's thread.
        if (TuMessagesHandler* H = MessagesHandler(qtAsync))
            H->uPostMessage(LTarget, LTarget, C.CallBack, MsgControl, C.CallbackID, 0, 0);
        return;
    }
    TraceError(Translate("error_object_has_no_value") + " : " + LTarget->GetCaption(), false);
}

void TChild::doCallback() const {
    if (!LTarget) {
        TraceKey("error_object_has_no_callback");
        return;
    }
    LTarget->doCallBack1(0);
    LTarget->uFullPaint();
}

void TChild::Repaint() const {
    if (!LTarget) {
        TraceKey("error_object_cant-be-repaint");
        return;
    }
    LTarget->uFullPaint();
}

// ---- TuTarvoObject -----------------------------------------------------------

TuTarvoObject::TuTarvoObject(TuControlBase* ATarget, const std::string& ACaption, bool ALocalAddress)
    : LocalAddress(ALocalAddress) {
    // The locker has to exist before AddControl, which acquires it at once. An exception from the
    // walk ends here and leaves the dictionary with the entries made so far.
    CreateLocker(locker, nullptr, "Locker");
    try {
        if (ATarget) AddControl(ATarget, ACaption);
    } catch (const std::exception&) {
    }
}

TuTarvoObject::~TuTarvoObject() {
    // Clear still acquires the locker, so the locker is freed last.
    Clear();
    FreeLocker(locker);
}

void TuTarvoObject::AddControl(TuControlBase* ATarget, const std::string& ACurrent) {
    // The locker stays held through the whole walk, and BuildDics comes back here through AddChild
    // for each child, so the same thread acquires it again at every level.
    TLockerHold G(locker);
    if (!ATarget || ATarget->IgnoredInTarvoObjectsList) return;
    std::string address;
    try {
        address = NormalizeObjectAddress(ACurrent.empty() ? ATarget->GetTarvoObjectCaption() : ACurrent);
        // The first object to claim an address keeps it, and nothing below a later one is walked.
        if (address.empty() || ChildsDic.count(address)) return;
        // The entry goes in before the walk below it, because BuildDics looks it up again to
        // redirect a control module to its inner control. Both indexes at -1 mark the control
        // itself.
        ChildsDic.emplace(address, TChild{ATarget, ValueControl(ATarget) ? ValueFlowType(ATarget) : 0u, -1,
                                          -1, AliveCheckCode});
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(nullptr, "TuTarvoObject.AddControl", address, E);
    }
    BuildDics(ATarget, address);
    if (LocalAddress)
        ATarget->LocalObjectAddress = address;
    else
        ATarget->AbsoluteObjectAddress = address;
}

void TuTarvoObject::AddChild(TuControlBase* AChild, const std::string& APrefix, const std::string& AName) {
    const std::string name = NormalizeObjectAddress(AName);
    // A nameless child is skipped. Passed on without a prefix, its empty address would make
    // AddControl fall back to the control's own caption.
    if (!AChild || name.empty()) return;
    const std::string address = Joined(APrefix, name);
    // AddControl gets the full address, so a child "Osc 1" under "patch" is stored as
    // "patch.osc-1" and its own children build on that.
    if (!ChildsDic.count(address)) AddControl(AChild, address);
}

// Tries the kinds from the most specific to the plain panel, and each of the first three to match
// ends the walk of this object. A control that is none of them, such as a plain fader, keeps its
// single entry and gets no commands or settings.
void TuTarvoObject::BuildDics(TuControlBase* ATarget, const std::string& APrefix) {
    const TTarvoObjectKinds& K = TarvoObjectKinds();
    if (K.ControlPanelPatch)
        if (TuControlBase* patch = K.ControlPanelPatch(ATarget)) {
            for (int32_t i = 0; i < ATarget->ComponentCount(); ++i) {
                try {
                    auto* C = dynamic_cast<TuControlBase*>(ATarget->Components(i));
                    if (C && C->isToolBarControl) AddChild(C, APrefix, C->GetTarvoObjectCaption());
                } catch (const std::exception&) {
                }
            }
            // From here on the patch stands in for its panel under the same prefix. The tool-bar
            // controls came first, so they keep their addresses if a module has the same name.
            ATarget = patch;
        }
    std::vector<TuControlBase*> list;
    if (K.SubPatchVoices && K.SubPatchVoices(ATarget, list)) {
        for (size_t i = 0; i < list.size(); ++i)
            AddChild(list[i], APrefix, std::to_string(i + 1));
        return;
    }
    if (K.PatchModules && K.PatchModules(ATarget, list)) {
        for (TuControlBase* M : list) {
            std::string name;
            std::vector<TuControlBase*> voices;
            TuControlBase* inner = K.ControlModuleInner ? K.ControlModuleInner(M) : nullptr;
            auto* Mod = dynamic_cast<TuModule*>(M);
            // A sub-patch module goes by its caption and other modules by their user name; a
            // control module without one takes its inner control's caption. If all are empty,
            // AddChild skips the module.
            if (K.SubPatchVoices && K.SubPatchVoices(M, voices))
                name = M->GetCaption();
            else if (Mod)
                name = Mod->ModuleUserName();
            if (name.empty() && inner) name = inner->GetTarvoObjectCaption();
            AddChild(M, APrefix, name);
        }
        AddCommands(ATarget, APrefix);
        AddSettings(ATarget, APrefix);
        return;
    }
    if (auto* Mod = dynamic_cast<TuModule*>(ATarget)) {
        if (TuControlBase* inner = K.ControlModuleInner ? K.ControlModuleInner(ATarget) : nullptr) {
            auto it = ChildsDic.find(APrefix);
            if (it != ChildsDic.end()) {
                // The module's own address now leads to the inner value control, so reading it
                // gives the value. The commands and settings below still point at the module,
                // since ATarget is unchanged.
                it->second.LTarget = inner;
                it->second.LFlowType = ValueFlowType(inner);
            }
        }
        // Commands come before settings and settings before terminal controls, so a command
        // "Reset" keeps its address against a fader of the same name. For plain panels the
        // children come first.
        AddCommands(ATarget, APrefix);
        AddSettings(ATarget, APrefix);
        for (int32_t i = 0; i < Mod->LengthTabFaders; ++i)
            if (TuControlBase* C = Mod->TabFader(i).Control) AddChild(C, APrefix, C->GetTarvoObjectCaption());
        return;
    }
    if (ATarget->IsPanel()) {
        for (int32_t i = 0; i < ATarget->ComponentCount(); ++i) {
            try {
                if (auto* C = dynamic_cast<TuControlBase*>(ATarget->Components(i)))
                    AddChild(C, APrefix, C->GetTarvoObjectCaption());
            } catch (const std::exception&) {
            }
        }
        if (K.HeldChildren && K.HeldChildren(ATarget, list))
            for (TuControlBase* C : list)
                AddChild(C, APrefix, C->GetTarvoObjectCaption());
        AddCommands(ATarget, APrefix);
        AddSettings(ATarget, APrefix);
    }
}

void TuTarvoObject::AddCommands(TuControlBase* ATarget, const std::string& APrefix) {
    if (!ExpertPolicy.ExtendedTarvoObjects.IsOn()) return;
    // Commands may not have been created yet, so the walk creates them on the target; AddSettings
    // does the same with settings.
    if (ATarget->Commands.empty()) ATarget->CreateCommands();
    for (size_t i = 0; i < ATarget->Commands.size(); ++i) {
        std::string address;
        try {
            const TCommandType& C = ATarget->Commands[i];
            // Only buttons with a callback are listed, since SetValueVariant has nothing else to
            // post for a command.
            if (C.CmdType != ctButton || !C.CallBack) continue;
            const std::string name = NormalizeObjectAddress(C.Caption);
            if (name.empty()) continue;
            address = Joined(APrefix, name);
            // The position i in the whole list is stored, not a count of the listed ones, because
            // SetValueVariant indexes Commands with it.
            if (!ChildsDic.count(address))
                ChildsDic.emplace(address, TChild{ATarget, TRIGGER, -1, int32_t(i), AliveCheckCode});
        } catch (const std::exception& E) {
            TraceExceptionObjProcIdent(nullptr, "TuTarvoObject.BuildDics.AddCommands", address, E);
        }
    }
}

void TuTarvoObject::AddSettings(TuControlBase* ATarget, const std::string& APrefix) {
    if (!ExpertPolicy.ExtendedTarvoObjects.IsOn()) return;
    if (ATarget->nbOfSettings == 0) ATarget->CreateSettings();
    for (int32_t i = 0; i < ATarget->nbOfSettings; ++i) {
        std::string address;
        try {
            const TSettingsType& S = ATarget->Settings[size_t(i)];
            // Separators, captions and invisible settings get no address but still use up an
            // index, so the stored i matches the target's own numbering.
            if (S.SettingType == llSeparator || S.SettingType == llCaption || S.Invisible) continue;
            const std::string name = NormalizeObjectAddress(S.SavedName);
            if (name.empty()) continue;
            address = Joined(APrefix, name);
            if (!ChildsDic.count(address))
                ChildsDic.emplace(address, TChild{ATarget, S.FlowType, i, -1, AliveCheckCode});
        } catch (const std::exception& E) {
            TraceExceptionObjProcIdent(nullptr, "TuTarvoObject.BuildDics.AddSettings", address, E);
        }
    }
}

// Adds controls under their user address exactly as it stands, without prefix or normalisation,
// and walks nothing below them. Addresses already in the dictionary win, so what was built earlier
// is not replaced.
void TuTarvoObject::AddUserAddressControls() {
    TuIDList* reg = GetGlobalIDList();
    if (!reg) return;
    TuSmallList<TuComponent*> found;
    reg->findAllClassesUserAddress(found);
    TLockerHold G(locker);
    const TTarvoObjectKinds& K = TarvoObjectKinds();
    for (int32_t i = 0; i < found.Count(); ++i) {
        auto* C = dynamic_cast<TuControlBase*>(found[i]);
        if (!TargetAlive(C)) continue;
        try {
            // A control module is represented by its inner control and a parameter by itself;
            // other controls with a user address are skipped.
            TuControlBase* target = K.ControlModuleInner ? K.ControlModuleInner(C) : nullptr;
            if (!target && dynamic_cast<TuParameter*>(C)) target = C;
            if (!target || ChildsDic.count(C->UserAddress)) continue;
            ChildsDic.emplace(C->UserAddress, TChild{target, ValueFlowType(target), -1, -1, AliveCheckCode});
        } catch (const std::exception& E) {
            TraceExceptionObjProcIdent(nullptr, "TuTarvoObject.AddUserAddressControls", C->UserAddress, E);
        }
    }
}

void TuTarvoObject::DeleteControl(const std::string& AName) {
    TLockerHold G(locker);
    // Removes this one key only: after "patch.osc1" goes, "patch.osc1.freq" stays, and so does the
    // snapshot in dickeys.
    ChildsDic.erase(AName);
}

void TuTarvoObject::Clear() {
    TLockerHold G(locker);
    ChildsDic.clear();
}

PTChild TuTarvoObject::GetPointer(const std::string& s) {
    TLockerHold G(locker);
    auto it = ChildsDic.find(s);
    // Entries of an unordered_map do not move when others are added, so the pointer holds until
    // this entry is erased or the map is cleared.
    return it == ChildsDic.end() ? nullptr : &it->second;
}

bool TuTarvoObject::KeyExists(const std::string& s) const {
    // Lower-cases A-Z but does not normalise further: "Patch.Osc-1" finds "patch.osc-1", while
    // "patch.osc_1" does not.
    return ChildsDic.count(LowerAZ(s)) != 0;
}

TChild TuTarvoObject::GetFunc(const std::string& s) const {
    auto it = ChildsDic.find(LowerAZ(s));
    if (it != ChildsDic.end()) return it->second;
    TraceError(Translate("error_object_not_found") + " : " + s, true);
    // A blank entry has no target, so the reading methods called on it return 0 or empty text.
    return TChild{};
}

std::string TuTarvoObject::FindObject(const std::string& s) const {
    const std::string needle = LowerAZ(s);
    std::string out;
    // Searches the snapshot, not the map, so it finds nothing before a listing was made. It also
    // returns entries with flow type 0, which the listing omits.
    for (const std::string& k : dickeys)
        if (k.find(needle) != std::string::npos) {
            if (!out.empty()) out += ',';
            out += k;
        }
    return out;
}

std::vector<std::string> TuTarvoObject::ListedLines() const {
    std::vector<std::string> lines;
    for (size_t i = 0; i < dickeys.size(); ++i)
        if (dicValues[i].LFlowType != 0)
            lines.push_back(dickeys[i] + " (" + TFlowType(dicValues[i].LFlowType).getCaption() + ")");
    // Sorting hides the hash map's arbitrary order, which would otherwise change the digest
    // between equal dictionaries.
    std::sort(lines.begin(), lines.end(), LessNoCase);
    return lines;
}

std::string TuTarvoObject::GetTreeCommaText() {
    dickeys.clear();
    dicValues.clear();
    for (const auto& [k, v] : ChildsDic) {
        dickeys.push_back(k);
        dicValues.push_back(v);
    }
    const std::string result = QuotedCommaText(ListedLines());
    // Sorted only now that the lines are made; from here on dicValues no longer matches dickeys by
    // position.
    std::sort(dickeys.begin(), dickeys.end());
    // The digest covers addresses and flow type captions, so it changes when either does, but not
    // when only a value changes.
    FHashString = MD5Hex(result);
    return result;
}

// Takes a fresh snapshot like GetTreeCommaText but leaves the digest alone. If the file cannot be
// opened the lines are lost without an error, as streams do not throw by default.
void TuTarvoObject::PrintTree(const std::string& AFileNamePrefixe) {
    std::vector<std::string> keys;
    dickeys.clear();
    dicValues.clear();
    for (const auto& [k, v] : ChildsDic) {
        dickeys.push_back(k);
        dicValues.push_back(v);
    }
    std::ofstream f(uFileGetTempFileName() + "TarvoObjects " + AFileNamePrefixe + ".txt");
    for (const std::string& l : ListedLines())
        f << l << '\n';
    std::sort(dickeys.begin(), dickeys.end());
}

void FilterLinesContaining(std::vector<std::string>& ADest, const std::string& ASource,
                           const std::string& AFilter) {
    // The listings are comma texts (GetTreeCommaText), one address a line.
    const std::vector<std::string> lines = SplitCommaText(ASource, false);
    ADest.clear();
    if (AFilter.empty()) {
        ADest = lines;
        return;
    }
    ADest.reserve(100000);
    const std::string f = LowerAZ(AFilter);
    for (const std::string& l : lines)
        if (l.find(f) != std::string::npos) ADest.push_back(l);
    // The message is an ordinary element, so a caller sees one line, not an empty list, when
    // nothing matched.
    if (ADest.empty()) ADest.push_back("no line match the filter");
}

} // namespace tarvo

// The VCA groups: membership from the controls' VCA texts and the group values.
#include "app/panels/uVCAList.h"

#include "controls/base/uControlBase.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uMix.h"

namespace tarvo {

// Repeated names stay: "a, A" gives "A" twice, and so two records for one control.
std::vector<std::string> TuVCAList::SplitNames(const std::string& ANames) {
    std::vector<std::string> names;
    for (const std::string& part : SplitCommaText(ANames, true)) {
        std::string n = UpperCaseASCII(TrimControls(part));
        if (!n.empty()) names.push_back(std::move(n));
    }
    return names;
}

void TuVCAList::AddToVCAList(const std::string& ANames, TuControlBase* AControl,
                             const std::function<bool(const std::string&, float&)>& AFaderValue) {
    if (!AControl) return;
    const std::vector<std::string> names = SplitNames(ANames);
    // Leaving first keeps a second call from piling up records, and puts the coefficient back to 1
    // even when no name follows.
    DeleteFromVCAList(AControl);
    // The VCA line is one of the control's settings: it is saved with them.
    if (!names.empty()) AControl->CreateSettingsIfNeeded();
    for (const std::string& n : names) {
        AControl->EditRemoteLine().NeedSave = true;
        {
            // The lock ends with this block because SetVCAValue takes FLock again through
            // Records(), and a std::mutex locked twice by one thread can deadlock.
            std::lock_guard<std::mutex> g(FLock);
            // Type and handler are copied here, so a later change on the remote line counts only
            // once the control is added again.
            FList.push_back({AControl, n, AControl->RemoteLine().VCAType, AControl->RemoteLine().OnVCAChanged});
        }
        float v = 0;
        // This sets the whole group, not just the newcomer. Coefficients don't multiply: linear
        // groups at 0.5, then 0.8, leave 0.8.
        if (AFaderValue && AFaderValue(n, v)) SetVCAValue(n, v);
    }
}

void TuVCAList::DeleteFromVCAList(TuControlBase* AControl) {
    {
        std::lock_guard<std::mutex> g(FLock);
        std::erase_if(FList, [&](const TRemoteArrayTokken& r) { return r.control == AControl; });
    }
    if (AControl) AControl->EditRemoteLine().VCACoeff = 1;
}

// AName is compared as it stands, so it must be upper case like the stored names.
void TuVCAList::DeleteVCAstring(const std::string& AName) {
    std::vector<TuControlBase*> members;
    for (const TRemoteArrayTokken& r : Records())
        if (r.Identifiant == AName && IsLive(r.control) &&
            std::find(members.begin(), members.end(), r.control) == members.end())
            members.push_back(r.control);
    for (TuControlBase* c : members) {
        std::vector<std::string> kept;
        // Whole items only: a name that begins another name leaves that one alone.
        for (const std::string& n : SplitNames(c->RemoteLine().VCAString))
            if (n != AName) kept.push_back(n);
        // The text is rewritten from the split names: "front,Back" without "FRONT" becomes "BACK".
        c->EditRemoteLine().VCAString = JoinCommaText(kept, true);
        if (kept.empty()) c->EditRemoteLine().VCAString.clear();
        c->updateVCA();
    }
}

bool TuVCAList::VCAExists(const std::string& AName) const {
    std::lock_guard<std::mutex> g(FLock);
    for (const TRemoteArrayTokken& r : FList)
        if (r.Identifiant == AName) return true;
    return false;
}

void TuVCAList::SetVCAValue(const std::string& AName, float AValue) {
    // Owners are told outside the lock: a handler may change the list.
    for (const TRemoteArrayTokken& r : Records()) {
        if (r.Identifiant != AName || !IsLive(r.control)) continue;
        // One value reads differently by member: 0 makes a linear coefficient 0, but 0 dB, a gain
        // of 1, for a decibel member.
        r.control->EditRemoteLine().VCACoeff = r.VCAtype == tvcatLinear ? AValue : DBToGain(AValue);
        if (r.OnVCAChanged) r.OnVCAChanged();
    }
}

std::vector<TRemoteArrayTokken> TuVCAList::Records() const {
    std::lock_guard<std::mutex> g(FLock);
    return FList;
}

TuVCAList& VCAList() {
    // Built on the first call; C++ makes that initialization thread-safe.
    static TuVCAList list;
    return list;
}

} // namespace tarvo

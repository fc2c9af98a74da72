#pragma once
// TuVCAList: the VCA groups. A control joins groups through its remote line's
// VCAString (names separated by ","); the list keeps one record per control
// and group name. Setting a group writes a coefficient into every live member
// (VCACoeff) and tells its owner (OnVCAChanged); the members multiply what
// they drive by it where they use it (rack strip gains).
//
// Threads: every operation runs on the main thread. The list itself is
// changed and walked under its own lock, so a feedback pass that walks it on
// another thread never sees a half-changed list. The members read VCACoeff on
// their processing threads as one shared float, without a lock.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "controls/base/uRemoteLine.h"

namespace tarvo {

class TuControlBase;

struct TRemoteArrayTokken {
    TuControlBase* control = nullptr;
    std::string Identifiant; // one group name, upper case
    TVCAType VCAtype = tvcatDecibel;
    std::function<void()> OnVCAChanged;
};

class TuVCAList {
  public:
    // The group names of a VCA text: split at "," (quotes group, blanks do
    // not split), trimmed, ASCII letters upper-cased, empty names dropped.
    static std::vector<std::string> SplitNames(const std::string& ANames);

    // The control leaves all its groups, then joins each name of ANames; a
    // group that has a fader (AFaderValue answers true) gives it its value.
    void AddToVCAList(const std::string& ANames, TuControlBase* AControl,
                      const std::function<bool(const std::string&, float&)>& AFaderValue = nullptr);
    // Every record of the control goes; its coefficient back to 1.
    void DeleteFromVCAList(TuControlBase* AControl);
    // The name leaves the VCA text of every member (as a whole item of the
    // list), and each member applies its new text (updateVCA).
    void DeleteVCAstring(const std::string& AName);
    bool VCAExists(const std::string& AName) const;
    // Every live member of the group takes the value (decibels through
    // DBToGain for a decibel member), then its owner is told.
    void SetVCAValue(const std::string& AName, float AValue);
    // A copy of the records, in list order.
    std::vector<TRemoteArrayTokken> Records() const;

  private:
    mutable std::mutex FLock;
    std::vector<TRemoteArrayTokken> FList;
};

// The process's VCA list (lives as long as the program).
TuVCAList& VCAList();

} // namespace tarvo

#pragma once
// The object-address dictionary: dotted, lower-case addresses ("tarvo.master",
// "patch.osc1.freq", "tarvo.rack01.patch01.osc1.freq") mapped to one entry
// that names the target control and, for settings and commands, which one.
//
// Threads: a dictionary is filled on one thread (the rebuild of its owner),
// listed once (GetTreeCommaText) and then only read. Owners never rebuild in
// place: they build a new dictionary and swap it in (TTarvoObjectSlot), so a
// reader either sees the old dictionary whole or the new one whole. A reader
// keeps its shared_ptr for the duration of one access and drops it after.
//
// The walk knows the module base; patches, sub-patch modules and control
// modules live in later layers and describe themselves through
// TarvoObjectKinds(), which those layers fill at start-up.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/uEvtText.h"

namespace tarvo {

class TuControlBase;
class TuLocker;
class TuTarvoObject;
struct TEVT;

// One entry of the dictionary, stored by value.
struct TChild {
    TuControlBase* LTarget = nullptr; // not owned
    uint32_t LFlowType = 0;           // 0: the target has no value of its own
    int32_t LSettingIndex = -1;
    int32_t LCommandIndex = -1;
    int32_t CheckCode = 0; // the alive marker when the dictionary made it

    bool IsValid() const;
    void Clear();

    // The target's value event (a fader), else the event of the designated
    // setting; null (traced) otherwise. The caller may write a fader's event:
    // its module counts an edit (uModule.h, EditCount).
    TEVT* GetEVTValue() const;
    // The same to read only: no edit counted.
    TEVT* ReadEVTValue() const;
    void SetEVTValue(TEVT* EV) const;
    float GetValueFloat() const;
    void SetValueFloat(float v) const;
    int32_t GetValueInteger() const;
    void SetValueInteger(int32_t v) const;
    std::string GetValueString() const;
    void SetValueString(const std::string& v) const;
    float GetDataArrayValue(int32_t i) const;
    void SetDataArrayValue(int32_t i, float v) const;
    uint32_t GetCardinalArrayValue(int32_t i) const;
    void SetCardinalArrayValue(int32_t i, uint32_t v) const;
    // Value control: its own value; setting: that setting's value; otherwise
    // an integer 0 (traced when the target is alive).
    TVariant GetValueVariant() const;
    // Value control: its variant setter; setting: a settings-value message on
    // "main"; command: the command's callback posted on "async".
    void SetValueVariant(const TVariant& v) const;
    void doCallback() const;
    void Repaint() const;
};
using PTChild = TChild*;

// What later layers tell the walk about their classes.
struct TTarvoObjectKinds {
    // A patch's modules in module order; false when AObject is not a patch.
    bool (*PatchModules)(TuControlBase* AObject, std::vector<TuControlBase*>& AModules) = nullptr;
    // A sub-patch module's voice patches; false when it is not one.
    bool (*SubPatchVoices)(TuControlBase* AObject, std::vector<TuControlBase*>& AVoices) = nullptr;
    // The inner value control of a control module; null when it is not one.
    TuControlBase* (*ControlModuleInner)(TuControlBase* AObject) = nullptr;
    // The patch of a patch's control panel; null when it is not one.
    TuControlBase* (*ControlPanelPatch)(TuControlBase* AObject) = nullptr;
    // Children a panel holds without owning them (a workspace's racks, a
    // rack's patches), walked after its owned controls; false when none.
    bool (*HeldChildren)(TuControlBase* AObject, std::vector<TuControlBase*>& AChildren) = nullptr;
    // The dictionary in place of a patch or of a workspace; null when
    // AObject is not one or has none yet.
    std::shared_ptr<TuTarvoObject> (*PatchDictionary)(TuControlBase* APatch) = nullptr;
    std::shared_ptr<TuTarvoObject> (*WorkspaceDictionary)(TuControlBase* AWorkspace) = nullptr;
};
TTarvoObjectKinds& TarvoObjectKinds();

// Trim, lower-case A-Z, unsafe characters, underscores and spaces to "-".
std::string NormalizeObjectAddress(const std::string& S);

class TuTarvoObject {
  public:
    TuTarvoObject(TuControlBase* ATarget, const std::string& ACaption, bool ALocalAddress);
    ~TuTarvoObject();
    TuTarvoObject(const TuTarvoObject&) = delete;
    TuTarvoObject& operator=(const TuTarvoObject&) = delete;

    // ---- Building (the owner's rebuild thread) ----
    void AddControl(TuControlBase* ATarget, const std::string& ACurrent);
    void AddUserAddressControls();
    void DeleteControl(const std::string& AName);
    void Clear();

    // ---- Reading (any thread, once published) ----
    // Exact key, no normalisation; the entry lives as long as this dictionary.
    PTChild GetPointer(const std::string& s);
    bool KeyExists(const std::string& s) const;
    TChild GetFunc(const std::string& s) const;
    std::string FindObject(const std::string& s) const;
    // The listing; also the sorted key snapshot and the digest (owner only,
    // before publishing).
    std::string GetTreeCommaText();
    void PrintTree(const std::string& AFileNamePrefixe);
    std::string HashString() const { return FHashString; }
    size_t Count() const { return ChildsDic.size(); }

    const bool LocalAddress;

  private:
    void BuildDics(TuControlBase* ATarget, const std::string& APrefix);
    void AddChild(TuControlBase* AChild, const std::string& APrefix, const std::string& AName);
    void AddCommands(TuControlBase* ATarget, const std::string& APrefix);
    void AddSettings(TuControlBase* ATarget, const std::string& APrefix);
    std::vector<std::string> ListedLines() const;

    TuLocker* locker = nullptr;
    std::unordered_map<std::string, TChild> ChildsDic;
    std::vector<std::string> dickeys;
    std::vector<TChild> dicValues;
    std::string FHashString;
};

// Where an owner keeps its current dictionary: swapped whole, read by any thread.
class TTarvoObjectSlot {
  public:
    std::shared_ptr<TuTarvoObject> Get() const { return std::atomic_load(&FCurrent); }
    void Publish(std::shared_ptr<TuTarvoObject> ANew) { std::atomic_store(&FCurrent, std::move(ANew)); }

  private:
    std::shared_ptr<TuTarvoObject> FCurrent;
};

// Every line of the comma-text list ASource that contains the lower-cased
// filter; the list whole when the filter is empty, "no line match the filter"
// when nothing matched.
void FilterLinesContaining(std::vector<std::string>& ADest, const std::string& ASource,
                           const std::string& AFilter);

} // namespace tarvo

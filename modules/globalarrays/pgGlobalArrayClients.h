#pragma once
// The global-array modules that own no array: get, set and reset (by name),
// the save and load file module, the watch, refresh and trigger modules.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

namespace tarvo {

class TuSwitch;
class TuButton;

enum : intptr_t {
    idGAInput = 0xD0000,
    idGAAutoIndex = 0xE0000,
    idGADeferredReset = 0xB0100,
    idGAProcessingOff = 0xB0101,
    idGASaveDialog = 0xC200,
    idGALoadDialog = 0xC201,
    idGASaveDirect = 0xC202,
    idGALoadDirect = 0xC203,
    idGAWatchList = 147201,
    idGASendAll = 0xA200,
    idGARequestAll = 0xA201,
    idGACheckAll = 0xA202,
    idGATrigger = 0xA2B4,
};

class TpgGlobal_Array_Data_Get_Value : public TpgGlobal_Array_Common {
  public:
    using TpgGlobal_Array_Common::TpgGlobal_Array_Common;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& ASection) override;
    void Process() override;
    void autoIndexModeChanged();
    // Colour and string members have no light HTP option.
    virtual bool AllowsHTP() const { return true; }

    TEVT vtemp, OldValue;
    TuFader* arrayIndex = nullptr;
    int32_t autoIndexMode = 0;
};

class TpgGlobal_Array_Data_Set_Value : public TpgGlobal_Array_Data_Get_Value {
  public:
    using TpgGlobal_Array_Data_Get_Value::TpgGlobal_Array_Data_Get_Value;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& ASection) override;
    void Process() override;
};

class TpgGlobal_Array_Data_Get_Array : public TpgGlobal_Array_Common {
  public:
    using TpgGlobal_Array_Common::TpgGlobal_Array_Common;
    void CreateControls() override;
    void Process() override;
    virtual bool AllowsHTP() const { return true; }
    TEVT newEvt, oldEvt;
};

class TpgGlobal_Array_Data_Set_Array : public TpgGlobal_Array_Data_Get_Array {
  public:
    using TpgGlobal_Array_Data_Get_Array::TpgGlobal_Array_Data_Get_Array;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& ASection) override;
    void Process() override;
};

// Resets its own array and every array its list names, on the main thread.
class TpgGlobal_Array_Reset : public TpgGlobal_Array_Common {
  public:
    using TpgGlobal_Array_Common::TpgGlobal_Array_Common;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ResetList();
    TuSwitch* processing = nullptr;
    std::string ListToReset;
};

// Saves the arrays of its list to a value file and loads them back, in a
// job thread of its own. The busy flag is tested and set in one step and
// shared with the job, so a job never touches a module destroyed meanwhile.
class TpgGlobal_Array_Save_Load_File : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgGlobal_Array_Save_Load_File() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // False when refused (busy, empty or missing path, outside the allowed folders).
    bool GlobalArraySaveFile(const std::string& APath);
    bool GlobalArrayLoadFile(const std::string& APath);
    // Whether a job runs (any thread).
    bool Busy() const { return FBusy->load(); }

    TuFader *FileExtension = nullptr, *filename = nullptr, *FadeDuration = nullptr, *isolateOnLoad = nullptr;
    TuButton *SaveBtn = nullptr, *SaveDirectBtn = nullptr, *LoadBtn = nullptr, *LoadDirectBtn = nullptr;
    TuSwitch* processing = nullptr;
    std::string FilterList, RejectList, IsolateList;
    TLongBool SilentEdit = 0;
    TLongBool AllowAnyPath = 0;

  private:
    bool PathAllowed(const std::string& APath);
    std::shared_ptr<std::atomic<bool>> FBusy = std::make_shared<std::atomic<bool>>(false);
};

// Tells once per block which arrays of its list changed.
class TpgGlobal_Array_Watch_Modified : public TuModule {
  public:
    using TuModule::TuModule;
    void ParseFilterListToWatch();
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;

    std::string FilterListToWatch;
    TuSwitch *modified = nullptr, *modifiedArray = nullptr;
    std::vector<TSearchModifiedItem> ListToWatch;
    std::atomic<bool> NeedParseFilterListToWatch{true};
};

// Buttons that send all arrays to the shared computers, ask them for theirs, or check both sides agree.
class TpgGlobal_Array_Refresh_Remote : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    TuButton *SendAllToRemote = nullptr, *RequestAllFromRemote = nullptr, *CheckAll = nullptr;
};

// Owns a trigger array: a one-element data array whose every change is an event.
class TpgGlobal_Array_Trigger : public TpgGlobal_Array_Data {
  public:
    using TpgGlobal_Array_Data::TpgGlobal_Array_Data;
    void onQuery() override;
    void CreateControls() override;
    void CreateSettings() override;
    void doReset() override {}
    void SavePreset(TuMemIniFile&, const std::string&, int32_t) override {}
    void LoadPresetIsolated(TuMemIniFile&, const std::string&, float, int32_t, int32_t,
                            const TEVT*) override {}
    bool IsTriggerArray() const override { return true; }
};

// Fires a trigger array by flipping its element.
class TpgGlobal_Array_Trigger_Set : public TpgGlobal_Array_Common {
  public:
    using TpgGlobal_Array_Common::TpgGlobal_Array_Common;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetGlobalVariableName() override;
    TuSwitch* btnTrigger = nullptr;
};

// One block at 1 for every firing of its trigger array.
class TpgGlobal_Array_Trigger_Get : public TpgGlobal_Array_Trigger_Set {
  public:
    using TpgGlobal_Array_Trigger_Set::TpgGlobal_Array_Trigger_Set;
    void CreateControls() override;
    void Process() override;
    void SetGlobalVariableName() override;
    TSearchModifiedItem SearchModifiedItem;
};

void GlobalArrayWatchKinds(std::vector<TModuleKind>& Out);
void GlobalArrayFileKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo

#pragma once
// The global-array modules: the family base (the "name" inlet, full name and
// hash, name suffix, former names) and the owner module of a data array,
// which registers the array under its name, mirrors every change the
// registry reports and stores the array with the patch and in presets.
//
// Threads: the callbacks of "name", "global array" and the value inlets are
// direct (the changing thread: a wire's patch thread or the main thread) and
// hold TModuleEditGuard. notifyChanged runs in any writer's thread under the
// array's lock; the module's own writes take that lock too, so the module's
// copy and the registry's change together. notifyChanged takes no patch lock:
// a writer may hold its own patch's lock while it writes the array.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uGlobalArrays.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

// Callback identifiers of the family.
enum : intptr_t {
    idGAValue = 0xA0000, // + i for "value i"
    idGAName = 0xB0000,
    idGANameSuffix = 0xB0001,
    idGAOldNames = 0xB0002,
    idGAPassIfChangedInput = 0xB00A1,
    idGAHTPInput = 0xB00A2,
    idGAArray = 0xC0000,
    // Queued sends to the shared computers (on the real-time queue).
    idGASendNet = 0xC0001,
    idGASendCRC = 0xC0002,
    idGASendCRCError = 0xC0003,
    idGAResendToNetwork = 41580,
};

// Longest typed name kept (the suffix comes after the cut).
inline constexpr size_t GlobalArrayNameMax = 40;
// Single-value inlets a data module shows at most.
inline constexpr int32_t GlobalArrayMaxValueInlets = 256;

class TpgGlobal_Array_Common : public TuModule {
  public:
    using TuModule::TuModule;
    // Full name, hash and slot index from the "name" inlet and the suffix.
    virtual void SetGlobalVariableName();
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    std::string ConcatNameSuffix(const std::string& name);
    // The voice (1), rack (2) or patch (3) number a suffix or an automatic index uses.
    int32_t SuffixNumber(int32_t AMode);
    // The section a preset holds this array under: the name, else a former name.
    std::string GetPresetSection(TuMemIniFile& iniFile);
    void addToAlternateNames(const std::string& name);
    void CreateAlternateNames();

    TuFader* theInOutFader = nullptr;
    TuFader* globalArrayName = nullptr;
    std::string FName;
    uint64_t FHash = 0;
    std::string FHashString;
    int32_t FbusIndex = -1;
    std::string ShareFullName;
    bool HasAlternateNamesOption = false;
    std::string FAlternateNames;
    std::vector<std::string> FAlternateNamesArray;
    bool HasPassIfChangedOutputOption = false;
    TLongBool AddPassIfChangedOutput = 0;
    bool HasPassIfChangedInputOption = false;
    TLongBool AddPassIfChangedInput = 0;
    bool HasHTPInputOption = false;
    TLongBool HTPInput = 0;
    int32_t nameSuffix = 0;            // 0 none, 1 poly voice, 2 rack, 3 patch number
    std::atomic<bool> needSend{false}; // set by an inlet's callback (any thread), cleared by Process

  protected:
    void CreateBasicControls();
};

class TpgGlobal_Array_Data : public TpgGlobal_Array_Common, public TGlobalArrayOwner {
  public:
    using TpgGlobal_Array_Common::TpgGlobal_Array_Common;
    ~TpgGlobal_Array_Data() override;
    void onQuery() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetGlobalVariableName() override;
    void doReset() override;
    void SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    // Elements whose cell in AIsolated (wrapping) is not 0 keep their values; null isolates nothing.
    virtual void LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                    int32_t AScope, int32_t AShape, const TEVT* AIsolated);
    virtual void SetSingleValue(int32_t indexArray);
    virtual void SetAllValues();
    virtual void fillDefaultInOutFader(const TEVT* AIsolated);
    virtual void fillDefaultValuesFader(const TEVT* AIsolated);

    // TGlobalArrayOwner
    void notifyChanged(int32_t index, const void* Pdata, int32_t size, bool ASendToNetwork) override;
    void doGlobalArrayReset() override { doReset(); }
    std::string GlobalArrayOwnerDescription() const override;
    // Each send needs "send to shared computers" and, unless forced, sharing of
    // global arrays switched on; it is queued on the real-time queue, whose
    // thread sends the array as it is then.
    void processSendToNetwork(bool AForce) override;
    void processSendCRCToNetwork(bool AForce) override;
    void processSendCRCErrorToNetwork(bool AForce) override;
    std::string GetCRCString() override;
    uint64_t GetCRCuint64();
    std::string GetStringToTrace();
    void TraceGlobalArrayReceive() override;
    bool ReceivesFromSharedComputers() const override { return ReceivedFromSharedComputeurs != 0; }

    TGlobalArrayType typ = tgvtFloat;
    int32_t nbValues = 0;
    TLongBool SendToSharedComputeurs = 0;
    TLongBool ReceivedFromSharedComputeurs = LongBoolTrue;
    TLongBool ForceResetSizeWhenLoading = LongBoolTrue;
    TLongBool DontSaveDefaultValues = 0;
    TLongBool hasLoadAndSaveOptions = LongBoolTrue;
    TuFader* valuesFader[GlobalArrayMaxValueInlets] = {};
    TuFader* resetValues = nullptr;
    TuFader* resetSize = nullptr;
    bool disableUpdateAllOnSetName = false;

  protected:
    // The control of "global array" (0), of a "value i" (1) and of "reset values" (2).
    virtual TuFader* MakeField(int32_t AKind, const std::string& ACaption);
    bool PostSend(intptr_t AId, bool AForce, const char* ATracePrefix);
    void SendQueued(intptr_t AId);
};

// A colour array: values are 32-bit ARGB colours carried as raw patterns; presets never fade.
class TpgGlobal_Array_Color : public TpgGlobal_Array_Data {
  public:
    using TpgGlobal_Array_Data::TpgGlobal_Array_Data;
    void CreateControls() override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                            int32_t AScope, int32_t AShape, const TEVT* AIsolated) override;
};

// A string array: "global array" carries the strings as comma text, item i
// being element i; presets never fade.
class TpgGlobal_Array_String : public TpgGlobal_Array_Data {
  public:
    using TpgGlobal_Array_Data::TpgGlobal_Array_Data;
    void CreateControls() override;
    void doReset() override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                            int32_t AScope, int32_t AShape, const TEVT* AIsolated) override;
    void SetSingleValue(int32_t indexArray) override;
    void SetAllValues() override;
    void fillDefaultInOutFader(const TEVT* AIsolated) override;
    void fillDefaultValuesFader(const TEVT* /*AIsolated*/) override {}
    void notifyChanged(int32_t index, const void* Pdata, int32_t size, bool ASendToNetwork) override;

  protected:
    TuFader* MakeField(int32_t AKind, const std::string& ACaption) override;
    // Under the array's lock: "value i" shows string i, the inlets past the last string are empty.
    void ShowStrings();
};

std::vector<TModuleKind> GlobalArrayModuleKinds();
// The modules that reach arrays without owning them (get, set, reset, files, watch, triggers, OSC).
void GlobalArrayClientKinds(std::vector<TModuleKind>& Out);
// Teaches the module factory the global-array modules (TModuleTypeTable::AddFamily).
void RegisterGlobalArrayModules(TModuleTypeTable& Table);

} // namespace tarvo

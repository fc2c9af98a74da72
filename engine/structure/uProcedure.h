#pragma once
// Procedures: a procedure module (type 800) holds a patch that is not run by
// itself but by procedure calls. A procedure is named by its caption (the
// first one registered under a name, compared upper-cased, answers to it).
// A call mirrors the procedure's ports as its own terminals and, each block,
// runs the procedure in the caller's thread:
//   - the loop count is the largest element count among the inputs whose port
//     is set "loop on each element" (1 when there is none); execution k gets
//     element k of those inputs (item k of a comma text) and the whole value
//     of the others;
//   - each execution starts as a just-activated patch (On Execution fires);
//   - an output whose port loops gathers the outputs of every execution, the
//     others keep the last one.
// A procedure in another root patch is entered only when its root lock is free
// (the call is skipped for that block and traced once: two racks calling into
// each other never wait on each other); a procedure already executing (a call
// inside its own procedure) is skipped too.
//
// Type numbers: the call is 809, a number no module family uses.
//
// Threads: a call's Process runs on the thread that processes its patch;
// registration, renaming and terminal rebuilds on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "engine/structure/uSubPatch.h"

namespace tarvo {

class TuSwitch;
class TModuleTypeTable;

inline constexpr int32_t ModuleTypeProcedure = 800;
inline constexpr int32_t ModuleTypeOnExecution = 807;
inline constexpr int32_t ModuleTypeLoopCounter = 808;
inline constexpr int32_t ModuleTypeProcedureCall = 809;

class TpgProcedure : public TuModule, public TInnerPatchHolder {
  public:
    TpgProcedure(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2, bool AIsAbstractModule);
    ~TpgProcedure() override;

    void CreateControls() override;
    void SetCaption(const std::string& C) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    int32_t InnerPatchCount() const override { return 1; }
    TSubPatch* InnerPatch(int32_t Index) const override { return Index == 0 ? FPatch.get() : nullptr; }
    TSubPatch* patch() const { return FPatch.get(); }

    std::string ProcedureName() const;
    // The ports of the procedure's patch; read by calls under its root lock.
    const std::vector<TInnerPort>& Ports() const { return FPorts; }
    // A port was renamed or changed: the calls rebuild their terminals.
    void PortsChanged();
    // Takes the ports of the patch again (main thread).
    void RescanPorts();
    // Set while an execution runs (the processing thread, under the root lock).
    bool Executing = false;
    std::string FNameUpper; // the name compared by calls; under the registry's lock

  private:
    friend class TpgProcedure_Call;
    void InnerChanged();
    std::unique_ptr<TSubPatch> FPatch;
    std::vector<TInnerPort> FPorts;
    bool FLoading = false;
};

class TpgProcedure_Call : public TuModule {
  public:
    TpgProcedure_Call(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                      bool AIsAbstractModule);
    ~TpgProcedure_Call() override;

    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    // Values of terminals whose procedure is not there yet are kept until it comes (and saved as loaded).
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    // The procedure called (the "procedure" text, also the module's caption).
    std::string ProcedureName() const { return FCaption; }
    void SetProcedureName(const std::string& Name);
    // Takes the procedure's ports again; the terminals are rebuilt when they differ.
    void Refresh();

    TuFader* NameField = nullptr;

  private:
    void Execute(TpgProcedure& P);
    void Skipped(const std::string& Why);
    std::string FNameUpper;           // under the registry's lock
    std::vector<TInnerPort> FLayout;  // the procedure's ports as the terminals were made
    std::vector<TuFader*> FTerminals; // [port]
    std::vector<TEVT> FElement;       // [port]: the element handed to a looping input
    bool FSkipTraced = false;
    bool FRebuilding = false;
    // Terminal values kept while the procedure is missing (loaded or left by a rename).
    std::vector<std::string> FPendingLines;
};

// On Execution (807): a trigger in every block in which its patch is just
// activated, so once per execution in a procedure.
class TpgProcedure_On_Execution : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;
    TuSwitch* LogicOut = nullptr;
};

// Loop Counter (808): the index, the total and the start of the executions of
// the procedure running the patch.
class TpgProcedure_Loop_Counter : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;
    TuFader* Out1 = nullptr;
    TuFader* total = nullptr;
    TuSwitch* start = nullptr;
};

// The first registered procedure of that name (upper-cased compare); null when none.
TpgProcedure* FindProcedure(const std::string& Name);
// Every call of the named procedure takes its ports again (main thread).
void UpdateProcedureCalls(const std::string& Name);
// The loop index and count of the procedure executing P (through its sub-patches); 0 and 1 otherwise.
int32_t GetProcedureLoopCounter(TuModuleOwner* P);
int32_t GetProcedureLoopCountTotal(TuModuleOwner* P);

// Teaches the module factory 800, 807, 808 and 809, and the module base its
// procedure-call update.
void RegisterProcedureModules(TModuleTypeTable& Table);

} // namespace tarvo

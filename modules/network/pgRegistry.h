#pragma once
// "Registry" reads and writes one named integer or text under a root and key
// of the program's value store (uRegistryStore.h) on four buttons; a get
// writes "value integer" or "value string", a value that is not there
// leaves them as they are and is traced.
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

class TRegistryStore;

enum class TRegistryOperation { troSetInt, troGetInt, troSetString, troGetString };

class TpgSystem_Registry : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // False when the store refused or did not hold the value (traced).
    bool Run(TRegistryOperation AOperation);

    // The store the module uses (the program's unless a test gives another).
    TRegistryStore* Store = nullptr;

    TuListBox* root = nullptr;
    TuFader *key = nullptr, *valueName = nullptr, *valueInt = nullptr, *valueString = nullptr;
    TuButton *setValueInt = nullptr, *setValueString = nullptr, *getValueInt = nullptr,
             *getValueString = nullptr;
};

void RegistryKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo

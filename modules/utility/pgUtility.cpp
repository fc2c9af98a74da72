#include "modules/utility/pgUtility.h"

#include "engine/synchro/TuSynchroPanel.h"

namespace tarvo {

std::vector<TModuleKind> UtilityModuleKinds() {
    std::vector<TModuleKind> k;
    DelayKinds(k);
    SwingKinds(k);
    PerlinNoiseKinds(k);
    PasswordKinds(k);
    ClipboardFileKinds(k);
    LoadRackKinds(k);
    return k;
}

void RegisterUtilityModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, UtilityModuleKinds());
}

TuSynchroPanel* ModuleSynchro(const TuModule&) {
    return MasterSynchro();
}

} // namespace tarvo

#include "modules/utility/pgUtility.h"

#include "modules/utility/pgFileLister.h"
#include "modules/utility/pgJoystick.h"
#include "modules/utility/pgListManager.h"
#include "modules/utility/pgSensors.h"

namespace tarvo {

std::vector<TModuleKind> UtilityModuleKinds() {
    std::vector<TModuleKind> k;
    DelayKinds(k);
    SwingKinds(k);
    PerlinNoiseKinds(k);
    PasswordKinds(k);
    ClipboardFileKinds(k);
    LoadRackKinds(k);
    ArrayEditorLegacyKinds(k);
    MainMenuKinds(k);
    FormulaKinds(k);
    TextFileKinds(k);
    TextEditorKinds(k);
    TextPortKinds(k);
    ObjectKinds(k);
    ShellQuitKinds(k);
    DialogKinds(k);
    KeyboardKinds(k);
    JoystickKinds(k);
    FileListerKinds(k);
    ListManagerKinds(k);
    SensorsKinds(k);
    return k;
}

void RegisterUtilityModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, UtilityModuleKinds());
}

} // namespace tarvo

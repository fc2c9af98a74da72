/*
 * Gathers the module kinds of this folder into one list for the factory and gives loader modules
 * their shared lookups. Each family appends its kinds to the same vector, which
 * RegisterUtilityModules passes on in a single call. A new family has to be added to
 * UtilityModuleKinds, or the factory does not learn it from here.
 */
#include "modules/utility/pgUtility.h"

#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/structure/uRack.h"
#include "modules/utility/pgFileLister.h"
#include "modules/utility/pgJoystick.h"
#include "modules/utility/pgListManager.h"
#include "modules/utility/pgSensors.h"

namespace tarvo {

TuWorkspace_panel* RackWorkspaceOf(const TuModule& M) {
    TuModuleOwner* owner = M.Patch();
    auto* rack = owner ? dynamic_cast<TuRack*>(owner->ParentRack()) : nullptr;
    return rack ? rack->Workspace() : nullptr;
}

// APath starts as AName and changes only on a hit, so after a failure it still holds the name as
// given.
bool FindLoaderFile(const TuModule& M, const std::string& AName, std::string& APath) {
    APath = AName;
    if (!APath.empty() && uFileExists(APath)) return true;
    std::string name = APath;
    // Both separators are cut, so a path saved on another system still yields its file name:
    // "C:\kits\kick.wav" gives "kick.wav". A name ending in a separator leaves nothing to search
    // for and goes straight to the trace.
    if (size_t k = name.find_last_of("/\\"); k != std::string::npos) name = name.substr(k + 1);
    if (!name.empty()) {
        std::vector<std::string> folders{TarvoSettings.ApplicationPath + "/Contents/Resources/Library"};
        if (TuModuleOwner* o = M.Patch(); o && !o->GetFileName().empty())
            folders.push_back(uFileExtractDir(o->GetFileName()));
        for (const std::string& f : TarvoSettings.LibraryDir)
            if (!f.empty()) folders.push_back(f);
        // The first hit wins, so a file in the bundle's library hides one of the same name in the
        // patch folder.
        for (const std::string& f : folders)
            if (std::string hit = uFileFindInFolder(name, f); !hit.empty()) {
                APath = std::move(hit);
                return true;
            }
    }
    M.TraceErrorModule(tarvo::Translate("error_file_not_found"), "file :" + name);
    return false;
}

std::vector<TModuleKind> UtilityModuleKinds() {
    std::vector<TModuleKind> k;
    DelayKinds(k);
    SwingKinds(k);
    PerlinNoiseKinds(k);
    PasswordKinds(k);
    ClipboardFileKinds(k);
    LoadRackKinds(k);
    PatchControlKinds(k);
    AdditionalInOutKinds(k);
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

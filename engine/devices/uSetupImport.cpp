/*
 * Replaces the configuration folder in use with a settings package the user picks, then reloads
 * the program from it. The panel method finds the package, refuses the configuration already in
 * use and asks before taking an incompatible one. The swap then copies the package beside the
 * target, moves the old folder aside and renames the copy into place. The live folder is therefore
 * untouched until a complete copy exists, and a failure before the final rename leaves it under
 * its own name or tries to put it back.
 */
#include "engine/devices/uSetupImport.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "engine/devices/TuSetup_Panel.h"

namespace fs = std::filesystem;

namespace tarvo {

namespace {

std::string TrailingSlashless(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Moves the folder to path + ".before-import" (then "-2", "-3", ...), never
// over an existing name; the new name, or empty when it cannot be moved.
std::string KeepFolderAside(const std::string& path) {
    for (int n = 1; n <= 100; ++n) {
        const std::string kept = path + ".before-import" + (n > 1 ? "-" + std::to_string(n) : std::string());
        // RENAME_NOREPLACE makes the existence check and the move one step, so a name taken in the
        // meantime gives EEXIST and the next number is tried. Any other error ends the search,
        // since a new suffix would not cure it.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return kept;
        if (errno != EEXIST) return {};
    }
    return {};
}

// Compares the folders on disk, not their spelling, so a symbolic link to the same folder matches.
// A path that cannot be examined counts as different.
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(TrailingSlashless(a), TrailingSlashless(b), ec) && !ec;
}

} // namespace

// On true, an empty AKeptAs means there was no earlier configuration to keep.
bool SwapInSettingsPackage(const std::string& ASource, const std::string& AConfig, std::string& AKeptAs) {
    AKeptAs.clear();
    // With the slash left on, "Config/" + ".import" would name a folder inside the configuration
    // instead of the sibling "Config.import".
    const std::string config = TrailingSlashless(AConfig);
    const fs::path fresh = config + ".import";
    std::error_code ec;
    // Leftovers of an interrupted import must go first: the copy has no overwrite option and would
    // fail on files already there.
    fs::remove_all(fresh, ec);
    try {
        fs::create_directories(fresh);
        fs::copy(TrailingSlashless(ASource), fresh, fs::copy_options::recursive);
    } catch (const std::exception& E) {
        fs::remove_all(fresh, ec);
        TraceError("settings package not imported from " + ASource + ": " + E.what(), true);
        return false;
    }
    if (fs::exists(config)) {
        AKeptAs = KeepFolderAside(config);
        if (AKeptAs.empty()) {
            fs::remove_all(fresh, ec);
            TraceError("settings package not imported: " + config + " cannot be kept aside", true);
            return false;
        }
    }
    fs::rename(fresh, config, ec);
    if (ec) {
        // The previous configuration goes back where it was.
        if (!AKeptAs.empty()) fs::rename(AKeptAs, config, ec);
        fs::remove_all(fresh, ec);
        AKeptAs.clear();
        TraceError("settings package not imported: " + config + " cannot be replaced", true);
        return false;
    }
    return true;
}

void TuSetup_Panel::importSettings() {
    TSetupPanelHost& host = SetupPanelHost();
    std::string folder;
    if (!host.SelectFolder || !host.SelectFolder(tarvo::Translate("dlg_select_package"), folder)) return;
    const std::string found = uFileFindInFolder("Default-settings.ini", folder);
    if (found.empty()) {
        TraceError(tarvo::Translate("error_file_not_found"), true);
        return;
    }
    // The package is the folder that holds the file found, which may lie below the one selected.
    const std::string source = uFileExtractDir(found);
    const std::string config = TarvoSettings.ApplicationPath + "/Contents/Config/";
    // A package found inside the configuration in use cannot replace it.
    if (SameFolder(source, config) || found == SetupPolicy.SaveTarvoFileName) {
        TraceError(tarvo::Translate("error_same_folder_setup"), true);
        return;
    }
    // Failing either check asks the user; without an AskYesNo handler the answer counts as no.
    if (!IsFileVersionCompatible(found) || !IsSaveVersionAtLeast(found, 117))
        if (!host.AskYesNo || !host.AskYesNo(tarvo::Translate("error_setup_not_compatible_yesno"))) return;
    try {
        if (host.ClearAllQueues) host.ClearAllQueues();
        std::string kept;
        if (!SwapInSettingsPackage(source, config, kept)) {
            TraceError(tarvo::Translate("trace_import_settings_failed"), true);
            return;
        }
        if (!kept.empty()) TraceLog("the previous configuration is kept in " + kept, false);
        uFileCreateConfigFolders();
        uFileClearCache();
        TarvoSettings.StartupLoadingDone = false;
        if (host.ReloadTarvo) host.ReloadTarvo();
        TarvoSettings.StartupLoadingDone = true;
        if (host.HideQuantize) host.HideQuantize();
        TraceRestartMsgBox();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ImportSettings", E);
    }
}

} // namespace tarvo

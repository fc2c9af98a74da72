// TuControlBase: settings snapshots (one tab of a control class saved under
// a name and applied by name) and the compatibility rule of the settings
// section.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "controls/base/uControlBase.h"
#include "controls/base/uEnabledAddons.h"
#include "controls/base/uSnapshotListing.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {
std::function<std::vector<std::string>()> gEnabledAddons;
} // namespace

void SetEnabledAddonsService(std::function<std::vector<std::string>()> AService) {
    gEnabledAddons = std::move(AService);
}

std::vector<std::string> EnabledAddons() {
    std::vector<std::string> names;
    if (!gEnabledAddons) return names;
    for (const std::string& a : gEnabledAddons()) {
        // Relative names of plain parts ("category/name") only.
        bool ok = !a.empty() && a.front() != '/' && a.back() != '/' && a.find('\\') == std::string::npos;
        for (size_t p = 0; ok && p <= a.size();) {
            size_t e = a.find('/', p);
            if (e == std::string::npos) e = a.size();
            const std::string part = a.substr(p, e - p);
            ok = !part.empty() && part != "." && part != "..";
            p = e + 1;
        }
        if (ok) names.push_back(a);
    }
    return names;
}

std::string BareSnapshotName(const std::string& AName) {
    std::string n = AName;
    const size_t slash = n.find_last_of("/\\");
    if (slash != std::string::npos) n.erase(0, slash + 1);
    const size_t dot = n.find_last_of('.');
    if (dot != std::string::npos) n.erase(dot);
    if (n == "." || n == "..") n.clear();
    return n;
}

namespace {

// Walks the folder (recursively) and calls AVisit with each regular file's
// name and path, in the walk's order, until AVisit returns true.
template <class F> void WalkBelow(const std::string& AFolder, F&& AVisit) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(AFolder, ec)) return;
    for (fs::recursive_directory_iterator it(AFolder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (std::error_code fileEc;
            it->is_regular_file(fileEc) && AVisit(it->path().filename().string(), it->path().string()))
            return;
}

// The listings of TSnapshotFolderListing: per folder, the first path of each file name.
std::mutex gListingGuard;
bool gListing = false;
std::map<std::string, std::map<std::string, std::string>> gListings;
// The enabled add-ons, asked for once under a listing too (the answer lists folders).
std::optional<std::vector<std::string>> gListedAddons;

std::vector<std::string> SearchedAddons() {
    {
        std::lock_guard<std::mutex> g(gListingGuard);
        if (gListing && gListedAddons) return *gListedAddons;
    }
    std::vector<std::string> addons = EnabledAddons();
    std::lock_guard<std::mutex> g(gListingGuard);
    if (gListing) gListedAddons = addons;
    return addons;
}

// The first file of that exact name below the folder (recursively); empty when none.
std::string FindBelow(const std::string& AFolder, const std::string& AName) {
    {
        std::lock_guard<std::mutex> g(gListingGuard);
        if (gListing) {
            auto [at, made] = gListings.try_emplace(AFolder);
            if (made) {
                auto& names = at->second; // a lambda of C++20 before clang 16 cannot capture a binding
                WalkBelow(AFolder, [&names](const std::string& N, const std::string& P) {
                    names.try_emplace(N, P);
                    return false;
                });
            }
            const auto f = at->second.find(AName);
            return f == at->second.end() ? std::string() : f->second;
        }
    }
    std::string found;
    WalkBelow(AFolder, [&](const std::string& N, const std::string& P) {
        if (N != AName) return false;
        found = P;
        return true;
    });
    return found;
}

// The scopes alive on this thread (a plain counter, valid as long as the
// thread, so that a search made by a static destructor at exit finds none),
// and the answers of the searches made under them: file name -> path, empty
// when none.
thread_local int32_t SearchScopes = 0;
std::unordered_map<std::string, std::string>& FoundSnapshots() {
    thread_local std::unordered_map<std::string, std::string> found;
    return found;
}

} // namespace

TSnapshotSearchScope::TSnapshotSearchScope() {
    if (SearchScopes++ == 0) FoundSnapshots().clear();
}

TSnapshotSearchScope::~TSnapshotSearchScope() {
    if (--SearchScopes == 0) FoundSnapshots().clear();
}

TSnapshotFolderListing::TSnapshotFolderListing() {
    std::lock_guard<std::mutex> g(gListingGuard);
    gListing = true;
    gListings.clear();
    gListedAddons.reset();
}

void TSnapshotFolderListing::FolderChanged() {
    std::lock_guard<std::mutex> g(gListingGuard);
    gListings.clear();
    gListedAddons.reset();
}

TSnapshotFolderListing::~TSnapshotFolderListing() {
    std::lock_guard<std::mutex> g(gListingGuard);
    gListing = false;
    gListings.clear();
    gListedAddons.reset();
}

std::string TuControlBase::GetSettingsExtension() const {
    if (GetSettingsExtensionTarget && GetSettingsExtensionTarget != this &&
        IsLive(GetSettingsExtensionTarget))
        return GetSettingsExtensionTarget->GetSettingsExtension();
    return LowerCaseASCII(ClassName());
}

std::string TuControlBase::GetSnapShotNameExt(const std::string& ATabName) const {
    return GetSettingsExtension() + "_" + ATabName;
}

std::string TuControlBase::FindSnapShotFile(const std::string& AFname, const std::string& ACategorie) const {
    if (AFname.empty()) return {};
    const std::string bare = BareSnapshotName(AFname);
    if (bare.empty()) return {};
    const std::string name = bare + "." + GetSnapShotNameExt(ACategorie);
    if (SearchScopes > 0) {
        const auto known = FoundSnapshots().find(name);
        if (known != FoundSnapshots().end()) return known->second;
    }
    const std::string config = uFileGetConfigPath();
    std::string path = FindBelow(config + "/Snapshots", name);
    if (path.empty()) {
        std::string inPackage = name;
        if (FindFileInPackage(inPackage, false)) path = inPackage;
    }
    // An add-on's snapshots only while the user has that add-on enabled.
    if (path.empty())
        for (const std::string& addon : SearchedAddons())
            if (path.empty()) path = FindBelow(config + "/Addons/" + addon, name);
    if (SearchScopes > 0) FoundSnapshots().emplace(name, path);
    return path;
}

void TuControlBase::LoadSnapShotFile(const std::string& AFname, const std::string& ACategorie,
                                     int32_t ASettingTab, bool ASilent) {
    if (BareSnapshotName(AFname).empty()) return;
    const std::string path = FindSnapShotFile(AFname, ACategorie);
    if (path.empty()) {
        if (!ASilent) {
            const std::string name = BareSnapshotName(AFname) + "." + GetSnapShotNameExt(ACategorie);
            TraceError("ControlBase.LoadSnapShotFile/ncan't find snapshot file /n" + name, true);
            TraceError("ControlBase.LoadSnapShotFile/ncan't find snapshot file/n" + name, true);
        }
        return;
    }
    ApplySnapShotFile(path, ASettingTab, ASilent);
}

void TuControlBase::ApplySnapShotFile(const std::string& APath, int32_t ASettingTab, bool ASilent) {
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(APath, false);
    if (!ini) return;
    LoadSettings(*ini, ASettingTab, "SETTINGS", true, llAll);
    EditSettingsCallBackProc();
    if (!ASilent) TraceToPanel(tarvo::Translate("trace_snapshot_loaded") + "/n" + APath, true, tmTraceOnly);
    FinalLoadData(ini, false);
}

void TuControlBase::RefreshSnapshotFile() {
    const std::string name = FSnapshotName;
    FSnapshotName.clear();
    SetSnapshotName(name);
}

void TuControlBase::StatusCompatibility(TuMemIniFile& AIniFile, const std::string& nam) {
    if (AIniFile.ValueExists(nam, "only if rack is on"))
        EditRemoteLine().ActiveMode = static_cast<int32_t>(AIniFile.ReadInteger(nam, "only if rack is on", 0));
}

} // namespace tarvo

/*
 * Installs, enables, disables and removes add-ons as plain files on disk. A record gives two
 * paths: its package in the descriptions folder, and an entry, category plus installed name, that
 * is the same below the staging and the enabled root. Where that entry exists is the whole state,
 * so enabling and disabling are moves between the two roots. Installing checks the SHA-256, builds
 * the new copy in a work folder and only then replaces the installed one. An unusable name gives
 * an empty string, which has to be tested before a path is built from it.
 */
#include "app/browser/uAddonInstall.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/browser/uAddonElement.h"
#include "app/browser/uAddonZip.h"
#include "app/browser/uAddonsCategory.h"
#include "controls/base/uSnapshotListing.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "platform/net/uSha256.h"

namespace tarvo {

namespace fs = std::filesystem;

std::string SafeAddonFileName(const std::string& AName) {
    const size_t slash = AName.find_last_of("/\\");
    std::string n = slash == std::string::npos ? AName : AName.substr(slash + 1);
    std::string out;
    for (unsigned char c : n)
        if (c >= 0x20 && c != 0x7F) out += char(c);
    // Trimming and the tests come after the control characters are gone, because dropping them can
    // bring out a new name: a dot, 0x01 and a dot become ".." and are refused. "packs/kit.zip"
    // gives "kit.zip", "packs/" gives an empty name.
    out = TrimControls(out);
    if (out.empty() || out == "." || out == ".." || out.size() > 255) return {};
    return out;
}

// ---- Installing -----------------------------------------------------------------------------

namespace {

bool IsZipName(const std::string& AName) {
    return LowerCaseASCII(uFileGetExt(AName)) == "zip";
}

std::string PackagePath(const TAddonElement& A) {
    const std::string n = SafeAddonFileName(A.serverAddonFileName);
    return n.empty() ? std::string() : AddonsDescriptionsFolder() + "/" + n;
}

void RemoveEmptyFolder(const fs::path& AFolder) {
    std::error_code ec;
    if (fs::is_directory(AFolder, ec) && fs::is_empty(AFolder, ec)) fs::remove(AFolder, ec);
}

// Replaces ATo by AFrom (a file or a folder).
bool MoveOver(const fs::path& AFrom, const fs::path& ATo, std::string& AError) {
    std::error_code ec;
    fs::create_directories(ATo.parent_path(), ec);
    // A rename cannot replace a folder that has content, so the target goes first. These calls all
    // reset ec, so the test below sees the result of the rename alone.
    fs::remove_all(ATo, ec);
    fs::rename(AFrom, ATo, ec);
    if (ec) {
        // Another file system: copy, then remove the source.
        ec.clear();
        fs::copy(AFrom, ATo, fs::copy_options::recursive, ec);
        if (ec) return AError = "cannot move the add-on to " + ATo.string(), false;
        fs::remove_all(AFrom, ec);
    }
    return true;
}

} // namespace

std::string InstalledAddonName(const TAddonElement& A) {
    const std::string n = SafeAddonFileName(A.originalShortFileName);
    if (n.empty()) return {};
    if (!IsZipName(n)) return n;
    // Cutting the extension makes a new name, which has to pass the same tests again.
    return SafeAddonFileName(uFileRemoveExt(n));
}

std::string InstalledAddonEntry(const TAddonElement& A) {
    const std::string n = InstalledAddonName(A);
    return n.empty() ? std::string() : CategoryName(A.category) + "/" + n;
}

bool IsAddonEnabled(const TAddonElement& A) {
    const std::string e = InstalledAddonEntry(A);
    std::error_code ec;
    return !e.empty() && fs::exists(AddonsFolder() + "/" + e, ec);
}

bool IsAddonInstalled(const TAddonElement& A) {
    const std::string e = InstalledAddonEntry(A);
    std::error_code ec;
    return !e.empty() && (IsAddonEnabled(A) || fs::exists(AddonsStagingFolder() + "/" + e, ec));
}

bool InstallAddonPackage(const TAddonElement& A, std::string& AError) {
    const std::string package = PackagePath(A);
    const std::string entry = InstalledAddonEntry(A);
    std::error_code ec;
    if (package.empty() || entry.empty()) return AError = "the add-on's file names are not usable", false;
    if (!fs::exists(package, ec)) return AError = "the add-on's package is missing", false;
    const std::string sum = Sha256OfFile(package);
    // A record without a checksum is refused like one that differs, and the package is deleted in
    // both cases. The sums are compared as text, so letter case counts.
    if (A.sha256.empty() || sum != A.sha256) {
        fs::remove(package, ec);
        return AError = A.sha256.empty() ? "the add-on carries no checksum"
                                         : "the add-on's checksum does not match",
               false;
    }
    // Unpacked or copied beside the descriptions first, so that a failure
    // leaves the installed copy alone.
    const fs::path work = fs::path(AddonsDescriptionsFolder()) / (".unpack-" + InstalledAddonName(A));
    // Clears what an interrupted run may have left, so that old files do not mix with the new
    // ones.
    fs::remove_all(work, ec);
    fs::path made;
    if (IsZipName(A.originalShortFileName)) {
        if (!UnzipInside(package, work.string(), TZipLimits{}, AError)) return false;
        // An archive holding one top folder named like itself gives that folder.
        const fs::path inner = work / InstalledAddonName(A);
        // For "kit.zip", a folder "kit" inside the archive is what gets moved; without one the
        // work folder itself becomes "kit". This avoids ending up with "kit/kit".
        made = fs::is_directory(inner, ec) ? inner : work;
    } else {
        fs::create_directories(work, ec);
        made = work / InstalledAddonName(A);
        fs::copy_file(package, made, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fs::remove_all(work, ec);
            return AError = "cannot copy the add-on", false;
        }
    }
    // Must be asked before the move, while the old copy still shows which root it belongs to.
    const std::string target = (IsAddonEnabled(A) ? AddonsFolder() : AddonsStagingFolder()) + "/" + entry;
    const bool ok = MoveOver(made, target, AError);
    fs::remove_all(work, ec);
    return ok;
}

bool EnableAddon(const TAddonElement& A, std::string& AError) {
    const std::string e = InstalledAddonEntry(A);
    if (e.empty()) return AError = "the add-on's file names are not usable", false;
    // An add-on that is already enabled counts as success, and nothing on disk is touched.
    if (IsAddonEnabled(A)) return true;
    std::error_code ec;
    const fs::path staged = AddonsStagingFolder() + "/" + e;
    if (!fs::exists(staged, ec)) return AError = "the add-on is not installed", false;
    if (!MoveOver(staged, AddonsFolder() + "/" + e, AError)) return false;
    RemoveEmptyFolder(staged.parent_path());
    TSnapshotFolderListing::FolderChanged();
    return true;
}

bool DisableAddon(const TAddonElement& A, std::string& AError) {
    const std::string e = InstalledAddonEntry(A);
    if (e.empty()) return AError = "the add-on's file names are not usable", false;
    if (!IsAddonEnabled(A)) return true;
    const fs::path enabled = AddonsFolder() + "/" + e;
    if (!MoveOver(enabled, AddonsStagingFolder() + "/" + e, AError)) return false;
    RemoveEmptyFolder(enabled.parent_path());
    TSnapshotFolderListing::FolderChanged();
    return true;
}

void RemoveInstalledAddon(const TAddonElement& A) {
    std::error_code ec;
    if (const std::string p = PackagePath(A); !p.empty()) fs::remove(p, ec);
    const std::string e = InstalledAddonEntry(A);
    // Without this test the path below would be just the root and "/", and remove_all would delete
    // the whole folder of add-ons.
    if (e.empty()) return;
    for (const std::string& root : {AddonsFolder(), AddonsStagingFolder()}) {
        const fs::path p = root + "/" + e;
        fs::remove_all(p, ec);
        RemoveEmptyFolder(p.parent_path());
    }
    TSnapshotFolderListing::FolderChanged();
}

std::vector<std::string> EnabledAddonEntries() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& cat : fs::directory_iterator(AddonsFolder(), ec)) {
        if (!cat.is_directory(ec)) continue;
        for (const auto& a : fs::directory_iterator(cat.path(), ec))
            out.push_back(cat.path().filename().string() + "/" + a.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace tarvo

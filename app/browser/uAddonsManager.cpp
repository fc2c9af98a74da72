// The add-on manager's list, downloads, uploads and deletions; its controls
// are in uAddonsManagerForm.cpp.
#include "app/browser/uAddonsManager.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/browser/panStartPage.h"
#include "app/browser/uAddonInstall.h"
#include "app/browser/uAddonsCategory.h"
#include "app/browser/uBrowserPanels.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uServerAPI.h"
#include "controls/base/uImagePool.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/base/uWebServicePolicy.h"
#include "core/files/uFiles.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/usermodules/uModuleFiles.h"
#include "platform/net/uHttpClient.h"
#include "platform/net/uSha256.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// The hint beside the file button says 128 MB; a little more is let through.
constexpr uint64_t MaxAddonFileBytes = 160ull << 20;

// Entries of a filter box: the "all" entry, then each name once (ignoring
// case), sorted ignoring case.
std::string FilterList(const std::string& AAll, std::vector<std::string> ANames) {
    auto less = [](const std::string& a, const std::string& b) {
        return LowerCaseASCII(a) < LowerCaseASCII(b);
    };
    // A stable sort keeps spellings that differ only in case in their given order, so the first
    // one survives below: "bea", "Al", "BEA" give "Al", "bea".
    std::stable_sort(ANames.begin(), ANames.end(), less);
    std::vector<std::string> items{AAll};
    // Duplicates are neighbours after the sort, so comparing with the last item is enough. The
    // size test lets the first name in even if it equals the "all" entry.
    for (const std::string& n : ANames)
        if (items.size() == 1 || !SameTextASCII(items.back(), n)) items.push_back(n);
    std::string s;
    // A double quote inside a name is doubled, so that a contributor's name cannot end its item
    // early.
    for (size_t i = 0; i < items.size(); ++i)
        s += (i ? ",\"" : "\"") + ReplaceAllText(items[i], "\"", "\"\"") + "\"";
    return s;
}

// Hands its argument back unchanged; without a main form nothing is shown.
std::string ProgressText(const std::string& AText) {
    if (TMainForm* f = TheMainForm()) f->progress(AText, true, 3000);
    return AText;
}

void AfterInstalledAddonsChanged() {
    RefreshBrowserTabs();
    RefreshModulesList();
    ReadAllPackageFilesList();
}

} // namespace

// ---- the list -------------------------------------------------------------------------------

int32_t TAddonsUploaderForm::ServerGetAddonsFileTime() {
    const std::string a = GetUrlFile(WebServiceUrl("/api/getaddonsfiletime.php"), 0,
                                     "impossible to get addons filetime", true, true);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), v);
    // The whole answer must be one number that fits: an empty text, "12x" or an overflow gives 0,
    // which the caller treats as the service being unreachable.
    return ec == std::errc() && end == a.data() + a.size() ? v : 0;
}

std::string TAddonsUploaderForm::ServerGetAddonsList() {
    return GetUrlFile(WebServiceUrl("/api/getaddonslist.php"), 0, "impossible to get addons list", false,
                      true);
}

// Rebuilds the list from the descriptions folder alone, without a request. The server names are
// derived from the local ones, because downloads are kept under their server names.
void TAddonsUploaderForm::ListDownloadedAddons() {
    FAddonsList.clear();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(AddonsDescriptionsFolder(), ec)) {
        if (LowerCaseASCII(e.path().extension().string()) != ".addon-description") continue;
        TAddonElement a;
        a.serverDescriptionFileName = e.path().filename().string();
        a.localDescriptionFileName = e.path().string();
        a.localImageFileName = uFileChangeExt(a.localDescriptionFileName, "png");
        a.serverImageFileName = uFileExtractName(a.localImageFileName);
        // Only add-ons whose package is here too are listed, as the rest could not be fetched now.
        if (LoadAddonFile(a.localDescriptionFileName, a) && !a.name.empty() && IsDownloaded(a))
            FAddonsList.push_back(a);
    }
    // Directory order is unspecified, so the list is sorted by name, ignoring case.
    std::sort(FAddonsList.begin(), FAddonsList.end(), [](const TAddonElement& x, const TAddonElement& y) {
        return LowerCaseASCII(x.name) < LowerCaseASCII(y.name);
    });
}

// Brings FAddonsList up to date in one of three ways: from the local folder when the service gives
// no stamp, not at all when the stamp is unchanged, or else from the service's list, fetching only
// the descriptions and pictures that are not here yet.
void TAddonsUploaderForm::doGetAddonsListFromInternet() {
    // Fetches off or not connected: no request at all (the start's worker
    // calls this on the main thread).
    const bool off = InternetFetchesOff();
    const int32_t time = !off && NetworkPolicy.IsConnectedToInternet.IsOn() ? ServerGetAddonsFileTime() : 0;
    if (time == 0) {
        // No service: what is downloaded stays usable; the next answer rebuilds the list.
        TarvoSettings.AddonFileTime = 0;
        ServiceReachable = false;
        // The index points into the old list and would pick another add-on in the new one.
        currentAddonNum = -1;
        ListDownloadedAddons();
        Status(off ? std::string(InternetFetchesOffText) : Translate("the web service is unreachable"));
        return;
    }
    ServiceReachable = true;
    // Tested for being different, not for being newer, so a stamp that goes back also rebuilds the
    // list.
    if (time != TarvoSettings.AddonFileTime) {
        TarvoSettings.AddonFileTime = time;
        TraceLog("AddonsForm PopulateAddonsList start", false);
        FAddonsList.clear();
        Shown.clear();
        currentAddonNum = -1;
        TraceLog("AddonsForm PopulateAddonsList ServerGetAddonsList", false);
        const std::vector<std::string> lines = SplitLines(ServerGetAddonsList());
        TraceLog("AddonsForm PopulateAddonsList Verify List", false);
        auto ext = [](const std::string& s) { return LowerCaseASCII(uFileGetExt(s)); };
        for (const std::string& d : lines) {
            if (ext(d) != "addon-description") continue;
            // A name with a folder part is not one of the service's files.
            if (SafeAddonFileName(d) != d) {
                TraceLog("AddonsForm unsafe name skipped: " + d, false);
                continue;
            }
            // A description counts only if another file shares its base name:
            // "a1.addon-description" needs something like "a1.png" or "a1.zip". The break keeps a
            // second partner from adding the add-on twice.
            for (const std::string& o : lines)
                if (ext(o) != "addon-description" && uFileRemoveExt(o) == uFileRemoveExt(d)) {
                    TAddonElement a;
                    a.serverDescriptionFileName = d;
                    // Provisional, as the partner may be the package; the loop below sets the
                    // picture's real name.
                    a.serverImageFileName = o;
                    // Inserting at the front turns the service's order round, so the last one
                    // listed comes first.
                    FAddonsList.insert(FAddonsList.begin(), a);
                    break;
                }
        }
        uFileForceDir(AddonsDescriptionsFolder());
        TraceLog("AddonsForm PopulateAddonsList Fill FAddonsList", false);
        // No step in the loop head: erasing entry k moves the next one into its place, and only a
        // kept entry advances k. The total in the progress text shrinks with each entry dropped.
        for (size_t k = 0; k < FAddonsList.size();) {
            TAddonElement& a = FAddonsList[k];
            a.localDescriptionFileName = AddonsDescriptionsFolder() + "/" + a.serverDescriptionFileName;
            const std::string status =
                "Addon description " + std::to_string(k + 1) + "/" + std::to_string(FAddonsList.size());
            TraceLog("  " + status, false);
            ProgressText(status);
            // A file that is already here is taken as it is and not fetched again, which is why
            // ServerDownloadAddonFile must not leave an empty one behind.
            if (!uFileExists(a.localDescriptionFileName))
                ServerDownloadAddonFile(a.serverDescriptionFileName, a.localDescriptionFileName, status,
                                        10000);
            // LoadAddonFile leaves fields it did not reach, so clearing the name first makes an
            // empty name the sign of a failed read, tested below.
            a.name.clear();
            LoadAddonFile(a.localDescriptionFileName, a);
            const std::string picture = uFileChangeExt(a.localDescriptionFileName, "png");
            a.localImageFileName = picture;
            a.serverImageFileName = uFileExtractName(picture);
            if (!uFileExists(picture))
                ServerDownloadAddonFile(uFileChangeExt(a.serverDescriptionFileName, "png"), picture, status,
                                        10000);
            // When the service has no picture, the one encoded in the description is turned into a
            // file and sent up. This is a fallback; its failure does not drop the add-on.
            if (!uFileExists(picture) && !a.imageAsString.empty()) {
                const std::string made = TuImagePool::HexToCachedImageFile(a.imageAsString);
                if (!made.empty() && uFileCopy(made, picture, true)) ServerUploadOneFile(picture);
            }
            if (a.name.empty()) {
                TraceError("impossible to download the file : " + a.serverDescriptionFileName, false);
                FAddonsList.erase(FAddonsList.begin() + std::ptrdiff_t(k));
            } else {
                ++k;
            }
        }
    }
    TraceLog("Addons list updated", false);
    Status("Addons list updated");
}

// The list must be complete first, since the filter and the start page's column are built from it.
// The progress display opened by the downloads is closed last.
void TAddonsUploaderForm::doPopulateAddonsList() {
    doGetAddonsListFromInternet();
    ApplyFilter();
    TraceLog("AddonsForm PopulateAddonsList Refresh Browser", false);
    AfterInstalledAddonsChanged();
    // The start page's add-on column offers from the new list.
    if (TuStart_Page_Panel* page = TheStartPage()) page->BuiltAddonsList();
    TraceLog("AddonsForm PopulateAddonsList Done", false);
    if (TMainForm* f = TheMainForm()) f->HideProgress();
}

std::string TAddonsUploaderForm::GetContributorsFilterList() const {
    std::vector<std::string> names;
    // Entries without a name are left out, here and in the categories below, so a filter offers no
    // choice that comes from an unread record.
    for (const TAddonElement& a : FAddonsList)
        if (!a.name.empty()) names.push_back(a.by);
    return FilterList("All Contributor", names);
}

std::string TAddonsUploaderForm::GetCategoriesFilterList() const {
    std::vector<std::string> names;
    for (const TAddonElement& a : FAddonsList)
        if (!a.name.empty()) names.push_back(CategoryName(a.category));
    return FilterList("All Categories", names);
}

// Finds an add-on again by its local description path, since positions change when the list is
// rebuilt.
int32_t TAddonsUploaderForm::FindIndex(const std::string& ADescriptionFileName) const {
    for (size_t i = 0; i < FAddonsList.size(); ++i)
        if (FAddonsList[i].localDescriptionFileName == ADescriptionFileName) return int32_t(i);
    return -1;
}

bool TAddonsUploaderForm::AddonCompatible(int32_t AIndex) const {
    // The index is tested before it is used, so -1 for no selection gives false. The namespace is
    // written out because this method hides the free function of the same name.
    return AIndex >= 0 && size_t(AIndex) < FAddonsList.size() &&
           tarvo::AddonCompatible(FAddonsList[size_t(AIndex)]);
}

bool TAddonsUploaderForm::IsAddonAdministrator() const {
    const std::string me = LowerCaseASCII(WebServicePolicy.AddonUserName);
    // An empty user name never matches, not even an empty item in the list of administrators.
    for (const std::string& n : SplitCommaText(WebServicePolicy.AddonAdministrators, false))
        if (!me.empty() && LowerCaseASCII(n) == me) return true;
    return false;
}

// ---- one add-on -----------------------------------------------------------------------------

bool TAddonsUploaderForm::DownloadAddon(int32_t AIndex) {
    if (AIndex < 0 || size_t(AIndex) >= FAddonsList.size()) return false;
    SetBusy(true);
    bool ok = false;
    // A copy, so the record stays whole for the messages below even if the list changes meanwhile.
    const TAddonElement a = FAddonsList[size_t(AIndex)];
    // The service is asked for the name as it stands in the record, but the file is stored under
    // the checked name. InstallAddonPackage derives the same path and finds it there.
    const std::string package = SafeAddonFileName(a.serverAddonFileName);
    // This reason stands if the package name is unusable; the branches below put their own in its
    // place.
    std::string error = "the add-on's file names are not usable";
    if (!package.empty() &&
        ServerDownloadAddonFile(a.serverAddonFileName, AddonsDescriptionsFolder() + "/" + package,
                                "get:" + uFileExtractName(a.originalShortFileName), 50000)) {
        ProgressText("Unziping add-on");
        ok = InstallAddonPackage(a, error);
    } else if (!package.empty()) {
        error = InternetFetchesOff() ? InternetFetchesOffText : "the package could not be downloaded";
    }
    if (ok) {
        Status("Successfully downloaded");
    } else {
        TraceError("Error downloading add-on " + a.name + ": " + error, false);
        Status("Error downloading add-on: " + error);
    }
    SetBusy(false);
    // Runs after a failure too, so the display follows what is really on disk.
    AfterInstalledAddonsChanged();
    return ok;
}

// Deletes the files but keeps the entry in the list, so the add-on can be downloaded again. It
// does not refresh the display; that is left to the caller.
bool TAddonsUploaderForm::RemoveAddon(int32_t AIndex) {
    if (AIndex < 0 || size_t(AIndex) >= FAddonsList.size()) return false;
    SetBusy(true);
    const TAddonElement& a = FAddonsList[size_t(AIndex)];
    Status("Remove " + a.name);
    RemoveInstalledAddon(a);
    SetBusy(false);
    return true;
}

bool TAddonsUploaderForm::SetAddonEnabled(int32_t AIndex, bool AEnabled) {
    if (AIndex < 0 || size_t(AIndex) >= FAddonsList.size()) return false;
    const TAddonElement& a = FAddonsList[size_t(AIndex)];
    std::string error;
    const bool ok = AEnabled ? EnableAddon(a, error) : DisableAddon(a, error);
    // On failure the reason from the move is shown in place of the add-on's name.
    Status(ok ? (AEnabled ? "Enabled " : "Disabled ") + a.name : error);
    AfterInstalledAddonsChanged();
    return ok;
}

void TAddonsUploaderForm::UseAddonCBChange(int32_t AIndex, bool AChecked) {
    if (AChecked)
        DownloadAddon(AIndex);
    else
        RemoveAddon(AIndex);
    // Needed for RemoveAddon, which does not refresh by itself.
    AfterInstalledAddonsChanged();
}

// Returns the message for the first field that fails, or an empty string when all are filled in.
// The order of the tests decides which message the user sees first.
std::string TAddonsUploaderForm::CheckUploadFields(const TAddonUploadFields& F) {
    const std::string file = TrimControls(F.ChosenFile);
    const std::string ext = LowerCaseASCII(uFileGetExt(file));
    // Only these two archive types are turned away; a single file that is not an archive may be
    // uploaded as it is.
    if (ext == "rar" || ext == "7z") return "Only compressed ZIP files are allowed";
    if (F.PictureFile.empty() || !uFileExists(F.PictureFile)) return "Please select an image for the addon";
    if (TrimControls(F.Name).empty()) return "Please set a name for the add-on";
    if (TrimControls(F.Description).empty()) return "Please fill a description for the add-on";
    if (file.empty()) return "Please select a file for the add-on";
    if (!uFileExists(file)) return "The add-on file doesn't exist";
    // The test is for a negative id because 0 is the valid category "Other".
    if (CategoryIdAt(F.CategoryIndex) < 0) return "Please set a category for the add-on";
    if (!F.PlatformWinx64 && !F.PlatformMacOSx64 && !F.PlatformMacOSARM && !F.PlatformLinux)
        return "Please set a platform for the add-on";
    return {};
}

// Builds the description, a copy of the package and a picture in the temporary folder, uploads the
// three, deletes them again and rebuilds the list.
bool TAddonsUploaderForm::UploadAddonFields(const TAddonUploadFields& F) {
    if (const std::string m = CheckUploadFields(F); !m.empty()) {
        UiDialogs::ShowMessage(m);
        return false;
    }
    try {
        const std::string file = TrimControls(F.ChosenFile);
        // One stem names all three files. The shared base name is what later pairs a description
        // with its files when the service's list is read.
        const std::string stem = MakeAddonStem();
        const std::string package = stem + "." + LowerCaseASCII(uFileGetExt(file));
        const std::string temp = TarvoSettings.TempPath;
        uFileForceDir(temp);
        // Joined without a separator, so TempPath has to end in one.
        const std::string desc = temp + stem + ".addon-description";
        const std::string picture = temp + stem + ".png";
        TUiBitmap bmp(1, 1);
        // Loading and saving again proves that the chosen file is a readable picture and stores it
        // under the common stem.
        if (!bmp.LoadFromFile(F.PictureFile) || !bmp.SaveToFile(picture)) {
            UiDialogs::ShowMessage("Please select an image for the addon");
            return false;
        }
        TAddonElement a;
        a.name = TrimControls(F.Name);
        a.by = WebServicePolicy.AddonUserName;
        a.description = DescriptionToCommaText(F.Description);
        a.category = CategoryIdAt(F.CategoryIndex);
        a.platformWinx64 = F.PlatformWinx64;
        a.platformMacOSx64 = F.PlatformMacOSx64;
        a.platformMacOSARM = F.PlatformMacOSARM;
        a.platformLinux = F.PlatformLinux;
        // Only the file's name leaves this computer, never where it lies here.
        a.originalLongFileName = uFileExtractName(file);
        a.originalShortFileName = uFileExtractName(file);
        a.serverAddonFileName = package;
        a.serverImageFileName = stem + ".png";
        a.date = F.Date;
        a.version = F.Version;
        a.tarvoVersion = TarvoSettings.TarvoVersion;
        // Out-of-range values are pulled to the nearest end: 7 becomes 5, -1 becomes 0.
        a.Rank = std::clamp(F.Rank, 0, 5);
        // Computed from the chosen file; the uploaded copy has the same bytes. Installing compares
        // against this value and refuses an add-on without one.
        a.sha256 = Sha256OfFile(file);
        // Stops at the first step that fails, so nothing is uploaded unless the checksum, the
        // description and the copy are all there.
        if (a.sha256.empty() || !SaveAddonFile(desc, a) || !uFileCopy(file, temp + package, true)) {
            UiDialogs::ShowMessage("The add-on file doesn't exist");
            return false;
        }
        const bool ok = ServerUploadFiles(desc, temp + package, picture);
        // The temporary files go whether or not the upload worked.
        for (const std::string& f : {desc, temp + package, picture})
            uFileDeleteFile(f);
        doPopulateAddonsList();
        return ok;
    } catch (const std::exception& e) {
        TraceExceptionProc("TAddonsUploaderForm.UploadAddon", e);
        return false;
    }
}

bool TAddonsUploaderForm::UploadAddon(bool /*AUpdate*/) {
    return UploadAddonFields(ReadUploadFields());
}

// Deletes currentAddon at the service and then its local files. With AUpdate the local package
// stays and the list is not rebuilt.
void TAddonsUploaderForm::DeleteAddon(bool AUpdate) {
    const std::string answer =
        ServerDeleteAddon(currentAddon.serverDescriptionFileName, currentAddon.serverAddonFileName,
                          currentAddon.serverImageFileName);
    TraceLog("delete addons:" + answer, false);
    Status(answer);
    // ServerDeleteAddon reports failures as text beginning with "error: ", but the word counts
    // wherever it stands in the answer.
    if (LowerCaseASCII(answer).find("error") != std::string::npos) TraceError(answer, false);
    // Removed so that a rebuild does not take the old description for a current one.
    if (!currentAddon.localDescriptionFileName.empty())
        uFileDeleteFile(currentAddon.localDescriptionFileName);
    if (!AUpdate)
        if (const std::string p = SafeAddonFileName(currentAddon.serverAddonFileName); !p.empty())
            uFileDeleteFile(AddonsDescriptionsFolder() + "/" + p);
    ReadAllPackageFilesList();
    if (!AUpdate && !KioskPolicy.ModeNoAddons.IsOn()) doPopulateAddonsList();
}

// ---- requests -------------------------------------------------------------------------------

bool TAddonsUploaderForm::ServerDownloadAddonFile(const std::string& AServerFileName,
                                                  const std::string& ALocalPath,
                                                  const std::string& AProgressText, int32_t AReadTimeOutMs) {
    if (InternetFetchesOff()) {
        Status(InternetFetchesOffText);
        return false;
    }
    SetBusy(true);
    ProgressText(AProgressText);
    const std::string url = WebServiceUrl("/api/getaddonfile.php");
    TraceLog("  FIdHTTP.Post " + url, false);
    // The first value is the same for all requests here; the second is the caller's read time-out:
    // 10 seconds for descriptions and pictures, 50 for packages.
    THttpOptions o = WebServiceOptions(5000, AReadTimeOutMs);
    o.MaxBytes = MaxAddonFileBytes;
    uFileForceDir(uFileExtractDir(ALocalPath));
    THttpResult r =
        HttpDownloadToFile(url, ALocalPath, {WebServiceTokenField(), {"file", AServerFileName, ""}}, o);
    // An answer without content counts as a failure even if the request went well.
    bool ok = r.Ok() && uFileGetSize(ALocalPath) > 0;
    if (!ok) {
        // An empty file must not stay, because callers take a file that exists as already
        // downloaded.
        if (r.Ok()) uFileDeleteFile(ALocalPath);
        TraceError("impossible to download the file : " + AServerFileName +
                       (r.Ok() ? "" : " (" + r.Message + ")"),
                   false);
    }
    SetBusy(false);
    return ok;
}

bool TAddonsUploaderForm::ServerUploadFiles(const std::string& ADescription, const std::string& APackage,
                                            const std::string& APicture) {
    if (InternetFetchesOff()) {
        Status(InternetFetchesOffText);
        return false;
    }
    SetBusy(true);
    ProgressText("Uploading");
    THttpOptions o = WebServiceOptions(5000, 30000);
    o.AcceptEncoding = "*";
    const std::string url = WebServiceUrl("/api/uploadaddon.php");
    // Starts at 200 so that the description is still sent when there is no package to send first.
    long status = 200;
    std::string statusText;
    // Sends one file and records its outcome in status, which decides whether the next file goes
    // out.
    auto post = [&](const std::string& AFile) {
        const THttpResult r = HttpPostForm(url, {WebServiceTokenField(), {"file", "", AFile}}, o);
        status = r.Status;
        statusText = r.Ok() ? std::string() : r.Message;
    };
    // The package goes first: if it fails, no description is sent for it. A failed description
    // likewise stops the picture.
    if (!APackage.empty()) post(APackage);
    if (status == 200) post(ADescription);
    if (status == 200) post(APicture);
    const bool ok = status == 200;
    if (ok) {
        Status("the file has been uploaded successfully");
        // The form is cleared only on success, so after a failure the entries are still there for
        // another try.
        ClearAddonForm();
        SetBrowseMode();
    } else {
        TraceError("AddonsUploaderForm.ServerUploadFiles/nerror uploading the file:" + statusText, false);
        Status("error uploading the file");
    }
    SetBusy(false);
    return ok;
}

// Sends a single file and leaves the upload form alone; the list's rebuild uses it for a picture
// it had to make itself.
bool TAddonsUploaderForm::ServerUploadOneFile(const std::string& AFile) {
    if (AFile.empty() || InternetFetchesOff()) return false;
    SetBusy(true);
    const THttpResult r =
        HttpPostForm(WebServiceUrl("/api/uploadaddon.php"), {WebServiceTokenField(), {"file", "", AFile}},
                     WebServiceOptions(5000, 30000));
    const bool ok = r.Status == 200;
    if (!ok) {
        TraceError("AddonsUploaderForm.ServerUploadOneFile/nerror uploading the file:" + r.Message, false);
        Status("error uploading the file");
    }
    SetBusy(false);
    return ok;
}

// Returns text, not a flag: the service's answer, or "error: " and the reason. DeleteAddon looks
// for that word, so the prefix has to stay.
std::string TAddonsUploaderForm::ServerDeleteAddon(const std::string& ADescription,
                                                   const std::string& APackage, const std::string& APicture) {
    if (InternetFetchesOff()) return std::string("error: ") + InternetFetchesOffText;
    const THttpResult r = HttpPostForm(WebServiceUrl("/api/deleteaddon.php"),
                                       {WebServiceTokenField(),
                                        {"description", ADescription, ""},
                                        {"file", APackage, ""},
                                        {"image", APicture, ""}},
                                       WebServiceOptions(5000, 10000));
    return r.Ok() ? TrimControls(r.Body) : "error: " + r.Message;
}

} // namespace tarvo

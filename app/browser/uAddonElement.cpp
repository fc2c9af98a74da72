/*
 * Reads and writes the description files of add-ons, small ini files with one section, and answers
 * questions about the element they fill. LoadAddonFile turns a file into a TAddonElement,
 * translating the older platform code into one flag per platform, and SaveAddonFile writes the
 * current format. IsDownloaded and AddonCompatible work on a loaded element, the first by looking
 * into the descriptions folder. The remaining functions give the folders, a stem for new file
 * names, and the conversion of a multi-line description to one line and back.
 */
#include "app/browser/uAddonElement.h"

#include <chrono>
#include <thread>

#include "app/mainform/uServerAPI.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
constexpr const char* Sec = "description";
} // namespace

std::string AddonsDescriptionsFolder() {
    return uFileGetConfigPath() + "/Addons Descriptions";
}
std::string AddonsFolder() {
    return uFileGetConfigPath() + "/Addons";
}
std::string AddonsStagingFolder() {
    return uFileGetConfigPath() + "/Addons Staging";
}

bool LoadAddonFile(const std::string& AFileName, TAddonElement& A) {
    if (!uFileExists(AFileName)) {
        // A second look after a millisecond covers a file that is being replaced at that moment.
        // If it is still absent the load fails and A is untouched.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!uFileExists(AFileName)) return false;
    }
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFileName, false);
    if (!ini) return false;
    try {
        // The version decides below how the platform is read. A file that does not state one
        // counts as version 10.
        A.descriptionVersion = int32_t(ini->ReadInteger(Sec, "description version", 10));
        A.name = ini->ReadString(Sec, "name", "");
        A.by = LowerCaseASCII(ini->ReadString(Sec, "by", ""));
        A.description = ini->ReadString(Sec, "description", "");
        A.category = int32_t(ini->ReadInteger(Sec, "category", 0));
        A.platformLegacy = int32_t(ini->ReadInteger(Sec, "platform", 0));
        A.platformWinx64 = ini->ReadInteger(Sec, "platform winx64", 0) != 0;
        A.platformMacOSx64 = ini->ReadInteger(Sec, "platform macosx64", 0) != 0;
        A.platformMacOSARM = ini->ReadInteger(Sec, "platform macosArm", 0) != 0;
        A.platformLinux = ini->ReadInteger(Sec, "platform linux", 0) != 0;
        // Older files hold one code instead of flags. Code 1 gives Windows alone, code 2 both Mac
        // flags, and any other value, such as the default 0, all four. The flags read above are
        // overwritten.
        if (A.descriptionVersion < AddonDescriptionVersion) {
            A.platformWinx64 = A.platformLegacy != 2;
            A.platformMacOSx64 = A.platformLegacy != 1;
            A.platformMacOSARM = A.platformLegacy != 1;
            // The legacy codes name one platform or all of them.
            A.platformLinux = A.platformLegacy != 1 && A.platformLegacy != 2;
        }
        A.originalLongFileName = ini->ReadString(Sec, "original file long", "");
        // Only the file name is kept, so a folder part in the description is dropped.
        A.originalShortFileName = uFileExtractName(ini->ReadString(Sec, "original file short", ""));
        A.serverAddonFileName = ini->ReadString(Sec, "server file", "");
        A.imageAsString = ini->ReadString(Sec, "image", "");
        A.version = ini->ReadString(Sec, "version", "1.0");
        A.date = ini->ReadString(Sec, "date", "2019-11-20");
        A.tarvoVersion = ini->ReadString(Sec, "tarvo version", "4.0.200106");
        A.Rank = int32_t(ini->ReadInteger(Sec, "rank", 0));
        // Lower-cased so that a later comparison does not depend on how the digits were written.
        A.sha256 = LowerCaseASCII(ini->ReadString(Sec, "sha256", ""));
    } catch (const std::exception&) {
        // The fields read so far stay.
    }
    // Reached after a read error too, so the ini object is always finished. The result is then
    // still true: it means the file was opened, not that every field was read.
    FinalLoadData(ini, false);
    return true;
}

bool SaveAddonFile(const std::string& AFileName, const TAddonElement& A) {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFileName, false);
    if (!ini) return false;
    ini->WriteString(Sec, "name", A.name);
    ini->WriteString(Sec, "by", LowerCaseASCII(A.by));
    // Writing the current version makes LoadAddonFile use the platform flags below and skip the
    // legacy code, which is therefore not written.
    ini->WriteInteger(Sec, "description version", AddonDescriptionVersion);
    ini->WriteString(Sec, "description", A.description);
    ini->WriteInteger(Sec, "category", A.category);
    ini->WriteString(Sec, "platform winx64", A.platformWinx64 ? "1" : "0");
    ini->WriteString(Sec, "platform macosx64", A.platformMacOSx64 ? "1" : "0");
    ini->WriteString(Sec, "platform macosArm", A.platformMacOSARM ? "1" : "0");
    ini->WriteString(Sec, "platform linux", A.platformLinux ? "1" : "0");
    ini->WriteString(Sec, "original file long", A.originalLongFileName);
    ini->WriteString(Sec, "original file short", A.originalShortFileName);
    ini->WriteString(Sec, "server file", A.serverAddonFileName);
    ini->WriteString(Sec, "server image", A.serverImageFileName);
    ini->WriteString(Sec, "date", A.date);
    ini->WriteString(Sec, "version", A.version);
    ini->WriteString(Sec, "tarvo version", A.tarvoVersion);
    ini->WriteInteger(Sec, "rank", A.Rank);
    ini->WriteString(Sec, "sha256", A.sha256);
    return FinalSaveData(std::move(ini), "ADDON-DESCRIPTION", false);
}

bool IsDownloaded(const TAddonElement& A) {
    const std::string name = uFileExtractName(A.serverAddonFileName);
    // The empty name is tested first, as otherwise the check would be made on the folder path
    // itself.
    return !name.empty() && uFileExists(AddonsDescriptionsFolder() + "/" + name);
}

bool AddonCompatible(const TAddonElement& A) {
    // Versions are compared as numbers, not as text, and an equal version counts as compatible.
    return VersionToInteger(A.tarvoVersion) <= VersionToInteger(TarvoSettings.TarvoVersion);
}

std::string DescriptionToCommaText(const std::string& AText) {
    // Control characters are trimmed before the conversion, so they do not come back when the text
    // is restored.
    return LinesToCommaText(TrimControls(AText));
}

std::string CommaTextToDescription(const std::string& ACommaText) {
    return CommaTextToLines(ACommaText);
}

std::string MakeAddonStem() {
    // The random part keeps two stems apart when both are made within the same time stamp.
    return GetDateTimeStamp("-", false) + "-" + RandomString(8);
}

} // namespace tarvo

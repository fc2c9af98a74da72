#pragma once
// One add-on: its record, its description file (ini, section [description]),
// its local folders and the tests of being downloaded and suiting the running
// version. Main thread (the files are the manager's).
#include <cstdint>
#include <string>

namespace tarvo {

struct TAddonElement {
    int32_t descriptionVersion = 0;
    std::string serverDescriptionFileName;
    std::string serverImageFileName;
    std::string localDescriptionFileName;
    std::string localImageFileName;
    std::string serverAddonFileName;
    std::string name;
    int32_t category = 0;
    int32_t platformLegacy = 0;
    bool platformWinx64 = false;
    bool platformMacOSx64 = false;
    bool platformMacOSARM = false;
    bool platformLinux = false; // this program's own platform
    std::string by;
    std::string description; // comma text, still encoded
    std::string imageAsString;
    std::string originalShortFileName;
    std::string originalLongFileName;
    std::string version;
    std::string date;
    std::string tarvoVersion;
    int32_t Rank = 0;
    std::string sha256; // of the package, checked before install
};

// The format generation written.
inline constexpr int32_t AddonDescriptionVersion = 20;

// The downloaded descriptions, pictures and packages (under their server names).
std::string AddonsDescriptionsFolder();
// Enabled add-ons, one folder per category (the trusted folder of add-on code).
std::string AddonsFolder();
// Installed but not enabled add-ons, laid out as AddonsFolder().
std::string AddonsStagingFolder();

// Reads the description file into the record; a file that cannot be read
// leaves the fields it did not reach. False when the file could not be opened.
bool LoadAddonFile(const std::string& AFileName, TAddonElement& AAddon);
// Writes the description file through the save protocol.
bool SaveAddonFile(const std::string& AFileName, const TAddonElement& AAddon);
bool IsDownloaded(const TAddonElement& AAddon);
bool AddonCompatible(const TAddonElement& AAddon);

// The description box's text as the file's comma text, and back (lines joined
// with line breaks, none after the last).
std::string DescriptionToCommaText(const std::string& AText);
std::string CommaTextToDescription(const std::string& ACommaText);

// Upload time stamp, "-" and 8 random characters.
std::string MakeAddonStem();

} // namespace tarvo

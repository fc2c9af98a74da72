/*
 * Builds one sorted text list of the module files found in three folders and reads single keys
 * from their ini descriptions. CreateModulesList makes a list that the caller owns,
 * RefreshModulesList puts such a list into TarvoSettings.ModulesList, and ModulesCatalogue does so
 * when that field is still null. Each line joins a caption and a path, and ModulesListCaption and
 * ModulesListPath take it apart again.
 */
#include "engine/usermodules/uModuleFiles.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

constexpr const char* ModuleSection = "MODULE";

// The description read whole, or null when it cannot be (traced).
std::unique_ptr<TuMemIniFile> OpenDescription(const std::string& FileName) {
    auto ini = InitLoadData(FileName, false);
    // Only a loaded description goes out, so callers need test nothing but the pointer.
    if (ini && ini->Loaded()) return ini;
    FinalLoadData(ini, false);
    return nullptr;
}

// T is deduced from Default, so callers pass std::string() or int32_t(0) and not a bare literal.
// The file is opened and parsed again for each key.
template <class T, class Read> T ReadModuleKey(const std::string& FileName, T Default, Read read) {
    auto ini = OpenDescription(FileName);
    if (!ini) return Default;
    T v = read(*ini);
    FinalLoadData(ini, false);
    return v;
}

// A caption must not hold the separator, or readers would cut the line there.
std::string CleanCaption(std::string Caption) {
    const std::string sep = ModulesListSeparator;
    // The search starts over after each erase, because removing one separator can join the bytes
    // around it into another: C2 C2 A3 A3 becomes C2 A3, which the next round removes.
    for (size_t p; (p = Caption.find(sep)) != std::string::npos;)
        Caption.erase(p, sep.size());
    return Caption;
}

// The name without folder and extension.
std::string BareName(const std::string& Path) {
    return uFileRemoveExt(uFileExtractName(Path));
}

} // namespace

std::string GetModuleFileCaption(const std::string& FileName) {
    return ReadModuleKey(FileName, std::string(),
                         [](TuMemIniFile& ini) { return ini.ReadString(ModuleSection, "caption", ""); });
}

int32_t GetModuleFileID(const std::string& FileName) {
    return ReadModuleKey(FileName, int32_t(0), [](TuMemIniFile& ini) {
        // The qualified name runs TFastIniFile's own ReadInteger, even if the derived class has
        // one of that name.
        return ini.TFastIniFile::ReadInteger(ModuleSection, "ID", 0);
    });
}

bool ModuleFileIsInGrid(const std::string& FileName) {
    if (!uFileExists(FileName) || uFileGetExt(FileName) != "plg") return false;
    return ReadModuleKey(FileName, false,
                         [](TuMemIniFile& ini) { return ini.ReadBool(ModuleSection, "in grid", false); });
}

TStringList* CreateModulesList() {
    auto* list = new TStringList;
    const std::string& root = TarvoSettings.ApplicationPath;
    // The add-ons live where the configuration is written: the bundle, or its
    // writable stand-in.
    const std::string folders[] = {root.empty() ? "" : root + "/Contents/Resources/Modules",
                                   TarvoSettings.UserModuleDir,
                                   root.empty() ? "" : uFileGetConfigPath() + "/Addons"};
    // Both library extensions are the same on this platform: one search each.
    std::vector<std::string> masks = {"*.plg"};
    // An empty extension is skipped, as it would give the mask "*.". A repeated mask is skipped
    // too, since nothing below removes a path that is found twice.
    for (const std::string* ext :
         {&TarvoSettings.UserModuleExtension, &TarvoSettings.UserModuleUniversalExtension})
        if (!ext->empty() && std::find(masks.begin(), masks.end(), "*." + *ext) == masks.end())
            masks.push_back("*." + *ext);
    masks.insert(masks.end(), {"*.fastscript", "*.tarvo-procedure", "*.tarvo-subpatch"});

    TStringList paths;
    for (const std::string& folder : folders)
        for (TStringList& found : uFileFindFilesByMasks(masks, folder, true))
            paths.insert(paths.end(), found.begin(), found.end());
    list->reserve(paths.size());
    for (const std::string& path : paths) {
        if (!uFileIsRegular(path)) {
            TraceWarning("module file left out, not a readable file: " + path);
            continue;
        }
        std::string caption;
        if (uFileGetExt(path) == "plg") {
            auto ini = OpenDescription(path);
            if (!ini) {
                TraceWarning("module file left out, cannot be read: " + path);
                continue;
            }
            // A readable description without a caption stays in the list; its line then starts
            // with the separator and sorts to the front.
            caption = ini->ReadString(ModuleSection, "caption", "");
            FinalLoadData(ini, false);
        } else {
            caption = BareName(path);
        }
        list->push_back(CleanCaption(std::move(caption)) + ModulesListSeparator + path);
    }
    // By caption, letter case ignored, then by path: the order the browser shows.
    auto key = [](const std::string& line) {
        // The second half of the key is the whole line, so captions that differ only in case are
        // ordered by their bytes before the path counts: "Delay" with /b.plg comes before "delay"
        // with /a.plg.
        return std::make_pair(LowerCaseASCII(ModulesListCaption(line)), line);
    };
    std::sort(list->begin(), list->end(),
              [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    return list;
}

void RefreshModulesList() {
    // Built before the swap, so that the field is never seen empty.
    TStringList* fresh = CreateModulesList();
    // The old list is freed here, so a pointer from ModulesCatalogue must not be kept across a
    // refresh.
    delete std::exchange(TarvoSettings.ModulesList, fresh);
}

const TStringList* ModulesCatalogue() {
    // Null means not yet built; a catalogue that found no files is not null and is not searched
    // for again.
    if (!TarvoSettings.ModulesList) RefreshModulesList();
    return TarvoSettings.ModulesList;
}

std::string ModulesListCaption(const std::string& Line) {
    const size_t p = Line.find(ModulesListSeparator);
    return p == std::string::npos ? std::string() : Line.substr(0, p);
}

std::string ModulesListPath(const std::string& Line) {
    const size_t p = Line.find(ModulesListSeparator);
    // The length is in bytes, and the separator takes two: in "Gain£/m/g.plg" it is found at 4 and
    // the path starts at 6.
    return p == std::string::npos ? Line
                                  : Line.substr(p + std::char_traits<char>::length(ModulesListSeparator));
}

} // namespace tarvo

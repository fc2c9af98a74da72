#include "modules/utility/uHelpChecks.h"

#include <fstream>

#include "controls/base/uControlBase.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uIDList.h"
#include "engine/patch/uModuleTypeTable.h"

namespace tarvo {

namespace {

inline constexpr int32_t LastModuleType = 950;

std::string HelpFolder(const std::string& ABundle) {
    return ABundle + "/Contents/Resources/Help";
}

std::string NameOnly(const std::string& APath) {
    const size_t k = APath.find_last_of("/\\");
    return k == std::string::npos ? APath : APath.substr(k + 1);
}

} // namespace

std::string ClassNameToHelpName(const std::string& AClassName) {
    std::string s = LowerCaseASCII(AClassName);
    for (const char* p : {"tpg", "tu"})
        if (s.rfind(p, 0) == 0) return s.substr(std::char_traits<char>::length(p));
    return s;
}

bool PatchFileUsesModuleType(int32_t ANum, const std::string& AFile) {
    std::ifstream f(AFile);
    if (!f) return false;
    const std::string tail = "=" + std::to_string(ANum);
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("ID", 0) == 0 && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

std::vector<int32_t> VerifyTutorials(const std::string& ABundle) {
    std::vector<int32_t> missing;
    TStringList tutorials;
    uFileFindAllFilesInDir(ABundle + "/Contents/Resources/Library/Tutorial", "*.pat", tutorials, true, true);
    uFileForceDir(HelpFolder(ABundle));
    std::unique_ptr<TuMemIniFile> found = InitSaveDataRewrite(HelpFolder(ABundle) + "/tutorials.txt", false);
    std::unique_ptr<TuMemIniFile> absent =
        InitSaveDataRewrite(HelpFolder(ABundle) + "/missing-tutorials.txt", false);
    if (!found || !absent) return missing;
    const TModuleTypeTable& table = TModuleTypeTable::Global();
    for (int32_t t = 0; t <= LastModuleType; ++t) {
        const auto entry = table.Resolve(t, -1, -1);
        if (!entry || entry->Entry.ClassName.empty()) continue;
        const std::string section = std::to_string(t), name = ClassNameToHelpName(entry->Entry.ClassName);
        found->WriteString(section, "name", name);
        TraceLog(section + " (" + name + ")", false);
        int32_t j = 0;
        for (const std::string& file : tutorials)
            if (PatchFileUsesModuleType(t, file)) {
                found->WriteString(section, "tutorial-" + std::to_string(j++), NameOnly(file));
                TraceLog(section + "=" + NameOnly(file), false);
            }
        found->WriteInteger(section, "count", j);
        if (j == 0) {
            absent->WriteString(section, "name", name);
            TraceLog("NOT FOUND", false);
            missing.push_back(t);
        }
    }
    FinalSaveData(std::move(found), "TUTORIAL-MODULES", false);
    FinalSaveData(std::move(absent), "MISSING-TUTORIAL-MODULES", false);
    return missing;
}

std::vector<std::string> FindUnusedWaves(const std::string& ABundle) {
    std::vector<std::string> unused;
    TStringList waves;
    uFileFindAllFilesInDir(ABundle + "/Contents/Resources/Medias/Audio", "*.wav", waves, true, true);
    const std::string banks = ABundle + "/Contents/Resources/Medias/Banks";
    const std::string library = ABundle + "/Contents/Resources/Library";
    for (const std::string& w : waves) {
        const std::string name = NameOnly(w);
        if (uFileFindStringInAllFiles(banks, name, "*.samplerbank") ||
            uFileFindStringInAllFiles(library, name, "*.pat") || uFileFindStringInAllFiles(library, name, "*.wkp"))
            continue;
        TraceError("wave not used : " + name, true);
        unused.push_back(name);
    }
    return unused;
}

void AdjustAllModuleColors(float AFactor) {
    TuIDList* ids = GetGlobalIDList();
    if (!ids) return;
    TuSmallList<TuComponent*> list;
    ids->findAllClasses<TuControlBase>(list);
    for (int32_t i = 0; i < list.Count(); ++i) {
        auto* c = dynamic_cast<TuControlBase*>(list[i]);
        if (!c || c->IsDestroyed()) continue;
        c->CreateSettingsIfNeeded();
        for (TSettingsType& s : c->Settings) {
            if (s.SettingType != llColor || SameTextASCII(s.SavedName, "global color")) continue;
            TuControlBase* target = s.PropTarget ? s.PropTarget : c;
            PPropInfo prop = s.PropName.empty() ? nullptr : target->PublishedProps().Find(s.PropName);
            if (prop)
                SetOrdProp(*target, prop,
                           AdjustColorContrast(TAlphaColor(uint32_t(GetOrdProp(*target, prop))), AFactor));
            else if (s.PValColor)
                *s.PValColor = AdjustColorContrast(*s.PValColor, AFactor);
            else if (s.PValSharedInteger)
                s.PValSharedInteger->store(
                    int32_t(AdjustColorContrast(TAlphaColor(uint32_t(s.PValSharedInteger->load())), AFactor)));
            c->uFullPaint();
        }
    }
}

bool RunHelpCheck(intptr_t AId) {
    static bool running = false;
    if (AId != IdVerifyTutorials && AId != IdFindUnusedWaves && AId != IdRaiseColorContrast &&
        AId != IdLowerColorContrast)
        return false;
    if (running) return true; // one check at a time
    running = true;
    try {
        if (AId == IdVerifyTutorials)
            VerifyTutorials(TarvoSettings.ApplicationPath);
        else if (AId == IdFindUnusedWaves)
            FindUnusedWaves(TarvoSettings.ApplicationPath);
        else
            AdjustAllModuleColors(AId == IdRaiseColorContrast ? 1.05f : 0.9523f);
    } catch (const std::exception& E) {
        TraceExceptionProc("RunHelpCheck", E);
    }
    running = false;
    return true;
}

} // namespace tarvo

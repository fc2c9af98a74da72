/*
 * Carries a module's stored sections as raw lines from LoadData to SaveData, keyed by what follows
 * the module's section name, so they can be written back under a different one.
 */
#include "engine/patch/uInvalidModule.h"

#include <cctype>

#include "core/files/uFiles.h"
#include "engine/patch/uPatchFile.h"
#include "engine/patch/uPatchTypes.h"

namespace tarvo {

TpgInvalid_Module::TpgInvalid_Module(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                     bool AIsAbstractModule, int32_t AOriginalID,
                                     const std::string& AFileName)
    : TuModule(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule), OriginalID(AOriginalID), Usr(AFileName) {
    // The stored number, not a row's: the type it stands for may have none.
    Num = AOriginalID;
    DontNeedProcess = true;
    // With no file name, the number itself becomes the caption.
    const std::string name = AFileName.empty() ? std::to_string(AOriginalID) : uFileExtractName(AFileName);
    SetCaption(name);
}

void TpgInvalid_Module::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    if (HasStored) {
        for (const TStoredSection& s : Stored)
            WriteRawSection(AIniFile, nam + s.Suffix, s.Lines);
        return;
    }
    // Reached only when LoadData never ran: there are no raw lines, so the constructor's two
    // values are written.
    AIniFile.WriteString(nam, "FILENAME", Usr);
    AIniFile.WriteInteger(nam, "ORIGINID", OriginalID);
}

void TpgInvalid_Module::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    Stored.clear();
    Stored.push_back({"", ReadRawSection(AIniFile, nam)});
    TStringList sections;
    AIniFile.ReadSections(sections);
    for (const std::string& s : sections) {
        // "PA-1CTRL" is module 1's, "PA-12" is module 12's own.
        if (s.size() <= nam.size() || s.compare(0, nam.size(), nam) != 0) continue;
        // The size test above keeps this index in range and skips the module's own section,
        // already stored first. The cast matters because isdigit is undefined for negative char
        // values.
        if (std::isdigit(static_cast<unsigned char>(s[nam.size()]))) continue;
        // With nam "PA-1", "PA-1CTRL" is kept as "CTRL"; saved under "PA-3" it becomes "PA-3CTRL".
        Stored.push_back({s.substr(nam.size()), ReadRawSection(AIniFile, s)});
    }
    HasStored = true;
}

} // namespace tarvo

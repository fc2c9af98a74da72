#include "engine/patch/uInvalidModule.h"

#include "core/files/uFiles.h"
#include "engine/patch/uPatchFile.h"
#include "engine/patch/uPatchTypes.h"

namespace tarvo {

TpgInvalid_Module::TpgInvalid_Module(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                     bool AIsAbstractModule, int32_t AOriginalID,
                                     const std::string& AFileName)
    : TuModule(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule), OriginalID(AOriginalID), Usr(AFileName) {
    Num = AOriginalID;
    DontNeedProcess = true;
    const std::string name = AFileName.empty() ? std::to_string(AOriginalID) : uFileExtractName(AFileName);
    SetCaption(name);
}

void TpgInvalid_Module::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    if (HasStored) {
        WriteRawSection(AIniFile, nam, Stored);
        return;
    }
    AIniFile.WriteString(nam, "FILENAME", Usr);
    AIniFile.WriteInteger(nam, "ORIGINID", OriginalID);
}

void TpgInvalid_Module::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    Stored = ReadRawSection(AIniFile, nam);
    HasStored = true;
}

} // namespace tarvo

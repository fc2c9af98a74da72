#pragma once
// TpgInvalid_Module: what a module becomes when its type cannot be made (an
// unknown number, a user-module library that is not there or not loaded, a
// module that did not come alive). It keeps the number, creation answers,
// library and every section it owns as they were stored (its module section
// P+i and the sections named P+i followed by anything but a digit: panel
// design, control settings, inner patches) and writes them back unchanged
// under its new name, so saving the patch loses nothing. It has no terminals;
// wires to it are kept and carry nothing.
#include <string>
#include <vector>

#include "engine/modules/uModule.h"

namespace tarvo {

class TpgInvalid_Module : public TuModule {
  public:
    TpgInvalid_Module(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                      bool AIsAbstractModule, int32_t AOriginalID, const std::string& AFileName);
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;

    int32_t OriginalID;
    std::string Usr;                 // the stored library or file name
    struct TStoredSection {
        std::string Suffix; // after the module's own section name
        std::vector<std::string> Lines;
    };
    std::vector<TStoredSection> Stored; // its own section first, as loaded
    bool HasStored = false;
};

} // namespace tarvo

#pragma once
// TpgPatch_Comment: a note inside a patch: a coloured box of free text among
// the modules, collapsible to a small square, saved with the patch. No
// terminals, no processing: it only draws itself. The text is the module's
// description text, lines separated by line breaks; while collapsed it is
// what the module's description shows. Main thread only.
#include <string>

#include "engine/modules/uModule.h"

namespace tarvo {

class TModuleTypeTable;

// The module type number of the comment in patch files.
inline constexpr int32_t CommentModuleNum = 257;

class TpgPatch_Comment : public TuModule {
  public:
    TpgPatch_Comment(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract);

    void CreateControls() override;
    void CreateSettings() override;
    void EditSettingsCallBackProc() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    std::string GetDescription() const override;
    void ToggleCollapse() override;

    // Draws the box into the module's bitmap and sizes the module to it.
    void doCreateBitMap();

    const std::string& Text() const { return FDescription; }
    void SetText(const std::string& S) { FDescription = S; }

    float ItemH = 0, CanvasH = 0, CanvasW = 0;
    int32_t FontSize = 12;
    TAlphaColor FontColor = 0, BackCommentColor = 0;
};

// Registers the comment module (257) in the module factory.
void RegisterCommentModule(TModuleTypeTable& Table);

} // namespace tarvo

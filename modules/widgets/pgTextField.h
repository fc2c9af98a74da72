#pragma once
// The text-valued field modules: a free text (164), a file name with its file
// dialog (550), a directory (564) and a timecode (595). One implementation,
// TpgControl_Fader_String, holds the shared inlets and keeps the field's text
// in presets (key "V", no fade); the variants only make a different field.
// The file-name module hands its "filter" inlet to the field's file dialog.
// Threads: as TuDisplayControl; "symbol", "reset value" and "filter" are
// applied on the main thread.
#include <cstdint>
#include <string>

#include "modules/controls/pgDisplayControl.h"
#include "modules/filelists/uFileCollection.h" // AllFilesFilter, a new file-name module's filter

namespace tarvo {

// Callback ids of the text field modules' setting inlets.
inline constexpr intptr_t idTextFieldSymbol = 0xA05;
inline constexpr intptr_t idTextFieldFilter = 2;

class TpgControl_Fader_String : public TuDisplayControl {
  public:
    using TuDisplayControl::TuDisplayControl;

    // Creates the field (ControlInform), registered right after "where".
    virtual void CreateControlInform();

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateControls() override;
    void doReset() override;

    TuFader* symbol = nullptr;

  protected:
    // Registers the field made by a variant and gives it the common look.
    void RegisterField(TuFader* AField, const char* ASavedName, bool AReportsToModule);
    void ForgetControl(const TuFader* AControl) override;
};

class TpgControl_Fader_FileName : public TpgControl_Fader_String {
  public:
    using TpgControl_Fader_String::TpgControl_Fader_String;
    void CreateControls() override;
    void CreateControlInform() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    TuFader* FilterFader = nullptr;

  protected:
    void ApplyFilter();
    void ForgetControl(const TuFader* AControl) override;
};

class TpgControl_Fader_Directory : public TpgControl_Fader_String {
  public:
    using TpgControl_Fader_String::TpgControl_Fader_String;
    void CreateControls() override;
    void CreateControlInform() override;
};

class TpgControl_Fader_Timecode : public TpgControl_Fader_String {
  public:
    using TpgControl_Fader_String::TpgControl_Fader_String;
    void CreateControls() override;
    void CreateControlInform() override;
};

} // namespace tarvo

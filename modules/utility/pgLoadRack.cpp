// Load Rack: loads a rack file into a rack of the module's workspace, given by
// its number (a new rack when the number names none). The file is found
// first (a bare name is searched in the bundle's library, the patch's folder
// and the setup's library folders) and read once before anything changes: a
// file that is missing or holds no rack leaves every rack as it was. Rack
// edits belong to the main thread, where the "load" report arrives.
#include <cmath>
#include <string>

#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uTriggerButtons.h"

namespace tarvo {

namespace {

class TpgLoad_Rack : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        btnLoad = AddTriggerButton<TuOpButton>(*this, "load", 0);
        fileName =
            TuFader::CreateFileName<TuOpFader>(this, "name", "rack", "Rack files (*.rack)| *.rack", 0, 0, "");
        registerControl(fileName, true, false, true);
        fileName->CallBackID = -1;
        RackNum = TuFader::CreateIntSlider<TuOpFader>(this, "rack number", 0, 0, "");
        RackNum->SetMinMax(1, 256);
        RackNum->SetValue(1, false);
        registerControl(RackNum, true, false, true);
        RackNum->CallBackID = -1;
        loaded = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, "loaded", 0, 0);
        loaded->DontNeedSave = LongBoolTrue;
        registerControl(loaded, false, true, true);
        loaded->CallBackID = -1;
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && WParam == btnLoad->CallBackID)
            Load();
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    TuButton* btnLoad = nullptr;
    TuFader *fileName = nullptr, *RackNum = nullptr;
    TuSwitch* loaded = nullptr;

  private:
    void Load() {
        btnLoad->EVT->Pvalue[0] = 0;
        loaded->EVT->Pvalue[0] = 0;
        TuWorkspace_panel* ws = RackWorkspaceOf(*this);
        if (!ws) return;
        std::string path;
        if (!Resolve(path)) return;
        auto ini = TuMemIniFile::LoadForRead(path, "Load Rack");
        if (!ini || !ini->Loaded() || !ini->SectionExists("RA")) {
            TraceErrorModule(tarvo::Translate("error_cant_read_file"), "file :" + path);
            return;
        }
        ini.reset();
        const int32_t n = int32_t(std::lround(RackNum->EVT->GetValue()));
        const std::vector<TuRack*>& racks = ws->Racks();
        TuRack* target = n >= 1 && size_t(n) <= racks.size() ? racks[size_t(n - 1)] : ws->AddEmptyRack();
        if (!target || !target->OpenName(path, true)) return;
        loaded->EVT->Pvalue[0] = 1;
        loaded->Flash();
    }
    bool Resolve(std::string& APath) { return FindLoaderFile(*this, fileName->EVT->GetText(), APath); }
};

} // namespace

void LoadRackKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgLoad_Rack>(Out, {402, "TpgLoad_Rack", "Load Rack", "Patch"});
}

} // namespace tarvo

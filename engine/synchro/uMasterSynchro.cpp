// The master synchro and what it becomes for the rest of the program: the
// time record of user-module libraries, the frame rate of timecode texts and
// the clock of the automation recorder's musical units.
#include <memory>

#include "controls/base/uCurveRecord.h"
#include "controls/standard/uSwitch.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "engine/synchro/uSynchroTime.h"
#include "engine/usermodules/uUserModuleServices.h"

namespace tarvo {

namespace {

// The recorder reads the master through this view (engine block).
class TMasterRecordSynchro : public TuRecordSynchro {
  public:
    explicit TMasterRecordSynchro(TuSynchroPanel* ASynchro) : FSynchro(ASynchro) {}
    double RecordPpqPos() const override { return FSynchro->GetTimeInfo().PpqPos; }
    double RecordPpqIncrement() const override { return FSynchro->IncrementVstTime; }
    double RecordLenCycles(float ALen) const override { return FSynchro->LenPpQPosCycle(ALen); }
    double RecordLenBars(float ALen) const override { return FSynchro->LenPpQPosBar(ALen); }
    bool RecordUnitBoundary(int32_t AUnit) const override {
        const TuSwitch* trigger = AUnit == duCycle  ? FSynchro->StartCycleLed
                                  : AUnit == duBar  ? FSynchro->CycleLed
                                  : AUnit == duBeat ? FSynchro->BarLed
                                                     : nullptr;
        return !trigger || trigger->EVT->GetValue() == 1;
    }

  private:
    TuSynchroPanel* FSynchro;
};

TShared<TuSynchroPanel*> gMaster{nullptr};
std::unique_ptr<TMasterRecordSynchro> gRecordView;

double MasterTimecodeText(const std::string& AText) {
    return TimecodeTextToMs(AText);
}

} // namespace

TuSynchroPanel* MasterSynchro() {
    return gMaster;
}

void InstallMasterSynchro(TuSynchroPanel* ASynchro) {
    // Readers first forget the old one, then the new one is handed out.
    SetCurveRecordSynchro(nullptr);
    SetUserModuleTimeInfo(nullptr);
    gMaster = ASynchro;
    std::unique_ptr<TMasterRecordSynchro> old = std::move(gRecordView);
    if (!ASynchro) {
        SetSignedTimeFormatter(nullptr);
        SetTimecodeTextReader(nullptr);
        SetMasterFrameRate(24);
        return;
    }
    SetMasterFrameRate(ASynchro->frameRate);
    SetSignedTimeFormatter(MasterSignedTimeString);
    SetTimecodeTextReader(MasterTimecodeText);
    gRecordView = std::make_unique<TMasterRecordSynchro>(ASynchro);
    SetCurveRecordSynchro(gRecordView.get());
    SetUserModuleTimeInfo(&ASynchro->PublishedTimeInfo());
}

} // namespace tarvo

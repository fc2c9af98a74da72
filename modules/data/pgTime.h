#pragma once
// Time modules: the local time of day and the local date (each with a tick
// when it changes), the time between two triggers and a millisecond count
// that signals its end. Local time comes from the wall clock through
// localtime_r, so the time zone and daylight saving are the system's (the TZ
// environment). Everything runs in Process on the patch's thread.
#include <cstdint>
#include <ctime>

#include "modules/data/pgData.h"

namespace tarvo {

class TuListBox;

// The local time of the time modules' wall clock: the broken-down time and the
// milliseconds of its second.
struct TLocalNow {
    std::tm tm{};
    int32_t ms = 0;
};
TLocalNow LocalNow();

class TpgTime_Time : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;

    TuFader *HH = nullptr, *MM = nullptr, *SS = nullptr;
    float oldSec = -1;
    TuSwitch* Change = nullptr;
};

class TpgTime_Date : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;

    TuFader *YY = nullptr, *MM = nullptr, *DD = nullptr;
    TuListBox* DayOfTheWeek = nullptr; // 0 Sunday .. 6 Saturday
    std::tm tmp{};
    float oldDay = -1;
    TuSwitch* Change = nullptr;
};

class TpgTime_Elapsed : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    TuFader *Trigger = nullptr, *elapsed = nullptr;
    double lastTime = 0; // ms clock at the last trigger; 0 before the first
};

class TpgTime_Count_MS : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;

    TuFader *duration = nullptr, *current = nullptr;
    TuButton *start = nullptr, *stop = nullptr;
    TuSwitch *finishedTrigger = nullptr, *counting = nullptr, *preciseTime = nullptr;
    double startTime = 0;
};

} // namespace tarvo

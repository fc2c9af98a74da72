#pragma once
// TuDeviceSettingsModule: a device library's parameters as the controls of a
// module, so that the setup's device tabs (the inspector borrows a module's
// own controls) show the library's settings lines: its back ends, devices,
// rates and ports. The library keeps its value events; the controls mirror
// them. A change made on a control is written into the library's event and
// handed to the library as a user's change; Refresh shows what the library
// has set itself (values, and the lists it replaced through the host table).
//
// Threads: made, refreshed, changed and destroyed on the main thread.
#include <cstdint>
#include <functional>

#include "engine/modules/uModule.h"

namespace tarvo {

class TuUserLibrary;

class TuDeviceSettingsModule : public TuModule {
  public:
    // AChange hands parameter n's new value to the library (as a user's change).
    using TChange = std::function<void(int32_t n, float value)>;
    TuDeviceSettingsModule(TuUserLibrary& ALibrary, TChange AChange);

    void CreateControls() override;
    // A control's change goes to the library; then every line shows the library's state.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Every control shows its parameter's value and list again, reporting nothing.
    void Refresh();
    // The control of parameter n, or null.
    TuFader* ParamControl(int32_t n) const;

  private:
    TuUserLibrary& FLibrary;
    TChange FChange;
    int32_t FCount = 0;
};

} // namespace tarvo

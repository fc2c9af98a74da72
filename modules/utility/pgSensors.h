#pragma once
// The "Sensors" module and the sensors it reads: on Linux, the industrial I/O
// devices of the kernel (accelerometers, inclinometers, compasses, pressure
// and light sensors under /sys/bus/iio/devices). Each device gives one sensor
// for every category it has channels of, in device order; a category's
// property is available when the device has its channel. A computer without
// such devices has no sensors: the module then says so and has no outlets.
// No location source exists here, so no sensor is of the location category.
//
// Threads: the manager is used on the main thread only (module creation and
// the posted read); Process only posts.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

enum class TSensorCategory {
    Location,
    Environmental,
    Motion,
    Orientation,
    Mechanical,
    Electrical,
    Biometric,
    Light,
    Scanner
};

// A channel's files: the value is "input" when it exists, else (raw + offset) * scale.
struct TIioChannel {
    std::string Input, Raw, Offset, Scale;
};

struct TSensor {
    std::string Description;
    TSensorCategory Category = TSensorCategory::Environmental;
    std::map<int32_t, TIioChannel> Properties; // by property ordinal, ascending
};

class TSensorManager {
  public:
    static TSensorManager& Current();
    // Finds the devices again (the folder may be set before, for tests).
    void Activate();
    int32_t Count() const { return int32_t(FSensors.size()); }
    // Null when there is no sensor of that index.
    const TSensor* GetSensor(int32_t AIndex) const;
    // The property's value; throws std::runtime_error when it cannot be read.
    double ReadDouble(int32_t ASensor, int32_t AProperty) const;
    std::string Folder = "/sys/bus/iio/devices";

  private:
    std::vector<TSensor> FSensors;
};

void SensorsKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo

/*
 * Stands in for a device by filling the export pointers of TuDeviceModule with functions that
 * store their arguments. The exports are plain callbacks that get a handle, so the constructor
 * sets Handle to the object and Self turns it back. Tests fill Controls beforehand and read the
 * recorded lists afterwards; laser frames go through a lock.
 */
#pragma once
// A device module without a library: a kind, a name, port captions, control
// values, and exports that record what they were sent.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/devices/uDeviceModule.h"

namespace tarvo::testing {

class TFakeDevice : public TuDeviceModule {
  public:
    TFakeDevice(int32_t kind, std::string name) : FKind(kind), FName(std::move(name)) {
        // Self casts the handle straight back to TFakeDevice, so it has to be this very pointer.
        // The mutex member makes the class uncopyable, so no copy can carry another object's
        // handle.
        Handle = this;
        FMidiSendOut = [](void* h, int32_t id, TMIDI m) { Self(h)->Sent.push_back({id, m}); };
        FMidiSendOutArray = [](void* h, int32_t id, const TMIDI* a, int32_t n) {
            // One entry a call, so a test sees how messages were grouped: calls of 3 and 2
            // messages give two entries. The id is not kept.
            Self(h)->ArrayCalls.push_back(std::vector<TMIDI>(a, a + n));
            (void)id;
        };
        FMidiSysexSendOut = [](void* h, int32_t, const uint8_t* b, int32_t n) {
            Self(h)->SysEx.push_back(std::vector<uint8_t>(b, b + n));
        };
        // Laser frames may come from a module's worker while the test reads them.
        FLaserSendOut = [](void* h, int32_t id, const TuILDAFrameLine* p, int32_t n, int32_t) {
            std::lock_guard g(Self(h)->LaserLock);
            // The points are copied, as the caller's buffer need not outlive the call.
            Self(h)->LaserCounts.push_back(n);
            Self(h)->LaserFrames.push_back({id, std::vector<TuILDAFrameLine>(p, p + n)});
        };
        FLaserKeepAlive = [](void* h) { ++Self(h)->KeepAlives; };
    }
    int32_t ModuleType() const override { return FKind; }
    std::string ShortFname() const override { return FName; }
    std::string PortCaption(int32_t n) const override { return "port " + std::to_string(n); }
    // An unknown caption returns false and leaves value as it was.
    bool ControlValue(const std::string& caption, float& value) const override {
        auto it = Controls.find(caption);
        if (it == Controls.end()) return false;
        value = it->second;
        return true;
    }

    struct TSent {
        int32_t id;
        TMIDI msg;
    };
    std::map<std::string, float> Controls;
    std::vector<TSent> Sent;
    std::vector<std::vector<TMIDI>> ArrayCalls;
    std::vector<std::vector<uint8_t>> SysEx;
    std::vector<int32_t> LaserCounts;
    int32_t KeepAlives = 0;
    struct TLaserSent {
        int32_t id;
        std::vector<TuILDAFrameLine> points;
    };
    std::vector<TLaserSent> LaserFrames; // under LaserLock
    mutable std::mutex LaserLock;
    size_t LaserFrameCount() const {
        std::lock_guard g(LaserLock);
        return LaserFrames.size();
    }
    // Returns a copy, so the caller can read it after the lock is released. Before the first frame
    // it is an empty one with id 0.
    TLaserSent LastLaserFrame() const {
        std::lock_guard g(LaserLock);
        return LaserFrames.empty() ? TLaserSent{} : LaserFrames.back();
    }

  private:
    static TFakeDevice* Self(void* h) { return static_cast<TFakeDevice*>(h); }
    int32_t FKind;
    std::string FName;
};

} // namespace tarvo::testing

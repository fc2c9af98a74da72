#pragma once
// TRoomByClass: the length of the last list of one kind built per dynamic
// class. Objects of one class build lists of about one length, so reserving
// that room at once spares the copies of a list grown item by item (a
// workspace opening builds thousands of them). Any thread.
#include <cstddef>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace tarvo {

class TRoomByClass {
  public:
    // 0 for a class not seen yet.
    size_t Get(const std::type_index& AKind) const {
        std::lock_guard g(FGuard);
        const auto it = FRoom.find(AKind);
        return it == FRoom.end() ? 0 : it->second;
    }
    void Set(const std::type_index& AKind, size_t ALength) {
        std::lock_guard g(FGuard);
        FRoom[AKind] = ALength;
    }

  private:
    mutable std::mutex FGuard;
    std::unordered_map<std::type_index, size_t> FRoom;
};

} // namespace tarvo

#include "core/uBasicUtils.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace tarvo {

namespace {

std::atomic<double> gStartStamp{0.0};

double NowStamp() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec)) / 100.0;
}

std::tm LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

} // namespace

double InitStartTime() {
    double start = NowStamp() - gStartStamp.load();
    gStartStamp.store(start);
    return start;
}

double GetElapsedTicks() { return NowStamp() - gStartStamp.load(std::memory_order_relaxed); }

double GetElapsedMs() { return GetElapsedTicks() / 10000.0; }

std::string GetDateTimeStamp(const std::string& /*Separator*/, bool DateOnly) {
    std::tm tm = LocalNow();
    char buf[96];
    if (DateOnly)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string TimeOfDayText() {
    std::tm tm = LocalNow();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

} // namespace tarvo

#include "core/ini/uSetupFiles.h"

#include <sys/stat.h>
#include <time.h>

#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"

namespace tarvo {

namespace {
std::recursive_mutex gGuard;

TuMemIniFile* OverrideIni() {
    return SetupPolicy.SetupOverrideInifile;
}

// What tells a changed file from an unchanged one without reading it.
struct TFileStamp {
    bool exists = false, regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const TFileStamp& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

TFileStamp StampOf(const std::string& name) {
    TFileStamp t;
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0) return t;
    t.exists = true;
    t.regular = S_ISREG(st.st_mode);
    t.dev = st.st_dev;
    t.ino = st.st_ino;
    t.size = st.st_size;
    t.mtime = st.st_mtim;
    return t;
}

// The setup file with the additional file laid over it, loaded once and kept
// while neither file changes (start-up alone asks some thirty values).
struct TSetupCache {
    std::string setupName, additionalName;
    TFileStamp setup, additional;
    timespec loadedAt{};
    // The files' bytes, kept when a stamp was too recent to trust.
    std::optional<std::string> setupBytes, additionalBytes;
    std::unique_ptr<TuMemIniFile> ini;
    bool loaded = false;
};
TSetupCache gCache;

// A file written in the same clock tick as the load (or within the coarse
// timestamps of some file systems) may change again without changing its
// stamp: such a load is not trusted, and the next read loads again.
bool StampOlderThanLoad(const TFileStamp& t, const timespec& loadedAt) {
    constexpr time_t Margin = 2; // seconds
    return !t.exists || t.mtime.tv_sec + Margin < loadedAt.tv_sec;
}

// The bytes of a regular file (none of another kind, which is never read);
// nothing when they cannot be read.
std::optional<std::string> BytesOf(const std::string& name, const TFileStamp& t) {
    std::string bytes;
    if (t.exists && t.regular && !uFileReadAllBytes(name, bytes, int64_t(t.size) + 1)) return std::nullopt;
    return bytes;
}

bool SameBytes(const std::optional<std::string>& AKept, const std::optional<std::string>& ANow) {
    return AKept && ANow && *AKept == *ANow;
}

TuMemIniFile* CurrentSetupIni() {
    const std::string& setup = SetupPolicy.SetupFileName;
    const std::string additional = AdditionalSetupFile();
    // Stamps before the load: a change during the load shows at the next read.
    const TFileStamp a = StampOf(setup), b = StampOf(additional);
    TSetupCache& c = gCache;
    const bool sameStamps =
        c.loaded && c.setupName == setup && c.additionalName == additional && c.setup == a && c.additional == b;
    bool same = sameStamps && StampOlderThanLoad(a, c.loadedAt) && StampOlderThanLoad(b, c.loadedAt);
    // A stamp too recent to trust: the bytes tell whether the file changed,
    // reading being much cheaper than loading again.
    if (sameStamps && !same)
        same = SameBytes(c.setupBytes, BytesOf(setup, a)) && SameBytes(c.additionalBytes, BytesOf(additional, b));
    if (!same) {
        ::clock_gettime(CLOCK_REALTIME, &c.loadedAt);
        // Read before the load: a change in between shows as other bytes.
        const bool recent = !StampOlderThanLoad(a, c.loadedAt) || !StampOlderThanLoad(b, c.loadedAt);
        c.setupBytes = recent ? BytesOf(setup, a) : std::nullopt;
        c.additionalBytes = recent ? BytesOf(additional, b) : std::nullopt;
        c.ini = TuMemIniFile::LoadForRead(setup, "InitLoadData");
        if (c.ini) c.ini->LayOver(additional);
        c.setupName = setup;
        c.additionalName = additional;
        c.setup = a;
        c.additional = b;
        c.loaded = true;
    }
    return c.ini.get();
}

// Runs Read on the ini that answers setup questions now.
template <class F> auto WithSetupIni(F Read) {
    std::lock_guard<std::recursive_mutex> g(gGuard);
    if (TuMemIniFile* over = OverrideIni()) return Read(*over);
    if (TuMemIniFile* ini = CurrentSetupIni()) return Read(*ini);
    TuMemIniFile empty("");
    return Read(empty);
}
} // namespace

std::string AdditionalSetupFile() {
    const std::string& name = SetupPolicy.additionalSetupFileName;
    return name.find('/') == std::string::npos ? std::string() : name;
}

std::vector<int32_t> ReadSetupIntegers(const std::vector<std::pair<std::string, int32_t>>& keys) {
    std::vector<int32_t> values;
    values.reserve(keys.size());
    for (const auto& [key, def] : keys)
        values.push_back(def);
    try {
        WithSetupIni([&](TuMemIniFile& ini) {
            for (size_t i = 0; i < keys.size(); ++i) {
                const int64_t v = ini.ReadInteger(SetupSection, keys[i].first, keys[i].second);
                if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
                    values[i] = static_cast<int32_t>(v);
            }
            return 0;
        });
    } catch (...) {
        // The values not read keep their defaults.
    }
    return values;
}

int32_t ReadSetupInteger(const std::string& key, int32_t def) {
    return ReadSetupIntegers({{key, def}}).front();
}

std::string ReadSetupString(const std::string& key) {
    try {
        return WithSetupIni([&](TuMemIniFile& ini) { return ini.ReadString(SetupSection, key, ""); });
    } catch (...) {
        return {};
    }
}

bool SetupFileValueExists(const std::string& key) {
    try {
        std::lock_guard<std::recursive_mutex> g(gGuard);
        if (TuMemIniFile* over = OverrideIni(); over && over->ValueExists(SetupSection, key)) return true;
        const std::string additional = AdditionalSetupFile();
        if (additional.empty() || !uFileExists(additional, true)) return false;
        auto ini = TuMemIniFile::LoadForRead(additional, "InitLoadData");
        return ini && ini->ValueExists(SetupSection, key);
    } catch (...) {
        return false;
    }
}

bool LoadSetupOverride(const std::string& FileName) {
    auto ini = TuMemIniFile::LoadForRead(FileName, "InitLoadData");
    std::lock_guard<std::recursive_mutex> g(gGuard);
    FreeSetupOverride();
    if (!ini) return false;
    SetupPolicy.SetupOverrideInifile = ini.release();
    return true;
}

void FreeSetupOverride() {
    std::lock_guard<std::recursive_mutex> g(gGuard);
    delete OverrideIni();
    SetupPolicy.SetupOverrideInifile = nullptr;
}

bool SetupOverrideLoaded() {
    std::lock_guard<std::recursive_mutex> g(gGuard);
    return OverrideIni() != nullptr;
}

} // namespace tarvo

#pragma once
// The program's own store of named values that patches keep between runs
// (the registry module and the script routines write and read it): an ini
// file "registry.ini" in the configuration folder, one section per root and
// key ("HKEY_CURRENT_USER\Software\Show"), one line per value name. Every
// write rewrites the file through the save protocol, so a crash leaves the
// last whole store.
//
// Bounded: names of at most 255 bytes without line breaks or control
// characters ("=" not in a value name, "]" not in a root or key), texts of at
// most 64 KiB without line breaks, at most 4096 values; a refused write
// changes nothing and says why. Any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tarvo {

class TRegistryStore {
  public:
    static constexpr size_t MaxNameBytes = 255, MaxTextBytes = 64 * 1024, MaxValues = 4096;

    // The store of this file, read on first use.
    explicit TRegistryStore(std::string AFileName);
    // The program's store: uFileGetConfigPath() + "/registry.ini" (one per folder).
    static TRegistryStore& Program();

    // False, with AError filled, when the names or the text are refused or
    // the file cannot be written (the value is then not kept either).
    bool WriteInteger(const std::string& ARoot, const std::string& AKey, const std::string& AName,
                      int64_t AValue, std::string& AError);
    bool WriteString(const std::string& ARoot, const std::string& AKey, const std::string& AName,
                     const std::string& AValue, std::string& AError);
    // Nothing when the value is absent (or, for an integer, not a whole number).
    std::optional<int64_t> ReadInteger(const std::string& ARoot, const std::string& AKey,
                                       const std::string& AName);
    std::optional<std::string> ReadString(const std::string& ARoot, const std::string& AKey,
                                          const std::string& AName);
    const std::string& FileName() const { return FFileName; }

  private:
    bool Write(const std::string& ARoot, const std::string& AKey, const std::string& AName,
               const std::string& AText, std::string& AError);
    void LoadLocked();
    bool SaveLocked(std::string& AError);

    std::mutex FLock;
    std::string FFileName;
    bool FLoaded = false;
    std::map<std::string, std::map<std::string, std::string>> FValues; // section -> name -> text
};

} // namespace tarvo

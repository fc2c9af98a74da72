#pragma once
// The application-state file: its sections in the order they are written and
// in the order they are read back, each existing only while the kiosk
// switches allow it, and the keeper of one section. A section whose panel,
// command or switch does not exist yet is kept as it was read, so a save
// never loses what a later panel will read back.
//
// Threads: main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvo {

class TuMemIniFile;
class TuControlBase;

// The sections in writing order, those the kiosk switches leave out removed.
std::vector<std::string> TarvoStateSaveOrder();
// The sections in reading order, those the kiosk switches leave out removed.
std::vector<std::string> TarvoStateLoadOrder();
// Every section name the file may hold.
const std::vector<std::string>& TarvoStateAllSections();
// The sections read before the devices and the setup load (the default
// devices and the binds); the others are read after the setup.
bool TarvoStateReadBeforeSetup(const std::string& ASection);

// One section of the state file: a panel's own data, or a command's or a
// switch's remote assignments. The base keeps the section's values as read.
class TuStateSectionIntf {
  public:
    virtual ~TuStateSectionIntf() = default;
    virtual void SaveSection(TuMemIniFile& AIni, const std::string& ASection);
    virtual void LoadSection(TuMemIniFile& AIni, const std::string& ASection);

  protected:
    const std::vector<std::pair<std::string, std::string>>& Kept() const { return FValues; }

  private:
    std::vector<std::pair<std::string, std::string>> FValues;
};

// A section named after a tool-bar command or switch: the control's remote
// assignments (learned MIDI, keys, OSC), written and read by the control
// itself; what else the section held is kept. No control (yet): kept as read.
class TuControlStateSection : public TuStateSectionIntf {
  public:
    explicit TuControlStateSection(std::function<TuControlBase*()> AControl) : FControl(std::move(AControl)) {}
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override;
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override;

  private:
    std::function<TuControlBase*()> FControl;
};

// The lowest save version of a setup file that is loaded; an older one is
// refused and the setup keeps its defaults.
inline constexpr int32_t MinSetupSaveVersion = 117;

class TuSetup_Panel;

// The setup file's section "SETUP": the setup panel's settings lines and its
// devices ("DEVICE-" sections). Keys that no line writes are kept as read and
// written back. Without a setup panel every value is kept as read.
class TuSetupSectionKeeper : public TuStateSectionIntf {
  public:
    void SaveSection(TuMemIniFile& AIni, const std::string& ASection) override;
    void LoadSection(TuMemIniFile& AIni, const std::string& ASection) override;

  private:
    static bool IsSavedLine(TuSetup_Panel& ASetup, const std::string& AKey);
};

} // namespace tarvo

/*
 * Decides which named sections the state file has, in one order for writing and another for
 * reading, and moves a section's values between the ini file and the running program. Both orders
 * are filtered through the same kiosk switch test. The base keeper loads a section's key and value
 * pairs into memory and writes them back on a save; the derived keepers add a live control or the
 * setup panel to that when there is one. Kept values come from the last load, so a base save
 * without an earlier load writes nothing.
 */
#include "app/mainform/uMainFormState.h"

#include "controls/base/uControlBase.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uGlobals.h"
#include "engine/devices/TuSetup_Panel.h"

namespace tarvo {

namespace {

// Names the kiosk switch that takes a section out. Always reads the other way round: it means the
// section is always present, since LeftOut answers false for it.
enum class TCond {
    Always,
    NoDevice,
    NoBind,
    NoGrid,
    NoGridOrMulti,
    NoRecAutomation,
    NoLearn,
    NoMixer,
    NoAudio,
    NoRecordAudio
};

struct TSection {
    const char* Name;
    TCond LeftOutBy;
};

// Writing order.
const std::vector<TSection>& Sections() {
    using C = TCond;
    // This table is the one place that ties a section to its switch. A new section has to be added
    // here and in LoadNames(): listed only here it is written but missing from the load order,
    // listed only there it is dropped from that order as unknown.
    static const std::vector<TSection> s = {
        {"DEFAULT DEVICES", C::NoDevice},
        {"BINDS", C::NoBind},
        {"BINDS-SHOWSWITCH", C::NoBind},
        {"DEVICESBUTTON", C::NoDevice},
        {"BROWSERBUTTON", C::Always},
        {"SETTINGSBUTTON", C::Always},
        {"SEARCHBUTTON", C::Always},
        {"SHOWGRID", C::NoGrid},
        {"SHOWSTARTPAGE", C::Always},
        {"RECSWITCH", C::NoRecAutomation},
        {"RESETSCALE", C::Always},
        {"ZOOMPLUS", C::Always},
        {"ZOOMMOINS", C::Always},
        {"SHOWHELP", C::Always},
        {"LEARNSWITCH", C::NoLearn},
        {"HIDEALL", C::Always},
        {"ARROWLEFT", C::Always},
        {"ARROWRIGHT", C::Always},
        {"ARROWUP", C::Always},
        {"ARROWDOWN", C::Always},
        {"SARROWUP", C::Always},
        {"SARROWDOWN", C::Always},
        {"SARROWLEFT", C::Always},
        {"SARROWRIGHT", C::Always},
        {"FULLSCREEN", C::Always},
        {"LOCKSWITCH", C::Always},
        {"SHOWIB", C::Always},
        {"SHOWSETUP", C::Always},
        {"PLAYLIST", C::Always},
        {"PLAYLIST-SHOWSWITCH", C::Always},
        {"TRASH", C::Always},
        {"MIXER-SHOWSWITCH", C::NoMixer},
        {"GRIDMAIN", C::NoGrid},
        {"GRIDADDI", C::NoGridOrMulti},
        {"BROWSER", C::Always},
        {"MASTER", C::Always},
        {"LEARN-SHOWSWITCH", C::NoLearn},
        {"TRACE", C::Always},
        {"TRACE-SHOWSWITCH", C::Always},
        {"COLORS", C::Always},
        {"TOOLBOX", C::Always},
        {"TOOLBOX-SHOWSWITCH", C::Always},
        {"CONVOL", C::NoAudio},
        {"PATCHMAIN", C::Always},
        {"ONOFF", C::Always},
        {"SYNCONOFF", C::Always},
        {"SYNCRESTART", C::Always},
        {"SYNCRESETTAP", C::Always},
        {"SYNCMULT2", C::Always},
        {"SYNCDIV2", C::Always},
        {"SYNCTAP", C::Always},
        {"SYNCTEMPO", C::Always},
        {"SYNCRESTARTTIMECODE", C::Always},
        {"SYNCTIMECODEON", C::Always},
        {"RECDIRECTTODISK", C::NoRecordAudio},
    };
    return s;
}

// Reading order: devices and binds before the setup, then the commands, then
// the panels.
const std::vector<const char*>& LoadNames() {
    // The order differs from the writing order in a few places, for example SETTINGSBUTTON comes
    // before DEVICESBUTTON here. The switches are not repeated; they are looked up by name in
    // Sections(), so the spelling must match exactly.
    static const std::vector<const char*> s = {
        "DEFAULT DEVICES",
        "BINDS",
        "BINDS-SHOWSWITCH",
        "SETTINGSBUTTON",
        "DEVICESBUTTON",
        "BROWSERBUTTON",
        "SEARCHBUTTON",
        "SHOWGRID",
        "SHOWSTARTPAGE",
        "RECSWITCH",
        "RESETSCALE",
        "ZOOMPLUS",
        "ZOOMMOINS",
        "SHOWHELP",
        "LEARNSWITCH",
        "HIDEALL",
        "ARROWLEFT",
        "ARROWRIGHT",
        "ARROWUP",
        "ARROWDOWN",
        "SARROWUP",
        "SARROWDOWN",
        "SARROWLEFT",
        "SARROWRIGHT",
        "FULLSCREEN",
        "LOCKSWITCH",
        "SHOWSETUP",
        "SHOWIB",
        "PLAYLIST",
        "PLAYLIST-SHOWSWITCH",
        "TRASH",
        "MIXER-SHOWSWITCH",
        "GRIDMAIN",
        "GRIDADDI",
        "BROWSER",
        "MASTER",
        "TRACE",
        "TRACE-SHOWSWITCH",
        "LEARN-SHOWSWITCH",
        "COLORS",
        "TOOLBOX",
        "TOOLBOX-SHOWSWITCH",
        "CONVOL",
        "PATCHMAIN",
        "ONOFF",
        "SYNCONOFF",
        "SYNCRESTART",
        "SYNCRESETTAP",
        "SYNCMULT2",
        "SYNCDIV2",
        "SYNCTAP",
        "SYNCTEMPO",
        "SYNCRESTARTTIMECODE",
        "SYNCTIMECODEON",
        "RECDIRECTTODISK",
    };
    return s;
}

// Reads the switches on every call and caches nothing, so the two order functions follow the
// policy as it stands when they are called.
bool LeftOut(TCond c) {
    const TKioskPolicy& K = KioskPolicy;
    switch (c) {
    case TCond::Always:
        return false;
    case TCond::NoDevice:
        return K.ModeNoDevice.IsOn();
    case TCond::NoBind:
        return K.ModeNoBind.IsOn();
    case TCond::NoGrid:
        return K.ModeNoGrid.IsOn();
    // Either switch is enough: with ModeNoGrid off and ModeNoMultiWkp on, GRIDMAIN stays and
    // GRIDADDI goes.
    case TCond::NoGridOrMulti:
        return K.ModeNoGrid.IsOn() || K.ModeNoMultiWkp.IsOn();
    case TCond::NoRecAutomation:
        return K.ModeNoRecAutomation.IsOn();
    case TCond::NoLearn:
        return K.ModeNoLearn.IsOn();
    case TCond::NoMixer:
        return K.ModeNoMixer.IsOn();
    case TCond::NoAudio:
        return K.ModeNoAudio.IsOn();
    case TCond::NoRecordAudio:
        return K.ModeNoRecordAudio.IsOn();
    }
    // Reached only by a value outside the enumeration, which counts as left out. A new enumerator
    // needs its own case above, or its sections vanish from both orders.
    return true;
}

// Linear search by exact, case-sensitive name; a name that is not in the table counts as left out.
bool SectionLeftOut(const std::string& AName) {
    for (const TSection& s : Sections())
        if (AName == s.Name) return LeftOut(s.LeftOutBy);
    return true;
}

} // namespace

std::vector<std::string> TarvoStateSaveOrder() {
    std::vector<std::string> r;
    for (const TSection& s : Sections())
        if (!LeftOut(s.LeftOutBy)) r.emplace_back(s.Name);
    return r;
}

// Keeps the sequence of LoadNames() and takes only the filter from Sections(). With ModeNoBind on,
// BINDS and BINDS-SHOWSWITCH drop out and the rest keep their relative order.
std::vector<std::string> TarvoStateLoadOrder() {
    std::vector<std::string> r;
    for (const char* n : LoadNames())
        if (!SectionLeftOut(n)) r.emplace_back(n);
    return r;
}

// Ignores the kiosk switches, which is why the list can be built once and returned by reference,
// unlike the two filtered orders.
const std::vector<std::string>& TarvoStateAllSections() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> r;
        for (const TSection& s : Sections())
            r.emplace_back(s.Name);
        return r;
    }();
    return all;
}

bool TarvoStateReadBeforeSetup(const std::string& ASection) {
    return ASection == "DEFAULT DEVICES" || ASection == "BINDS" || ASection == "BINDS-SHOWSWITCH";
}

// Writes the pairs in the order they were read. Keys of the section that are not among the kept
// values are not touched here.
void TuStateSectionIntf::SaveSection(TuMemIniFile& AIni, const std::string& ASection) {
    for (const auto& [ident, value] : FValues)
        AIni.WriteString(ASection, ident, value);
}

void TuStateSectionIntf::LoadSection(TuMemIniFile& AIni, const std::string& ASection) {
    // Clearing first makes a repeated load replace the earlier values instead of adding to them;
    // an absent section leaves nothing kept.
    FValues.clear();
    TStringList lines;
    AIni.ReadSectionValues(ASection, lines);
    for (const std::string& line : lines) {
        // Splits at the first equals sign, so a value may contain more of them: "a=b=c" gives key
        // "a" and value "b=c". A line without one is skipped and will not be written back.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        FValues.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
}

void TuControlStateSection::SaveSection(TuMemIniFile& AIni, const std::string& ASection) {
    // The kept values go out first and the control writes after them, so for a key both of them
    // write, the control has the last word.
    TuStateSectionIntf::SaveSection(AIni, ASection);
    // The control is asked for again at each save and load, not stored, so one created after this
    // keeper is still found. An empty function, a null result or a control that is no longer live
    // leaves just the kept values.
    TuControlBase* c = FControl ? FControl() : nullptr;
    if (c && IsLive(c)) c->SaveRemoteData(AIni, ASection);
}

void TuControlStateSection::LoadSection(TuMemIniFile& AIni, const std::string& ASection) {
    // The base copy is taken even when a control exists, because the next save writes back from it
    // whatever else the section held.
    TuStateSectionIntf::LoadSection(AIni, ASection);
    TuControlBase* c = FControl ? FControl() : nullptr;
    if (c && IsLive(c)) c->LoadRemoteData(AIni, ASection);
}

void TuSetupSectionKeeper::SaveSection(TuMemIniFile& AIni, const std::string& ASection) {
    TuSetup_Panel* setup = SetupPanel();
    // Without a panel there are no settings lines to compare with, so all kept values are written
    // unfiltered.
    if (!setup) {
        TuStateSectionIntf::SaveSection(AIni, ASection);
        return;
    }
    // Keys no settings line writes (kiosk switches and the other keys a
    // deployment writes by hand) are written back as they were read; a saved
    // line always writes its own value, or no key at all for an empty text.
    setup->CreateSettingsIfNeeded();
    for (const auto& [ident, value] : Kept())
        if (!IsSavedLine(*setup, ident)) AIni.WriteString(ASection, ident, value);
    setup->SaveData(AIni, ASection);
}

void TuSetupSectionKeeper::LoadSection(TuMemIniFile& AIni, const std::string& ASection) {
    TuStateSectionIntf::LoadSection(AIni, ASection);
    // The panel reads from the ini itself, not from the kept values; those serve the next save.
    if (TuSetup_Panel* setup = SetupPanel()) setup->LoadData(AIni, ASection);
}

// Tells whether the panel itself answers for a key. False means the kept value is written back:
// for a key with no settings line (negative index), a line marked DontSave, and the line types
// that are buttons, captions, separators or plain text.
bool TuSetupSectionKeeper::IsSavedLine(TuSetup_Panel& ASetup, const std::string& AKey) {
    const int32_t i = ASetup.GetSettingIndex(AKey);
    if (i < 0) return false;
    const TSettingsType& s = ASetup.Settings[size_t(i)];
    return !s.DontSave && s.SettingType != llButton && s.SettingType != llCaption &&
           s.SettingType != llSeparator && s.SettingType != llTextLine;
}

} // namespace tarvo

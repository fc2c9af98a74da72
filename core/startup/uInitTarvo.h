#pragma once
// Start-up and shutdown of the process-wide state.
//
// PreInitialisationTarvo runs from the entry block before the user interface
// exists: application root, setup file names, temporary folder, folder tree,
// log file, scrambled package files, the package file list, optional override
// and colour-set files, the override setup, the kiosk application name and the
// ignored racks. InitialisationTarvo runs while the main window is created,
// before its panels: shared lists, message queues, command line and kiosk
// flags, engine defaults, the machine description in the log, named locks and
// the start-up steps of the other units. FinalisationTarvo runs at the main
// window's clean-up: lists, then locks, then queues.
//
// Threads: the three phases run on the main thread while no worker thread of
// the program runs. updateApplicationDisplayNameThreaded may be called from
// any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/files/uDynamicLibraries.h"

namespace tarvo {

inline constexpr const char* TarvoVersionText = "6.0.240701";
inline constexpr const char* TarvoDisplayShortName = "VA6";
inline constexpr const char* TarvoBuildPlatform = "LINUX64";

// Services of the units above the core that start-up calls. Each is optional:
// a missing one is skipped (and, where the start-up depends on it, logged).
// One list or queue of the records that start-up creates and shutdown frees
// (OwnedSharedLists gives them all, in the order of creation). FreeOrder is its
// place in the release of the shared lists; 0 releases it after the message
// queues.
struct TOwnedSharedList {
    const char* Name;
    void (*Create)(); // creates it into an empty field; an existing one is kept
    void (*Free)();   // empties the field, then frees what it held
    bool (*Exists)();
    int32_t FreeOrder;
};
const std::vector<TOwnedSharedList>& OwnedSharedLists();

struct TStartupServices {
    // Binds the block routines to their built-in implementations (vector set).
    void (*BindBlockRoutines)() = nullptr;
    // Binds the block routines to the signal-processing library just opened.
    bool (*BindIPPRoutines)(TLibHandle Lib) = nullptr;
    // Control locations and module hints (modules and forms).
    void (*BuildControlLocationLists)() = nullptr;
    void (*LoadModuleHints)() = nullptr;
    void (*FreeModuleHints)() = nullptr;
    // The platform's menu service; null when the platform offers none.
    void* (*MenuService)() = nullptr;
    // Class name of the active canvas, for the machine description.
    std::string (*CanvasClassName)() = nullptr;
    // Language identifier of the platform's locale service; empty when none.
    std::string (*SystemLanguageID)() = nullptr;
    // Runs work on the main thread and waits for it.
    void (*RunOnMainThreadAndWait)(const std::function<void()>& Work) = nullptr;
    // The application's title, and the main window's caption when it exists.
    void (*SetApplicationTitle)(const std::string& Title) = nullptr;
    bool (*MainFormExists)() = nullptr;
    void (*SetMainFormCaption)(const std::string& Name) = nullptr;
};
void SetStartupServices(const TStartupServices& Services);
TStartupServices GetStartupServices();

// The three phases. PreInitialisationTarvo returns false only when the log
// folder cannot be written (the program then ends); the ForRoot form starts a
// bundle other than the running executable's.
bool PreInitialisationTarvo();
bool PreInitialisationTarvoForRoot(const std::string& Root);
void InitialisationTarvo();
// Removes below the bundle the temporary files that saves a kill or a crash
// interrupted left. Nothing the start reads is such a file: the main form has
// it done just after the start's first idle moment. Those are the ones the
// start's listing of the bundle found (a save of this run is never among
// them); without that listing the bundle is read for them.
void RemoveTempsOfInterruptedSaves();
// Keeps this start's listing of the bundle for the next start, which reads
// again only the folders changed since (the main form has it done just after
// the start's first idle moment).
void KeepBundleListing();
// Start-up ends early, at the next step, when a quit was asked (SIGTERM or
// SIGINT): true then, with a log line naming that step; the clean-up frees
// what was made so far.
bool QuitDuringStartup(const char* nextStep);
void FinalisationTarvo();

// The program's parameters, the program itself first. Until they are given
// they are read from the process's own command line.
void SetProgramParameters(const std::vector<std::string>& Params);
std::vector<std::string> ProgramParameters();

// Steps of the phases.
void ParseCommandLine();
void ReadKioskFlags();
void ParseIgnoredRacksNumber();
// Unscrambles the bundle's "*.fka-*" files in place; the number of files
// changed. ABundleFiles, when given, is every file of the bundle
// (uFileFindFilesArray("*", the application root, true)), read instead of
// searching the bundle again.
int32_t DecryptUnauthorizedFiles(const std::vector<std::string>* ABundleFiles = nullptr);
// The display name and title (main thread); the threaded form may be called
// from any thread and waits for it.
void BuildApplicationTitle();
void updateApplicationDisplayNameThreaded();
// The title BuildApplicationTitle set last.
std::string ApplicationTitle();

// Setup keys of the kiosk flags, in the order ReadKioskFlags reads them.
std::vector<std::string> KioskFlagKeys();

// A start without a display (no X11 or Wayland display, or the offscreen
// platform chosen).
bool IsHeadlessStart();

// The parts of the machine description that come from the system.
struct TMachineDescription {
    int32_t CPUCount = 0;
    std::string OSName;    // uname's system name
    std::string OSRelease; // uname's release text
    std::string OSVersionText;
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Build = 0;
};
TMachineDescription DescribeMachine();

} // namespace tarvo

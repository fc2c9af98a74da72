#pragma once
// What the module base needs of the subsystems built above it besides the
// patch (uModuleOwner.h): the main form's panels and queues, the creation
// query form, the workspace's panels, procedures. Each later subsystem fills
// its entries when it starts; an empty entry means that subsystem is not
// running, and the module then skips that step (or, for the creation query,
// takes the default answers).
//
// Threads: filled on the main thread before modules exist; called on the main
// thread.
#include <cstdint>
#include <functional>
#include <string>

namespace tarvo {

class TuComponent;
class TuControlBase;
class TuModule;

// The questions of a module's creation query.
struct TModuleQuery {
    std::string Caption; // the module's caption
    std::string ListCaption, ListValues;
    int32_t ListDefaultIdx = 0;
    std::string Label1;
    int32_t Min1 = 0, Max1 = 0, Default1 = 0;
    std::string Label2;
    int32_t Min2 = 0, Max2 = 0, Default2 = 0;
};

struct TModuleServices {
    // Shows the creation query modally; true when confirmed, with the two answers.
    std::function<bool(const TModuleQuery& AQuery, int32_t& AResult1, int32_t& AResult2)> RunCreationQuery;
    // Executes every queued message now (videAllQueues(false)).
    std::function<void()> FlushAllQueues;
    // Main form panels: where invisible panels go, top header, tool box, left menu.
    std::function<TuControlBase*()> PanelForInvisibleModules;
    std::function<TuControlBase*()> TopHeader;
    std::function<TuControlBase*()> ToolBoxPanel;
    std::function<TuControlBase*()> MenuLeft;
    // The top header lays its panels out again.
    std::function<void()> ReorganizeTopHeader;
    // The component whose CallBack receives requests for the main form
    // (0xFABD0B4 runs UpdateAllControlLocationLists).
    std::function<TuComponent*()> MainFormTarget;
    // The workspace's panels: rack container, interface-builder panel.
    std::function<TuControlBase*(TuControlBase* AWorkspace)> DesignPanel;
    std::function<TuControlBase*(TuControlBase* AWorkspace)> IBPanel;
    // The shared pop-up list is showing.
    std::function<bool()> GlobalListBoxVisible;
    // Every procedure-call module calling that procedure rebuilds its terminals.
    std::function<void(const std::string& AProcedure)> UpdateProcedureCalls;
    // The grid of the workspace that holds AModule (else of the current
    // workspace). GridNextSection asks it for its next section and may be
    // called from a module's block: the grid's next block moves. RealignGrid
    // realigns it while it is shown (main thread).
    std::function<void(TuModule* AModule)> GridNextSection;
    std::function<void(TuModule* AModule)> RealignGrid;
    // Realigns the grid of a workspace while it is shown (main thread).
    std::function<void(TuControlBase* AWorkspace)> RealignWorkspaceGrid;
    // A video player following the current section of the grid whose element
    // plays AModule (or its rack). With AClaim it drives that section's
    // cursor: CursorPos := APos and its video claim is renewed for 1000 ms;
    // without, the claim is dropped. Returns the section's duration in
    // seconds, -1 when no grid plays the module or its lock is taken (called
    // from the module's block, which never waits for the grid).
    std::function<double(TuModule* AModule, double APos, bool AClaim)> GridSectionVideoSync;
    // The same section's duration := ASeconds, in seconds (main thread).
    std::function<void(TuModule* AModule, double ASeconds)> GridSectionSetDuration;
    // A short message in the main window's information line for AMs
    // milliseconds in the palette colour AColor (any thread: it is queued).
    std::function<void(const std::string& AText, int32_t AMs, int32_t AColor)> InfoLine;
    // A show-control command for the engine's transport and the main
    // workspace's grid (1 GO, 2 STOP, 3 RESUME, 8 ALL_OFF); any thread: the
    // work is queued to the main thread.
    std::function<void(int32_t ACommand)> ShowControlCommand;
    // The main window exists, its on/off switch is on and its lock switch off
    // (asked by panels' animation threads: the answer reads shared values).
    std::function<bool()> MainFormRunsAnimations;
    // The main window's back panel (where popup panels live); null without one.
    std::function<TuControlBase*()> BackPanel;
};

TModuleServices& ModuleServices();

} // namespace tarvo

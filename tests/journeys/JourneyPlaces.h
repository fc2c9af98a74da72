#pragma once
// Where things are in the main window, in its own coordinates, as a person
// finds them on the screen at the window's first size: one table, so that a
// change of layout is met here and not in every journey.
#include "tests/journeys/JourneyHarness.h"

namespace tarvo::journey::Places {

// The top header: CPU and memory, master section, tempo.
inline TRect Header(const TRect& window) {
    return {0, 0, window.W, 34};
}
// The info line at the header's right end: passing messages (a device
// loading, a hint) that go by themselves after a few seconds.
inline TRect HeaderInfoLine(const TRect& window) {
    return {window.W - 304, 0, 304, 34};
}
// The left menu's column of commands.
inline TRect LeftMenu(const TRect& window) {
    return {0, 36, 36, window.H - 36};
}
// Everything right of the left menu and below the header.
inline TRect Design(const TRect& window) {
    return {40, 36, window.W - 40, window.H - 36};
}
// Right of the first rack, below the header.
inline TRect RightOfFirstRack(const TRect& window) {
    return {420, 36, window.W - 420, window.H - 36};
}
// The start page's first entry: a new, empty workspace.
inline constexpr TPoint StartPageNewWorkspace{190, 47};
// The first rack of a workspace, and its patch in it.
inline constexpr TRect FirstRack{216, 40, 199, 654};
inline constexpr TPoint FirstRackPatch{226, 166};
// The journeys run in god mode: a menu (the command column right of the left
// menu) opens with its block of expert commands, and its own entries follow.
inline constexpr int GodModeMenuShift = 176;
// The first rack's header (its menu opens from it) and the entries of that menu.
inline constexpr TPoint FirstRackHeader{260, 12 + 40};
inline constexpr TPoint RackMenuAddPatch{140, 330 + GodModeMenuShift};
inline constexpr TPoint RackMenuDuplicate{140, 243 + GodModeMenuShift};
// Where a second rack shows, right of the first.
inline constexpr TRect SecondRack{420, 40, 199, 654};
// The racks of a workspace, without the header and its meters.
inline TRect Racks(const TRect& window) {
    return {216, 40, window.W - 216, window.H - 40};
}
// The left menu's devices and setup buttons, and the setup's AUDIO and MIDI tabs.
inline constexpr TPoint DevicesButton{19, 120};
inline constexpr TPoint SetupButton{19, 595};
inline constexpr TPoint SetupAudioTab{1076, 68};
inline constexpr TPoint SetupMidiTab{1132, 68};
// The master section's level meters in the header.
inline constexpr TRect MasterMeters{154, 2, 40, 30};

// In the browser's window: the "Modules" tab, its search field and its list.
inline constexpr TPoint BrowserModulesTab{120, 13};
inline constexpr TPoint BrowserSearchField{240, 35};
inline constexpr TRect BrowserList{2, 53, 460, 555};
// The row of the sine oscillator ("Oscil Simple") among the rows the search
// for "oscillator" lists: the favourites, all modules, then the oscillators by caption.
inline constexpr int BrowserSineOscillatorRow = 6;

// In the patch editor, from its top-left corner: where the search field is
// opened to look, for the oscillator, the audio output and the fader, and a
// corner left empty.
inline constexpr TPoint PatchSearchAt{150, 300};
inline constexpr TPoint PatchOscillatorAt{300, 90};
inline constexpr TPoint PatchAudioOutAt{480, 260};
inline constexpr TPoint PatchFaderAt{60, 90};
inline constexpr TPoint PatchEmptyCorner{20, 600};
// The patch's search panel, from its top: its field, and where its list starts.
inline constexpr int SearchFieldRow = 24;
// The height of one row of the panel (a template, the field, a found module).
inline constexpr int SearchRow = 16;
// The search panel's flat background (the program's lightest panel grey).
inline constexpr uint32_t SearchPanelBack = 0x666666;
inline constexpr int SearchListTop = 38;
// The vertical fader ("Fader Vert") among the rows the search for "fader vert" lists.
inline constexpr int SearchVerticalFaderRow = 0;

// The sine oscillator's amplitude inlet among the inlets its box shows.
inline constexpr int OscillatorAmplitudeInlet = 1;
// The first rack's control panel, between its patch and its output strip,
// and the flat grey of a fader's groove there.
inline constexpr TRect ControlPanelArea{216, 215, 199, 270};
inline constexpr uint32_t ControlFaderGroove = 0x404040;

} // namespace tarvo::journey::Places

#pragma once
// The terminal records of a module: one TTabFaderElmt per inlet or outlet (its
// index in the module's TabFaders is the terminal number that wires, patch
// files and internal commands use) and one TTerminalPosition per row drawn in
// the module box (where the patch editor meets the terminal with a wire).
//
// Threads: written on the main thread (registration, drawing) while the patch
// lock is held for structural changes; `connected` is written by the patch.
#include <cstdint>
#include <string>

#include "core/base/uPointTypes.h"
#include "core/model/uColors.h"

namespace tarvo {

class TuFader;

// Where a registered control shows.
enum TLocation : int32_t {
    IsInvisible = 0,     // never a row of the box
    InModulePanel = 1,   // normal
    OriginalLocation = 2 // the control stays where its creator put it
};

struct TTabFaderElmt {
    TuFader* Control = nullptr; // null for an entry made of a settings line
    std::string Caption;        // that line's saved name; empty for a control entry
    int32_t SettingIndex = 0;   // that line's index
    bool TerminalIn = false;
    bool TerminalOut = false;
    bool VisibleByDefault = false; // a row of the normal (not expanded) box
    TLocation Location = InModulePanel;
    bool NotDestroyed = false; // ReCreateControls keeps the control
    bool addSeparator = false; // a separator row with SeparatorCaption comes first
    bool connected = false;    // a wire is attached (kept by the patch)
    std::string SeparatorCaption;
    uint32_t FlowType = 0; // of a settings-line entry: the colour of its square
};

struct TTerminalPosition {
    TRectF RectIn, RectOut;
    bool ValidIn = false, ValidOut = false;
    TAlphaColor Color = 0; // not written by the module
    float posYhaut = 0;    // top of the row
    int32_t numterminal = 0;
};

} // namespace tarvo

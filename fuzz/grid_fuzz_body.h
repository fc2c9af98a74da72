#pragma once
// One fuzz input as a grid file: read into the grid of a workspace (its
// sections, elements and line headers), written again, read back from what
// was written, and cleared. Targets the input names that do not exist load
// as placeholders; module types the program does not hold make no module.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/grid/uGridPanel.h"
#include "core/ini/uMemIniFile.h"
#include "core/services/uMessages.h"
#include "fuzz/posted_messages.h"
#include "fuzz/workspace_fuzz_body.h"

namespace tarvo {

// A grid made for the inputs: it plays, and it starts cleared as every input
// leaves it, so that each input starts from the grid a clear leaves.
inline void FuzzGridReady(TuGridPanel& G) {
    G.MainIsOn = [] { return true; };
    G.Clear(true, true);
    FuzzDropPostedMessages();
}

inline TuGridPanel& FuzzGrid(TuWorkspace_panel& W) {
    static TuGridPanel* grid = [&W] {
        auto* g = new TuGridPanel(nullptr, &W, false, 0, 0, 1100, 200);
        FuzzGridReady(*g);
        return g;
    }();
    return *grid;
}

inline void FuzzGridOnce(TuGridPanel& G, const uint8_t* data, size_t size) {
    TuMemIniFile ini("");
    ini.Items().SetText(std::string_view(reinterpret_cast<const char*>(data), size));
    G.LoadData(ini, "GR");
    // A few blocks over whatever was read.
    G.OnOffSwitch->SetValueNoCallBack(1);
    for (int i = 0; i < 4; ++i)
        G.ProcessGrid();
    G.OnOffSwitch->SetValueNoCallBack(0);
    TuMemIniFile out("");
    G.SaveData(out, "GR");
    FuzzDropPostedMessages();
    G.Clear(true, true);
    G.LoadData(out, "GR");
    FuzzDropPostedMessages();
    G.Clear(true, true);
    FuzzDropPostedMessages();
}

} // namespace tarvo

// The racks that take the audio of grid lines.
#include <string>

#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

// Gives a grid line a rack that takes its audio, and reconnects racks to the line headers by UID.
// AddLineHeaderRack chooses a template and an output by the line's channel count, then
// FinalizeAddLineHeaderRack puts the line's device into the last rack. UpdateRackIO only posts an
// edit, which the grid's callback turns into doUpdateRackIO. The function held here makes a rack
// from a template and may be empty.
std::function<bool(TuGridPanel&, const std::string&)>& GridRackTemplate() {
    static std::function<bool(TuGridPanel&, const std::string&)> f;
    return f;
}

void TuGridPanel::AddLineHeaderRack(int32_t ALine) {
    TuLineHeader* h = LineHeader(ALine);
    TuWorkspace_panel* ws = Workspace();
    if (!h || !ws || StandAloneGrid) return;
    // One rack per line: a live rack that already holds a device with the header's UID ends the
    // call.
    for (TuRack* r : ws->Racks())
        if (IsLive(r) && r->DevicesExistsByUID(h->UID())) return;
    const int32_t n = h->NbChannels();
    struct TKind {
        const char *Template, *Output;
    };
    // The smallest kind that holds the channels: 3 channels take GRIDRACK4, and anything above 8
    // takes GRIDRACK16.
    const TKind kind = n <= 2   ? TKind{"GRIDRACK2", "Stereo Out"}
                       : n <= 4 ? TKind{"GRIDRACK4", "Surround 4 Out"}
                       : n <= 8 ? TKind{"GRIDRACK8", "Surround 8 Out"}
                                : TKind{"GRIDRACK16", "Surround 16 Out"};
    // The count, not the function's result, tells whether the template really made a rack.
    const size_t before = ws->Racks().size();
    if (GridRackTemplate()) GridRackTemplate()(*this, kind.Template);
    // Without the template (or when it made none): an empty rack.
    if (ws->Racks().size() <= before) ws->AddEmptyRack();
    // Relies on new racks being appended; FinalizeAddLineHeaderRack picks its rack the same way,
    // so no rack may be added in between.
    TuRack* r = ws->Racks().back();
    if (TuRackStripIntf* out = r->FirstOut()) {
        out->ClearDevices();
        out->AddDeviceOutByName(kind.Output);
    }
    FinalizeAddLineHeaderRack(ALine);
}

void TuGridPanel::FinalizeAddLineHeaderRack(int32_t ALine) {
    TuLineHeader* h = LineHeader(ALine);
    TuWorkspace_panel* ws = Workspace();
    if (!h || !ws || ws->Racks().empty()) return;
    TuRack* r = ws->Racks().back();
    r->AddLineHeaderDevice(h);
    r->SetCaption("grid line " + std::to_string(ALine + 1));
}

void TuGridPanel::UpdateRackIO() {
    PostEdit(geoUpdateRackIO, 0);
}

void TuGridPanel::doUpdateRackIO() {
    TuWorkspace_panel* ws = Workspace();
    if (IsDestroyed() || !ws) return;
    for (TuLineHeader* h : LineHeaders)
        if (IsLive(h))
            for (TuRack* r : ws->Racks())
                if (IsLive(r)) r->RetreiveLineHeaderDeviceByUID(h->UID(), h);
}

} // namespace tarvo

#pragma once
// The program as it ships, put together in one place: the main form with the
// panel set of every area. main() builds it here, and so does every test that
// needs the assembled program; a test that watches one panel names it as a
// stand-in and keeps the rest as shipped.
#include <functional>
#include <memory>

namespace tarvo {

class TMainForm;
struct TMainFormPanelFactories;

// Replaces entries of the shipped panel set; the program passes none.
using TProgramStandIns = std::function<void(TMainFormPanelFactories&)>;

// The shipped panel set into the main form's factories (whatever stood there
// goes), then AStandIns, then the main form, whose creation is the start-up:
// its frame pool installed, the workspaces and their views, the panels in
// their order, the worker threads, the saved state. Main thread, after
// InstallStartupServices and the settings' pre-initialisation.
std::unique_ptr<TMainForm> BuildProgram(const TProgramStandIns& AStandIns = nullptr);

} // namespace tarvo

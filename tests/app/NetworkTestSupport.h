#pragma once
// Test support of the network manager: a headless form whose back panel holds
// the controls a test names by address, and the traces collected meanwhile.
#include "AppTestSupport.h"
#include "app/form/uForm.h"
#include "controls/panels/uPanel.h"
#include "controls/visual/uControlVisuals.h"
#include "core/services/uIDList.h"
#include "tests/core/TraceCapture.h"

namespace tarvo::testing {

class NetworkControlsTest : public TraceCapture {
  protected:
    void SetUp() override {
        TraceCapture::SetUp();
        test::EnsureHeadlessApplication();
        FormerRegistry = GetGlobalIDList();
        SetGlobalIDList(&Registry);
        InstallControlVisuals();
        Main = new TuForm();
    }
    void TearDown() override {
        delete Main; // the controls with it
        RemoveControlVisuals();
        SetGlobalIDList(FormerRegistry);
        TraceCapture::TearDown();
    }

    TuIDList Registry;
    TuIDList* FormerRegistry = nullptr;
    TuForm* Main = nullptr;
};

} // namespace tarvo::testing

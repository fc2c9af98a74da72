#pragma once
// A document with a grid of its own, at 48 kHz in blocks of 128 samples (the
// engine's format restored afterwards), played block by block.
#include "app/grid/uGridPanel.h"
#include "core/model/uSetEngineFormat.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {

class GridDocumentTest : public DocumentTest {
  protected:
    static constexpr int32_t Bloc = 128;
    void SetUp() override {
        DocumentTest::SetUp();
        if (HasFatalFailure()) return;
        testing::KeepEngineFormat(Kept);
        Kept.Keep(TarvoSettings.MAXBLOC);
        SetEngineFormat(48000.0, Bloc);
        TarvoSettings.MAXBLOC = 512;
        Grid = MakeGrid();
        Main().GridPanel = Grid;
    }
    void TearDown() override {
        FreeGrid();
        DocumentTest::TearDown();
    }
    void FreeGrid() {
        Main().GridPanel = nullptr;
        if (Grid) Grid->Free();
        Grid = nullptr;
    }
    virtual TuGridPanel* MakeGrid() {
        auto* g = new TuGridPanel(nullptr, &Main(), false, 0, 0, 1100, 200);
        g->MainIsOn = [] { return true; };
        return g;
    }
    void Play(int32_t ABlocks) {
        for (int32_t i = 0; i < ABlocks; ++i)
            Grid->ProcessGrid();
    }

    TuGridPanel* Grid = nullptr;
};

} // namespace tarvo::test

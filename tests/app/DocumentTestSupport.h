#pragma once
// Test support of the workspace and rack documents: a workspace list with
// every module family of the program, a private folder for the files, and a
// workspace of three racks (one per calculation mode) whose patches hold
// operators, a sub-patch and buses and whose strips hold device items and a
// link between two racks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/uModuleFamilies.h"
#include "core/files/uFiles.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackStripItem.h"
#include "engine/structure/uSubPatch.h"
#include "engine/structure/uWorkspaceList.h"
#include "tests/app/AppTestSupport.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/support/keep_globals.h"

namespace tarvo::test {

inline std::string FileBytes(const std::string& AFile) {
    std::string b;
    uFileReadAllBytes(AFile, b);
    return b;
}

class DocumentTest : public testing::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        RegisterModuleFamilies();
        Dir = MakeTempFolderForApp();
        ASSERT_FALSE(Dir.empty());
        // A video module the test makes switches the video engine on for the
        // process.
        Kept.Keep(TarvoSettings.ApplicationPath, TarvoSettings.TempPath, VideoPolicy.VideoActive);
        TarvoSettings.ApplicationPath = Dir;
        // The patch clipboard and the other temporary files in a folder of the
        // test's own: without one they went to the file system's root, shared
        // by the test programs running side by side.
        TarvoSettings.TempPath = Dir + "/Temp/";
        std::filesystem::create_directories(TarvoSettings.TempPath);
        TarvoSettings.StartupLoadingDone = true;
        DocumentServices() = TDocumentServices{};
        List.CreateWorkspaces();
    }
    void TearDown() override {
        List.DestroyWorkspaces();
        DocumentServices() = TDocumentServices{};
        TarvoSettings.StartupLoadingDone = false;
        Kept.Restore();
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
        ModuleTest::TearDown();
    }
    TuWorkspace_panel& Main() { return *List.mainWorkspace; }
    static TuRackInOutPanel* In(TuRack* R) { return dynamic_cast<TuRackInOutPanel*>(R->FirstIn()); }
    static TuRackInOutPanel* Out(TuRack* R) { return dynamic_cast<TuRackInOutPanel*>(R->FirstOut()); }
    static void Set(TuModule* M, int32_t Terminal, float V) {
        TEVT ev(nullptr, 1);
        ev.setLen(1);
        ev.Pvalue[0] = V;
        M->TabFader(Terminal).Control->SetEVTValue(&ev);
    }

    // Three racks: "series" (operators, then a sub-patch, an empty patch and
    // a bus writer), "parallels" (a bus reader and an operator), "threads"
    // (two patches of operators). Rack 1's output feeds rack 2's input; rack
    // 3's output names a device that is not present.
    void BuildShow(TuWorkspace_panel& W) {
        TuRack* a = W.AddEmptyRack();
        a->SetCaption("series");
        a->CalculationMode = trcmSerie;
        TuPatch* p = a->Patches[0];
        p->SetCaption("arith");
        TuModule* mul = p->AddModule(38, 10, 10);
        TuModule* add = p->AddModule(35, 60, 10);
        ASSERT_TRUE(mul && add);
        p->addConnexion(0, 2, TTout, 1, 0, TTIn);
        Set(mul, 1, 0.5f);
        Set(add, 1, 2.25f);
        TuPatch* p2 = a->AddPatch();
        p2->SetCaption("voices");
        auto* sp = dynamic_cast<TpgSub_Patch*>(p2->AddModule(ModuleTypeSubPatch, 20, 20, "", "", false, 2));
        ASSERT_NE(sp, nullptr);
        sp->patch()->AddModule(38, 5, 5);
        a->AddPatch(); // empty, saved all the same
        TuPatch* p4 = a->AddPatch();
        p4->AddModule(113, 0, 0); // bus writer
        TuRack* b = W.AddEmptyRack();
        b->SetCaption("parallels");
        b->CalculationMode = trcmParallel;
        b->Patches[0]->AddModule(114, 0, 0); // bus reader
        b->Patches[0]->AddModule(41, 30, 0);
        TuRack* c = W.AddEmptyRack();
        c->SetCaption("threads");
        c->CalculationMode = trcmThreads;
        c->Patches[0]->AddModule(35, 0, 0);
        c->AddPatch()->AddModule(38, 0, 0);
        ASSERT_NE(Out(a)->AddDeviceFrom(b, true, true, false), nullptr);
        TuItemDeviceRackInOut* dev = Out(c)->AddDeviceFrom(nullptr, true, true, false);
        ASSERT_NE(dev, nullptr);
        dev->SetCaption("Speakers 1-2");
        Out(c)->Gain->SetValue(-6.0f, false);
    }

    std::string Dir;
    testing::TKeptGlobals Kept;
    TuWorkspaceList List;
};

// A document test with one empty rack whose first patch modules go into.
class OneRackTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        if (HasFatalFailure()) return;
        Rack = Main().AddEmptyRack();
        P = Rack->Patches[0];
    }
    // One block of the patch (the engine's block counter moves on first).
    TBlockEnd Block() {
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        P->Process(false);
        return P->LastBlockEnd();
    }

    TuRack* Rack = nullptr;
    TuPatch* P = nullptr;
};

} // namespace tarvo::test

#pragma once
// Test helpers for the user-module host: the test libraries built next to the
// tests (their folder is the settings' user-module folder), their probes, and
// a capture of error, warning and log lines.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../core/TraceCapture.h"
#include "../core/temp_tree.h"
#include "ModuleTestSupport.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/patch/uUserModuleTypes.h"
#include "engine/usermodules/uUserModule.h"
#include "usermodule_lib/tum_probes.h"

namespace tarvo::testing {

inline std::string TestUserModule(const std::string& name) {
    return std::string(TARVO_TEST_USER_MODULES) + "/" + name + ".usr-linux64";
}

// Keeps a test library mapped (so its probes outlive the host's handle) and reads them.
class TumProbe {
  public:
    explicit TumProbe(const std::string& name) : FHandle(::dlopen(TestUserModule(name).c_str(), RTLD_NOW)) {
        if (FHandle) FProbe = reinterpret_cast<int64_t (*)(int32_t)>(::dlsym(FHandle, "tum_probe"));
        if (FHandle) FChunk = reinterpret_cast<const char* (*)()>(::dlsym(FHandle, "tum_chunk"));
        if (FHandle) FSetChunk = reinterpret_cast<void (*)(const char*)>(::dlsym(FHandle, "tum_set_chunk"));
    }
    ~TumProbe() {
        if (FHandle) ::dlclose(FHandle);
    }
    int64_t operator()(TTumProbe what) const { return FProbe ? FProbe(what) : -1; }
    std::string Chunk() const { return FChunk ? FChunk() : std::string(); }
    void SetChunk(const std::string& text) const {
        if (FSetChunk) FSetChunk(text.c_str());
    }

  private:
    void* FHandle;
    int64_t (*FProbe)(int32_t) = nullptr;
    const char* (*FChunk)() = nullptr;
    void (*FSetChunk)(const char*) = nullptr;
};

// A private bundle with a log file of its own, whose user-module folder is the
// test libraries'; Close puts the settings back and removes the bundle.
struct TUserModuleBundle {
    std::string SavedDir, SavedRoot, Root;
    bool Open(const std::string& prefix) {
        SavedDir = TarvoSettings.UserModuleDir;
        SavedRoot = TarvoSettings.ApplicationPath;
        Root = test::MakeTempFolder(prefix);
        if (Root.empty()) return false;
        TarvoSettings.ApplicationPath = Root;
        TarvoSettings.UserModuleDir = TARVO_TEST_USER_MODULES;
        return StartNewLogFile(uFileGetLogFolder());
    }
    void Close() {
        CloseLogFile();
        TarvoSettings.UserModuleDir = SavedDir;
        TarvoSettings.ApplicationPath = SavedRoot;
        std::filesystem::remove_all(Root);
    }
};

// Traced lines (errors, panel lines and the log file of a private bundle), and
// the user-module folder pointed at the test libraries.
class UserModuleTest : public TraceCapture {
  protected:
    void SetUp() override {
        TraceCapture::SetUp();
        ASSERT_TRUE(FBundle.Open("tarvo-um"));
    }
    void TearDown() override {
        FBundle.Close();
        TraceCapture::TearDown();
    }
    static std::vector<std::string> Traced() {
        std::vector<std::string> v = Errors();
        for (const std::string& s : PanelLines())
            v.push_back(s);
        std::ifstream log(CurrentLogFileName());
        for (std::string line; std::getline(log, line);)
            v.push_back(line);
        return v;
    }
    static int CountContaining(const std::string& part) {
        auto v = Traced();
        return static_cast<int>(std::count_if(
            v.begin(), v.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; }));
    }
    static bool TracedContaining(const std::string& part) { return CountContaining(part) > 0; }

  private:
    TUserModuleBundle FBundle;
};

// User modules of the module fixture's patch, made from the test libraries
// and freed at the end.
class UserModuleInPatch : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(Bundle.Open("tarvo-umod"));
    }
    void TearDown() override {
        for (TpgUser* m : Made)
            delete m;
        Made.clear();
        Bundle.Close();
        ModuleTest::TearDown();
    }
    // Made as the user-module type, as the factory makes it.
    TpgUser* Make(const std::string& lib, bool expectCreated = true) {
        TModuleTypeTable rows;
        RegisterUserModules(rows);
        const TModuleIdentity row = *rows.Identity(ModuleTypeUserModule);
        TModuleIdentityScope made(row);
        bool ok = false;
        TpgUser* m = NewUserModule(Patch, 10, 20, TestUserModule(lib), ok);
        Made.push_back(m);
        EXPECT_EQ(ok, expectCreated) << lib;
        return m;
    }
    std::vector<TpgUser*> Made;
    TUserModuleBundle Bundle;
};

} // namespace tarvo::testing

#pragma once
// Test support of the module base: a small patch that implements the owner
// interface and records what modules ask of it, a module whose controls a test
// chooses, and a fixture with a fresh registry, queues and shared lists.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uModuleWithCtrl.h"
#include "tests/controls/ControlTestSupport.h"

namespace tarvo::testing {

// A patch as a module sees it.
class TTestPatch : public TuTestPanel, public TuModuleOwner {
  public:
    explicit TTestPatch(const std::string& Capt = "patch") : TuTestPanel(nullptr, 0, 0, 400, 300, Capt) {}
    void LockPatch() override {
        Lock.lock();
        ++LockDepth;
        ++Locks;
    }
    bool TryLockPatch() override {
        if (!Lock.try_lock()) return false;
        ++LockDepth;
        ++Locks;
        return true;
    }
    void unLockPatch() override {
        --LockDepth;
        Lock.unlock();
    }
    bool HoldsPatchLock() override { return LockDepth > 0; } // the tests hold it on one thread
    TuControlBase* PatchControl() override { return this; }
    TPatchType PatchType() const override { return Type; }
    TuModuleOwner* getRootPatch() override { return Root ? Root : this; }
    TuModuleOwner* getParentPatch() override { return this; }
    std::string GetFileName() const override { return "/patches/test.pat"; }
    bool loading() const override { return Loading; }
    TuControlBase* GetControlPanel() override { return ControlPanel; }
    TuControlBase* GetContainer() override { return Container; }
    TuControlBase* GetParentContainer() override { return nullptr; }
    TuControlBase* GetTopParentContainer() override { return nullptr; }
    TuControlBase* GetPopup() override { return Popup; }
    TuControlBase* ParentRack() override { return Rack; }
    float GetGridFadeCoeff(TGetGridFadeMode) override { return 0.25f; }
    float GetGridAudioVolumeCoeff(TGetGridFadeMode) override { return 0.5f; }
    int32_t GetGridFadeState() override { return 2; }
    float GetAboutToStopCoeff() override { return 0.75f; }
    bool IsConnectedInput(const TuComponent*, int32_t T) override { return ConnectedIn.count(T) != 0; }
    bool IsConnectedOutput(const TuComponent*, int32_t T) override { return ConnectedOut.count(T) != 0; }
    void SetNeedRecompile(bool V) override { Recompiles += V ? 1 : 0; }
    void PostMessageCreateTarvoObject() override { ++ObjectRebuilds; }
    void AdditionalContainerChanged() override {
        ++ContainerChanges;
        if (OnContainerChanged) OnContainerChanged();
    }

    std::recursive_mutex Lock;
    int LockDepth = 0, Locks = 0, Recompiles = 0, ObjectRebuilds = 0, ContainerChanges = 0;
    TPatchType Type = ptNormal;
    TuModuleOwner* Root = nullptr;
    bool Loading = false;
    TuControlBase *ControlPanel = nullptr, *Container = nullptr, *Popup = nullptr, *Rack = nullptr;
    std::set<int32_t> ConnectedIn, ConnectedOut;
    std::function<void()> OnContainerChanged;
};

// A module whose CreateControls runs what the test gives it, and which records
// every call reaching its BasicModuleCallBack and its own terminal ids.
class TpgTestModule : public TuModule {
  public:
    TpgTestModule(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                  std::function<void(TpgTestModule&)> AControls = {},
                  std::function<void(TpgTestModule&)> AQuery = {})
        : TuModule(AOwner, L, T, Q1, Q2, AAbstract), Controls(std::move(AControls)),
          Query(std::move(AQuery)) {
        FCaption = "test";
        // Remote-controllable: the end list has the remote lines too.
        CanRemote = LongBoolTrue;
    }
    void onQuery() override {
        if (Query) Query(*this);
    }
    void CreateControls() override {
        ++ControlsCreated;
        if (Controls) Controls(*this);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam < ModuleOwnIdLimit) Own.push_back({Sender, Msg, WParam, LParam});
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    void BasicModuleCallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        Basic.push_back({Sender, Msg, WParam, LParam});
        TuModule::BasicModuleCallBack(Sender, Msg, WParam, LParam);
    }
    std::function<void(TpgTestModule&)> Controls, Query;
    std::vector<TReceived> Own, Basic;
    int ControlsCreated = 0;
};

// Every line that reaches the trace panel.
inline std::vector<std::string>& TracedLines() {
    static std::vector<std::string> v;
    return v;
}
// Lines may be traced from several threads at once; tests read them after
// those threads are done.
inline std::recursive_mutex& TracedLinesLock() {
    static std::recursive_mutex m;
    return m;
}

class ModuleTest : public ControlTest {
  protected:
    void SetUp() override {
        // Other engine tests run without queues: leave none behind.
        HadQueues = MessagesHandler(qtMain) != nullptr;
        ControlTest::SetUp();
        SavedHooks = GetTraceHooks();
        TTraceHooks h = SavedHooks;
        h.TracePanelExists = [] { return true; };
        h.PostToPanel = [](int32_t slot) {
            std::string text;
            bool lb = false;
            if (!ReadTraceSlot(slot, text, lb)) return;
            std::lock_guard g(TracedLinesLock());
            TracedLines().push_back(text);
        };
        SetTraceHooks(h);
        TracedLines().clear();
        ModuleServices() = TModuleServices{};
        TarvoSettings.PresetFadeList = new TuList<PTFadeItem>;
        TarvoSettings.SwitchesModulesList = new TModuleRefList;
        Patch = new TTestPatch();
    }
    void TearDown() override {
        delete std::exchange(Patch, nullptr);
        for (PTFadeItem it : *TarvoSettings.PresetFadeList)
            delete it;
        delete std::exchange(TarvoSettings.PresetFadeList, nullptr);
        delete std::exchange(TarvoSettings.SwitchesModulesList, nullptr);
        ModuleServices() = TModuleServices{};
        SetTraceHooks(SavedHooks);
        ControlTest::TearDown();
        if (!HadQueues) FreeMessagesHandlers();
    }
    // True when a traced line contains AText.
    static bool Traced(const std::string& AText) {
        std::lock_guard g(TracedLinesLock()); // module threads trace too
        for (const std::string& l : TracedLines())
            if (l.find(AText) != std::string::npos) return true;
        return false;
    }
    // A module of Patch, complete (as the patch creates it).
    TpgTestModule* Make(std::function<void(TpgTestModule&)> AControls = {}, int32_t Q1 = -1,
                        std::function<void(TpgTestModule&)> AQuery = {}) {
        return NewModule<TpgTestModule>(Patch, 10, 20, Q1, -1, false, std::move(AControls),
                                        std::move(AQuery));
    }
    static TuFader* Float(TuModule& M, const std::string& Capt) {
        return TuFader::CreateFloatSlider(&M, Capt, 0, 0, "", "%.2f");
    }

    TTestPatch* Patch = nullptr;
    TTraceHooks SavedHooks;
    bool HadQueues = false;
};

// A module with a panel control and the usual standard inlets and outlets.
class TpgTestCtrlModule : public TuModuleWithCtrl {
  public:
    TpgTestCtrlModule(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract)
        : TuModuleWithCtrl(AOwner, L, T, Q1, Q2, AAbstract) {
        FCaption = "ctrl";
    }
    void CreateControls() override {
        panCtrl = new TuModulePanel(this, 0, 0, 100, 50);
        CreateOnOff();
        CreateBypass(false);
        CreatePanCtrlCaption("pan");
        CreateEndListControls(true, true);
        CreateControlLocation();
    }
    bool SavesItsPanelItself() const override { return SavesPanel; }
    void BasicModuleCallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        BasicIds.push_back(WParam);
        TuModuleWithCtrl::BasicModuleCallBack(Sender, Msg, WParam, LParam);
    }
    bool SavesPanel = false;
    std::vector<intptr_t> BasicIds;
};

} // namespace tarvo::testing

#pragma once
// Test support of the patch structure: small port modules under the port
// type numbers (audio 1/2, data 20/21, comma text 857 with its voice's item),
// a few plain modules, and a fixture with the structure families registered
// and a root patch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uPortBase.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {

// Test module numbers (no family uses them).
inline constexpr int32_t TypeTextSource = 9601;  // outlet "text"
inline constexpr int32_t TypeTextToAudio = 9602; // "text" -> audio block of its number
inline constexpr int32_t TypeProbe = 9603;       // inlet "in", keeps every value seen
inline constexpr int32_t TypeTimesTen = 9604;    // "in" -> "out" = in * 10 (every element)
inline constexpr int32_t TypeDataSource = 9605;  // outlet "out"

// A saved file without its "UID=" lines.
inline std::string WithoutIds(const std::string& Text) {
    std::string out;
    size_t at = 0;
    while (at < Text.size()) {
        size_t end = Text.find('\n', at);
        end = end == std::string::npos ? Text.size() : end + 1;
        if (Text.compare(at, 4, "UID=") != 0) out.append(Text, at, end - at);
        at = end;
    }
    return out;
}

inline TuFader* Unclamped(TuFader* f) {
    f->EVT->MinMaxNoLimit = true;
    f->AllowZeroLenAsInput = LongBoolTrue;
    f->AllowNullEvtAsInput = LongBoolTrue;
    return f;
}

// A port module on the port base, standing in for the ports of other families
// (audio, data out, comma text): its value control first, then its "caption"
// inlet naming the port. The comma-text input gives its voice's item.
class TpgTestPort : public TpgInOut_Module {
  public:
    TpgTestPort(TuComponent* O, float L, float T, int32_t Q1, int32_t Q2, bool A, int32_t ANum, bool AIn,
                uint32_t AFlow)
        : TpgInOut_Module(O, L, T, Q1, Q2, A), In(AIn), Flow(AFlow) {
        Num = ANum;
        HasOnceInPolyOption = true;
        HasRepeatForEachOption = true;
    }
    void CreateControls() override {
        TpgInOut_Module::CreateControls();
        inOutFader =
            Unclamped(Flow == TEXT ? TuFader::CreateTextField(this, In ? "in" : "out", "", 0, 0)
                                   : TuFader::CreateFloatValue(this, In ? "in" : "out", 0, 0, "", "%g"));
        inOutFader->SetFlowType(Flow);
        inOutFader->SavedName = In ? "in" : "out"; // renaming the port keeps its saved value
        // An input port's value leaves it through its outlet.
        registerControlDirectCallBack(inOutFader, !In, In, true);
        CreatePanCtrlCaption(In ? "in" : "out");
        if (Num == 857 && PortVoice(*this) > 0) {
            PolyValue = Unclamped(TuFader::CreateTextField(this, "poly value", "", 0, 0));
            registerControlNoCallBack(PolyValue, false, true, true);
        }
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == 0 && PolyValue) {
            if (inOutFader->EVT->Flen <= 0)
                PolyValue->EVT->SetNULL();
            else
                PolyValue->EVT->SetText(inOutFader->EVT->GetTextLine(std::max(0, PortVoice(*this) - 1)));
            return;
        }
        TpgInOut_Module::CallBack(Sender, Msg, WParam, LParam);
    }
    void SetPortName(const std::string& N) {
        PanCtrlCaption->SetTextValue(N);
        for (int i = 0; i < 2; ++i)
            ProcessMessagesQueue(qtMain);
    }
    bool In;
    uint32_t Flow;
    TuFader* PolyValue = nullptr;
};

// A module of one inlet and one outlet computing in its block.
class TpgTestBlock : public TpgTestModule {
  public:
    using TpgTestModule::TpgTestModule;
    void Process() override {
        if (OnProcess) OnProcess(*this);
    }
    std::function<void(TpgTestBlock&)> OnProcess;
    TuFader* In = nullptr;
    TuFader* Out = nullptr;
    std::vector<std::string> Seen; // a probe's values, as text
};

inline TuModule* MakeTestModule(const TModuleCreateArgs& a) {
    switch (a.Num) {
    case 1:
    case 2:
    case 20:
    case 21:
    case 857: {
        const bool in = a.Num == 1 || a.Num == 20 || a.Num == 857;
        const uint32_t flow = a.Num <= 2 ? AUDIO : a.Num == 857 ? TEXT : DATA_FLOAT;
        return NewModule<TpgTestPort>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, a.Num, in, flow);
    }
    default:
        break;
    }
    auto* m = new TpgTestBlock(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
    const int32_t num = a.Num;
    m->Controls = [num](TpgTestModule& mm) {
        auto& b = static_cast<TpgTestBlock&>(mm);
        const bool textIn = num == TypeTextToAudio;
        if (num != TypeTextSource && num != TypeDataSource) {
            b.In = Unclamped(textIn ? TuFader::CreateTextField(&b, "in", "", 0, 0)
                                    : TuFader::CreateFloatValue(&b, "in", 0, 0, "", "%g"));
            if (num == TypeProbe) b.In->SetFlowType(GENERIC);
            b.registerControl(b.In, true, false, true);
        }
        if (num != TypeProbe) {
            b.Out = Unclamped(num == TypeTextSource ? TuFader::CreateTextField(&b, "out", "", 0, 0)
                                                    : TuFader::CreateFloatValue(&b, "out", 0, 0, "", "%g"));
            if (num == TypeTextToAudio) b.Out->SetFlowType(AUDIO);
            b.registerControl(b.Out, false, true, true);
        }
    };
    m->OnProcess = [num](TpgTestBlock& b) {
        switch (num) {
        case TypeTextToAudio: {
            const float v = std::stof("0" + b.In->EVT->GetText());
            b.Out->EVT->setLen(EVTBlockSize());
            for (int32_t i = 0; i < b.Out->EVT->Flen; ++i)
                b.Out->EVT->Pvalue[i] = v;
            break;
        }
        case TypeProbe:
            b.Seen.push_back(b.In->EVT->FlowType.isType(ALL_TEXT) ? b.In->EVT->GetText()
                                                                  : std::to_string(b.In->EVT->GetValue()));
            break;
        case TypeTimesTen:
            b.In->EVT->copyto(*b.Out->EVT);
            for (int32_t i = 0; i < b.Out->EVT->Flen; ++i)
                b.Out->EVT->Pvalue[i] *= 10;
            break;
        default:
            break;
        }
    };
    m->CreateModule();
    return m;
}

inline void TestStructureFamily(TModuleTypeTable& t) {
    for (int32_t n :
         {1, 2, 20, 21, 857, TypeTextSource, TypeTextToAudio, TypeProbe, TypeTimesTen, TypeDataSource})
        t.Register({n, "TpgTest", MakeTestModule});
}

class StructureTest : public ModuleTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        root = test::MakeTempFolder("tarvo-structure");
        ASSERT_FALSE(root.empty());
        oldTemp = TarvoSettings.TempPath;
        TarvoSettings.TempPath = root + "/";
        OpenPatch({TestStructureFamily}, {}, ForgetFamilies);
    }
    void TearDown() override {
        ClosePatch();
        TarvoSettings.TempPath = oldTemp;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        ModuleTest::TearDown();
    }
    // Modules of a patch by type.
    template <class M = TpgTestBlock> static M* Add(TuPatch& P, int32_t Num, int32_t Q1 = -1) {
        return dynamic_cast<M*>(P.AddModule(Num, 0, 0, "", "", false, Q1));
    }
    static bool Wire(TuPatch& P, TuModule* From, const std::string& Outlet, TuModule* To,
                     const std::string& Inlet) {
        return P.addConnexion(P.findModuleIndexByModule(From), From->findFaderIndexByCaption(Outlet), TTout,
                              P.findModuleIndexByModule(To), To->findFaderIndexByCaption(Inlet), TTIn);
    }
    // Saves the patch to a file and opens that file in another patch.
    TuPatch* SavedAndLoaded(const std::string& Name) {
        const std::string f = root + "/" + Name + ".pat";
        EXPECT_TRUE(patch->SavePatch(f));
        TuPatch* p = AnotherPatch();
        EXPECT_TRUE(p->openPatch(f));
        return p;
    }
    std::string root, oldTemp;
};

} // namespace tarvo::testing

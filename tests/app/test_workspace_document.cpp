// Workspace files: a workspace of racks saved, opened and saved again byte
// for byte; sections of panels this program does not hold kept; damaged
// files loading what they can while the file stays untouched; rack files.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include <nlohmann/json.hpp>

#include "controls/base/uControlMessages.h"
#include "controls/values/uPresetFades.h"
#include "core/base/uPolicies.h"
#include "core/ini/uSaveLoad.h"
#include "core/model/uGlobals.h"
#include "controls/standard/uFader.h"
#include "engine/modules/uModuleIds.h"
#include "engine/structure/uDocumentServices.h"
#include "modules/controls/pgDisplayControl.h"

#include <chrono>
#include <thread>
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class WorkspaceDocument : public DocumentTest {};

TEST_F(WorkspaceDocument, SavedOpenedAndSavedAgainByteForByte) {
    BuildShow(Main());
    const std::string a = Dir + "/show.wkp", b = Dir + "/again.wkp";
    ASSERT_TRUE(Main().SaveName(a, true, true));
    ASSERT_TRUE(Main().ClearAll(true, false));
    ASSERT_TRUE(Main().Racks().empty());
    ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
    EXPECT_FALSE(Main().LastLoadPartial);
    ASSERT_EQ(Main().Racks().size(), 3u);
    TuRack* s = Main().Racks()[0];
    EXPECT_EQ(s->GetCaption(), "series");
    EXPECT_EQ(Main().Racks()[1]->CalculationMode.load(), trcmParallel);
    EXPECT_EQ(Main().Racks()[2]->CalculationMode.load(), trcmThreads);
    ASSERT_EQ(s->Patches.size(), 4u); // the empty patch is kept too
    EXPECT_EQ(s->Patches[0]->TabModulesLength(), 2);
    EXPECT_EQ(s->Patches[0]->GetCaption(), "arith");
    EXPECT_EQ(s->Patches[1]->GetCaption(), "voices");
    EXPECT_TRUE(s->Patches[0]->IsConnectedInput(s->Patches[0]->findModuleByIndex(1), 0));
    auto* sp = dynamic_cast<TpgSub_Patch*>(s->Patches[1]->findModuleByIndex(0));
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->patch()->TabModulesLength(), 1);
    // The link between the racks is one pair of partner items again.
    ASSERT_EQ(Out(s)->Devices.size(), 1u);
    EXPECT_EQ(Out(s)->Devices[0]->srcrack, Main().Racks()[1]);
    ASSERT_EQ(In(Main().Racks()[1])->Devices.size(), 1u);
    EXPECT_EQ(In(Main().Racks()[1])->Devices[0]->PendingItem, Out(s)->Devices[0]);
    ASSERT_EQ(Out(Main().Racks()[2])->Devices.size(), 1u);
    EXPECT_EQ(Out(Main().Racks()[2])->Devices[0]->GetCaption(), "Speakers 1-2");
    EXPECT_FLOAT_EQ(Out(Main().Racks()[2])->Gain->EVT->GetValue(), -6.0f);
    ASSERT_TRUE(Main().SaveName(b, true, false));
    EXPECT_EQ(FileBytes(a), FileBytes(b));
}

// What a person edits is a change to save (the window's quit asks, a stop
// from outside keeps it as a recovery); what a load puts back is not.
TEST_F(WorkspaceDocument, AnEditOfAPatchOrAControlIsAChangeAndWhatALoadPutsBackIsNot) {
    TuPatch* p = Main().AddEmptyRack()->Patches[0];
    TuModule* fader = p->AddModule(716, 120, 10);
    ASSERT_NE(fader, nullptr);
    TuFader* knob = fader->TabFader(ControlInFormTerminal).Control;
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(Main().SaveName(Dir + "/show.wkp", true, true));
    EXPECT_FALSE(Main().HasChanged);
    // The patch editor stores an undo step before every edit it makes.
    p->StoreUndoStep();
    EXPECT_TRUE(Main().HasChanged);

    ASSERT_TRUE(Main().SaveName(Dir + "/show.wkp", true, true));
    // A control of a patch belongs to the focused workspace.
    ControlServices().CurrentWorkspace = [this]() -> TuControlBase* { return &Main(); };
    TRemoteLine& learned = knob->EditRemoteLine();
    learned.MIDICtrl = 176;
    learned.MIDIChan = 1;
    learned.MIDICtrlNum = 7;
    knob->AfterRemoteLoad(); // as read back with the workspace or the application's state
    EXPECT_FALSE(Main().HasChanged);
    knob->ClearMidiLearn(); // a person clears it
    EXPECT_TRUE(Main().HasChanged);
    ControlServices().CurrentWorkspace = nullptr;
}

// A rack's patches come back as the user left them: a patch added with the
// rack's "Add a new patch" stays even while it is empty, and a patch's
// modules, wires, control values and the places of its controls on its
// control panel are the same after the workspace is saved and opened again.
TEST_F(WorkspaceDocument, EveryPatchOfARackComesBackWithItsWiresAndControls) {
    auto addPatch = [](TuRack* R) { R->CallBack(R, MsgControl, idRackAddPatch, 0); };
    TuRack* a = Main().AddEmptyRack();
    TuPatch* tone = a->Patches[0];
    tone->SetCaption("tone");
    ASSERT_TRUE(tone->AddModule(38, 10, 10) && tone->AddModule(35, 60, 10));
    ASSERT_TRUE(tone->addConnexion(0, 2, TTout, 1, 0, TTIn));
    TuModule* fader = tone->AddModule(716, 120, 10);
    ASSERT_NE(fader, nullptr);
    TuFader* knob = fader->TabFader(ControlInFormTerminal).Control;
    ASSERT_NE(knob, nullptr);
    Set(fader, ControlInFormTerminal, 0.3f);
    const float value = knob->EVT->GetValue();
    knob->SetLeft(33);
    knob->SetTop(44);
    addPatch(a);
    ASSERT_EQ(a->Patches.size(), 2u);
    a->Patches[1]->SetCaption("later");
    // A second rack whose first patch stays empty and whose added one holds a fader.
    TuRack* b = Main().AddEmptyRack();
    addPatch(b);
    ASSERT_EQ(b->Patches.size(), 2u);
    b->Patches[1]->SetCaption("faders");
    ASSERT_NE(b->Patches[1]->AddModule(716, 0, 0), nullptr);

    const std::string file = Dir + "/two.wkp", again = Dir + "/two-again.wkp";
    ASSERT_TRUE(Main().SaveName(file, true, true));
    ASSERT_TRUE(Main().ClearAll(true, false));
    ASSERT_TRUE(Main().OpenName(file, false, false, true, -1));
    EXPECT_FALSE(Main().LastLoadPartial);
    ASSERT_EQ(Main().Racks().size(), 2u);
    a = Main().Racks()[0];
    b = Main().Racks()[1];
    ASSERT_EQ(a->Patches.size(), 2u);
    ASSERT_EQ(b->Patches.size(), 2u);
    EXPECT_EQ(a->Patches[1]->GetCaption(), "later");
    EXPECT_TRUE(a->Patches[1]->TPatchModel::IsEmpty());
    EXPECT_TRUE(b->Patches[0]->TPatchModel::IsEmpty());
    EXPECT_EQ(b->Patches[1]->GetCaption(), "faders");
    EXPECT_EQ(b->Patches[1]->TabModulesLength(), 1);
    tone = a->Patches[0];
    ASSERT_EQ(tone->TabModulesLength(), 3);
    EXPECT_TRUE(tone->ConnexionExists(0, 2, 1, 0));
    EXPECT_EQ(tone->Wires().size(), 1u);
    fader = tone->findModuleByIndex(2);
    knob = fader->TabFader(ControlInFormTerminal).Control;
    EXPECT_FLOAT_EQ(knob->EVT->GetValue(), value);
    EXPECT_FLOAT_EQ(knob->GetLeft(), 33);
    EXPECT_FLOAT_EQ(knob->GetTop(), 44);
    ASSERT_TRUE(Main().SaveName(again, true, false));
    EXPECT_EQ(FileBytes(file), FileBytes(again));
}

// A fader renamed through its caption inlet or in place on its control panel
// keeps its name and its wire through a save and an open: the wire names the
// fader's terminal by what stays when the caption changes. A file that named
// it by the caption it had then (written before) opens with the wire too.
TEST_F(WorkspaceDocument, ARenamedFaderKeepsItsNameAndWireThroughSaveAndOpen) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "renamed in place" : "renamed through the caption inlet");
        ASSERT_TRUE(Main().ClearAll(true, false));
        TuPatch* p = Main().AddEmptyRack()->Patches[0];
        TuModule* fader = p->AddModule(716, 120, 10);
        ASSERT_TRUE(fader && p->AddModule(38, 10, 10));
        ASSERT_TRUE(p->addConnexion(0, ControlInFormTerminal, TTout, 1, 0, TTIn));
        TuFader* knob = fader->TabFader(ControlInFormTerminal).Control;
        const int32_t caption = fader->findFaderIndexByCaption("caption");
        ASSERT_GE(caption, 0);
        TuFader* inlet = fader->TabFader(caption).Control;
        if (inPlace) {
            knob->SetCaption("volume"); // what the in-place editor does with the typed name
            EXPECT_EQ(inlet->EVT->GetText(), "volume") << "the caption inlet takes the name";
        } else {
            inlet->EVT->SetText("volume");
            fader->CallBack(inlet, MsgControl, idCaptionInletChanged, 0);
        }
        ASSERT_EQ(knob->GetCaption(), "volume");
        const std::string file = Dir + "/renamed.wkp", older = Dir + "/older.wkp";
        ASSERT_TRUE(Main().SaveName(file, true, true));
        std::string bytes = FileBytes(file);
        const std::string stable = "WN0=" + knob->SavedName + "|";
        const size_t at = bytes.find(stable);
        ASSERT_NE(at, std::string::npos) << "the wire is saved under the fader's saved name";
        uFileWriteAllText(older, bytes.replace(at, stable.size(), "WN0=volume|"));
        for (const std::string& f : {file, older}) {
            ASSERT_TRUE(Main().ClearAll(true, false));
            ASSERT_TRUE(Main().OpenName(f, false, false, true, -1)) << f;
            p = Main().Racks()[0]->Patches[0];
            ASSERT_EQ(p->Wires().size(), 1u) << f;
            EXPECT_TRUE(p->Wires()[0].valid) << f;
            EXPECT_TRUE(p->IsConnectedInput(p->findModuleByIndex(1), 0)) << f;
            EXPECT_EQ(p->findModuleByIndex(0)->TabFader(ControlInFormTerminal).Control->GetCaption(), "volume")
                << f;
        }
    }
}

// The output gain of "threads" learned on MIDI: its remote keys come back,
// the other controls stay without a remote line, and the file is the same.
TEST_F(WorkspaceDocument, ARemoteAssignmentIsSavedAndOpenedAgainByteForByte) {
    BuildShow(Main());
    {
        TRemoteLine& r = Out(Main().Racks()[2])->Gain->EditRemoteLine();
        r.MIDIChan = 2;
        r.MIDICtrl = 176;
        r.MIDICtrlNum = 7;
        r.OSCMessage = "/threads/gain";
        Out(Main().Racks()[2])->Gain->AfterRemoteLoad();
    }
    const std::string a = Dir + "/learned.wkp", b = Dir + "/learned-again.wkp";
    ASSERT_TRUE(Main().SaveName(a, true, true));
    ASSERT_TRUE(Main().ClearAll(true, false));
    ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
    ASSERT_EQ(Main().Racks().size(), 3u);
    const TRemoteLine& r = Out(Main().Racks()[2])->Gain->RemoteLine();
    EXPECT_EQ(r.MIDIChan, 2);
    EXPECT_EQ(r.MIDICtrl, 176);
    EXPECT_EQ(r.MIDICtrlNum, 7);
    EXPECT_EQ(r.OSCMessage, "/threads/gain");
    EXPECT_TRUE(r.NeedSave);
    EXPECT_FALSE(Out(Main().Racks()[0])->Gain->RemoteLine().NeedSave);
    ASSERT_TRUE(Main().SaveName(b, true, false));
    EXPECT_EQ(FileBytes(a), FileBytes(b));
}

TEST_F(WorkspaceDocument, OpeningWritesTheLearnedTemplatesOnlyWhileLearning) {
    const std::string a = Dir + "/plain.wkp";
    ASSERT_TRUE(Main().SaveName(a, true, true));
    int saves = 0;
    DocumentServices().SaveLearnedTemplates = [&] { ++saves; };
    for (bool learning : {true, false}) {
        TarvoSettings.CreateAITemplatesMode = learning ? LongBoolTrue : 0;
        ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
    }
    DocumentServices().SaveLearnedTemplates = nullptr;
    EXPECT_EQ(saves, 1);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// Sections the grid, mixer, light master, interface builder, wires, synchro
// and recorder write: kept as read and saved again. (The preset lists are
// read by the racks' and the workspace's own lists.)
TEST_F(WorkspaceDocument, SectionsOfOtherPanelsAreWrittenBack) {
    BuildShow(Main());
    const std::string a = Dir + "/a.wkp", b = Dir + "/b.wkp", c = Dir + "/c.wkp";
    ASSERT_TRUE(Main().SaveName(a, true, false));
    const std::vector<std::pair<std::string, std::string>> foreign = {
        {"PLOT", "N=2"},         {"PLOT1", "FIXTURE=par 64"}, {"GRID", "SECTIONS=intro,\"verse\""},
        {"GRIDL1", "E=1;2"},     {"IB", "VISIBLE=1"},         {"MIXER", "VCA=3"},
        {"MODULARWIRES", "N=0"}, {"GLOBSYNC", "TEMPO=121.5"}, {"DIRECTTODISK", "FOLDER=/rec"},
        {"WKRA2MODULARWIRES", "W0=1"}};
    std::string text = FileBytes(a);
    for (const auto& [section, line] : foreign)
        text += "\n[" + section + "]\n" + line + "\n";
    uFileWriteAllText(a, text);
    ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
    EXPECT_FALSE(Main().IsEmpty());
    ASSERT_TRUE(Main().SaveName(b, true, false));
    auto ini = InitLoadData(b, false);
    ASSERT_TRUE(ini);
    for (const auto& [section, line] : foreign) {
        const size_t eq = line.find('=');
        EXPECT_EQ(ini->ReadString(section, line.substr(0, eq), "<lost>"), line.substr(eq + 1)) << section;
    }
    FinalLoadData(ini, false);
    ASSERT_TRUE(Main().OpenName(b, false, false, true, -1));
    ASSERT_TRUE(Main().SaveName(c, true, false));
    EXPECT_EQ(FileBytes(b), FileBytes(c));
    // Clearing forgets them: a new workspace carries nothing of the old one.
    Main().ClearAll(true, false);
    EXPECT_TRUE(Main().IsEmpty());
}

struct TDamage {
    const char* Name;
    std::string (*Apply)(const std::string&);
};

// The time control switches the main audio on inside its window (ends
// included, across midnight when the start is later) and off outside; it
// does nothing while disabled or with a time it cannot read.
TEST_F(WorkspaceDocument, TimeControlSwitchesTheMainAudioInItsWindow) {
    using W = TuWorkspace_panel;
    TuWorkspace_panel& w = Main();
    auto at = [](int h, int m, int s) { return h * 3600 + m * 60 + s; };
    struct TCase {
        const char *Start, *End;
        int32_t Now;
        bool On;
        W::TTimeControlAction Want;
    } cases[] = {
        {"09:00:00", "17:30", at(9, 0, 0), false, W::tcMainOn},
        {"09:00:00", "17:30", at(17, 30, 0), true, W::tcNothing},
        {"09:00:00", "17:30", at(17, 30, 1), true, W::tcMainOff},
        {"09:00:00", "17:30", at(8, 59, 59), false, W::tcNothing},
        {"22:00", "2:00", at(23, 0, 0), false, W::tcMainOn},
        {"22:00", "2:00", at(1, 0, 0), false, W::tcMainOn},
        {"22:00", "2:00", at(12, 0, 0), true, W::tcMainOff},
        {"25:00", "2:00", at(1, 0, 0), false, W::tcNothing},
        {"ten", "2:00", at(1, 0, 0), true, W::tcNothing},
    };
    w.timeControlEnabled = LongBoolTrue;
    for (const TCase& c : cases) {
        w.timeControlStart = c.Start;
        w.timeControlEnd = c.End;
        EXPECT_EQ(w.ProcessTimeControl(c.Now, c.On), c.Want) << c.Start << " " << c.End << " " << c.Now;
    }
    w.timeControlStart = "09:00";
    w.timeControlEnd = "10:00";
    w.timeControlEnabled = 0;
    EXPECT_EQ(w.ProcessTimeControl(at(9, 30, 0), false), W::tcNothing);
    w.ClearTimeControl();
    EXPECT_EQ(w.timeControlStart, "00:00:00");
}

class DamagedWorkspace : public WorkspaceDocument, public ::testing::WithParamInterface<TDamage> {};

TEST_P(DamagedWorkspace, LoadsWhatItCanTracesAndLeavesTheFile) {
    BuildShow(Main());
    const std::string a = Dir + "/show.wkp";
    ASSERT_TRUE(Main().SaveName(a, true, false));
    const std::string damaged = GetParam().Apply(FileBytes(a));
    uFileWriteAllText(a, damaged);
    testing::TracedLines().clear();
    ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
    EXPECT_TRUE(Main().LastLoadPartial);
    EXPECT_TRUE(Traced("loaded in part")) << GetParam().Name;
    EXPECT_EQ(FileBytes(a), damaged) << "the damaged file must stay as it is";
    ASSERT_GE(Main().Racks().size(), 1u);
    EXPECT_EQ(Main().Racks()[0]->GetCaption(), "series");
    for (TuRack* r : Main().Racks()) {
        EXPECT_FALSE(r->Loading) << r->GetCaption();
        EXPECT_TRUE(r->GetCanShow()) << r->GetCaption();
    }
    EXPECT_FALSE(Main().IsLoading);
    EXPECT_FALSE(Main().HasChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedWorkspace,
    ::testing::Values(TDamage{"truncated",
                              [](const std::string& s) {
                                  return s.substr(0, s.find("[WKRA2E1-]") + 20);
                              }},
                      TDamage{"corrupted", [](const std::string& s) {
                                  // A run of garbage over the second rack's sections.
                                  std::string d = s;
                                  const size_t at = d.find("[WKRA2-INFO]");
                                  for (size_t i = at; i < at + 900 && i < d.size(); ++i)
                                      d[i] = char((i * 37) & 0xFF);
                                  return d;
                              }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file loaded only in part is never saved over without the person's yes:
// asked, refused, the file stays; a yes writes it. What the bound of racks
// leaves out is named.
TEST_F(WorkspaceDocument, AFileOpenedInPartIsSavedOverOnlyWhenThePersonSaysSo) {
    BuildShow(Main());
    const std::string a = Dir + "/show.wkp";
    ASSERT_TRUE(Main().SaveName(a, true, false));
    const std::string whole = FileBytes(a);
    const std::string cut = whole.substr(0, whole.find("[WKRA2E1-]") + 20);
    uFileWriteAllText(a, cut);
    ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
    ASSERT_TRUE(Main().LastLoadPartial);
    std::vector<std::string> asked;
    bool yes = false;
    const auto saved = DocumentServices().Confirm;
    DocumentServices().Confirm = [&](const std::string& AText) {
        asked.push_back(AText);
        return yes;
    };
    testing::TracedLines().clear();
    EXPECT_FALSE(Main().Save());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("only in part"), std::string::npos);
    EXPECT_TRUE(Traced("Not saved over"));
    EXPECT_EQ(FileBytes(a), cut) << "refused, the file stays as it was";
    // Elsewhere it saves without a question.
    EXPECT_TRUE(Main().SaveName(Dir + "/copy.wkp", false, false));
    EXPECT_EQ(asked.size(), 1u);
    yes = true;
    EXPECT_TRUE(Main().Save());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_NE(FileBytes(a), cut);
    DocumentServices().Confirm = saved;

    EXPECT_EQ(TuWorkspace_panel::RacksLeftOut(4096), "");
    EXPECT_EQ(TuWorkspace_panel::RacksLeftOut(10000),
              "Workspace: the file counts 10000 racks, more than the 4096 a workspace holds: racks 4097 to 10000 "
              "are left out");
}

class RackDocument : public DocumentTest {};

TEST_F(RackDocument, RackFileRoundTripAndFreshIdForASecondCopy) {
    BuildShow(Main());
    TuRack* src = Main().Racks()[0];
    std::vector<std::string> infoLines;
    DocumentServices().InfoLine = [&](const std::string& t, int32_t) { infoLines.push_back(t); };
    const std::string a = Dir + "/one.rack", b = Dir + "/two.rack";
    ASSERT_TRUE(src->SaveName(a));
    EXPECT_EQ(src->GetFileName(), a);
    // The information line follows the rack being written, then being read.
    EXPECT_NE(std::find(infoLines.begin(), infoLines.end(), "rack : " + src->DisplayedCaption()), infoLines.end());
    TuRack* r = Main().AddEmptyRack();
    ASSERT_TRUE(r->OpenName(a, true));
    EXPECT_NE(std::find(infoLines.begin(), infoLines.end(), "load : " + r->DisplayedCaption()), infoLines.end());
    EXPECT_FALSE(r->LastLoadPartial);
    // The file's id belongs to the source rack: the copy gets its own.
    EXPECT_NE(r->UID(), src->UID());
    EXPECT_EQ(r->PresetUIDStr, src->PresetUIDStr);
    ASSERT_EQ(r->Patches.size(), 4u);
    EXPECT_EQ(r->Patches[0]->TabModulesLength(), 2);
    ASSERT_TRUE(src->doSaveName(b, false));
    EXPECT_EQ(src->GetFileName(), a);
    EXPECT_EQ(FileBytes(a), FileBytes(b));
}

TEST_F(RackDocument, FailedLoadEndsLoadingAndReportsPartial) {
    BuildShow(Main());
    const std::string a = Dir + "/one.rack";
    ASSERT_TRUE(Main().Racks()[0]->SaveName(a));
    std::string text = FileBytes(a);
    text = text.substr(0, text.find("[RAE2-]")); // the patches after the first are gone
    uFileWriteAllText(a, text);
    TuRack* r = Main().AddEmptyRack();
    r->AddPatch();
    r->AddPatch();
    r->Patches[0]->AddModule(35, 0, 0);
    // Not empty: the open asks first, and without an answer nothing changes.
    EXPECT_FALSE(r->OpenName(a, false));
    EXPECT_EQ(r->Patches[0]->TabModulesLength(), 1);
    ASSERT_TRUE(r->OpenName(a, true));
    EXPECT_TRUE(r->LastLoadPartial);
    EXPECT_FALSE(r->Loading);
    EXPECT_TRUE(r->GetCanShow());
    ASSERT_EQ(r->Patches.size(), 1u);
    EXPECT_EQ(r->Patches[0]->TabModulesLength(), 2);
    EXPECT_EQ(LoadingFlagDepth(), 0);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

class RackCopies : public DocumentTest {};

TEST_F(RackCopies, PresetRecallsStripsAndPatchesWithAFade) {
    BuildShow(Main());
    TuRack* r = Main().Racks()[2];
    TuRackInOutPanel* out = Out(r);
    out->SavedInPreset = LongBoolTrue;
    out->Gain->SavedInPreset = LongBoolTrue;
    out->FadePresets = LongBoolTrue;
    r->Patches[1]->SavedInPreset = LongBoolTrue;
    TuMemIniFile preset("");
    r->GetPresetStrRecursif(preset, "P", 0);
    out->Gain->SetValue(0.0f, false);
    r->Patches[1]->SetEnabled(false);
    // Scope 2 recalls only panel-level wires: the strip and patches stay.
    r->SetPresetStrRecursif(preset, "P", 0, 2, 0);
    EXPECT_FLOAT_EQ(out->Gain->EVT->GetValue(), 0.0f);
    r->SetPresetStrRecursif(preset, "P", 0, 0, 0);
    EXPECT_FLOAT_EQ(out->Gain->EVT->GetValue(), -6.0f);
    EXPECT_TRUE(r->Patches[1]->GetEnabled());
    // With a fade time the fader travels there through the preset fades.
    out->Gain->SetValue(0.0f, false);
    r->SetPresetStrRecursif(preset, "P", 200, 0, 0);
    EXPECT_FLOAT_EQ(out->Gain->EVT->GetValue(), 0.0f);
    ASSERT_FALSE((TarvoSettings.PresetFadeList->Count() == 0));
    for (int i = 0; i < 6000 && !(TarvoSettings.PresetFadeList->Count() == 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ProcessPresetFades();
    }
    EXPECT_NEAR(out->Gain->EVT->GetValue(), -6.0f, 1e-3);
}

TEST_F(RackCopies, DuplicateKeepsContentAndTakesANewPresetIdentity) {
    BuildShow(Main());
    TuRack* src = Main().Racks()[0];
    src->SetFileName(Dir + "/series.rack");
    src->SetCaption("series");
    TuRack* copy = src->Duplicate();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(Main().Racks().size(), 4u);
    EXPECT_EQ(Main().Racks().back(), copy);
    EXPECT_EQ(copy->GetCaption(), "series - copy");
    EXPECT_EQ(src->GetCaption(), "series");
    EXPECT_EQ(copy->GetFileName(), src->GetFileName());
    EXPECT_EQ(copy->OldPresetUIDStr, src->PresetUIDStr);
    EXPECT_NE(copy->PresetUIDStr, src->PresetUIDStr);
    EXPECT_NE(copy->UID(), src->UID());
    ASSERT_EQ(copy->Patches.size(), 4u);
    EXPECT_EQ(copy->Patches[0]->TabModulesLength(), 2);
    // A preset stored for the source is found for the copy.
    In(src)->Gain->SavedInPreset = LongBoolTrue;
    In(src)->SavedInPreset = In(copy)->SavedInPreset = LongBoolTrue;
    In(copy)->Gain->SavedInPreset = LongBoolTrue;
    TuMemIniFile preset("");
    In(src)->Gain->SetValue(-12.0f, false);
    src->GetPresetStrRecursif(preset, "P" + src->PresetUIDStr, 1);
    ASSERT_TRUE(preset.SectionExists("P" + copy->OldPresetUIDStr + "IN"));
    copy->SetPresetStrRecursif(preset, "P", 0, 1, 0);
    EXPECT_FLOAT_EQ(In(copy)->Gain->EVT->GetValue(), -12.0f);
}

// A strip item shows as it was saved: the copy's open output keeps its gain
// line and switches, a folded one stays folded.
TEST_F(RackCopies, StripItemsComeBackOpenOrFoldedAsSaved) {
    BuildShow(Main());
    TuRack* src = Main().Racks()[2];
    TuItemDeviceRackInOut* folded = Out(src)->AddDeviceFrom(nullptr, true, true, true);
    ASSERT_NE(folded, nullptr);
    folded->SetCaption("Speakers 3-4");
    ServeMainWindow();
    ASSERT_FALSE(Out(src)->Devices[0]->GetMinimized());
    ASSERT_TRUE(folded->GetMinimized());
    TuRack* copy = src->Duplicate();
    ASSERT_NE(copy, nullptr);
    ServeMainWindow();
    ASSERT_EQ(Out(copy)->Devices.size(), 2u);
    EXPECT_FALSE(Out(copy)->Devices[0]->GetMinimized());
    EXPECT_TRUE(Out(copy)->Devices[1]->GetMinimized());
}

TEST_F(RackCopies, DuplicatedPatchGoesRightAfterItsSource) {
    BuildShow(Main());
    TuRack* r = Main().Racks()[0];
    TuPatch* first = r->Patches[0];
    TuPatch* copy = r->DuplicatePatch(first);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(r->Patches.size(), 5u);
    EXPECT_EQ(r->Patches[1], copy);
    EXPECT_EQ(copy->GetCaption(), "arith4");
    EXPECT_EQ(first->GetCaption(), "arith");
    EXPECT_EQ(copy->TabModulesLength(), 2);
}

// A caption never names a file outside the chosen folder.
TEST_F(RackCopies, ExportWithHostileCaptionsStaysInItsFolder) {
    namespace fs = std::filesystem;
    BuildShow(Main());
    const std::string out = Dir + "/export/inner";
    fs::create_directories(out);
    for (const char* caption : {"../../x", "a/b", "..", "\x01\x1b[31m"}) {
        SCOPED_TRACE(caption);
        TuRack* r = Main().Racks()[1];
        r->ShowRackNumber = 0;
        r->SetCaption(caption);
        const std::string shown = r->GetCaption();
        const std::string file = r->doExport(out, false, false, false);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(fs::path(file).parent_path(), fs::path(out));
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(file.find(".."), std::string::npos);
        EXPECT_EQ(r->GetCaption(), shown);
    }
    size_t outside = 0;
    for (const auto& e : fs::recursive_directory_iterator(Dir))
        if (e.is_regular_file() && e.path().parent_path() != fs::path(out) &&
            e.path().extension() == ".rack")
            ++outside;
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(SafeDocumentFileName("../../x", "rack"), "_._x");
    EXPECT_EQ(SafeDocumentFileName("a/b", "rack"), "a_b");
    EXPECT_EQ(SafeDocumentFileName("...", "rack"), "rack");
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

class RackCommands : public DocumentTest {};

TEST_F(RackCommands, CommandsAskWhereTheyMustAndAct) {
    BuildShow(Main());
    TuRack* r = Main().Racks()[2];
    const std::string file = Dir + "/threads.rack";
    bool yes = false;
    int asked = 0;
    DocumentServices().Confirm = [&](const std::string&) {
        ++asked;
        return yes;
    };
    DocumentServices().SaveFile = [&](std::string& n, std::string&, const std::string&, const std::string& ext) {
        EXPECT_EQ(ext, "rack");
        n = file;
        return true;
    };
    DocumentServices().OpenFile = [&](std::string& n, std::string&, const std::string&) {
        n = file;
        return true;
    };
    auto command = [&](intptr_t id, intptr_t l = 0) { r->CallBack(r, MsgControl, id, l); };
    command(idRackSaveAs);
    ASSERT_TRUE(uFileExists(file));
    EXPECT_EQ(r->GetFileName(), file);
    command(idRackClear); // answered No: nothing changes
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(r->IsEmpty());
    yes = true;
    command(idRackClear);
    EXPECT_TRUE(r->IsEmpty());
    command(idRackOpen); // an empty rack is replaced without a question
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(r->Patches.size(), 2u);
    command(idRackAddPatch);
    ASSERT_EQ(r->Patches.size(), 3u);
    command(idRackRemovePatch, reinterpret_cast<intptr_t>(r->Patches[2])); // empty: no question
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r->Patches.size(), 2u);
    yes = false;
    command(idRackRemovePatch, reinterpret_cast<intptr_t>(r->Patches[0]));
    EXPECT_EQ(r->Patches.size(), 2u);
    r->RackOrder = 3;
    EXPECT_EQ(r->GetTarvoObjectCaption(), "rack03");
    r->RackOrder = 100;
    EXPECT_EQ(r->GetTarvoObjectCaption(), "rack100");
}

// A patch removed on the user's word is kept in the trash first: the copy
// opens back into the same modules. A declined question keeps everything.
TEST_F(RackCommands, ARemovedPatchIsKeptInTheTrashAndClearingForgetsThePresets) {
    BuildShow(Main());
    TuRack* r = Main().Racks()[0];
    TuPatch* arith = r->Patches[0];
    const int32_t modules = arith->TabModulesLength();
    ASSERT_GT(modules, 0);
    bool yes = false;
    DocumentServices().Confirm = [&](const std::string&) { return yes; };
    const size_t patches = r->Patches.size();
    EXPECT_FALSE(r->RemovePatch(arith, false));
    EXPECT_EQ(r->Patches.size(), patches);
    yes = true;
    EXPECT_TRUE(r->RemovePatch(arith, false));
    EXPECT_EQ(r->Patches.size(), patches - 1);
    std::vector<std::string> kept;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(uFileGetTrashFolder(), ec))
        if (e.path().extension() == ".pat" && e.path().string().find("-deleted.") != std::string::npos)
            kept.push_back(e.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find("/arith.pat/"), std::string::npos) << kept[0];
    TuPatch* back = r->AddPatch();
    ASSERT_TRUE(back->openPatch(kept[0]));
    EXPECT_EQ(back->TabModulesLength(), modules);

    // Clearing asks, and a cleared rack has no presets left.
    const std::string a = Dir + "/a.wkp", b = Dir + "/b.wkp";
    ASSERT_TRUE(Main().SaveName(a, true, false));
    uFileWriteAllText(a, FileBytes(a) + "\n[WKRA1PRESETS]\nCNT=1\n[WKRA1PRESETS0]\nNAME=soft\n");
    ASSERT_TRUE(Main().OpenName(a, false, false, true, -1));
    r = Main().Racks()[0];
    yes = false;
    EXPECT_FALSE(r->ClearRack(false));
    EXPECT_FALSE(r->IsEmpty());
    yes = true;
    EXPECT_TRUE(r->ClearRack(false));
    EXPECT_TRUE(r->IsEmpty());
    ASSERT_TRUE(Main().SaveName(b, true, false));
    EXPECT_EQ(FileBytes(b).find("PRESETS0]"), std::string::npos);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(WorkspaceDocument, StatusTextIsJsonWhateverTheNames) {
    const std::string saved = NetworkPolicy.InternetRemoteID;
    NetworkPolicy.InternetRemoteID = "id \"quoted\"\n\\";
    Main().SetFileName(Dir + "/a \"show\".wkp");
    const nlohmann::json j = nlohmann::json::parse(Main().GetJsonWorkspaceInfo());
    NetworkPolicy.InternetRemoteID = saved;
    EXPECT_EQ(j["info"]["remoteid"], "id \"quoted\"\n\\");
    EXPECT_EQ(j["info"]["wkp"], "a \"show\"");
    EXPECT_EQ(j["info"]["protocolversion"], "3");
    EXPECT_EQ(j["info"]["status"], "stopped");
    EXPECT_EQ(j["grid"]["current"], "0");
    // The keys keep the order the remote side reads them in.
    EXPECT_EQ(Main().GetJsonWorkspaceInfo().find("{\"info\":{\"remoteid\":"), 0u);
}

TEST_F(WorkspaceDocument, RecentListKeepsSeventeenNewestFirst) {
    for (int i = 0; i < 20; ++i)
        Main().addToRecentWorkspace(Dir + "/w" + std::to_string(i) + ".wkp");
    Main().addToRecentWorkspace(Dir + "/w5.wkp");
    TStringList lines;
    SafeLoadFromFile(lines, Dir + "/Contents/Config/Recent/Recent.txt");
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], Dir + "/w5.wkp");
    EXPECT_EQ(lines[1], Dir + "/w19.wkp");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Dir + "/w5.wkp"), 1);
}

// A workspace opened by a relative name, or one with "..", and by its full
// name is one entry: the full one.
TEST_F(WorkspaceDocument, RecentListHoldsAFileOnceHoweverItWasNamed) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::create_directories(Dir + "/shows");
    std::filesystem::current_path(Dir);
    Main().addToRecentWorkspace("shows/a.wkp");
    Main().addToRecentWorkspace(Dir + "/shows/../shows/a.wkp");
    Main().addToRecentWorkspace(Dir + "/b.wkp");
    Main().addToRecentWorkspace("./shows/a.wkp");
    std::filesystem::current_path(here);
    TStringList lines;
    SafeLoadFromFile(lines, Dir + "/Contents/Config/Recent/Recent.txt");
    const std::string a = std::filesystem::path(Dir + "/shows/a.wkp").lexically_normal().string();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], a);
    EXPECT_EQ(std::filesystem::path(lines[1]).filename(), "b.wkp");
}

TEST_F(WorkspaceDocument, ScrambledFileAndSaveAsNames) {
    BuildShow(Main());
    const std::string enc = Dir + "/show.Encrypted.wkp";
    ASSERT_TRUE(Main().SaveName(enc, true, false));
    EXPECT_EQ(FileBytes(enc).find("[WK]"), std::string::npos); // not plain text on disk
    ASSERT_TRUE(Main().OpenName(enc, false, false, true, -1));
    EXPECT_FALSE(Main().LastLoadPartial);
    ASSERT_EQ(Main().Racks().size(), 3u);
    EXPECT_EQ(Main().Racks()[1]->GetCaption(), "parallels");
    // No plain copy is left beside it.
    for (const auto& e : std::filesystem::directory_iterator(Dir))
        EXPECT_EQ(e.path().filename().string().find(".plain"), std::string::npos);
    // A name typed without the extension gets it; a cancelled dialog saves nothing.
    DocumentServices().SaveFile = [&](std::string& n, std::string&, const std::string&, const std::string&) {
        n = Dir + "/typed";
        return true;
    };
    EXPECT_TRUE(Main().SaveAs());
    EXPECT_TRUE(uFileExists(Dir + "/typed.wkp"));
    DocumentServices().SaveFile = nullptr;
    EXPECT_FALSE(Main().SaveAs());
}

} // namespace
} // namespace tarvo::test

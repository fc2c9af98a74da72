// A module type's identity (number, saved name, caption, family) is declared
// once, in the row that registers it. The shipped module files
// (resources/Modules/<family>/<name>.plg) must say the same number, caption
// and family; no two declarations may claim one number, and a saved name is
// one type's (an older number, kept out of the browser, may share the name of
// the type it became); a module the factory makes is the type it was made as.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/uModuleFamilies.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/usermodules/uModuleFiles.h"
#include "modules/audio/pgMIDISampler.h"
#include "tests/app/DocumentTestSupport.h"
#include "tests/support/own_network.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

struct TModuleFile {
    std::string Path; // below the library folder
    std::string Caption;
    std::string Family; // the folder it sits in
};

using TModuleFiles = std::map<int32_t, std::vector<TModuleFile>>;

// The module files below ALibrary, by the number each names.
TModuleFiles ModuleFilesIn(const std::string& ALibrary) {
    TModuleFiles files;
    for (const auto& e : fs::recursive_directory_iterator(ALibrary))
        if (e.is_regular_file() && e.path().extension() == ".plg") {
            const std::string f = e.path().string();
            files[GetModuleFileID(f)].push_back({fs::relative(e.path(), ALibrary).string(),
                                                 GetModuleFileCaption(f),
                                                 e.path().parent_path().filename().string()});
        }
    for (auto& [num, list] : files)
        std::sort(list.begin(), list.end(),
                  [](const TModuleFile& a, const TModuleFile& b) { return a.Path < b.Path; });
    return files;
}

std::string Named(const TModuleIdentity& I) {
    return "type " + std::to_string(I.Num) + " (" + I.ClassName + ")";
}

// Where the declarations and the module files disagree, one line each. A
// declaration without a family is kept out of the browser and has no file.
std::vector<std::string> IdentityFaults(const std::vector<TModuleIdentity>& ADeclared,
                                        const TModuleFiles& AFiles) {
    std::vector<std::string> faults;
    std::map<int32_t, const TModuleIdentity*> byNum;
    std::map<std::string, std::vector<const TModuleIdentity*>> byName;
    for (const TModuleIdentity& d : ADeclared) {
        if (auto [it, fresh] = byNum.emplace(d.Num, &d); !fresh)
            faults.push_back("number " + std::to_string(d.Num) + " declared twice: " + it->second->ClassName +
                             " and " + d.ClassName);
        byName[d.ClassName].push_back(&d);
    }
    for (const auto& [name, list] : byName) {
        const auto inBrowser = std::count_if(list.begin(), list.end(),
                                             [](const TModuleIdentity* d) { return !d->Family.empty(); });
        if (inBrowser > 1) {
            std::string s = "saved name " + name + " declared by";
            for (const TModuleIdentity* d : list)
                s += " " + std::to_string(d->Num);
            faults.push_back(s);
        }
    }
    for (const auto& [num, d] : byNum) {
        auto it = AFiles.find(num);
        const size_t n = it == AFiles.end() ? 0 : it->second.size();
        if (d->Family.empty()) {
            if (n)
                faults.push_back(Named(*d) + ": declared in no family, but module file " +
                                 it->second[0].Path);
            continue;
        }
        if (n == 0) {
            faults.push_back(Named(*d) + ": no module file (declared family \"" + d->Family + "\")");
            continue;
        }
        if (n > 1)
            faults.push_back(Named(*d) + ": " + std::to_string(n) + " module files, one is " +
                             it->second[1].Path);
        const TModuleFile& f = it->second[0];
        if (f.Caption != d->Caption)
            faults.push_back(Named(*d) + ": caption \"" + d->Caption + "\", module file " + f.Path +
                             " says \"" + f.Caption + "\"");
        if (f.Family != d->Family)
            faults.push_back(Named(*d) + ": family \"" + d->Family + "\", module file " + f.Path +
                             " is in \"" + f.Family + "\"");
    }
    for (const auto& [num, list] : AFiles)
        if (!byNum.count(num))
            for (const TModuleFile& f : list)
                faults.push_back("module file " + f.Path + " names type " + std::to_string(num) +
                                 ", which nothing declares");
    return faults;
}

TEST(ModuleIdentity, EachDisagreementIsNamedWithBothValues) {
    const TModuleIdentity delay{328, "TpgAudio_Delay", "Delay", "Audio Effects"};
    const TModuleFile delayFile{"Audio Effects/Audio_Delay.plg", "Delay", "Audio Effects"};
    const TModuleIdentity older{201, "TpgAudio_Delay", "Delay", ""};
    struct Case {
        const char* What;
        std::vector<TModuleIdentity> Declared;
        TModuleFiles Files;
        std::vector<std::string> Faults;
    };
    const Case cases[] = {
        {"agreeing, with an older number of the same name", {delay, older}, {{328, {delayFile}}}, {}},
        {"caption",
         {{328, "TpgAudio_Delay", "Echo", "Audio Effects"}},
         {{328, {delayFile}}},
         {"type 328 (TpgAudio_Delay): caption \"Echo\", module file Audio Effects/Audio_Delay.plg says "
          "\"Delay\""}},
        {"family",
         {{328, "TpgAudio_Delay", "Delay", "Audio Filters"}},
         {{328, {delayFile}}},
         {"type 328 (TpgAudio_Delay): family \"Audio Filters\", module file Audio Effects/Audio_Delay.plg is "
          "in "
          "\"Audio Effects\""}},
        {"number of the file",
         {delay},
         {{329, {delayFile}}},
         {"type 328 (TpgAudio_Delay): no module file (declared family \"Audio Effects\")",
          "module file Audio Effects/Audio_Delay.plg names type 329, which nothing declares"}},
        {"one number twice",
         {delay, {328, "TpgAudio_Echo", "Echo", ""}},
         {{328, {delayFile}}},
         {"number 328 declared twice: TpgAudio_Delay and TpgAudio_Echo"}},
        {"one saved name twice in the browser",
         {delay, {329, "TpgAudio_Delay", "Delay 2", "Audio Effects"}},
         {{328, {delayFile}}, {329, {{"Audio Effects/Audio_Delay_2.plg", "Delay 2", "Audio Effects"}}}},
         {"saved name TpgAudio_Delay declared by 328 329"}},
        {"file of a type kept out of the browser",
         {older},
         {{201, {delayFile}}},
         {"type 201 (TpgAudio_Delay): declared in no family, but module file Audio Effects/Audio_Delay.plg"}},
        {"two files",
         {delay},
         {{328, {delayFile, delayFile}}},
         {"type 328 (TpgAudio_Delay): 2 module files, one is Audio Effects/Audio_Delay.plg"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdentityFaults(c.Declared, c.Files), c.Faults) << c.What;
}

// The types declared in no family, each with why it has no module file.
const std::map<int32_t, const char*> OutOfTheBrowser = {
    {7, "a plug-in is made from its plug-in file"},
    {95, "a user module is made from its library file"},
    {371, "a fixture module is made for a fixture of the plot"},
    {809, "a procedure call takes the name of the procedure it calls"},
    // Older numbers of a module, kept so that older patches load.
    {63, "older number"},
    {200, "older number"},
    {201, "older number"},
    {213, "older number"},
    {214, "older number"},
    {215, "older number"},
    {316, "older number"},
};

TEST(ModuleIdentity, TheDeclarationsAgreeWithTheShippedModuleFiles) {
    // Every family registered on a table of the test's own: a number
    // declared twice would be one entry in a table, replacing the other.
    TModuleTypeTable table;
    RegisterModuleFamiliesInto(table);
    for (const auto& [was, now] : table.Replaced())
        ADD_FAILURE() << "number " << was.Num << " declared twice: " << was.ClassName << " and "
                      << now.ClassName;
    std::vector<TModuleIdentity> declared;
    for (int32_t num : table.Numbers()) {
        declared.push_back(*table.Identity(num));
        EXPECT_EQ(declared.back().Num, num) << declared.back().ClassName;
        EXPECT_FALSE(declared.back().ClassName.empty()) << num;
        EXPECT_EQ(declared.back().Family.empty(), OutOfTheBrowser.count(num) == 1)
            << Named(declared.back()) << " family \"" << declared.back().Family << "\"";
    }
    ASSERT_GT(declared.size(), 700u);
    for (const std::string& f :
         IdentityFaults(declared, ModuleFilesIn(std::string(TARVO_TEST_SOURCE_DIR) + "/resources/Modules")))
        ADD_FAILURE() << f;
}

class ModuleIdentityMade : public OneRackTest {};

// The types whose caption shows what the module holds (a script's or a
// formula's text, a name, a fixture) rather than the type's caption alone.
const std::set<int32_t> ShowsWhatItHolds = {355, 371, 606, 770, 826, 863};

TEST_F(ModuleIdentityMade, AModuleIsTheTypeItWasMadeAs) {
    // The servers listen on their factory ports as they are made.
    testing::TOwnNetwork net;
    const std::set<int32_t> listening = {679, 712, 789};
    const TModuleTypeTable& table = TModuleTypeTable::Global();
    size_t made = 0;
    for (int32_t num : table.Numbers()) {
        if (listening.count(num) && !net.Entered()) continue;
        TuModule* m = P->AddModule(num, 0, 0);
        if (!m) continue; // made from a file only
        ++made;
        const int32_t saved = TModuleTypeTable::SavedNumber(num);
        const TModuleIdentity id = *table.Identity(saved);
        EXPECT_EQ(m->Num, saved) << num;
        EXPECT_EQ(m->ClassName(), id.ClassName) << num;
        // Over any caption a base class sets for itself as it creates its
        // controls; some show what they hold beside it.
        if (!ShowsWhatItHolds.count(saved)) {
            EXPECT_EQ(m->GetCaption(), id.Caption) << num;
        }
        P->ClearPatch();
        ProcessMessagesQueue(qtMain);
    }
    EXPECT_GT(made, 700u);
}

TEST_F(ModuleIdentityMade, ControlsMadeAnewKeepTheTypeOverWhatTheBaseSets) {
    // Each base names itself as it creates its controls: the fader "Fader" 3,
    // the XY pad "XY pad", the legacy array editor "Array Editor".
    for (int32_t num : {175, 297, 152}) {
        TuModule* m = P->AddModule(num, 0, 0);
        ASSERT_TRUE(m) << num;
        const TModuleIdentity id = *TModuleTypeTable::Global().Identity(num);
        m->ReCreateControls();
        EXPECT_EQ(m->Num, num);
        EXPECT_EQ(m->GetCaption(), id.Caption) << num;
        P->ClearPatch();
        ProcessMessagesQueue(qtMain);
    }
}

TEST_F(ModuleIdentityMade, AModuleMadeForAnotherCarriesTheNumberAndCaptionOfARow) {
    // The MIDI sampler makes its zones and voices for itself, as samplers
    // of their own class: the sampler's row names them, not the classes.
    const TModuleTypeTable& table = TModuleTypeTable::Global();
    const int32_t midiSampler = 406;
    auto* s = dynamic_cast<TpgAudio_Sampler_MIDI*>(P->AddModule(midiSampler, 0, 0));
    ASSERT_NE(s, nullptr);
    s->addSample("", 36, 40, 0, 127);
    ASSERT_EQ(s->ElementCount(), 1);
    ASSERT_GT(s->VoiceCount(), 0);
    for (TuModule* part : {static_cast<TuModule*>(s->Element(0)), static_cast<TuModule*>(s->Voice(0))}) {
        const std::optional<TModuleIdentity> row = table.Identity(part->Num);
        ASSERT_TRUE(row) << part->ClassName() << " carries number " << part->Num << ", which no row declares";
        EXPECT_EQ(part->GetCaption(), row->Caption) << part->ClassName();
        EXPECT_NE(part->ClassName(), row->ClassName) << "a part is not saved as a module of the patch";
    }
    P->ClearPatch();
    ProcessMessagesQueue(qtMain);
}

} // namespace
} // namespace tarvo::test

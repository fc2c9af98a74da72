// The object-address dictionary: normalised names, the walk of a workspace
// (racks, patches, modules, sub-patch voices, inlets, settings, commands),
// the listing and its digest, lookups and entry access, and readers racing
// the rebuild.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/base/uPolicies.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uSubPatch.h"
#include "tests/engine/rack_test_support.h"

namespace tarvo::testing {

// Each case is one rule: the ends are trimmed, A-Z lowered, and spaces, underscores and reserved
// punctuation replaced one for one by dashes, so 13 marks give 13 dashes. The dot stays because it
// separates segments. The two bytes C2 91 are one character and give one dash, while the accented
// letters pass through unchanged.
TEST(ObjectAddressNormalize, NamesBecomeSafeLowerCaseSegments) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {" My Fader_1 ", "my-fader-1"},
        {"Volume:L/R", "volume-l-r"},
        {"a.b", "a.b"},
        {"\t\n", ""},
        {"\"%'*<=>?\\`{|}", "-------------"},
        {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"}, // only A-Z change case
        {"x\xC2\x91y\xC2\x93", "x-y-"},
        {"my-fader-1", "my-fader-1"}, // normalising twice changes nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeObjectAddress(c.in), c.out) << c.in;
}

// The tests share one pattern: Build makes the objects, Dic builds the dictionary, and only then
// are addresses read from the objects. ExpertPolicy is global, so its setting is saved before a
// test and restored after it.
class ObjectAddresses : public RackTest {
  protected:
    void SetUp() override {
        RackTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterSubPatchModules);
        oldExtended = ExpertPolicy.ExtendedTarvoObjects;
    }
    void TearDown() override {
        ExpertPolicy.ExtendedTarvoObjects = oldExtended;
        RackTest::TearDown();
        TModuleTypeTable::Global().Unregister(ModuleTypeSubPatch);
    }
    // A rack of one patch with two probes and a three-voice sub-patch.
    TuPatch* Build() {
        TuRack* r = AddRack("R", 1, 2);
        TuPatch* p = r->Patches[0];
        Probe(p, 0)->SetModuleUserName("Osc 1");
        Probe(p, 1)->SetModuleUserName("Osc_1"); // the same address: the first keeps it
        // The final 3 is the number of voices, which later appear as .voices.1 to .voices.3.
        auto* sp = dynamic_cast<TpgSub_Patch*>(p->AddModule(ModuleTypeSubPatch, 0, 0, "", "", false, 3));
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value;
        // the null check below therefore guards the caption.
        EXPECT_NE(sp, nullptr);
        if (sp) sp->SetCaption("Voices");
        return p;
    }
    // Each call rebuilds, so names set since the last call take effect. The returned shared_ptr
    // keeps its dictionary alive even after a later rebuild replaces it.
    std::shared_ptr<TuTarvoObject> Dic() {
        Main().BuildTarvoObject();
        return Main().TarvoObject();
    }
    int32_t oldExtended = 0;
};

TEST_F(ObjectAddresses, WorkspaceWalkNamesRacksPatchesModulesVoicesAndInlets) {
    ExpertPolicy.ExtendedTarvoObjects = 0;
    TuPatch* p = Build();
    auto D = Dic();
    ASSERT_TRUE(D);
    const std::string patchAddr = p->AbsoluteObjectAddress;
    ASSERT_FALSE(patchAddr.empty()) << Main().TarvoObjectsText();
    EXPECT_EQ(patchAddr.substr(patchAddr.rfind('.') + 1), "patch01");
    auto* first = Probe(p, 0);
    auto* second = Probe(p, 1);
    EXPECT_EQ(first->AbsoluteObjectAddress, patchAddr + ".osc-1");
    EXPECT_EQ(first->In->AbsoluteObjectAddress, patchAddr + ".osc-1.in");
    // The second probe lost the contest for osc-1. It gets no address, and neither does its inlet,
    // so the whole branch is absent.
    EXPECT_TRUE(second->AbsoluteObjectAddress.empty());
    EXPECT_TRUE(second->In->AbsoluteObjectAddress.empty());
    for (const char* v : {".voices.1", ".voices.2", ".voices.3"})
        EXPECT_TRUE(D->GetPointer(patchAddr + v)) << v;
    // Voices are numbered from 1, so with three of them 4 is the first number missing.
    EXPECT_FALSE(D->GetPointer(patchAddr + ".voices.4"));

    const PTChild in = D->GetPointer(patchAddr + ".osc-1.in");
    ASSERT_TRUE(in);
    // An entry refers to the live inlet itself, not to a copy, and carries the flow type of its
    // event.
    EXPECT_EQ(in->LTarget, first->In);
    EXPECT_EQ(in->LFlowType, first->In->EVT->FlowType.Value);
    EXPECT_TRUE(in->IsValid());
    // Without extended addresses no settings or commands are listed.
    for (const std::string& k : {D->FindObject(".osc-1.")})
        EXPECT_EQ(k, patchAddr + ".osc-1.in," + patchAddr + ".osc-1.out");
    // The listing holds valued entries only, with their flow type.
    const std::string text = Main().TarvoObjectsText();
    EXPECT_NE(text.find("\"" + patchAddr + ".osc-1.in (DATA_FLOAT)\""), std::string::npos) << text;
    // The patch has an entry in the dictionary but no value, so it is left out of the text.
    EXPECT_EQ(text.find("\"" + patchAddr + " ("), std::string::npos);
    EXPECT_EQ(D->HashString().size(), 32u);
}

TEST_F(ObjectAddresses, ExtendedAddressesReachSettingsAndCommands) {
    // Any address of a setting or command depends on this switch: 0 turns it off and -1 turns it
    // on. It must be set before the dictionary is built.
    ExpertPolicy.ExtendedTarvoObjects = -1;
    TuPatch* p = Build();
    TuModule* m = Probe(p, 0);
    // The callback is never run here; the commands are told apart by the IDs 77 and 78 alone.
    const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(m));
    m->AddCommand("Do It", cb, 77, 0, "", false, true);
    m->AddCommandSwitch("Flip", cb, 78, 0, "");
    auto D = Dic();
    const PTChild doIt = D->GetPointer(m->AbsoluteObjectAddress + ".do-it");
    ASSERT_TRUE(doIt);
    // LCommandIndex is a position in the target's Commands. Reading 77 back shows that it points
    // at the right command.
    EXPECT_EQ(m->Commands[size_t(doIt->LCommandIndex)].CallbackID, 77);
    // A switch command gets no address; the loop below confirms that each command listed is a
    // button.
    EXPECT_FALSE(D->GetPointer(m->AbsoluteObjectAddress + ".flip"));
    ASSERT_FALSE(p->AbsoluteObjectAddress.empty());
    int settings = 0, commands = 0;
    // FindObject returns one comma-separated string, so this range holds a single element and the
    // loop runs once. The while loop inside does the splitting.
    for (const std::string& k : {D->FindObject(p->AbsoluteObjectAddress + ".")}) {
        size_t b = 0;
        while (b < k.size()) {
            size_t e = k.find(',', b);
            if (e == std::string::npos) e = k.size();
            // Each address that was found must also resolve, or the search and the map would
            // disagree.
            const PTChild c = D->GetPointer(k.substr(b, e - b));
            ASSERT_TRUE(c);
            // The comparison adds 1 or 0. Entries for plain objects have neither index and count
            // for nothing.
            settings += c->LSettingIndex >= 0;
            commands += c->LCommandIndex >= 0;
            if (c->LCommandIndex >= 0) {
                EXPECT_EQ(c->LFlowType, TRIGGER);
                EXPECT_EQ(c->LTarget->Commands[size_t(c->LCommandIndex)].CmdType, ctButton);
            }
            if (c->LSettingIndex >= 0) {
                const TSettingsType& s = c->LTarget->Settings[size_t(c->LSettingIndex)];
                EXPECT_NE(s.SettingType, llSeparator);
                EXPECT_NE(s.SettingType, llCaption);
                EXPECT_FALSE(s.Invisible);
            }
            // Steps over the comma. After the last piece e equals the size, so b passes the end
            // and the loop stops.
            b = e + 1;
        }
    }
    // Without these two checks the test would pass even if the search found no setting or command
    // at all.
    EXPECT_GT(settings, 0);
    EXPECT_GT(commands, 0);
}

TEST_F(ObjectAddresses, ListingDigestFollowsTheAddressSet) {
    TuTarvoObject empty(nullptr, "", false);
    // A dictionary with no entries still has a digest, that of the empty text.
    EXPECT_EQ(empty.GetTreeCommaText(), "");
    EXPECT_EQ(empty.HashString(), "d41d8cd98f00b204e9800998ecf8427e");

    TuPatch* p = Build();
    const std::string h1 = Dic()->HashString();
    EXPECT_EQ(Dic()->HashString(), h1); // a rebuild of the same set
    Probe(p, 0)->SetModuleUserName("Osc 9");
    // The first probe moves to osc-9, which leaves osc-1 free for the second, so the set of
    // addresses changes.
    EXPECT_NE(Dic()->HashString(), h1);
}

TEST_F(ObjectAddresses, LookupsKeysAndUserAddresses) {
    TuPatch* p = Build();
    // Set before the build, which is what enters the user address into the dictionary.
    Probe(p, 0)->Out->UserAddress = "MyCtrl";
    auto D = Dic();
    const PTChild u = D->GetPointer("MyCtrl");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->LTarget, Probe(p, 0)->Out);
    // GetPointer compares exactly and a user address keeps its capitals. KeyExists lowers its
    // argument first, so it misses this key although the key is there.
    EXPECT_FALSE(D->GetPointer("myctrl"));
    EXPECT_FALSE(D->KeyExists("MyCtrl")); // looks for myctrl

    const std::string mod = Probe(p, 0)->AbsoluteObjectAddress;
    std::string upper = mod + ".IN";
    EXPECT_TRUE(D->KeyExists(upper));
    // GetFunc returns an entry by value, so a miss shows in IsValid and not as a null pointer.
    EXPECT_TRUE(D->GetFunc(upper).IsValid());
    EXPECT_FALSE(D->GetFunc("no.such.address").IsValid());
    EXPECT_EQ(D->FindObject("NOTHING-LIKE-THIS"), "");
    // Ascending ordinal order.
    EXPECT_EQ(D->FindObject(".OSC-1.IN"), mod + ".in");

    TuTarvoObject d(nullptr, "", false);
    d.AddControl(Probe(p, 0), "a");
    d.AddControl(Probe(p, 0)->In, "a.b");
    // Removes the exact key only; "a.b" stays although it lies under "a".
    d.DeleteControl("a");
    EXPECT_FALSE(d.GetPointer("a"));
    EXPECT_TRUE(d.GetPointer("a.b"));
}

TEST_F(ObjectAddresses, EntryAccessStaysInsideTheValue) {
    TuPatch* p = Build();
    auto D = Dic();
    const PTChild c = D->GetPointer(Probe(p, 0)->In->AbsoluteObjectAddress);
    ASSERT_TRUE(c);
    c->SetValueFloat(2.5f);
    // 2.5 is halfway between 2 and 3 and goes to the even 2.
    EXPECT_EQ(c->GetValueInteger(), 2); // halves to even
    TEVT* E = c->GetEVTValue();
    E->setLen(4);
    c->SetDataArrayValue(3, 7.0f);
    // With four elements the indexes 0 to 3 are valid. Writes at 4 and -1 are dropped and the
    // length stays 4, whereas opSetArray of the host table would grow the event.
    c->SetDataArrayValue(4, 9.0f);
    c->SetDataArrayValue(-1, 9.0f);
    EXPECT_EQ(E->Flen, 4);
    EXPECT_EQ(c->GetDataArrayValue(3), 7.0f);
    // Reads outside the range give 0 and do not wrap as opGetArray does.
    EXPECT_EQ(c->GetDataArrayValue(4), 0.0f);
    EXPECT_EQ(c->GetDataArrayValue(-1), 0.0f);
    c->SetCardinalArrayValue(1, 0xFF00FF00u);
    EXPECT_EQ(c->GetCardinalArrayValue(1), 0xFF00FF00u);

    // An object entry of a patch has no value: reads are neutral.
    const PTChild patch = D->GetPointer(p->AbsoluteObjectAddress);
    ASSERT_TRUE(patch);
    // GetEVTValue can be null for a valid entry, so callers must test it; the value getters return
    // 0 or an empty text instead.
    EXPECT_EQ(patch->GetEVTValue(), nullptr);
    EXPECT_EQ(patch->GetValueFloat(), 0.0f);
    EXPECT_EQ(patch->GetValueString(), "");
}

// Readers look up and read while the owner rebuilds and swaps: each reader
// sees either dictionary whole (run under ThreadSanitizer in the sanitizer series).
TEST_F(ObjectAddresses, LookupsRaceTheRebuild) {
    TuPatch* p = Build();
    // The first build comes before the address is read and before a thread starts, so the readers
    // have a dictionary and a real address to look up.
    Main().BuildTarvoObject();
    const std::string addr = Probe(p, 0)->In->AbsoluteObjectAddress;
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Each pass takes its own shared_ptr. A swap in the meantime cannot free the
                // dictionary while this pass still uses it.
                auto D = Main().TarvoObject();
                const PTChild c = D->GetPointer(addr);
                // The address is in each build, so a null entry, an empty search or a short digest
                // means a reader saw a half-built dictionary.
                if (!c || D->FindObject(".osc-1.in").empty() || D->HashString().size() != 32) ++misses;
                if (c) c->GetValueFloat();
                ++reads;
            }
        });
    for (int i = 0; i < 30; ++i)
        Main().BuildTarvoObject();
    // Thirty rebuilds may finish before the threads get going. Waiting for 100 reads makes sure
    // that the readers really did some work.
    while (reads.load() < 100)
        std::this_thread::yield();
    stop = true;
    // The threads hold references to stop, misses and reads, so they must end before those locals
    // do.
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(misses.load(), 0);
}

} // namespace tarvo::testing

namespace tarvo::testing {

// A setting written through its address waits for the "main" queue and then
// goes through the target's own setter, never on the writer's thread.
TEST_F(ObjectAddresses, SettingWritesArriveThroughTheMainQueue) {
    ExpertPolicy.ExtendedTarvoObjects = -1;
    TuPatch* p = Build();
    auto D = Dic();
    TuModule* m = Probe(p, 0);
    PTChild setting = nullptr;
    // Takes the first setting with an address that is visible and neither text nor trigger. If the
    // lookup gives null the search goes on with the next one.
    for (int32_t i = 0; i < m->nbOfSettings && !setting; ++i) {
        const TSettingsType& s = m->Settings[size_t(i)];
        if (s.SettingType == llSeparator || s.SettingType == llCaption || s.Invisible || s.FlowType == 0 ||
            TFlowType(s.FlowType).isType(ALL_TEXT | TRIGGER))
            continue;
        // The address is the module's own plus the normalised SavedName, the same form the
        // dictionary uses.
        setting = D->GetPointer(m->AbsoluteObjectAddress + "." + NormalizeObjectAddress(s.SavedName));
    }
    ASSERT_TRUE(setting) << "a numeric setting of the module";
    ASSERT_TRUE(MessagesHandler(qtMain));
    // Empties the queue first, so that messages left from building cannot change the value between
    // the reads.
    ProcessMessagesQueue(qtMain);
    const float before = setting->GetValueFloat();
    // Always differs from the present value: 0 leads to 1, and anything else leads to 0.
    const float wanted = before == 0.0f ? 1.0f : 0.0f;
    // Joining makes sure the write call has returned. The value is still the old one afterwards,
    // because the write has only been queued.
    std::thread([&] { setting->SetValueVariant(TVariant::Float(wanted)); }).join();
    EXPECT_EQ(setting->GetValueFloat(), before);
    // Now the test thread handles the message, and the new value becomes visible.
    ProcessMessagesQueue(qtMain);
    EXPECT_EQ(setting->GetValueFloat(), wanted);
}

} // namespace tarvo::testing

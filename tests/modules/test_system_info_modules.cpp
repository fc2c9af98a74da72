// The adapter info modules on adapters a test gives and on this machine's,
// the routing table's default gateways, and the registry module and script
// routines on a value store in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uRegistryStore.h"
#include "core/model/uGlobals.h"
#include "modules/network/pgAdapterInfo.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgRegistry.h"
#include "tests/core/temp_tree.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// Runs the adapter, fixed address and registry modules against data the tests supply and checks
// what their faders then hold. A test builds a module by its kind number, writes its faders
// directly, then calls CallBack with a fader's CallBackID to stand for a press or a choice. The
// adapter source and the local address list are shared by the whole process, so the fixture saves
// both and puts them back after each test. The registry tests keep their files in the fixture's
// own folder, which goes away with the test. The routing table test needs no fixture, since its
// parser takes plain text.
class SystemInfoModules : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        SavedSource = TpgNetwork_Get_Adapter_Info::AdapterSource();
        SavedIPs = NetworkPolicy.LocalIPAddressesCommaText;
        Folder = test::MakeTempFolder("tarvo-sysinfo");
    }
    void TearDown() override {
        ModulesTest::TearDown();
        TpgNetwork_Get_Adapter_Info::AdapterSource() = SavedSource;
        NetworkPolicy.LocalIPAddressesCommaText = SavedIPs;
        // The error_code overload reports a failed removal instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    // Walks the registered network kinds for the number and casts what that kind creates. An
    // unknown number records a failure, but a module of another type only comes back as null, so
    // callers assert on the result before using it. The tests delete the module themselves.
    template <class T> T* Make(int32_t ANum) {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == ANum) return dynamic_cast<T*>(k.Create(Patch, 0, 0, -1, -1));
        ADD_FAILURE() << "no kind " << ANum;
        return nullptr;
    }
    static std::string Text(TuFader* F) { return F->EVT->GetText(); }
    std::function<std::vector<TNetworkAdapter>()> SavedSource;
    std::string SavedIPs, Folder;
};

// The order matters: item 1 of the selector is "lo" and item 2 is "eth0". The empty strings of
// "lo" are there to be shown as "n/a".
const std::vector<TNetworkAdapter> TwoAdapters = {
    {"lo", "", "127.0.0.1", "255.0.0.0", ""},
    {"eth0", "52:54:00:12:34:56", "192.168.1.5", "255.255.255.0", "192.168.1.1"},
};

TEST_F(SystemInfoModules, InfoShowsEveryLocalAddressUntilAnAdapterIsChosen) {
    // The source has to be in place before Make: the list is checked right after creation, with no
    // refresh in between.
    TpgNetwork_Get_Adapter_Info::AdapterSource() = [] { return TwoAdapters; };
    NetworkPolicy.LocalIPAddressesCommaText = "192.168.1.5,10.0.0.7";
    auto* m = Make<TpgNetwork_Get_Adapter_Info>(754);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Get Adapter Info");
    EXPECT_EQ(Text(m->IP), "192.168.1.5,10.0.0.7");
    for (TuFader* f : {m->name, m->mac, m->mask, m->gateway, m->dhcpaddr})
        EXPECT_EQ(Text(f), "n/a") << f->GetCaption();
    EXPECT_EQ(Text(m->list), "lo,eth0");
    EXPECT_FALSE(m->dhcpEnabled->IsOn());

    m->Selector->setItemIndex(2);
    m->CallBack(m->Selector, 0, m->Selector->CallBackID, 0);
    EXPECT_EQ(Text(m->name), "eth0");
    EXPECT_EQ(Text(m->mac), "52:54:00:12:34:56");
    EXPECT_EQ(Text(m->IP), "192.168.1.5");
    EXPECT_EQ(Text(m->mask), "255.255.255.0");
    EXPECT_EQ(Text(m->gateway), "192.168.1.1");
    EXPECT_EQ(Text(m->dhcpaddr), "n/a");
    // The loopback has no hardware address nor gateway.
    m->Selector->setItemIndex(1);
    m->CallBack(m->Selector, 0, m->Selector->CallBackID, 0);
    EXPECT_EQ(Text(m->mac), "n/a");
    EXPECT_EQ(Text(m->gateway), "n/a");

    // The chosen adapter gone at a refresh: back to every local address.
    TpgNetwork_Get_Adapter_Info::AdapterSource() = [] {
        // Only eth0 is left, so it now sits at item 1, where the chosen "lo" was. Index 1 is still
        // in range, yet the module must not slide over to eth0: the name has to read "n/a".
        return std::vector<TNetworkAdapter>{TwoAdapters[1]};
    };
    m->CallBack(m->refresh, 0, m->refresh->CallBackID, 0);
    EXPECT_EQ(Text(m->list), "eth0");
    EXPECT_EQ(Text(m->name), "n/a");
    EXPECT_EQ(Text(m->IP), "192.168.1.5,10.0.0.7");
    delete m;
}

TEST_F(SystemInfoModules, SetIPAddressTakesItsFieldsAsInputsAndChangesNothing) {
    TpgNetwork_Get_Adapter_Info::AdapterSource() = [] { return TwoAdapters; };
    auto* m = Make<TpgNetwork_Set_IP_Address>(755);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Set IP Adress");
    EXPECT_EQ(m->refresh->GetCaption(), "set fixed IP");
    const auto& tabs = m->TabFaders;
    // ParamOrder is the fader's index in TabFaders, where its terminal and visibility flags are
    // kept.
    auto entry = [&](TuFader* F) { return tabs[size_t(F->ParamOrder)]; };
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (TuFader* f : {static_cast<TuFader*>(m->Selector), m->list, m->mac,
                       static_cast<TuFader*>(m->dhcpEnabled), m->dhcpaddr}) {
        EXPECT_FALSE(entry(f).TerminalIn || entry(f).TerminalOut || entry(f).VisibleByDefault)
            << f->GetCaption();
    }
    for (TuFader* f : {m->name, m->IP, m->mask, m->gateway}) {
        EXPECT_TRUE(entry(f).TerminalIn && !entry(f).TerminalOut && entry(f).VisibleByDefault)
            << f->GetCaption();
        EXPECT_TRUE(f->GetEditEnabled()) << f->GetCaption();
    }
    m->IP->EVT->SetText("10.1.2.3");
    // Counted before the two presses: both are refused and raise RefusalsTraced to 2, while the
    // trace grows by one line only.
    const size_t traced = TracedLines().size();
    m->CallBack(m->refresh, 0, m->refresh->CallBackID, 0);
    m->CallBack(m->enableDHCP, 0, m->enableDHCP->CallBackID, 0);
    EXPECT_EQ(Text(m->IP), "10.1.2.3");
    EXPECT_EQ(Text(m->name), "n/a");
    EXPECT_EQ(m->RefusalsTraced(), 2);
    EXPECT_EQ(TracedLines().size(), traced + 1) << "the refusal is said once";
    delete m;
}

TEST(NetworkAdapters, TheLoopbackIsListedAndDefaultGatewaysComeFromTheRoutingTable) {
    bool loopback = false;
    // Reads the real adapters of the machine, so it asks only for the loopback and ignores
    // whatever else is listed.
    for (const TNetworkAdapter& a : ReadNetworkAdapters())
        loopback = loopback || (a.Name == "lo" && a.Address == "127.0.0.1" && a.SubnetMask == "255.0.0.0");
    EXPECT_TRUE(loopback);

    // Addresses in this table are hexadecimal with the lowest byte first: 0101A8C0 is read from
    // its end as C0.A8.01.01, which is 192.168.1.1. A row counts only with a zero destination, the
    // gateway bit (2) in its flags and a readable gateway. The second row has a destination of its
    // own, "bad line" lacks the columns and "ZZ" is not hexadecimal, so one gateway remains out of
    // five rows.
    const std::string table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                              "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n"
                              "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\n"
                              "wlan0\t00000000\t0100000A\t0001\t0\t0\t600\t00000000\n" // no gateway flag
                              "bad line\n"
                              "tun0\t00000000\tZZ\t0003\n";
    const auto gws = ParseDefaultGateways(table);
    ASSERT_EQ(gws.size(), 1u);
    EXPECT_EQ(gws[0].first, "eth0");
    EXPECT_EQ(gws[0].second, "192.168.1.1");
}

TEST_F(SystemInfoModules, RegistryValuesSurviveASecondStoreAndBadNamesWriteNothing) {
    const std::string file = Folder + "/Config/registry.ini";
    TRegistryStore store(file);
    auto* m = Make<TpgSystem_Registry>(791);
    ASSERT_NE(m, nullptr);
    m->Store = &store;
    EXPECT_EQ(m->root->GetSelectedText(), "HKEY_CLASSES_ROOT");
    EXPECT_EQ(Text(m->key), "SYSTEM\\CurrentControlSet");
    EXPECT_EQ(Text(m->valueName), "Parameter");
    // Item 1 is HKEY_CURRENT_USER, the root under which the reads below look the values up.
    m->root->setItemIndex(1);
    m->key->EVT->SetText("Software\\Show");
    m->valueInt->SetValue(42, false);
    // Quotes, spaces and an equals sign inside the text must come back unchanged from a file of
    // name and value lines.
    m->valueString->EVT->SetText("a \"quoted\" = text");
    m->CallBack(m->setValueInt, 0, m->setValueInt->CallBackID, 0);
    m->valueName->EVT->SetText("Title");
    m->CallBack(m->setValueString, 0, m->setValueString->CallBackID, 0);

    // A second store on the same file has none of the first one's memory, so what it reads must
    // have reached the disk.
    TRegistryStore again(file);
    EXPECT_EQ(again.ReadInteger("HKEY_CURRENT_USER", "Software\\Show", "Parameter"), 42);
    EXPECT_EQ(again.ReadString("HKEY_CURRENT_USER", "Software\\Show", "Title"), "a \"quoted\" = text");
    EXPECT_FALSE(again.ReadInteger("HKEY_CURRENT_USER", "Software\\Show", "Title")) << "not a whole number";

    // Gets write the outlets; a value that is not there leaves them.
    m->valueString->EVT->SetText("");
    // The outlet was blanked first, so the text can only have come from the store. The integer
    // below is set to 0 for the same reason.
    m->CallBack(m->getValueString, 0, m->getValueString->CallBackID, 0);
    EXPECT_EQ(Text(m->valueString), "a \"quoted\" = text");
    m->valueName->EVT->SetText("Parameter");
    m->valueInt->SetValue(0, false);
    m->CallBack(m->getValueInt, 0, m->getValueInt->CallBackID, 0);
    EXPECT_EQ(m->valueInt->EVT->GetValue(), 42);
    m->valueName->EVT->SetText("Missing");
    // Run is called directly here for its result: false says the value was not found, and the
    // outlets must still hold 42 and the earlier text.
    EXPECT_FALSE(m->Run(TRegistryOperation::troGetInt));
    EXPECT_FALSE(m->Run(TRegistryOperation::troGetString));
    EXPECT_EQ(m->valueInt->EVT->GetValue(), 42);
    EXPECT_EQ(Text(m->valueString), "a \"quoted\" = text");

    // Each row spoils one part of an otherwise valid write. The last two are an empty key and a
    // root containing a backslash, the character that separates the levels of a key.
    const struct {
        const char *Root, *Key, *Name, *Text;
    } refused[] = {
        {"HKEY_CURRENT_USER", "Software", "a=b", "x"},        // would split the line
        {"HKEY_CURRENT_USER", "Soft]ware", "n", "x"},         // would end the section name
        {"HKEY_CURRENT_USER", "Soft\nware", "n", "x"},        // would start a line
        {"HKEY_CURRENT_USER", "Software", "n", "two\nlines"}, // would add a line
        {"HKEY_CURRENT_USER", "", "n", "x"},
        {"HK\\EY", "Software", "n", "x"},
    };
    std::ifstream before(file);
    // The whole file is kept as it stands before the refused writes and compared at the end, so
    // even a partial write would show.
    const std::string content((std::istreambuf_iterator<char>(before)), {});
    for (const auto& r : refused) {
        std::string error;
        EXPECT_FALSE(store.WriteString(r.Root, r.Key, r.Name, r.Text, error)) << r.Key << "/" << r.Name;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // One byte over the limit is the shortest text that must be refused for its length.
    EXPECT_FALSE(store.WriteString("HKEY_CURRENT_USER", "Software", "big",
                                   std::string(TRegistryStore::MaxTextBytes + 1, 'x'), error));
    std::ifstream after(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), content);
    delete m;
}

TEST_F(SystemInfoModules, AStoreThatCannotBeWrittenKeepsNothing) {
    // A regular file stands where the store needs a folder, so opening the path fails whatever the
    // user's permissions, even for root.
    std::ofstream(Folder + "/file") << "a file, not a folder";
    TRegistryStore store(Folder + "/file/registry.ini");
    std::string error;
    EXPECT_FALSE(store.WriteInteger("HKEY_CURRENT_USER", "Software", "n", 1, error));
    EXPECT_FALSE(error.empty());
    // The failed write must not linger in memory either, or the store would answer with a value
    // that is lost at the next start.
    EXPECT_FALSE(store.ReadInteger("HKEY_CURRENT_USER", "Software", "n"));
}

} // namespace
} // namespace tarvo::testing

// The patch keys of a patch file: written, read back unchanged, and a damaged
// file read as far as it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uPatchFile.h"
#include "tests/core/TraceCapture.h"

namespace tarvo {
namespace {

// Fills one patch record, writes it to in-memory ini text and reads it back, then hands the same
// reader hand-written text with absent, malformed or oversized keys. The record and the written
// text come from two small helpers, so the round trip can compare single fields and whole files
// alike. Each case parses into its own ini object, so no key carries over to the next. The damage
// tests also count trace lines, because a file that still loads has to say what it left out. Later
// tests cover older keys, the save version and raw sections.
TPatchFileData Sample() {
    TPatchFileData d;
    d.PatchType = ptMIDIOutDevice;
    d.OriginDevice = "Port A";
    d.DeviceID = 64;
    // Filled by position: the second value belongs to MOTORIZEDDEVICE, the fourth to
    // SENDMIDICLOCK, then come IPFILTER and PORTFILTER. Reordering the struct would shift these
    // values without a compile error.
    d.Device = {1, 0, 1, 1, "10.0.0.7", 9000};
    d.Modules = {{true, 20, "", 2, -1, 10, -20},
                 {true, 95, "lib/x.usr-linux64", -1, -1, 300, 300},
                 {true, 9999, "", 7, 3, 32767, -32768}};
    TPatchWire w;
    w.SrcModule = 0;
    w.SrcTerm = 1;
    w.DstModule = 2;
    w.DstTerm = 4;
    w.SrcName = "out";
    w.DstName = "in|b"; // a bar inside the second caption survives
    d.Wires = {w};
    return d;
}

std::string Text(const TPatchFileData& d, const std::string& P) {
    TuMemIniFile ini("");
    WritePatchFileData(ini, P, d);
    return ini.Items().Text();
}

TEST(PatchFile, RoundTripKeepsEveryKey) {
    for (const std::string P : {"PA-", "RAE1-"}) {
        const std::string first = Text(Sample(), P);
        TuMemIniFile ini("");
        ini.Items().SetText(first);
        TPatchFileData back;
        ASSERT_TRUE(ReadPatchFileData(ini, P, back));
        EXPECT_EQ(back.PatchType, ptMIDIOutDevice);
        EXPECT_EQ(back.OriginDevice, "Port A");
        EXPECT_EQ(back.DeviceID, 64);
        EXPECT_EQ(back.Device, Sample().Device);
        ASSERT_EQ(back.Modules.size(), 3u);
        EXPECT_EQ(back.Modules[1].Usr, "lib/x.usr-linux64");
        EXPECT_EQ(back.Modules[2].Num, 9999);
        EXPECT_EQ(back.Modules[2].L, 32767);
        EXPECT_EQ(back.Modules[2].T, -32768);
        ASSERT_EQ(back.Wires.size(), 1u);
        EXPECT_EQ(back.Wires[0].DstTerm, 4);
        EXPECT_EQ(back.Wires[0].DstName, "in|b");
        // Writing the record again covers the fields not checked above, such as the first wire
        // caption: a key the reader drops would be absent from the second text.
        EXPECT_EQ(Text(back, P), first);
    }
}

class PatchFileDamage : public testing::TraceCapture {};

// Files written before the device keys read as off and unfiltered; a patch
// that is no device writes none of them; a port outside 0..65535 filters nothing.
TEST(PatchFile, DeviceKeysOnlyForDevicesAndOlderFilesReadAsOff) {
    TPatchFileData d = Sample();
    // The device values of the sample stay filled in, so the patch type alone has to keep their
    // keys out of the text.
    d.PatchType = ptNormal;
    EXPECT_EQ(Text(d, "PA-").find("SENDMIDICLOCK"), std::string::npos);
    struct TCase {
        const char* Extra;
        TPatchDeviceFields Want;
    } cases[] = {
        {"", {}},
        {"SENDMIDICLOCK=1\nPORTFILTER=70000\n", {0, 0, 0, 1, "", 0}},
        {"MOTORIZEDDEVICE=1\nIPFILTER=0.0.0.0\nPORTFILTER=53000\n", {0, 1, 0, 0, "0.0.0.0", 53000}},
    };
    for (const TCase& c : cases) {
        TuMemIniFile ini("");
        // The extra keys follow CNT with no header between, so they land in the patch section.
        // Port 70000 is past 65535 and reads as 0, while 53000 is kept although it would not fit a
        // signed 16-bit number.
        ini.Items().SetText(std::string("[PA-]\nPATCHTYPE=5\nCNT=0\n") + c.Extra);
        TPatchFileData back;
        ASSERT_TRUE(ReadPatchFileData(ini, "PA-", back));
        EXPECT_EQ(back.Device, c.Want) << c.Extra;
    }
}

// In the first case the section holds three keys, so a count of 99999999 gives three modules and
// the negative wire count gives none. A module without a type still takes its place in the list,
// because wires name modules by index. In the second case the wire leads to module 2 of a
// two-module patch and is still returned, so the reader does not check wire ends.
TEST_F(PatchFileDamage, LoadsWhatItCanAndTraces) {
    const struct {
        const char* name;
        const char* text;
        size_t modules;
        size_t wires;
        bool firstPresent;
    } cases[] = {
        {"huge counts are bounded by the keys there are", "[PA-]\nCNT=99999999\nWCNT=-5\nID0=20\n", 3, 0,
         true},
        {"module without type kept as a gap", "[PA-]\nCNT=2\nID1=20\nWCNT=1\nW0=0000010002000300\n", 2, 1,
         false},
        {"unreadable wire skipped", "[PA-]\nCNT=1\nID0=20\nWCNT=3\nW0=zz\nW1=0000\nW2=0000000000000000\n", 1,
         1, true},
        {"unreadable position read as origin", "[PA-]\nCNT=1\nID0=20\nPOS0=12\n", 1, 0, true},
    };
    for (const auto& c : cases) {
        // Trace lines pile up over the loop, so each case is measured against the count before it.
        const size_t before = PanelLines().size();
        TuMemIniFile ini("");
        ini.Items().SetText(c.text);
        TPatchFileData d;
        ASSERT_TRUE(ReadPatchFileData(ini, "PA-", d)) << c.name;
        EXPECT_EQ(d.Modules.size(), c.modules) << c.name;
        EXPECT_EQ(d.Wires.size(), c.wires) << c.name;
        EXPECT_EQ(d.Modules[0].Present, c.firstPresent) << c.name;
        EXPECT_EQ(d.Modules[0].L, 0) << c.name;
        EXPECT_GT(PanelLines().size(), before) << c.name;
    }
    TuMemIniFile empty("");
    TPatchFileData d;
    EXPECT_FALSE(ReadPatchFileData(empty, "PA-", d));
}

// A declared count far past the entries costs no more than the entries, and
// what is missing is said once with how many, not once an entry.
TEST_F(PatchFileDamage, MissingEntriesAreCountedAndTracedOnce) {
    std::string text = "[PA-]\nCNT=32767\nWCNT=2147483647\n";
    // The loop writes 150 module and 150 wire keys, which with CNT and WCNT makes 302. Of the
    // indexes 0 to 301, the 150 odd ones below 300 and then 300 and 301 have no entry: 152 gaps,
    // the first at 1.
    for (int i = 0; i < 300; i += 2) // every other module and wire is missing
        text += "ID" + std::to_string(i) + "=20\nW" + std::to_string(i) + "=0000000000000000\n";
    TuMemIniFile ini("");
    ini.Items().SetText(text);
    TPatchFileData d;
    ASSERT_TRUE(ReadPatchFileData(ini, "PA-", d));
    EXPECT_EQ(d.Modules.size(), 302u); // bounded by the 302 keys of the section
    EXPECT_EQ(std::count_if(d.Modules.begin(), d.Modules.end(), [](auto& m) { return m.Present; }), 150);
    EXPECT_EQ(d.Wires.size(), 150u);
    const std::vector<std::string> lines = PanelLines();
    EXPECT_LE(lines.size(), 4u);
    const auto has = [&](const std::string& part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](auto& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("152 modules without a type left out (the first: 1)"));
    EXPECT_TRUE(has("wire count 2147483647 past the 302 keys"));
    EXPECT_TRUE(has("152 wires missing or damaged left out (the first: 1)"));
}

// Creation answers of older files, converted as the module is read.
TEST(PatchFile, LegacyCreationAnswersAreConverted) {
    // An expected -1 means that no answer is set. The first and fifth rows store the same keys and
    // differ only in version: at 110 the single 13 becomes the pair 4 and 4, at 124 it is ignored.
    const struct {
        const char* name;
        std::string keys;
        int version, want1, want2;
    } cases[] = {
        {"QIDX of a two-answer type", "ID0=403\nQIDX0=13\n", 110, 4, 4},
        {"QIDX of a channel count", "ID0=328\nQIDX0=7\n", 110, 6, -1},
        {"QIDXNEW of a one-answer type stays", "ID0=265\nQIDXNEW0=8\n", 110, 8, -1},
        {"QIDXNEW of a two-answer type", "ID0=403\nQIDXNEW0=13\n", 110, 4, 4},
        {"old keys after version 119 ignored", "ID0=403\nQIDX0=13\n", 124, -1, -1},
        {"today's keys, a huge second answer dropped", "ID0=403\nQIDX1NEW0=8\nQIDX2NEW0=4096\n", 124, 8, -1},
        {"today's keys win over old ones", "ID0=403\nQIDX1NEW0=2\nQIDX2NEW0=16\nQIDX0=13\n", 110, 2, 16},
    };
    for (const auto& c : cases) {
        TuMemIniFile ini("");
        ini.Items().SetText("[PA-]\nCNT=1\n" + c.keys +
                            "[PA-INFO]\npatch version=" + std::to_string(c.version) + "\n");
        TPatchFileData d;
        ASSERT_TRUE(ReadPatchFileData(ini, "PA-", d)) << c.name;
        EXPECT_EQ(d.Modules[0].QIdx1, c.want1) << c.name;
        EXPECT_EQ(d.Modules[0].QIdx2, c.want2) << c.name;
    }
}

// The rows fix the order of lookup: the info section wins over [VERSION], its spelling with a
// second dash is accepted too, and a file that names no version reads as 124.
TEST(PatchFile, SaveVersionFromInfoElseVersionSection) {
    const struct {
        const char* text;
        int32_t version;
    } cases[] = {
        {"[PA-]\n[PA-INFO]\npatch version=110\n[VERSION]\nsave version=124\n", 110},
        {"[PA-]\n[PA--INFO]\npatch version=118\n", 118},
        {"[PA-]\n[VERSION]\nsave version=100\n", 100},
        {"[PA-]\n", 124},
    };
    for (const auto& c : cases) {
        TuMemIniFile ini("");
        ini.Items().SetText(c.text);
        TPatchFileData d;
        ReadPatchFileData(ini, "PA-", d);
        EXPECT_EQ(d.SaveVersion, c.version) << c.text;
    }
}

// The value "a=b.x" shows that a line splits at its first equals sign only, and the empty value
// must not make its key disappear.
TEST(PatchFile, RawSectionWrittenBackUnchanged) {
    const std::string text = "[PA-0]\nFILENAME=a=b.x\nORIGINID=9999\nV0=3.5\nEMPTY=\n";
    TuMemIniFile in("");
    in.Items().SetText(text);
    TuMemIniFile out("");
    WriteRawSection(out, "PA-0", ReadRawSection(in, "PA-0"));
    EXPECT_EQ(out.Items().Text(), in.Items().Text());
}

} // namespace
} // namespace tarvo

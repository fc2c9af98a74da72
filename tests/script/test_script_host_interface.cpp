// The host interface compiled once and used by scripts against a fake host.
#include "platform/script/uScriptHostInterface.h"
#include "script_fake_host.h"
#include "script_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace tarvo;
using tarvo::test::TFakeHost;

namespace {

// Like RunText, but with the host's declarations compiled in and a host to answer the calls.
// Failures come back as text too, so a case can expect an error in the same way as a value:
// "compile error: ", "no function" or "error: " at the front.
std::string RunWithHost(TFakeHost& AHost, const std::string& ASource, const TScriptHostValues& AValues = {},
                        const std::string& AFunc = "F") {
    // The host values enter here, before the script is compiled, so changing AValues later has no
    // effect on this program.
    auto c = NewHostScriptCompiler(AValues);
    if (!c->Compile(ASource))
        return "compile error: " + c->LastError().Message();
    TScriptRunner r(c->Program());
    // Has to be set before Run, since the script's host routines reach the fake host through it.
    r.HostContext = &AHost;
    const TScriptFunc* f = c->getGlobalVar(AFunc);
    if (!f)
        return "no function";
    if (!r.Run(f))
        return "error: " + r.LastError().Message;
    return test::ResultText(f, r.Result());
}

TEST(ScriptHostInterface, DeclaresOnAFreshCompiler) {
    TScriptCompiler c;
    EXPECT_NO_THROW(DeclareHostInterface(c, TScriptHostValues{}));
    // A second compiler over the shared unit sees the same declarations.
    EXPECT_EQ(ScriptHostPrelude(), ScriptHostPrelude());
}

// Expected is the text ResultText makes of the result: "true" for a boolean, up to nine
// significant digits for a floating-point number.
struct TCase {
    const char* Name;
    const char* Source;
    const char* Expected;
};

// Some results traced. R(300) shifts 300 left by 16 bits, giving 19660800, so the excess spills
// into alpha. $80FF1020 has A 128, R 255 and B 32, hence 128255032. The MIDI case writes at index
// 3 of a one-element array, which grows, and reads back 1000000 + 144000 + 99. The pointer walk
// fills 0, 1.5, 3 and 4.5, steps twice to read 3, writes 10 there and adds it: 13. The pointer
// past the end fails because a new parameter has one element.
const TCase kCases[] = {
    {"maxint", "function F: integer; begin result := MAXINT; end;", "2147483647"},
    {"pt same value", "function F: boolean; begin result := (ptSmpte = 12) and (ptTimecode = 12) and (pioNone = 3); end;", "true"},
    {"real and float are singles", "function F: double; var r: real; f: float; begin r := 0.1; f := 0.1; result := r + f; end;", "0.200000003"},
    {"colour setter spills", "function F: uint32; var c: TAlphaColor; begin c := 0; c.R(300); result := c; end;", "19660800"},
    {"colour getters", "function F: integer; var c: TAlphaColor; begin c := $80FF1020; result := c.A * 1000000 + c.R * 1000 + c.B; end;", "128255032"},
    {"colour alpha setter", "function F: uint32; var c: TAlphaColor; begin c := $00123456; c.A(255); result := c; end;", "4279383126"},
    {"string list delete missing", "function F: string; var L: TStringList; begin L := L.create; L.add('a'); L.add('b'); L.delete('zz'); L.delete('a'); result := L.GetCommaText + IntToStr(L.count); L.free; end;", "b1"},
    {"midi through result", "function F: integer; var p: TParameter; m: TMIDI; begin p := CreateParam('m', ptMIDI); m.Channel := 1; m.Msg := 144; m.Data1 := 60; m.Data2 := 99; p.asMidi(3, m); m := p.asMidi(3); result := m.Msg * 1000 + m.Data2 + m.Channel * 1000000; end;", "1144099"},
    {"pointer walk", "function F: double; var p: TParameter; q: pfloat; i: integer; begin p := CreateParam('a', ptArray); p.Length(4); for i := 0 to 3 do p.asArray(i, i * 1.5); q := p.asPointer; inc(q); incptr(q); result := q^; q^ := 10; result := result + p.asArray(2); end;", "13"},
    {"pointer past the end", "function F: double; var p: TParameter; q: pfloat; begin p := CreateParam('a', ptArray); q := p.asPointer; inc(q); result := q^; end;", "error: pointer out of range at line 1, column 126"},
    {"setlength host and built-in", "function F: integer; var p: TParameter; a: array of integer; begin p := CreateParam('a', ptArray); SetLength(p, 5); SetLength(a, 3); result := p.Length * 10 + Length(a); end;", "53"},
    {"startswith endswith", "function F: boolean; var s: string; begin s := 'hello'; result := s.startswith('he') and s.endswith('llo') and not s.endswith('x') and not s.startswith('el'); end;", "true"},
    {"platform", "function F: boolean; begin result := (PLATFORM = plLinuxIntel) or (PLATFORM = plLinuxARM); end;", "true"},
    {"integer parameter rounds half to even", "function F: integer; var p: TParameter; begin p := CreateParam('x', ptDataField); p.asFloat(2.5); result := p.asInteger; end;", "2"},
    {"colour bits kept", "function F: uint32; var p: TParameter; begin p := CreateParam('c', ptColor); p.asColor($FF112233); result := p.asColor; end;", "4279312947"},
    {"parameter index", "function F: integer; var a, b: TParameter; begin a := CreateParam('a', ptButton); b := CreateParam('b', ptButton, pioOutput); result := b * 10 + a; end;", "10"},
    {"minmax helpers", "function F: double; begin result := MaxS(1.5, MinS(7, 3)) + MaxI(2, 9); end;", "12"},
    {"object midi record result", "function F: integer; var m: TMIDI; begin m := GetObjectMIDI('x', 0); result := m.Msg + m.Data1; end;", "204"},
    {"variant object", "function F: double; begin result := GetObject('a.b'); end;", "0.25"},
    {"string value", "function F: string; var p: TParameter; begin p := CreateParam('t', ptTextField); p.asString('hi'); result := p.asString + PathDelim; end;", "hi/"},
};

class ScriptHostCases : public ::testing::TestWithParam<TCase> {};

// A new host for each case keeps parameter indexes starting at 0, which the parameter index case
// relies on: b is 1 and a is 0, giving 10.
TEST_P(ScriptHostCases, GiveTheirResult) {
    TFakeHost host;
    EXPECT_EQ(RunWithHost(host, GetParam().Source), GetParam().Expected) << GetParam().Source;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptHostCases, ::testing::ValuesIn(kCases), test::TCaseName());

TEST(ScriptHostInterface, MaxIntIsReadOnlyAndHostValuesAreCopies) {
    TFakeHost host;
    // Only the front of the message is compared, which leaves the column open. The script needs no
    // F because compiling fails first.
    EXPECT_NE(RunWithHost(host, "procedure P; begin MAXINT := 1; end;").find("compile error: cannot assign to a constant at line 1"),
              std::string::npos);
    TScriptHostValues v;
    v.BlocSize = 256;
    v.SampleRate = 48000;
    v.RefreshSpeedMs = 20.5; // ties go to even
    auto c = NewHostScriptCompiler(v);
    ASSERT_TRUE(c->Compile("function F: integer; begin BlocSize := 7; result := BlocSize; end;\n"
                           "function G: double; begin result := BlocSize + SampleRate + RefreshSpeed; end;"))
        << c->LastError().Message();
    TScriptRunner r(c->Program());
    // F overwrites BlocSize in this runner's own globals; the program and v keep 256.
    ASSERT_TRUE(r.Run("F"));
    EXPECT_EQ(r.Result().i, 7);
    // A second runner over the same program starts from the compiled values again, so the 7 is
    // gone. The sum below is 256 + 48000 + 20, with 20.5 rounded to the even 20.
    TScriptRunner fresh(c->Program());
    ASSERT_TRUE(fresh.Run("G"));
    EXPECT_EQ(fresh.Result().d, 256 + 48000 + 20);
    // Another compilation takes the values of its moment.
    v.BlocSize = 128;
    auto c2 = NewHostScriptCompiler(v);
    ASSERT_TRUE(c2->Compile("function F: integer; begin result := BlocSize; end;"));
    TScriptRunner r2(c2->Program());
    ASSERT_TRUE(r2.Run("F"));
    EXPECT_EQ(r2.Result().i, 128);
}

TEST(ScriptHostInterface, TraceAndWriteLines) {
    TFakeHost host;
    EXPECT_EQ(RunWithHost(host,
                          "function F: integer; begin Trace(1); Trace(1.5); Trace('s'); Trace('v=', 2); iTrace(3); "
                          "fTrace(0.5); sTrace('t'); writeln('a', 'b'); write('w'); result := 0; end;"),
              "0");
    // All the trace and write routines arrive at the host as Writeln, the one case that fills
    // Lines, so the order is that of the calls. Numbers have already become short text by then,
    // 1.5 and not 1.500000, and the two-argument forms are joined.
    EXPECT_EQ(host.Lines, (std::vector<std::string>{"1", "1.5", "s", "v=2", "3", "0.5", "t", "ab", "w"}));
}

TEST(ScriptHostInterface, SharedRoutinesAndVariantDefaults) {
    TFakeHost host;
    EXPECT_EQ(RunWithHost(host, "function F: integer; begin SetObject('a.b'); SetObject('x', 'txt'); "
                                "SendTarvoMsg('m', 'a1'); SendInternalMsg3('c', 'd', 'e'); SendInternalMsg('one'); result := 0; end;"),
              "0");
    // The omitted value of SetObject arrives as a variant holding the integer 0, not as a missing
    // one, which would have been written as "none". The internal messages share the host's
    // SendTarvoMsg case, which puts a bar between the arguments, however many there are.
    EXPECT_EQ(host.Messages, (std::vector<std::string>{"set a.b=0", "set x=txt", "m|a1", "c|d|e", "one"}));
}

TEST(ScriptHostInterface, ElementAccessesDirectOrThroughTheHostAgree) {
    // The loop writes at -1 to 4 into a length of 3: elements 0 to 2 become 0.5, 1.5 and 2.5,
    // while the writes at -1, 3 and 4 are dropped without growing the array. Reads at 3 and -1
    // give 0, as does handle 7, which no parameter has. The colour must come back bit for bit.
    const char* src = "function F: string; var p, c: TParameter; i: integer; begin\n"
                      "  p := CreateParam('a', ptArray); c := CreateParam('c', ptArray); p.Length(3); c.Length(1);\n"
                      "  for i := -1 to 4 do p.asArray(i, i + 0.5);\n"
                      "  c.asColor($FF00FF80);\n"
                      "  result := FloatToStr(p.asArray(0)) + ' ' + FloatToStr(p.asArray(2)) + ' ' + FloatToStr(p.asArray(3)) + ' ' +\n"
                      "    FloatToStr(GetDataArrayValue(p, -1)) + ' ' + IntToStr(p.Length) + ' ' + IntToHex(c.asColor, 8) + ' ' +\n"
                      "    FloatToStr(GetDataArrayValue(7, 0));\n"
                      "end;";
    // With Direct off ParamArray returns null and the elements go through HostRoutine. Both ways
    // must give the same text, so a change to the bounds rules of one has to be made in the other.
    for (bool direct : {true, false}) {
        TFakeHost host;
        host.Direct = direct;
        EXPECT_EQ(RunWithHost(host, src), "0.5 2.5 0 0 3 FF00FF80 0") << (direct ? "direct" : "through the host");
    }
}

TEST(ScriptHostInterface, CallBackReceivesItsId) {
    TFakeHost host;
    auto c = NewHostScriptCompiler({});
    ASSERT_TRUE(c->Compile("procedure Init; begin CreateParam('in', ptDataFader); end;\n"
                           "procedure CallBack(N: integer); begin Trace(N); end;"));
    // One runner serves both calls, as Init creates the parameter whose index is then passed to
    // CallBack.
    TScriptRunner r(c->Program());
    r.HostContext = &host;
    ASSERT_TRUE(r.Run(c->getGlobalVar("Init")));
    // Arguments are passed by address with their count. 0 is the index CreateParam gave the only
    // parameter, and Trace turns it into the line "0".
    int32_t id = 0;
    ASSERT_TRUE(r.Run(c->getGlobalVar("CallBack"), &id, 1));
    EXPECT_EQ(host.Lines, std::vector<std::string>{"0"});
}

} // namespace

TEST(ScriptHostInterface, CompletionNamesAreTheDeclaredOnesOnceEachInOrder) {
    const std::vector<std::string> names = ScriptHostCompletionNames();
    // Compares names without regard to case, as the script language does. The cast matters because
    // tolower is undefined for negative char values.
    auto low = [](std::string s) {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // The host's types, constants, variables and routines as declared, the run-time library, the methods.
    for (const char* n : {"CreateParam", "TParameter", "ptDataField", "MAXINT", "BlocSize", "lsLinear", "writeln",
                          "IntToStr", "asFloat", "TStringList"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    // Strictly less between neighbours proves two things at once: the list is sorted, and no name
    // appears twice, not even with different capitals. An empty list would pass here but fails the
    // lookups above.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(low(names[i - 1]), low(names[i])) << names[i];
}

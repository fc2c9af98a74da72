// The ISF header of fragment shaders: where the header is found, what each
// input becomes, the messages of bad inputs, hostile headers refused, and the
// shader log's line references rewritten onto the user's own lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/video/uISFHeader.h"
#include "platform/gl/uGLShader.h"

namespace tarvo::testing {
namespace {

// Every entry gets its own "\n", the last one too, so an entry's position in the list is its line
// index counted from 0.
std::string Lines(std::initializer_list<const char*> L) {
    std::string s;
    for (const char* l : L)
        s += std::string(l) + "\n";
    return s;
}

// Each row pins three results at once. Header lines are trimmed and joined without their line
// breaks, so a "{" line, an indented INPUTS line and a "}" line come out as {"INPUTS": []}.
TEST(ISFHeaderSearch, FindsTheHeaderByTheRulesOfTheFirst21Lines) {
    struct Case {
        const char* What;
        std::string Fragment;
        bool Found;
        std::string Json;
        int32_t CloseLine;
    } cases[] = {
        {"opening and closing lines of their own",
         Lines({"/*", "{", "  \"INPUTS\": []", "}", "*/", "void main(){}"}), true, "{\"INPUTS\": []}", 4},
        {"braces on the comment's lines", Lines({"/*{", "\"INPUTS\": []", "}*/"}), true, "{\"INPUTS\": []}",
         2},
        {"text after the opening is dropped", Lines({"  /* ISF {", "\"A\": 1", "}*/"}), true, "{\"A\": 1}",
         2},
        {"a header on one line", Lines({"// a filter", "  /*{ \"INPUTS\": [] }*/ ", "void main(){}"}), true,
         "{ \"INPUTS\": [] }", 1},
        {"the object begun on the opening line", Lines({"/*{\"A\": 1,", "\"B\": 2", "}*/"}), true,
         "{\"A\": 1,\"B\": 2}", 2},
        {"an ordinary one-line comment is no header", Lines({"/* a note */", "void main(){}"}), false, "", 0},
        {"no closing", Lines({"/*{", "\"INPUTS\": []", "void main(){}"}), false,
         "{\"INPUTS\": []void main(){}", 0},
        {"CR LF lines", "/*{\r\n\"A\": 1\r\n}*/\r\n", true, "{\"A\": 1}", 2},
    };
    // Json is compared even where Found is false: an unclosed header still hands back the text it
    // collected, so a caller has to test Found before using Json.
    for (const Case& c : cases) {
        const TISFHeaderText h = FindISFHeader(c.Fragment);
        EXPECT_EQ(h.Found, c.Found) << c.What;
        EXPECT_EQ(h.Json, c.Json) << c.What;
        EXPECT_EQ(h.CloseLine, c.CloseLine) << c.What;
    }

    // Line 21 still opens a header; line 22 does not.
    std::string before21, before22;
    for (int i = 0; i < 20; ++i)
        before21 += "//\n";
    before22 = before21 + "//\n";
    EXPECT_TRUE(FindISFHeader(before21 + Lines({"/*{", "}*/"})).Found);
    EXPECT_FALSE(FindISFHeader(before22 + Lines({"/*{", "}*/"})).Found);

    // A one-line comment after the header leaves it; a block comment over several lines
    // there starts another collection, which spoils it.
    const TISFHeaderText kept = FindISFHeader(Lines({"/*{", "\"INPUTS\": []", "}*/", "/* note */", "float a;"}));
    EXPECT_TRUE(kept.Found);
    EXPECT_EQ(kept.Json, "{\"INPUTS\": []}");
    const TISFHeaderText spoilt =
        FindISFHeader(Lines({"/*{", "\"INPUTS\": []", "}*/", "/* note */", "float a;", "/* x", "*/"}));
    // Found stays true although the second collection has damaged the text. The damage shows up
    // when ParseISF reads it, so Found alone does not prove a usable header.
    EXPECT_TRUE(spoilt.Found);
    EXPECT_EQ(ParseISF(spoilt.Json).Log, "Invalid Syntax in ISF Json definitions");

    // A one-line header gives its inputs, and each key the reader leaves aside its one warning.
    const TISFParse oneLine = ParseISF(
        FindISFHeader(
            R"(/*{"PASSES": [{}], "INPUTS": [{"NAME": "inputImage", "TYPE": "image"}, {"NAME": "k", "TYPE": "float"}]}*/)"
            "\nvoid main(){}\n")
            .Json);
    EXPECT_TRUE(oneLine.Errors.empty());
    // The uniforms come out in the order of INPUTS, one line each. The unhandled PASSES key costs
    // a warning and leaves Errors empty.
    EXPECT_EQ(oneLine.Declarations, "uniform sampler2D inputImage;\nuniform float k;\n");
    EXPECT_EQ(oneLine.Warnings, (std::vector<std::string>{"ISF key not handled : PASSES"}));
}

// The result refers into R, so it must be read while R lives; a temporary passed in lasts to the
// end of the caller's full expression. With no control, a static empty one is returned instead of
// indexing an empty vector. The count check is an EXPECT because gtest's ASSERT macros cannot be
// used in a function that returns a value.
const TISFControl& Only(const TISFParse& R) {
    static const TISFControl none;
    EXPECT_EQ(R.Controls.size(), 1u);
    return R.Controls.empty() ? none : R.Controls[0];
}

// Types match in any case, as "FLOAT" shows. The position in Controls is not the position in
// INPUTS once a point2d has come by.
TEST(ISFHeaderInputs, EachTypeGivesItsInletsValuesAndDeclaration) {
    const TISFParse all = ParseISF(R"({"INPUTS": [
        {"NAME": "f", "TYPE": "FLOAT", "DEFAULT": 0.25, "MIN": -1, "MAX": "2,5"},
        {"NAME": "b", "TYPE": "bool", "DEFAULT": true},
        {"NAME": "e", "TYPE": "event"},
        {"NAME": "c", "TYPE": "color", "DEFAULT": [1, 0.5, 0, 1]},
        {"NAME": "l", "TYPE": "long", "VALUES": [10, 20, 30, 40], "LABELS": ["a", "b", "c"], "DEFAULT": 2},
        {"NAME": "img", "TYPE": "image"},
        {"NAME": "p", "TYPE": "point2d", "DEFAULT": [0.1, 0.9], "MIN": [0, -1], "MAX": [1, 2]},
        {"NAME": "snd", "TYPE": "audioFFT"}
    ]})");
    EXPECT_TRUE(all.Errors.empty());
    // Eight inputs give nine controls, as the point2d makes one for X and one for Y. This is an
    // ASSERT because the lines below index up to 8.
    ASSERT_EQ(all.Controls.size(), 9u);
    const std::vector<std::pair<TISFKind, std::string>> kinds = {
        {isfFloat, "f"},   {isfBool, "b"},      {isfEvent, "e"},     {isfColor, "c"},  {isfLong, "l"},
        {isfImage, "img"}, {isfPoint2D, "p-X"}, {isfPoint2D, "p-Y"}, {isfAudio, "snd"}};
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(all.Controls[i].Kind, kinds[i].first) << i;
        EXPECT_EQ(all.Controls[i].Caption, kinds[i].second) << i;
    }
    const TISFControl& f = all.Controls[0];
    EXPECT_TRUE(f.HasDefault && f.HasMin && f.HasMax);
    EXPECT_DOUBLE_EQ(f.Default, 0.25);
    EXPECT_DOUBLE_EQ(f.Min, -1);
    EXPECT_DOUBLE_EQ(f.Max, 2.5) << "numbers in texts read with either separator";
    // A JSON true is stored as the number 1.
    EXPECT_DOUBLE_EQ(all.Controls[1].Default, 1);
    // The array is read as red, green, blue, alpha and packed with alpha on top: [1, 0.5, 0, 1]
    // gives FF, FF, 80, 00.
    EXPECT_EQ(all.Controls[3].Color, 0xFFFF8000u) << "0.5 x 255 rounds half to even";
    EXPECT_EQ(all.Controls[4].Items, "a=10,b=20,c=30,") << "as many items as the shorter list";
    // DEFAULT of a long is taken as a position in the list, not as one of its VALUES: 2 selects
    // "c=30".
    EXPECT_EQ(all.Controls[4].DefaultIndex, 2);
    // Each axis takes its own element of the pairs: X gets 0.1 from DEFAULT, Y gets 0.9 with
    // limits -1 and 2.
    EXPECT_DOUBLE_EQ(all.Controls[6].Default, 0.1);
    EXPECT_DOUBLE_EQ(all.Controls[7].Default, 0.9);
    EXPECT_DOUBLE_EQ(all.Controls[7].Min, -1);
    EXPECT_DOUBLE_EQ(all.Controls[7].Max, 2);
    // The two controls of "p" share a single vec2. An event is declared as a bool, and audio, like
    // an image, as a sampler2D.
    EXPECT_EQ(all.Declarations,
              "uniform float f;\nuniform bool b;\nuniform bool e;\nuniform vec4 c;\n"
              "uniform int l;\nuniform sampler2D img;\nuniform vec2 p;\nuniform sampler2D snd;\n");

    // A numeric default of a bool is kept as written, neither rounded nor cut to 0 or 1.
    EXPECT_DOUBLE_EQ(Only(ParseISF(R"({"INPUTS":[{"NAME":"b","TYPE":"bool","DEFAULT":0.7}]})")).Default, 0.7);
    // The control is copied, since the parse result it comes from is gone after this statement.
    const TISFControl onlyMin =
        ParseISF(R"({"INPUTS":[{"NAME":"p","TYPE":"point2d","MIN":[0,0]}]})").Controls[0];
    EXPECT_FALSE(onlyMin.HasMin || onlyMin.HasMax) << "a point's limits need MIN and MAX";
    const TISFParse twice =
        ParseISF(R"({"INPUTS":[{"NAME":"a","TYPE":"float"},{"NAME":"a","TYPE":"float"}]})");
    // Inputs of the same name are not merged; each adds its own declaration line.
    EXPECT_EQ(twice.Declarations, "uniform float a;\nuniform float a;\n");
    // No INPUTS at all is no error. DESCRIPTION passes silently, while the two other keys warn in
    // the order they stand in the header.
    const TISFParse none = ParseISF(R"({"DESCRIPTION": "x", "PASSES": [{}], "IMPORTED": {}})");
    EXPECT_TRUE(none.Controls.empty());
    EXPECT_TRUE(none.Declarations.empty());
    EXPECT_EQ(none.Warnings,
              (std::vector<std::string>{"ISF key not handled : PASSES", "ISF key not handled : IMPORTED"}));
}

// The messages name the input's type, not its NAME. Names go into the shader text as they are, so
// one that is missing, starts with "gl_" or a digit, or carries other GLSL code is refused with
// its whole input.
TEST(ISFHeaderInputs, BadInputsAreReportedAndSkippedOrKeptPartly) {
    struct Case {
        const char* Json;
        // Controls left after the error. A point2d with a short DEFAULT still counts 2, a refused
        // input 0.
        size_t Controls;
        std::string Error;
        // Whether any uniform is declared. This can be false while a control exists: the number 3
        // among the INPUTS leaves the control of "a" but no declarations.
        bool Declares;
    } cases[] = {
        {R"({"INPUTS":[{"NAME":"c","TYPE":"color","DEFAULT":[1,0,0]}]})", 1, "Invalid Json value in : color",
         true},
        {R"({"INPUTS":[{"NAME":"p","TYPE":"point2d","DEFAULT":[0.5]}]})", 2,
         "Invalid Json value in : point2d", true},
        {R"({"INPUTS":[{"NAME":"x","TYPE":"cube"}]})", 0, "ISF not handeled by Tarvo : cube", false},
        {R"({"INPUTS":[{"NAME":"a","TYPE":"float"}, 3]})", 1,
         "TpgVideo_OpenGL_Shader.ParseISF : an element of INPUTS is no object", false},
        {R"({"INPUTS":[{"TYPE":"float"}]})", 0, "Invalid Json value in : float", false},
        {R"({"INPUTS":[{"NAME":"gl_FragColor","TYPE":"float"}]})", 0, "Invalid Json value in : float", false},
        {R"({"INPUTS":[{"NAME":"a;} void main(){discard;} float b","TYPE":"float"}]})", 0,
         "Invalid Json value in : float", false},
        {R"({"INPUTS":[{"NAME":"9lives","TYPE":"image"}]})", 0, "Invalid Json value in : image", false},
        {R"({"INPUTS": [)", 0, "Invalid Syntax in ISF Json definitions", false},
    };
    for (const Case& c : cases) {
        const TISFParse r = ParseISF(c.Json);
        EXPECT_EQ(r.Controls.size(), c.Controls) << c.Json;
        // An ASSERT, as back() on an empty vector is undefined.
        ASSERT_FALSE(r.Errors.empty()) << c.Json;
        EXPECT_EQ(r.Errors.back(), c.Error) << c.Json;
        EXPECT_EQ(!r.Declarations.empty(), c.Declares) << c.Json;
    }
    // A partly read colour keeps no colour; a partly read point keeps its "-X" default.
    EXPECT_FALSE(ParseISF(cases[0].Json).Controls[0].HasDefault);
    EXPECT_TRUE(ParseISF(cases[1].Json).Controls[0].HasDefault);
}

TEST(ISFHeaderInputs, HostileHeadersAreRefusedWithinTheirBounds) {
    // Too long, too deep: refused before the reader runs.
    std::string longText = R"({"DESCRIPTION": ")" + std::string(ISFMaxHeaderBytes, 'x') + R"("})";
    // The brackets are balanced and the text is well formed, so it is the depth that gets it
    // refused, with the same message as broken syntax.
    std::string deep = R"({"INPUTS": )" + std::string(200, '[') + std::string(200, ']') + "}";
    for (const std::string& s : {longText, deep}) {
        const TISFParse r = ParseISF(s);
        EXPECT_EQ(r.Log, "Invalid Syntax in ISF Json definitions");
        EXPECT_TRUE(r.Controls.empty());
    }
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(ParseISF(R"({"DESCRIPTION": ")" + std::string(200, '[') + R"("})").Errors.empty());

    // More inputs than callback ids: the first ISFMaxControls inlets are made.
    std::string many = R"({"INPUTS": [)";
    for (int i = 0; i < 300; ++i)
        many += std::string(i ? "," : "") + R"({"NAME": "e)" + std::to_string(i) + R"(", "TYPE": "event"})";
    many += "]}";
    const TISFParse r = ParseISF(many);
    EXPECT_EQ(int32_t(r.Controls.size()), ISFMaxControls);
    // Captions count from e0, so the last inlet made carries the number ISFMaxControls - 1, and
    // each input after it adds one error.
    EXPECT_EQ(r.Controls.back().Caption, "e" + std::to_string(ISFMaxControls - 1));
    EXPECT_EQ(r.Errors.size(), size_t(300 - ISFMaxControls));

    // A long shader does not make the header search collect past the bound.
    std::string endless = "/*{\n";
    // About 760,000 characters with no closing line, so nothing but the bound can end the
    // collecting early.
    for (int i = 0; i < 20000; ++i)
        endless += "\"padding padding padding padding\": 1,\n";
    // The 64 bytes leave room for one more line of 37 characters after the bound.
    EXPECT_LE(FindISFHeader(endless).Json.size(), ISFMaxHeaderBytes + 64);
}

TEST(ShaderLog, LineReferencesCountFromTheUsersTextAndPrecisionLinesAreBlanked) {
    struct Case {
        const char* Log;
        // Lines standing ahead of the user's text, subtracted from each reference: 0:12: with an
        // offset of 9 becomes [3].
        int32_t Offset;
        const char* Want;
        // The first rewritten line number, already less the offset, or 0 if the log has no
        // reference. In the two-line log 5 and 7 become 3 and 5, and First is 3.
        int32_t First;
    } cases[] = {
        {"0:3(5): error: x undeclared", 0, "[3] error: x undeclared", 3},
        {"0:12: error: y", 9, "[3] error: y", 3},
        {"0:5(1): error: a\n0:7(12): warning: b\n", 2, "[3] error: a\n[5] warning: b\n", 3},
        {"ERROR: 0:4: 'foo' : undeclared", 1, "ERROR: [3] 'foo' : undeclared", 3},
        {"10:3: not a reference", 0, "10:3: not a reference", 0},
        {"0:x: not a number 0:2: then one", 0, "0:x: not a number [2] then one", 2},
        {"0:4(: unfinished", 0, "0:4(: unfinished", 0},
    };
    // A reference is a "0:" with no digit before it, a number, then ":" or a closed "(column)" and
    // ":". So "10:3:" stays as it is, and after the failed "0:x:" the scan goes on and finds
    // "0:2:".
    for (const Case& c : cases) {
        // Starts at -1 so that a log without references must actively set 0 to pass.
        int32_t first = -1;
        EXPECT_EQ(RewriteShaderLog(c.Log, c.Offset, first), c.Want) << c.Log;
        EXPECT_EQ(first, c.First) << c.Log;
    }
    // The precision lines lose their text but keep their line breaks; removing them whole would
    // shift the line numbers of everything below.
    EXPECT_EQ(BlankPrecisionLines(
                  "precision mediump float;\n  \tprecision highp int;\nvoid main(){}\nint precisionx;"),
              "\n\nvoid main(){}\nint precisionx;");
}

} // namespace
} // namespace tarvo::testing

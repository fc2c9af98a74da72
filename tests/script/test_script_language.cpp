// The language, case by case: each script defines F, whose result is compared.
#include "script_test_util.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// One script and the text its F must give. The members are bare pointers to string literals, which
// live for the whole program, so rows can be copied freely and the table needs no constructor to
// run before the tests are registered.
struct TLanguageCase {
    // A short label for the case, which the test body does not read. GoogleTest wants distinct
    // parameter names made of letters, digits and underscores, while labels here hold spaces and
    // signs, as in "minint div -1"; a label that tells its row from the others keeps a failure
    // easy to find.
    const char* Name;
    // A whole script: types, constants, globals and helper functions come first, and F takes no
    // parameters. Adjacent literals join into one text, so the \n at the end of a piece is the
    // only line break the script sees. In "directive comments" that break matters, since without
    // it the // comment would swallow the body of F. Bytes outside ASCII are written as UTF-8
    // escapes: in "length utf16" they are one two-byte and one four-byte character, which after
    // the h make 1 + 1 + 2 = 4 UTF-16 units.
    const char* Source;
    // The result as text, whatever type F returns. A boolean reads "true", an infinite double
    // "inf" and a char its code, so 'x' gives "120". Conversions made inside the script have
    // spellings of their own: a variant holding true becomes "True" and FloatToStr gives "INF". A
    // single shows the value it really holds, so 0.1 comes back as "0.100000001".
    const char* Expected;
};

// Many rows pack several checks into one number, so a wrong digit tells which part failed. "round
// even" adds 2, 4 * 10 and -2 * 100 to get -158. "record param" gets 109 from G, whose x := 100
// touches only its copy, then 109 * 10 + 1 = 1091. "dyn array" adds a[3] = 4, kept when the array
// grows, a[5] = 0, the cleared new element, and the length 6. "for to maxint" must stop after two
// rounds without stepping past 2147483647. In "break through finally" the finally part runs for i
// = 1, 2 and also 3, the round that breaks.
const TLanguageCase kLanguageCases[] = {
    // integers: 32-bit wrap, div and mod truncate toward zero, shifts on 32 bits
    {"wrap", "function F: integer; var a: integer; begin a := 2147483647; result := a + 1; end;", "-2147483648"},
    {"mulwrap", "function F: integer; var a: integer; begin a := 65536; result := a * a + 7; end;", "7"},
    {"div", "function F: integer; begin result := -7 div 2; end;", "-3"},
    {"mod", "function F: integer; var a, b: integer; begin a := -7; b := 2; result := a mod b; end;", "-1"},
    {"minint div -1", "function F: integer; var a, b: integer; begin a := -2147483647 - 1; b := -1; result := a div b; end;", "-2147483648"},
    {"shr logical", "function F: integer; var a: integer; begin a := -1; result := a shr 28; end;", "15"},
    {"shl wraps", "function F: integer; var a: integer; begin a := 3; result := a shl 31; end;", "-2147483648"},
    {"int64", "function F: int64; var a: int64; begin a := 2147483647; result := a * 4; end;", "8589934588"},
    {"uint32", "function F: uint32; var a: uint32; begin a := 0; a := a - 1; result := a; end;", "4294967295"},
    {"byte wraps", "function F: integer; var b: byte; begin b := 250; b := b + 10; result := b; end;", "4"},
    {"hex const", "function F: uint32; begin result := $FF000000 shr 24; end;", "255"},
    {"precedence", "function F: integer; begin result := 2 + 3 * 4 - 10 div 3; end;", "11"},
    // floats: IEEE division, singles hold 32-bit values, Round half to even
    {"float div by zero", "function F: double; var z: double; begin z := 0; result := 1 / z; end;", "inf"},
    {"single", "function F: double; var s: single; begin s := 0.1; result := s; end;", "0.100000001"},
    {"round even", "function F: integer; begin result := Round(2.5) + Round(3.5) * 10 + Round(-2.5) * 100; end;", "-158"},
    {"single overflow", "function F: string; var s: single; d: double; begin d := 1e300; s := d; result := FloatToStr(s) + ' ' + FloatToStr(-d * 2); end;", "INF -2E300"},
    {"trunc", "function F: integer; begin result := Trunc(-2.7); end;", "-2"},
    {"int to float", "function F: double; var i: integer; begin i := 3; result := i / 2; end;", "1.5"},
    {"mixed compare", "function F: boolean; var i: integer; d: double; begin i := 2; d := 2.0; result := i = d; end;", "true"},
    // booleans short-circuit
    {"and short", "function G(var n: integer): boolean; begin n := n + 1; result := true; end;\n"
                  "function F: integer; var n: integer; begin n := 0; if (n > 0) and G(n) then n := 10; result := n; end;", "0"},
    {"or short", "function G(var n: integer): boolean; begin n := n + 1; result := false; end;\n"
                 "function F: integer; var n: integer; begin n := 0; if (n = 0) or G(n) then n := n + 5; result := n; end;", "5"},
    // strings: UTF-16 units, 1-based, copy on write
    {"concat", "function F: string; var s: string; begin s := 'ab'; s := s + 'c' + #65; result := s; end;", "abcA"},
    {"length utf16", "function F: integer; begin result := Length('h\xC3\xA9\xF0\x9F\x8E\xB5'); end;", "4"},
    {"copy pos", "function F: string; var s: string; begin s := 'hello world'; result := Copy(s, Pos('wor', s), 3); end;", "wor"},
    {"index", "function F: string; var s, t: string; begin s := 'abc'; t := s; t[2] := 'X'; result := s + t + s[3]; end;", "abcaXcc"},
    {"compare", "function F: boolean; begin result := ('abc' < 'abd') and ('b' > 'a') and ('x' = 'x'); end;", "true"},
    {"inttostr", "function F: string; begin result := IntToStr(-42) + FloatToStr(1.5) + FloatToStr(100); end;", "-421.5100"},
    {"quote", "function F: string; begin result := 'it''s'; end;", "it's"},
    // statements
    {"while", "function F: integer; var i: integer; begin i := 0; result := 0; while i < 5 do begin inc(i); result := result + i; end; end;", "15"},
    {"repeat", "function F: integer; begin result := 0; repeat inc(result, 3); until result > 10; end;", "12"},
    {"downto", "function F: string; var i: integer; begin result := ''; for i := 3 downto 1 do result := result + IntToStr(i); end;", "321"},
    {"for empty", "function F: integer; var i: integer; begin result := 7; for i := 5 to 1 do result := 0; end;", "7"},
    {"for to maxint", "function F: integer; var i, n: integer; begin n := 0; for i := 2147483646 to 2147483647 do inc(n); result := n; end;", "2"},
    {"break continue", "function F: integer; var i: integer; begin result := 0; for i := 1 to 10 do begin if i = 3 then continue; if i = 6 then break; result := result + i; end; end;", "12"},
    {"case", "function F: string; var i: integer; begin result := ''; for i := 0 to 6 do case i of 0: result := result + 'a'; 1, 2: result := result + 'b'; 3..4: result := result + 'c'; else result := result + 'z'; end; end;", "abbcczz"},
    {"case string", "function F: integer; var s: string; begin s := 'two'; case s of 'one': result := 1; 'two': result := 2; end; end;", "2"},
    {"exit value", "function F: integer; begin result := 1; exit(5); result := 9; end;", "5"},
    {"name as result", "function F: integer; begin F := 3; end;", "3"},
    {"recursion", "function Fib(n: integer): integer; begin if n < 2 then result := n else result := Fib(n - 1) + Fib(n - 2); end;\n"
                  "function F: integer; begin result := Fib(15); end;", "610"},
    // exceptions
    {"try except", "function F: string; var a, b: integer; begin b := 0; try a := 1 div b; result := 'no'; except result := GetExceptionMessage; end; end;", "division by zero"},
    {"raise", "function F: string; begin try raise 'boom'; except result := 'caught ' + ExceptionMessage; end; end;", "caught boom"},
    {"finally runs", "function F: integer; var n: integer; begin n := 0; try try raise 'x'; finally n := 1; end; except n := n + 10; end; result := n; end;", "11"},
    {"exit through finally", "var g: integer;\nprocedure P; begin try exit; finally g := 7; end; g := 99; end;\n"
                             "function F: integer; begin g := 0; P; result := g; end;", "7"},
    {"break through finally", "function F: integer; var i: integer; begin result := 0; for i := 1 to 5 do try if i = 3 then break; finally result := result + 1; end; end;", "3"},
    {"reraise", "function F: string; begin try try raise 'inner'; except raise; end; except result := ExceptionMessage; end; end;", "inner"},
    // types: records, enums, sets, arrays, aliases with methods
    {"record", "type TP = record x, y: integer; end;\nfunction F: integer; var p, q: TP; begin p.x := 3; p.y := 4; q := p; p.x := 0; result := q.x * 10 + q.y; end;", "34"},
    {"record param", "type TP = record x, y: integer; end;\nprocedure S(var p: TP); begin p.y := 9; end;\nfunction G(p: TP): integer; begin p.x := 100; result := p.x + p.y; end;\n"
                     "function F: integer; var p: TP; begin p.x := 1; S(p); result := G(p) * 10 + p.x; end;", "1091"},
    {"enum set", "type TC = (cRed, cGreen, cBlue); TS = set of TC;\nfunction F: boolean; var s: TS; begin s := [cRed, cBlue]; result := (cBlue in s) and not (cGreen in s); end;", "true"},
    {"anon set", "type TS = set of (a1, a2, a3);\nfunction F: integer; var s: TS; begin s := [a2] + [a3]; result := 0; if a2 in s then result := 1; if a1 in s then result := 100; end;", "1"},
    {"static array", "function F: integer; var a: array[1..5] of integer; i: integer; begin for i := 1 to 5 do a[i] := i * i; result := a[5] + a[Low(a)] + Length(a); end;", "31"},
    {"2d array", "function F: integer; var a: array[0..2, 0..2] of integer; i, j: integer; begin for i := 0 to 2 do for j := 0 to 2 do a[i, j] := i * 3 + j; result := a[2, 1] + a[1][2]; end;", "12"},
    {"dyn array", "function F: integer; var a: array of integer; i: integer; begin SetLength(a, 4); for i := 0 to High(a) do a[i] := i + 1; SetLength(a, 6); result := a[3] + a[5] + Length(a); end;", "10"},
    {"array of record", "type TP = record x: integer; s: string; end;\nfunction F: string; var a: array of TP; begin SetLength(a, 2); a[1].x := 5; a[1].s := 'q'; result := a[1].s + IntToStr(a[1].x + a[0].x); end;", "q5"},
    {"alias method", "type TM = integer;\nfunction TM.Twice: integer; begin result := self * 2; end;\nprocedure TM.Add(n: integer); begin self := self + n; end;\n"
                     "function F: integer; var m: TM; begin m := 5; m.Add(2); result := m.Twice; end;", "14"},
    {"alias assign", "type TM = integer;\nfunction F: integer; var m: TM; i: integer; begin i := 4; m := i; i := m + 1; result := i; end;", "5"},
    {"string method", "function string.first: char; begin result := self[1]; end;\nfunction F: char; var s: string; begin s := 'xyz'; result := s.first; end;", "120"},
    {"typed const", "const K: integer = 12; N = 3;\nfunction F: integer; begin result := K + N; end;", "15"},
    {"const expr", "const A = 3; B = A * 4 + 1; C = 'a' + 'b';\nfunction F: string; begin result := C + IntToStr(B); end;", "ab13"},
    {"defaults", "function G(a: integer; b: integer = 10): integer; begin result := a + b; end;\nfunction F: integer; begin result := G(1) + G(1, 2); end;", "14"},
    {"overload", "function G(a: integer): string; overload; begin result := 'int'; end;\nfunction G(a: string): string; overload; begin result := 'str'; end;\n"
                 "function G(a: double): string; overload; begin result := 'dbl'; end;\nfunction F: string; begin result := G(1) + G('x') + G(1.5); end;", "intstrdbl"},
    {"call without parens", "function G: integer; begin result := 4; end;\nfunction F: integer; begin result := G + G(); end;", "8"},
    {"pointer to array element", "function F: double; var a: array of single; p: ^single; begin SetLength(a, 3); a[1] := 2.5; p := nil; result := 0; if p = nil then result := 1; end;", "1"},
    {"variant", "function G(v: variant): string; begin result := v; end;\nfunction F: string; begin result := G(3) + G('x') + G(1.5) + G(true); end;", "3x1.5True"},
    {"chr ord", "function F: integer; begin result := Ord(Chr(65)) + Ord('a'); end;", "162"},
    {"case insensitive", "FUNCTION f: INTEGER; VAR X: Integer; BEGIN x := 2; RESULT := X * 2; END;", "4"},
    {"directive comments", "{$L+}function F: integer; { a comment } (* another *) // line\nbegin result := 1; end;", "1"},
    {"compound assign", "function F: integer; begin result := 5; result += 3; result *= 2; end;", "16"},
    {"global init", "var g: integer = 41;\nfunction F: integer; begin result := g + 1; end;", "42"},
    {"nested with", "function F: double; begin result := Sqrt(16) + Abs(-2) + Max(1, 3) + Power(2, 3); end;", "17"},
    {"date", "function F: integer; var y, m, d: word; begin DecodeDate(EncodeDate(2024, 2, 29) + 1, y, m, d); result := y * 10000 + m * 100 + d; end;", "20240301"},
    {"delete insert", "function F: string; var s: string; begin s := 'abcdef'; Delete(s, 2, 3); Insert('XY', s, 2); result := s; end;", "aXYef"},
    {"strtoint bad", "function F: integer; begin try result := StrToInt('12x'); except result := -1; end; end;", "-1"},
};

// The fixture holds nothing of its own: TestWithParam supplies GetParam, which gives the test body
// the row it runs on, and a new fixture object is made for each row.
class ScriptLanguage : public ::testing::TestWithParam<TLanguageCase> {};

// Runs once for each row of the table. The rows share no script state through the fixture, so they
// can run alone, filtered or in another order.
TEST_P(ScriptLanguage, GivesItsResult) {
    // A new compiler for each case, because rows reuse names with other meanings: TP is a record
    // of two integers in one script and of an integer and a string in another, and G has a
    // different signature in several.
    TScriptCompiler c;
    // RunText takes the compiler and the source and hands back the result as text. The script is
    // streamed after the comparison so that a failure prints the code that gave the wrong value
    // beside the two texts. EXPECT is enough here, as nothing follows that depends on the outcome.
    EXPECT_EQ(test::RunText(c, GetParam().Source), GetParam().Expected) << GetParam().Source;
}

// ValuesIn walks the whole array, so a new row becomes a test with no other change and no count to
// keep up to date. It copies the rows, but the copies still point at the same literals. TCaseName
// is the generator that names each instance.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptLanguage, ::testing::ValuesIn(kLanguageCases), test::TCaseName());

} // namespace

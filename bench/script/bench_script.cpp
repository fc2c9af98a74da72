// One per-block script in our language, in Lua 5.4 through its C API and in
// C++, in the same run: a one-pole filter and a gain over 128 or 512
// samples, a counter, a case and a 64-element array. Each benchmark runs the
// three by turns, Rounds times, and reports microseconds per block (median
// and minimum) and the ratios ours to Lua's and ours to C++'s (median to
// median, minimum to minimum). The compile benchmark sets a 1,000-line
// script beside luaL_loadbuffer of its Lua twin.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "platform/script/uScriptHostInterface.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 9;
constexpr int BlocksPerRound = 2000;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}
double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

template <class F> double UsPerCall(int ACalls, F&& AWork) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < ACalls; ++k)
        AWork();
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
    return spent.count() / ACalls;
}

const char* const kOurs = R"(
var inb, outb: array[0..511] of single;
    hist: array[0..63] of single;
    state, gain: single;
    counter, n: integer;

procedure Init;
var i: integer;
begin
  for i := 0 to 511 do
    inb[i] := ((i * 37) mod 101) / 101 - 0.5;
  gain := 0.8;
end;

procedure Process;
var i: integer;
    x: single;
begin
  for i := 0 to n - 1 do
  begin
    x := inb[i];
    state := state + (x - state) * 0.05;
    outb[i] := state * gain;
  end;
  inc(counter);
  case counter mod 4 of
    0: gain := 0.8;
    1: gain := 0.7;
    2: gain := 0.9;
  else
    gain := 1.0;
  end;
  hist[counter and 63] := state;
  for i := 0 to 63 do
    hist[i] := hist[i] * 0.5;
end;
)";

const char* const kLua = R"(
local inb, outb, hist = {}, {}, {}
for i = 0, 511 do inb[i] = ((i * 37) % 101) / 101 - 0.5; outb[i] = 0 end
for i = 0, 63 do hist[i] = 0 end
local state, gain, counter = 0.0, 0.8, 0
function Process(n)
  for i = 0, n - 1 do
    local x = inb[i]
    state = state + (x - state) * 0.05
    outb[i] = state * gain
  end
  counter = counter + 1
  local c = counter % 4
  if c == 0 then gain = 0.8 elseif c == 1 then gain = 0.7 elseif c == 2 then gain = 0.9 else gain = 1.0 end
  hist[counter & 63] = state
  for i = 0, 63 do hist[i] = hist[i] * 0.5 end
end
)";

struct TCpp {
    float inb[512], outb[512], hist[64] = {};
    float state = 0, gain = 0.8f;
    int counter = 0;
    TCpp() {
        for (int i = 0; i < 512; ++i)
            inb[i] = float(((i * 37) % 101) / 101.0 - 0.5);
    }
    [[gnu::noinline]] void Process(int n) {
        for (int i = 0; i < n; ++i) {
            float x = inb[i];
            state = state + (x - state) * 0.05f;
            outb[i] = state * gain;
        }
        ++counter;
        switch (counter % 4) {
        case 0: gain = 0.8f; break;
        case 1: gain = 0.7f; break;
        case 2: gain = 0.9f; break;
        default: gain = 1.0f;
        }
        hist[counter & 63] = state;
        for (int i = 0; i < 64; ++i)
            hist[i] *= 0.5f;
    }
};

void BM_ScriptBlock(benchmark::State& state) {
    const int n = int(state.range(0));
    auto c = NewHostScriptCompiler({});
    if (!c->Compile(kOurs)) {
        state.SkipWithError(c->LastError().Message().c_str());
        return;
    }
    TScriptRunner runner(c->Program());
    runner.Run("Init");
    runner.GlobalByName("n")->i = n;
    const TScriptFunc* process = c->getGlobalVar("Process");

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLua) != LUA_OK) {
        state.SkipWithError("lua script did not load");
        lua_close(L);
        return;
    }
    TCpp cpp;
    std::vector<double> ours, lua, native;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            ours.push_back(UsPerCall(BlocksPerRound, [&] { runner.Run(process); }));
            lua.push_back(UsPerCall(BlocksPerRound, [&] {
                lua_getglobal(L, "Process");
                lua_pushinteger(L, n);
                lua_call(L, 1, 0);
            }));
            native.push_back(UsPerCall(BlocksPerRound, [&] { cpp.Process(n); }));
            benchmark::DoNotOptimize(cpp.outb[n - 1]);
        }
    lua_close(L);
    state.counters["ours_us_median"] = Median(ours);
    state.counters["lua_us_median"] = Median(lua);
    state.counters["cpp_us_median"] = Median(native);
    state.counters["ratio_lua_median"] = Median(ours) / Median(lua);
    state.counters["ratio_lua_min"] = Minimum(ours) / Minimum(lua);
    state.counters["ratio_cpp_median"] = Median(ours) / Median(native);
    state.counters["ratio_cpp_min"] = Minimum(ours) / Minimum(native);
}
BENCHMARK(BM_ScriptBlock)->Arg(128)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 1,000-line script: 100 routines of 10 lines, and its Lua twin.
//
// Fairness of the compile: each side turns the same routines (a loop, a
// condition, a global counter, a result) into its own bytecode and runs
// none of it; each round makes and frees its compiler or state around the
// text (ours a compiler over the host interface, compiled once per process
// as the script module has it; Lua's a bare state, without the libraries
// its twin does not call). Ours does more on the way: it checks types,
// picks overloads and reports line and column of any error; the twin holds
// the same number of lines. Both are timed 20 texts a round, by turns.
std::string OursThousandLines() {
    std::string s = "var acc: integer;\n";
    for (int k = 0; k < 100; ++k) {
        s += "function F" + std::to_string(k) + "(a: integer; b: double): double;\n";
        s += "var i: integer; t: double;\nbegin\n  t := b;\n";
        s += "  for i := 0 to a do\n    t := t * 0.5 + i;\n";
        s += "  if t > 10 then acc := acc + 1 else acc := acc - 1;\n";
        s += "  result := t + acc;\nend;\n";
    }
    return s;
}
std::string LuaThousandLines() {
    std::string s = "acc = 0\n";
    for (int k = 0; k < 100; ++k) {
        s += "function F" + std::to_string(k) + "(a, b)\n";
        s += "  local t = b\n  local i\n\n";
        s += "  for i = 0, a do\n    t = t * 0.5 + i\n  end\n";
        s += "  if t > 10 then acc = acc + 1 else acc = acc - 1 end\n";
        s += "  return t + acc\nend\n";
    }
    return s;
}

void BM_ScriptCompile(benchmark::State& state) {
    const std::string ours = OursThousandLines(), lua = LuaThousandLines();
    ScriptHostPrelude(); // compiled once per process, not per script
    std::vector<double> o, l;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            o.push_back(UsPerCall(20, [&] {
                auto c = NewHostScriptCompiler({});
                if (!c->Compile(ours))
                    state.SkipWithError(c->LastError().Message().c_str());
            }));
            l.push_back(UsPerCall(20, [&] {
                lua_State* L = luaL_newstate();
                if (luaL_loadbuffer(L, lua.data(), lua.size(), "twin") != LUA_OK)
                    state.SkipWithError("lua twin did not load");
                lua_close(L);
            }));
        }
    state.counters["ours_us_median"] = Median(o);
    state.counters["lua_us_median"] = Median(l);
    state.counters["ratio_lua_median"] = Median(o) / Median(l);
    state.counters["ratio_lua_min"] = Minimum(o) / Minimum(l);
}
BENCHMARK(BM_ScriptCompile)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

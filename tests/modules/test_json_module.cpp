// "JSON String": paths learned from a table of texts (nested objects, arrays,
// escapes, top-level arrays, damage and depth), learning limits, and the
// learned list kept in the patch file.
#include <gtest/gtest.h>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uFlowTypes.h"
#include "modules/network/pgJSON.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/network/pgNetwork.h"
#include "modules/network/pgOscSend.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class JsonModule : public ModulesTest {
  protected:
    // Looks the parser up by its number, 680, and creates it without going through the patch's
    // AddModule. The caller deletes it; an unknown number or another type gives nullptr.
    TpgNetwork_JSON_String_Parser* Make() {
        for (const TModuleKind& k : NetworkModuleKinds())
            if (k.Num == 680)
                return dynamic_cast<TpgNetwork_JSON_String_Parser*>(k.Create(Patch, 0, 0, -1, -1));
        return nullptr;
    }
    // Each learned path and what its outlet holds (a text, or its numbers).
    static std::vector<std::pair<std::string, std::string>> Learned(TpgNetwork_JSON_String_Parser* m) {
        std::vector<std::pair<std::string, std::string>> v;
        // Paths and params run in parallel: the path at i names the outlet at i.
        for (size_t i = 0; i < m->Paths.size(); ++i) {
            const TEVT& e = *m->params[i]->EVT;
            std::string s;
            // Texts are compared whole. Numbers are cut to four characters, so 0.5 reads "0.50"
            // and several values are joined by a space, as in "1.00 2.00".
            if (m->params[i]->EVT->FlowType.Value == TEXT)
                s = e.GetText();
            else
                for (int32_t j = 0; j < e.Flen; ++j)
                    s += (j ? " " : "") + std::to_string(e.Pvalue[j]).substr(0, 4);
            v.push_back({m->Paths[i], s});
        }
        return v;
    }
};

struct TJsonCase {
    const char* name;
    std::string text;
    // What ParseJson returns. False does not mean that nothing was learned.
    bool ok;
    // Expected paths in the order learned, with the values their outlets hold, also for texts that
    // fail halfway.
    std::vector<std::pair<std::string, std::string>> learned;
};

// Deep(2) gives "[[1]]": n arrays around a single number.
std::string Deep(int n) {
    return std::string(size_t(n), '[') + "1" + std::string(size_t(n), ']');
}

// Paths are the lower-cased names joined by "-", so Track and Name give "track-name". An array of
// plain values is one outlet with several values, not one outlet each. Texts arrive in quotes,
// with an inner quote doubled: a"b becomes "a""b".
TEST_F(JsonModule, TextsGiveTheirPathsAndValues) {
    const std::vector<TJsonCase> cases = {
        {"nested objects and an array",
         R"({"Track":{"Name":"x","Vol":0.5,"On":true},"Pos":[1,2]})",
         true,
         {{"track-name", "\"x\""}, {"track-vol", "0.50"}, {"track-on", "1.00"}, {"pos", "1.00 2.00"}}},
        {"escapes, strings of an array as quoted items",
         R"({"s":["a\"b","\u00e9\n"]})",
         true,
         {{"s", "\"a\"\"b\",\"é\n\""}}},
        {"after a closed object the outer name again",
         R"({"a":{"b":{"c":1},"d":2}})",
         true,
         {{"a-b-c", "1.00"}, {"a-d", "2.00"}}},
        {"top-level array values named by index",
         R"([5,{"k":6},"t",[7,8]])",
         true,
         {{"0", "5.00"}, {"1-k", "6.00"}, {"2", "\"t\""}, {"3", "7.00 8.00"}}},
        {"not starting with [ or {", R"( {"a":1})", false, {}},
        {"damaged: what was read stays", R"({"a":1,"b":)", false, {{"a", "1.00"}}},
        {"1,000 levels refused", "{\"a\":1,\"b\":" + Deep(1000) + "}", false, {{"a", "1.00"}}},
        {"nesting within the limit", Deep(200), true, {{"0", "1.00"}}},
    };
    for (const TJsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new module for each text, because paths add up within one module and would spill into
        // the next row.
        TpgNetwork_JSON_String_Parser* m = Make();
        ASSERT_TRUE(m);
        // The two checks belong together: a damaged or too deep text returns false and keeps what
        // was read before the failure.
        EXPECT_EQ(m->ParseJson(c.text), c.ok);
        EXPECT_EQ(Learned(m), c.learned);
        delete m;
    }
}

// Learned again in another order, the "c" outlet moves: the refresh
// reconnects its wire by name, so the wire still carries "c".
TEST_F(JsonModule, WiresFollowTheirPathWhenTheOutletsAreLearnedAgain) {
    // AddModule finds modules by number in the type table, so the network family has to be
    // registered before 680 and 277 can be made.
    TModuleTypeTable::AddFamily(RegisterNetworkModules);
    TuPatch patch(nullptr);
    auto* m = dynamic_cast<TpgNetwork_JSON_String_Parser*>(patch.AddModule(680, 0, 0, "", "", false, -1));
    auto* s = dynamic_cast<TpgNetwork_OSC_Send*>(patch.AddModule(277, 0, 0, "", "", false, 1));
    ASSERT_TRUE(m && s);
    m->ParseJson(R"({"b":1,"c":2})");
    // Parsing alone leaves the captions as they were; the refresh sets them, and wires are matched
    // by those names.
    m->CallBack(m, MsgControl, idJsonRefresh, 0);
    ASSERT_EQ(m->params[1]->GetCaption(), "c");
    // Wires the second outlet, "c", of module 0 to the first data inlet of module 1.
    ASSERT_TRUE(patch.addConnexion(0, m->params[1]->ParamOrder, TTout, 1, s->data[0]->ParamOrder, TTIn));
    // Without clearing, "b" and "c" would keep their places. Now the next text is learned from the
    // start and "c" lands on outlet 0.
    m->ClearAll();
    m->ParseJson(R"({"c":3,"b":4})");
    m->CallBack(m, MsgControl, idJsonRefresh, 0);
    ASSERT_EQ(m->params[0]->GetCaption(), "c");
    // Still one wire: it was moved, neither lost nor doubled.
    ASSERT_EQ(patch.Wires().size(), 1u);
    EXPECT_EQ(patch.Wires()[0].SrcTerm, m->params[0]->ParamOrder);
}

TEST_F(JsonModule, PathsAccumulateAcrossTextsUntilFullOrNotLearning) {
    TpgNetwork_JSON_String_Parser* m = Make();
    // Three values first, so that the single value of the next text also shows the outlet's length
    // shrinking from 3 to 1.
    m->ParseJson(R"({"Track":[1,2,3]})");
    m->ParseJson(R"({"track":4})"); // one name whatever the case; one value this time
    EXPECT_EQ(Learned(m), (std::vector<std::pair<std::string, std::string>>{{"track", "4.00"}}));
    EXPECT_EQ(m->params[0]->EVT->Flen, 1);
    std::string many = "{";
    // Builds {"p0":0, ... "p139":139}. "track" already holds one place, so p0 to p126 fill the
    // other 127 of the 128 and p127 is the first one dropped.
    for (int i = 0; i < 140; ++i)
        many += (i ? ",\"p" : "\"p") + std::to_string(i) + "\":" + std::to_string(i);
    m->ParseJson(many + "}");
    EXPECT_EQ(m->totCount, JsonMaxParams); // the 129th new path is dropped
    EXPECT_EQ(m->Paths.back(), "p126");
    // The list is emptied first, so that the count of 0 below comes from learning being off and
    // not from the list being full.
    m->ClearAll();
    FeedTo(m->learn, {0});
    m->ParseJson(R"({"new":1})");
    EXPECT_EQ(m->totCount, 0);
    delete m;
}

TEST_F(JsonModule, CaptionsFollowOnTheMainThreadAndTheListIsSaved) {
    TpgNetwork_JSON_String_Parser* m = Make();
    m->ParseJson(R"({"a":1,"b":{"c":"x"}})");
    // The outlet has its value but no caption until the refresh message is handled, so code that
    // looks outlets up by caption must wait for it.
    EXPECT_EQ(m->params[0]->GetCaption(), "");
    m->CallBack(m, MsgControl, idJsonRefresh, 0);
    EXPECT_EQ(m->params[0]->GetCaption(), "a");
    EXPECT_EQ(m->params[1]->GetCaption(), "b-c");
    // The received light is a pulse: 1 for the block after a text, then back to 0 without a new
    // one.
    m->Process();
    EXPECT_EQ(m->LedReceived->EVT->GetValue(), 1.0f);
    m->Process();
    EXPECT_EQ(m->LedReceived->EVT->GetValue(), 0.0f);
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    TpgNetwork_JSON_String_Parser* back = Make();
    // Loading restores the captions by itself; no refresh message is sent to the second module.
    back->LoadData(ini, "M");
    EXPECT_EQ(back->Paths, (std::vector<std::string>{"a", "b-c"}));
    EXPECT_EQ(back->params[1]->GetCaption(), "b-c");
    delete m;
    delete back;
}

} // namespace
} // namespace tarvo::testing

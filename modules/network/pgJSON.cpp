// "JSON String" over nlohmann-json's SAX reader: no document is built, the
// nesting is bounded (the reader keeps its own stack, so depth costs no
// recursion) and so is the text.
#include "modules/network/pgJSON.h"

#include <nlohmann/json.hpp>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

namespace {

// Changes A to Z and leaves other bytes as they are, so a UTF-8 name stays intact. Path passes its
// result through here, so "Temp" and "temp" share one outlet.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The names of the enclosing objects and the current property name. Values
// of a top-level array have no name: they are named by their index ("0", "1"...).
struct TJsonSax : nlohmann::json_sax<nlohmann::json> {
    TpgNetwork_JSON_String_Parser& M;
    std::vector<std::string> stack;
    std::string name;
    // Per open container: is it an array, and its next element index.
    std::vector<std::pair<bool, int64_t>> open;
    // Lets ParseJson tell a refusal for depth from a syntax error, since sax_parse returns false
    // for both.
    bool tooDeep = false;
    explicit TJsonSax(TpgNetwork_JSON_String_Parser& AM) : M(AM) {}

    // True directly inside the outermost array, not in arrays below it. In [[1,2],[3]] the inner
    // arrays are named "0" and "1", and both 1 and 2 land on path "0".
    bool TopLevelArray() const { return open.size() == 1 && open[0].first; }
    // The name of a value in a top-level array, advancing its index.
    void NameElement() {
        if (TopLevelArray()) name = std::to_string(open[0].second++);
    }
    // Joins the enclosing names and the current one with hyphens: in {"Dev":{"Temp":1}} the stack
    // holds "Dev" and name is "Temp", giving "dev-temp". Arrays below the top level add no part,
    // so {"a":[{"b":1},{"b":2}]} yields "a-b" twice and the outlet collects both values.
    std::string Path() const {
        std::string p;
        for (const std::string& s : stack)
            p += (p.empty() ? "" : "-") + s;
        if (!name.empty()) p = p.empty() ? name : p + "-" + name;
        return LowerAscii(p);
    }
    // Returning false makes the reader stop at once. The test comes before the push, so 256
    // containers may be open and the 257th is refused.
    bool Enter(bool AArray) {
        if (int32_t(open.size()) >= JsonMaxDepth) {
            tooDeep = true;
            return false;
        }
        open.push_back({AArray, 0});
        return true;
    }
    // A null makes no outlet but still uses up its index: in [null,5] the 5 is named "1".
    bool null() override {
        NameElement();
        return true;
    }
    bool boolean(bool v) override {
        NameElement();
        M.AddNumber(Path(), v ? 1 : 0, SWITCH);
        return true;
    }
    // The reader calls this for negative integers and number_unsigned for the rest. Both become
    // float, which is exact for whole numbers up to 16777216; 16777217 is stored as 16777216.
    bool number_integer(number_integer_t v) override {
        NameElement();
        M.AddNumber(Path(), float(v), ALL_DATA);
        return true;
    }
    bool number_unsigned(number_unsigned_t v) override {
        NameElement();
        M.AddNumber(Path(), float(v), ALL_DATA);
        return true;
    }
    bool number_float(number_float_t v, const string_t&) override {
        NameElement();
        M.AddNumber(Path(), float(v), ALL_DATA);
        return true;
    }
    bool string(string_t& v) override {
        NameElement();
        M.AddString(Path(), v);
        return true;
    }
    // JSON text has no binary values; the override exists because the base declares it pure
    // virtual.
    bool binary(binary_t&) override { return true; }
    // The object's name moves to the stack as a prefix and is cleared, or Path would count it
    // twice. A root object has no name and pushes nothing.
    bool start_object(std::size_t) override {
        NameElement();
        if (!name.empty()) stack.push_back(name);
        name.clear();
        return Enter(false);
    }
    bool key(string_t& k) override {
        name = k;
        return true;
    }
    // The object's own name comes back because no key precedes the next element of an array: in
    // {"a":[{"b":1},{"b":2}]} the second object needs "a" again.
    bool end_object() override {
        open.pop_back();
        name.clear();
        if (!stack.empty()) {
            name = stack.back();
            stack.pop_back();
        }
        return true;
    }
    bool start_array(std::size_t) override {
        NameElement();
        return Enter(true);
    }
    // The name is kept, so in {"a":[[1],[2]]} both inner arrays still file under "a".
    bool end_array() override {
        open.pop_back();
        return true;
    }
    // Returning false instead of throwing turns a syntax error into the result of sax_parse.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

} // namespace

void TpgNetwork_JSON_String_Parser::CreateControls() {
    Begin(true);
    SetBackColor(Palette(clNetworkModuleColor));
    StringIn = TuFader::CreateTextField(this, "json string", "", 0, 0);
    TArrTerm(*this, StringIn, true, false).Sep().NoSave().TakesEmpty().Id(idJsonString).Direct();
    ClearBtn = Button(*this, "clear");
    registerControl(ClearBtn, true, false, false);
    ClearBtn->CallBackID = idJsonClear;
    rescanbtn = Button(*this, "re-parse");
    registerControl(rescanbtn, true, false, false);
    rescanbtn->CallBackID = idJsonReparse;
    learn = RightLed(*this, "auto learn");
    registerControl(learn, true, false, false);
    learn->SetValueNoCallBack(1);
    LedReceived = TriggerLed(*this, "received");
    registerControlNoCallBack(LedReceived, false, true, true);
    // A rebuild runs this again: the list holds only the controls made now.
    params.clear();
    // The outlets are all made up front, so learning a path on the parsing thread creates no
    // control. FirstParam counts the five controls made above; adding one before this loop means
    // changing it too.
    for (int32_t i = 0; i < JsonMaxParams; ++i) {
        TArrTerm t(*this, FloatField(*this, "", "%.4f"), false, false, false);
        t.Unbounded().NoCallBack().ReadOnly().SavedAs("param-" + std::to_string(i));
        params.push_back(t);
    }
    FCount.assign(size_t(JsonMaxParams), 0);
}

// The first terminal of the outlets.
static constexpr int32_t FirstParam = 5;

// The LParam of 0 is what lets the message reach the module's own switch in CallBack. Without a
// main queue handler nothing is posted.
void TpgNetwork_JSON_String_Parser::PostRefresh() {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idJsonRefresh, 0, 0);
}

// Locks FLock itself, so the caller must not hold it: std::mutex is not recursive. Outlets past
// the learned paths lose their caption and are registered again as unused.
void TpgNetwork_JSON_String_Parser::ApplyCaptions() {
    std::lock_guard<std::mutex> g(FLock);
    for (int32_t i = 0; i < JsonMaxParams; ++i) {
        const bool used = i < int32_t(Paths.size());
        params[size_t(i)]->SetCaption(used ? Paths[size_t(i)] : "");
        re_registerControl(FirstParam + i, params[size_t(i)], false, used, used);
    }
    if (TuModuleOwner* p = Patch()) p->SetNeedRecompile(true);
}

// Returns the outlet index of a path, or -1 when the value is to be dropped. A known path is found
// even with "auto learn" off; a new one needs the switch on, a free outlet and a non-empty path.
// The flow type is set when the path is learned and later values do not change it. FLock must be
// held, as ParseJson does.
int32_t TpgNetwork_JSON_String_Parser::Slot(const std::string& APath, uint32_t AFlow) {
    for (size_t i = 0; i < Paths.size(); ++i)
        if (Paths[i] == APath) return int32_t(i);
    if (learn->EVT->GetValue() < 1 || int32_t(Paths.size()) >= JsonMaxParams || APath.empty()) return -1;
    Paths.push_back(APath);
    totCount = int32_t(Paths.size());
    params[Paths.size() - 1]->SetFlowType(AFlow);
    FLearned = true;
    return totCount - 1;
}

void TpgNetwork_JSON_String_Parser::AddNumber(const std::string& APath, float AValue, uint32_t AFlow) {
    const int32_t i = Slot(APath, AFlow);
    if (i < 0) return;
    TEVT& e = *params[size_t(i)]->EVT;
    const int32_t n = FCount[size_t(i)]++;
    if (n >= ArrayLenLimit) return;
    // The first value of a parse cuts the outlet to one cell and each further one adds a cell:
    // "t":[3,4] gives length 1, then 2. A path missing from the new text keeps its former values.
    e.setLen(n + 1);
    e.Pvalue[n] = AValue;
    FDataReceived = true;
}

void TpgNetwork_JSON_String_Parser::AddString(const std::string& APath, const std::string& AValue) {
    const int32_t i = Slot(APath, TEXT);
    if (i < 0) return;
    TEVT& e = *params[size_t(i)]->EVT;
    const int32_t n = FCount[size_t(i)]++;
    // Each string one quoted comma-text item (inner quotes doubled).
    std::string quoted = "\"";
    for (char c : AValue)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    // The first string of a parse replaces the old text and later ones are appended, so an array
    // of a and b reads "a","b".
    e.SetText(n == 0 ? quoted : e.GetText() + "," + quoted);
    FDataReceived = true;
}

bool TpgNetwork_JSON_String_Parser::ParseJson(const std::string& AText) {
    // The first character decides, so a text with a leading space is refused, as is a bare number
    // or string.
    if (AText.empty() || (AText[0] != '[' && AText[0] != '{')) return false;
    if (AText.size() > JsonMaxText) {
        TraceWarning("JSON String: a text of " + std::to_string(AText.size()) + " bytes is longer than " +
                     std::to_string(JsonMaxText) + " and was not read");
        return false;
    }
    bool ok = false;
    bool tooDeep = false;
    {
        std::lock_guard<std::mutex> g(FLock);
        // Zero counts make the first value at each path overwrite what the previous text left
        // there.
        std::fill(FCount.begin(), FCount.end(), 0);
        FLearned = false;
        FDataReceived = false;
        TJsonSax sax(*this);
        ok = nlohmann::json::sax_parse(AText, &sax);
        tooDeep = sax.tooDeep;
    }
    if (tooDeep)
        TraceWarning("JSON String: nesting deeper than " + std::to_string(JsonMaxDepth) +
                     " levels; the rest of the text was not read");
    if (FLearned) PostRefresh();
    if (FDataReceived) FActivity = true;
    return ok;
}

// Forgets the paths and resets the flow types, so an outlet can be learned again with another
// type. The posted refresh then blanks the captions.
void TpgNetwork_JSON_String_Parser::ClearAll() {
    {
        std::lock_guard<std::mutex> g(FLock);
        for (TuFader* p : params) {
            p->SetFlowType(ALL_DATA);
            p->EVT->setLen(1);
            p->EVT->Pvalue[0] = 0;
        }
        Paths.clear();
        totCount = 0;
        StringIn->EVT->SetText("");
    }
    PostRefresh();
}

void TpgNetwork_JSON_String_Parser::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                             intptr_t LParam) {
    if (LParam != 0) {
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idJsonString:
    case idJsonReparse:
        ParseJson(StringIn->EVT->GetText());
        break;
    case idJsonClear:
        ParseJson(StringIn->EVT->GetText());
        ClearAll();
        break;
    case idJsonRefresh: {
        TModuleEditGuard g(this);
        ApplyCaptions();
        // The outlets' names moved with what was learnt: the wires follow the names.
        if (auto* p = dynamic_cast<TuPatch*>(Patch()))
            if (const int32_t i = p->findModuleIndexByModule(this); i >= 0) p->ReconnectByName(i, false);
        break;
    }
    default:
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgNetwork_JSON_String_Parser::Process() {
    LedReceived->EVT->setLen(1);
    // The exchange reads and clears the flag in one step, so a parse that ends meanwhile lights
    // the next block. Several parses between two blocks give one flash.
    if (FActivity.exchange(false)) {
        LedReceived->EVT->Pvalue[0] = 1;
        LedReceived->Flash();
    } else {
        LedReceived->EVT->Pvalue[0] = 0;
    }
}

// The paths are written in outlet order, so on loading path i meets the value saved as "param-i"
// again.
void TpgNetwork_JSON_String_Parser::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    std::lock_guard<std::mutex> g(FLock);
    TpgArrayModule::SaveData(AIniFile, nam);
    AIniFile.WriteString(nam, "LIST", JoinCommaText(Paths, true));
}

void TpgNetwork_JSON_String_Parser::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    {
        std::lock_guard<std::mutex> g(FLock);
        TpgArrayModule::LoadData(AIniFile, nam);
        Paths = SplitCommaText(AIniFile.ReadString(nam, "LIST", ""), true);
        if (Paths.size() > size_t(JsonMaxParams)) Paths.resize(size_t(JsonMaxParams));
        totCount = int32_t(Paths.size());
    }
    // Called after the block above has released FLock, which ApplyCaptions takes itself. The
    // posted refresh is still needed, because the wires are reconnected there.
    ApplyCaptions();
    PostRefresh();
}

void JsonKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_JSON_String_Parser>(Out, {680, "TpgNetwork_JSON_String_Parser", "JSON String", "Network"});
}

} // namespace tarvo

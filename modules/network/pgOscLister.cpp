// "OSC Lister". Names are compared without regard to case; at most nbParams
// are learned, further new names are ignored until "clear".
#include "modules/network/pgOscLister.h"

#include <algorithm>
#include <cstring>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uOscPackets.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/patch/uPatch.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/network/pgOscReceive.h"

namespace tarvo {

namespace {

// Turns the arguments of received OSC messages into named outlets. Process walks the shared ring,
// builds a name per argument, finds or learns it in SList and writes the value to the outlet with
// the same index. Learning changes the list alone; a message posted to the main queue later runs
// CallBack, which renames and registers the outlets and reconnects the wires. Index i in SList,
// params and FMarked and terminal 8 + i belong together. Loading a patch or editing the address
// text replaces SList and goes through the same renaming.
constexpr intptr_t idClear = 0, idShortNames = 3, idSubStr = 5;

// The sizes are compared first because std::equal reads as many characters of b as a has. The cast
// to uint8_t is needed since std::tolower is undefined for negative char values, which UTF-8 bytes
// can be.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(uint8_t(x)) < std::tolower(uint8_t(y));
    });
}

TuSwitch* HiddenLed(TuModule& M, const char* ACaption, bool AOn, intptr_t AId) {
    TuSwitch* s = RightLed(M, ACaption);
    M.registerControl(s, true, false, false);
    s->CallBackID = AId;
    s->SetValueNoCallBack(AOn ? 1 : 0);
    return s;
}

} // namespace

void TpgNetwork_Osc_Lister::onQuery() {
    AskCount("OSC Lister", "Number of Data's max", 16, 128, 16);
}

// The order of registration matters: eight controls come before the outlets, so the first outlet
// is terminal 8, the value of OscListerFirstParam that ApplyCaptions and ClearAddressList count
// from.
void TpgNetwork_Osc_Lister::CreateControls() {
    nbParams = AnsweredCount(16, 128, 16);
    Begin(true);
    SetBackColor(Palette(clNetworkModuleColor));
    ClearBtn = Button(*this, "clear");
    registerControl(ClearBtn, true, false, false);
    ClearBtn->CallBackID = idClear;
    learn = HiddenLed(*this, "auto learn", true, 1);
    sort = HiddenLed(*this, "alphabetic order", true, 2);
    shortNames = HiddenLed(*this, "short names", false, idShortNames);
    separateBundles = HiddenLed(*this, "split bundles", false, 4);
    SubStr = TuFader::CreateTextField(this, "sub string", "", 0, 0);
    TArrTerm(*this, SubStr, true, false, false).TakesEmpty().Id(idSubStr);
    portFilter = TArrTerm(*this, IntSlider(*this, "port filter"), true, false, false).Range(0, 65535).Id(6);
    AddressesList = TuFader::CreateTextField(this, "addresses list", "", 0, 0);
    TArrTerm(*this, AddressesList, true, false).TakesEmpty().NoSave().Id(idOscListerAddresses);
    // A rebuild runs this again: the list holds only the controls made now.
    params.clear();
    for (int32_t i = 0; i < nbParams; ++i) {
        TArrTerm t(*this, FloatField(*this, "", "%.4f"), false, i < 2, i < 2);
        // The saved key is built from the index because the caption is empty here and later
        // changes with the learned names.
        t.Unbounded().NoCallBack().ReadOnly().SavedAs("param-" + std::to_string(i));
        params.push_back(t);
    }
    FMarked.assign(size_t(nbParams), 0);
}

// With "short names" on, "/mix/fader-02" is shown as "fader-02"; a name without a slash stays
// whole. SList keeps the full name, so two names may share a caption and still have separate
// outlets.
std::string TpgNetwork_Osc_Lister::ShortAddressName(const std::string& AName) const {
    if (shortNames->EVT->GetValue() != 1) return AName;
    const size_t p = AName.rfind('/');
    return p == std::string::npos ? AName : AName.substr(p + 1);
}

int32_t TpgNetwork_Osc_Lister::IndexOf(const std::string& AName) const {
    for (size_t i = 0; i < SList.size(); ++i)
        if (SameNoCase(SList[i], AName)) return int32_t(i);
    return -1;
}

void TpgNetwork_Osc_Lister::PostRefresh() {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idOscListerRefresh, 0, 0);
}

// Registering an outlet again with its output flags on is what makes outlets from the third onward
// appear, since CreateControls made them without. The terminals may have changed, so the patch is
// marked for recompilation.
void TpgNetwork_Osc_Lister::ApplyCaptions() {
    const size_t n = std::min(SList.size(), params.size());
    for (size_t i = 0; i < n; ++i) {
        params[i]->SetCaption(ShortAddressName(SList[i]));
        re_registerControl(OscListerFirstParam + int32_t(i), params[i], false, true, true);
    }
    if (TuModuleOwner* p = Patch()) p->SetNeedRecompile(true);
}

// Returns the index of the new name after sorting, which need not be the last one. With "/a" and
// "/c" known, "/b" gets 1 when sorting is on and 2 when it is off. The caller must have checked
// that the name is missing and that an outlet is left.
int32_t TpgNetwork_Osc_Lister::Learn(const std::string& AName) {
    SList.push_back(AName);
    int32_t N = int32_t(SList.size()) - 1;
    if (sort->EVT->GetValue() == 1) {
        std::stable_sort(SList.begin(), SList.end(), LessNoCase);
        N = IndexOf(AName);
    }
    totCount = int32_t(SList.size());
    PostRefresh();
    return N;
}

// The mark chooses between replacing and appending: the first value after a reset replaces the
// outlet's content, later ones are added to it. Processed tells the next Process call that there
// are marks to clear.
void TpgNetwork_Osc_Lister::Deliver(int32_t N, const TTarvoOscMessage& m, size_t k) {
    OscPutArgument(params[size_t(N)], m.args[k], FMarked[size_t(N)] != 0);
    FMarked[size_t(N)] = 1;
    Processed = true;
}

void TpgNetwork_Osc_Lister::Process() {
    try {
        if (KioskPolicy.ModeNoOSC.IsOn()) return;
        // This comes before the counter check so that marks are also cleared in a block without
        // new packets.
        if (Processed) {
            std::fill(FMarked.begin(), FMarked.end(), 0);
            Processed = false;
        }
        TOscInRing& ring = OscInRing();
        const int64_t counter = ring.Counter();
        if (counter == PacketCounter) return;
        const double now = TarvoSettings.EngineTickCountMs;
        const int32_t port = portFilter->EVT->GetIntegerValue();
        const bool split = separateBundles->EVT->GetValue() >= 1;
        ring.Walk(ReadPosition, [&](TTarvoOscMessage& m) {
            // A message stamped in an earlier block is passed over, but one stamped with the
            // current time is still accepted, so several modules can use it in one block.
            if (m.args.empty() || m.handledTime < now) return;
            // The text is searched in the address as received and with regard to case, unlike the
            // comparison of names.
            if (!SubStrTxt.empty() && m.address.find(SubStrTxt) == std::string::npos) return;
            if (port != 0 && m.localPort != port) return;
            std::string base = OscWithoutTrailingSlash(m.address);
            if (split && m.bundleOrder >= 1) base += " #" + std::to_string(m.bundleOrder);
            for (size_t k = 0; k < m.args.size(); ++k) {
                std::string name = base;
                // The zero keeps argument 2 before argument 10 in alphabetical order. The second
                // of three arguments of "/xy" is named "/xy-02", or "/xy #1-02" when bundles are
                // split and bundleOrder is 1.
                if (m.args.size() > 1) name += (k + 1 <= 9 ? "-0" : "-") + std::to_string(k + 1);
                int32_t N = IndexOf(name);
                if (N < 0 && learn->EVT->GetValue() == 1 && totCount < nbParams) N = Learn(name);
                if (N < 0 || N >= nbParams) continue;
                m.handledTime = now;
                Deliver(N, m, k);
            }
        });
        PacketCounter = counter;
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "Process", GetCaption(), E);
    }
}

// The first two outlets stay registered, as CreateControls made them; the rest are hidden again.
// Flow type and length are reset too, because OscPutArgument may have left text or a longer array
// there.
void TpgNetwork_Osc_Lister::ClearAddressList() {
    for (int32_t i = 0; i < nbParams; ++i) {
        TuFader* p = params[size_t(i)];
        p->SetCaption("");
        if (i >= 2) re_registerControl(OscListerFirstParam + i, p, false, false, false);
        p->SetFlowType(ALL_DATA);
        p->EVT->setLen(1);
        p->EVT->Pvalue[0] = 0;
        FMarked[size_t(i)] = 0;
    }
    totCount = 0;
    SList.clear();
    PostRefresh();
}

// Expects SList to be freshly replaced. Names beyond the number of outlets are dropped, and the
// text field is rewritten to show what was kept. The posted refresh adds the reconnection of
// wires, which ApplyCaptions does not do.
void TpgNetwork_Osc_Lister::ApplyAddressList() {
    if (SList.size() > size_t(nbParams)) SList.resize(size_t(nbParams));
    AddressesList->EVT->SetText(JoinCommaText(SList, true));
    totCount = int32_t(SList.size());
    ApplyCaptions();
    PostRefresh();
}

void TpgNetwork_Osc_Lister::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idOscListerRefresh: {
        TModuleEditGuard g(this);
        ApplyCaptions();
        // The outlets' names moved with what was learnt: the wires follow the names.
        if (auto* p = dynamic_cast<TuPatch*>(Patch()))
            if (const int32_t i = p->findModuleIndexByModule(this); i >= 0) p->ReconnectByName(i, false);
        break;
    }
    case idClear: {
        TModuleEditGuard g(this);
        ClearAddressList();
        break;
    }
    case idShortNames: {
        TModuleEditGuard g(this);
        ApplyCaptions();
        break;
    }
    case idSubStr: {
        TModuleEditGuard g(this);
        SubStrTxt = SubStr->EVT->GetText();
        break;
    }
    case idOscListerAddresses: {
        TModuleEditGuard g(this);
        SList = SplitCommaText(AddressesList->EVT->GetText(), true);
        ApplyAddressList();
        break;
    }
    // Nothing is cached for these switches and the port filter: Process and Learn read them when
    // needed. Turning on "alphabetic order" therefore reorders the list when the next name is
    // learned.
    case 1:
    case 2:
    case 4:
    case 6:
        break;
    default:
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgNetwork_Osc_Lister::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgArrayModule::SaveData(AIniFile, nam);
    // The text field is registered as not saved, so the learned names are stored here.
    AIniFile.WriteString(nam, "LIST", JoinCommaText(SList, true));
}

void TpgNetwork_Osc_Lister::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgArrayModule::LoadData(AIniFile, nam);
    SList = SplitCommaText(AIniFile.ReadString(nam, "LIST", ""), true);
    ApplyAddressList();
}

void OscListerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_Osc_Lister>(Out, {333, "TpgNetwork_Osc_Lister", "OSC Lister", "Network"});
}

} // namespace tarvo

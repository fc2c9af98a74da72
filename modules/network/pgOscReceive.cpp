// "OSC Receive". Every module walks the shared ring from its own read
// position; a message taken by a patch module is stamped with the block time,
// so all the modules of ordinary patches that take it take it in one block.
#include "modules/network/pgOscReceive.h"

#include <algorithm>
#include <cstring>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleEditGuard.h"

namespace tarvo {

namespace {

// Copies the arguments of matching OSC messages, or the bytes of one raw datagram, to outlets once
// per block. CreateControls and CallBack keep the address and filters in cached form, and Process
// tests messages against them while walking the ring from its own ReadPosition. Take writes the
// arguments and marks the outlets in FMarked, which Process then uses to build the two array
// outlets. The bytes variant shares the controls and the sender filter but has its own Process and
// ring. OscPutArgument and OscWithoutTrailingSlash also serve the lister module.
constexpr intptr_t idAddress = 0;

// A negative length counts as empty. With two cells present and three new values, the length
// becomes 5 and writing starts at cell 2, which relies on setLen keeping the cells before it.
void AppendCells(TEVT& e, const std::vector<float>& v) {
    const int32_t at = std::max(e.Flen, 0);
    e.setLen(at + int32_t(v.size()));
    if (!v.empty()) std::memcpy(&e.Pvalue[at], v.data(), v.size() * 4);
}

} // namespace

uint32_t OscTagFlowType(char ATag) {
    switch (ATag) {
    case 's':
    case 'S':
        return TEXT;
    case 'b':
        return ARRAY;
    case 'm':
        return MIDI;
    default:
        return ALL_DATA;
    }
}

void OscPutArgument(TuFader* AOutlet, const TOscArg& A, bool AAppend) {
    const uint32_t flow = OscTagFlowType(A.tag);
    // This is a bit test, so an outlet whose type already shares a bit with the wanted one is left
    // alone.
    if ((AOutlet->EVT->FlowType.Value & flow) == 0) AOutlet->SetFlowType(flow);
    TEVT& e = *AOutlet->EVT;
    if (A.tag == 's' || A.tag == 'S') {
        // Strings "a" and "b" arriving in one block give "a,b".
        e.SetText(AAppend ? e.GetText() + "," + A.text : A.text);
        return;
    }
    if (!AAppend) e.setLen(0);
    AppendCells(e, A.values);
}

// One slash is removed, not all: "/a//" becomes "/a/" and "/" becomes empty. The emptiness test
// must come first because back() on an empty string is undefined.
std::string OscWithoutTrailingSlash(const std::string& A) {
    return !A.empty() && A.back() == '/' ? A.substr(0, A.size() - 1) : A;
}

void TpgNetwork_OSC_Receive::onQuery() {
    AskCount("OSC Receive", "Number of Data's max", 1, 255, 2);
}

// Clears the question about the number of outlets; CreateControls uses 1 for this variant.
void TpgNetwork_Receive_Bytes::onQuery() {
    QueryLabel1.clear();
    QueryDefaultValue1 = 0;
}

void TpgNetwork_OSC_Receive::CreateControls() {
    const bool osc = !Bytes();
    nbTag = osc ? AnsweredCount(1, 255, 2) : 1;
    Begin(true);
    SetBackColor(Palette(clNetworkModuleColor));
    address = TuFader::CreateTextField(this, "address", "/tarvo/", 0, 0);
    TArrTerm(*this, address, osc, false, osc).SavedAs("addr").Id(idAddress).Direct();
    receive = TriggerLed(*this, "receive");
    registerControlNoCallBack(receive, false, true, true);
    // The lamp is recomputed in each block, so its state is not worth saving.
    receive->DontNeedSave = LongBoolTrue;
    addPassIfChanged = RightLed(*this, "add pass if changed at the output");
    registerControl(addPassIfChanged, true, false, false);
    addPassIfChanged->CallBackID = -1;
    IPFilter = TuFader::CreateTextField(this, "ip filter", "0.0.0.0", 0, 0);
    // This field and the port filter share one callback id, so a change of either runs
    // UpdateFilters.
    TArrTerm(*this, IPFilter, true, false).SavedAs("ip").Id(idOscReceiveFilter).Direct();
    portFilter = TArrTerm(*this, IntField(*this, "port filter"), true, false)
                     .Range(0, 65535)
                     .Id(idOscReceiveFilter)
                     .Direct();
    notUsed2 = RightLed(*this, "not used-2");
    registerControl(notUsed2, true, false, false);
    notUsed2->CallBackID = -1;
    // A rebuild runs this again: the list holds only the controls made now.
    data.clear();
    for (int32_t i = 1; i <= nbTag; ++i) {
        TArrTerm t(*this, FloatField(*this, "data " + std::to_string(i)), false, osc, osc);
        t.Unbounded();
        if (i == 1) t.Sep();
        data.push_back(t);
    }
    DataArray = TArrTerm(*this, ArrayField(*this, "data array"), false, true).Unbounded().NoSave();
    DataArrayCombined =
        TArrTerm(*this, ArrayField(*this, "data array combined"), false, true).Unbounded().NoSave();
    FMarked.assign(size_t(nbTag), 0);
    // The cached address and filters are filled here so that Process has them before any callback
    // arrives.
    AddrStr = OscWithoutTrailingSlash(address->EVT->GetText());
    UpdateFilters();
}

void TpgNetwork_OSC_Receive::UpdateFilters() {
    IPfilterString = IPFilter->EVT->GetText();
    IPNotFiltered = IPfilterString.empty() || IPfilterString == "0.0.0.0";
    PortNotFiltered = portFilter->EVT->GetIntegerValue() == 0;
}

void TpgNetwork_OSC_Receive::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idAddress) {
        TModuleEditGuard g(this);
        AddrStr = OscWithoutTrailingSlash(address->EVT->GetText());
    } else if (LParam == 0 && WParam == idOscReceiveFilter) {
        TModuleEditGuard g(this);
        UpdateFilters();
    } else {
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

// Both filters must pass. The sender is compared as plain text, so a partial address or a pattern
// does not match.
bool TpgNetwork_OSC_Receive::SenderPasses(const std::string& AIP, uint16_t ALocalPort) const {
    if (!IPNotFiltered && AIP != IPfilterString) return false;
    return PortNotFiltered || ALocalPort == portFilter->EVT->GetIntegerValue();
}

// The trailing slash is left out by length, which avoids copying the address for each message.
// With AddrStr "/a/b", both "/a/b" and "/a/b/" match, while "/A/b" and "/a/b/c" do not; wildcards
// are not interpreted.
bool TpgNetwork_OSC_Receive::Matches(const TTarvoOscMessage& m) const {
    const std::string& a = m.address;
    const size_t n = !a.empty() && a.back() == '/' ? a.size() - 1 : a.size();
    if (n != AddrStr.size() || a.compare(0, n, AddrStr) != 0) return false;
    return SenderPasses(m.senderIP, m.localPort);
}

// Arguments beyond nbTag are dropped, and a message with fewer leaves the remaining outlets
// untouched. When a second message matches in the same block, the marks make its values append to
// the first one's.
void TpgNetwork_OSC_Receive::Take(const TTarvoOscMessage& m) {
    if (!FAnyTaken) {
        FAnyTaken = true;
        receive->EVT->Pvalue[0] = 1;
    }
    const size_t n = std::min(size_t(nbTag), m.args.size());
    for (size_t i = 0; i < n; ++i) {
        OscPutArgument(data[i], m.args[i], FMarked[i] != 0);
        FMarked[i] = 1;
    }
}

void TpgNetwork_OSC_Receive::Process() {
    try {
        if (KioskPolicy.ModeNoOSC.IsOn()) return;
        // The lamp and the arrays are reset before the early return below, so "receive" is 1 just
        // for a block in which a message was taken.
        receive->EVT->setLen(1);
        receive->EVT->Pvalue[0] = 0;
        DataArray->EVT->SetNULL();
        DataArrayCombined->EVT->SetNULL();
        // With the switch on, the data outlets are emptied in each block and hold a value only
        // when a message brings one; otherwise they keep the last value.
        if (addPassIfChanged->EVT->GetValue() >= 1)
            for (TuFader* d : data)
                d->EVT->SetNULL();
        std::fill(FMarked.begin(), FMarked.end(), 0);
        FAnyTaken = false;
        TOscInRing& ring = OscInRing();
        const int64_t counter = ring.Counter();
        if (counter == PacketCounter && ReadPosition == ring.WritePosition()) return;
        const double now = TarvoSettings.EngineTickCountMs;
        ring.Walk(ReadPosition, [&](TTarvoOscMessage& m) {
            if (m.args.empty() || m.handledTime < now || !Matches(m)) return;
            Take(m);
            // Stamping with the block time keeps the message available to other modules in this
            // block and makes it stale in the next.
            m.handledTime = now;
        });
        if (FAnyTaken) receive->Flash();
        TEVT& arr = *DataArray->EVT;
        arr.setLen(0);
        // Joins the outlets filled in this block, in outlet order: three values in "data 1" and
        // one in "data 2" give an array of four.
        for (int32_t k = 0; k < nbTag; ++k) {
            const TEVT& e = *data[size_t(k)]->EVT;
            if (!FMarked[size_t(k)] || e.Flen <= 0) continue;
            const int32_t at = arr.Flen;
            arr.setLen(at + e.Flen);
            std::memcpy(&arr.Pvalue[at], e.Pvalue, size_t(e.Flen) * 4);
        }
        if (arr.Flen > 0) {
            // Interleaves the outlets up to the shortest one. With two outlets holding a0 a1 a2
            // and b0 b1, m is 2 and the result is a0 b0 a1 b1. Outlets not filled in this block
            // count too, so an empty one makes the result empty.
            int32_t m = INT32_MAX;
            for (TuFader* d : data)
                m = std::min(m, std::max(d->EVT->Flen, 0));
            TEVT& c = *DataArrayCombined->EVT;
            c.setLen(m * nbTag);
            for (int32_t j = 0; j < m; ++j)
                for (int32_t k = 0; k < nbTag; ++k)
                    std::memcpy(&c.Pvalue[j * nbTag + k], &data[size_t(k)]->EVT->Pvalue[j], 4);
        } else {
            arr.SetNULL();
        }
        PacketCounter = counter;
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "Process", GetCaption(), E);
    }
}

// Takes at most one packet per block, so a burst is spread over several blocks. Without a packet
// the array keeps its last content, unless the pass-if-changed switch has cleared it.
void TpgNetwork_Receive_Bytes::Process() {
    try {
        if (KioskPolicy.ModeNoOSC.IsOn()) return;
        receive->EVT->setLen(1);
        receive->EVT->Pvalue[0] = 0;
        if (addPassIfChanged->EVT->GetValue() >= 1) DataArray->EVT->SetNULL();
        TRawPacketRing& ring = OscRawRing();
        if (ReadPosition == ring.WritePosition()) return;
        if (!ring.TakeOne(
                ReadPosition, [&](const TPacketMessage& e) { return SenderPasses(e.IPSrc, e.PortDest); },
                FPacket))
            return;
        TEVT& out = *DataArray->EVT;
        // The length is capped at one piece, and each byte becomes a float from 0 to 255.
        const int32_t n = int32_t(std::min(FPacket.size(), OscRawPieceSize));
        out.setLen(n);
        for (int32_t j = 0; j < n; ++j)
            out.Pvalue[j] = float(FPacket[size_t(j)]);
        receive->EVT->Pvalue[0] = 1;
        receive->Flash();
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "Process", GetCaption(), E);
    }
}

void OscReceiveKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_OSC_Receive>(Out, {278, "TpgNetwork_OSC_Receive", "OSC Receive", "Network"});
    AddKind<TpgNetwork_Receive_Bytes>(Out, {249, "TpgNetwork_Receive_Bytes", "OSC Receive Bytes", "Network"});
}

} // namespace tarvo

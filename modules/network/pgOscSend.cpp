// The OSC send modules. A message is built only on the edge of "send" or
// when one of the sent values changed, in the preallocated buffer; only the
// queued copy of its bytes is allocated.
#include "modules/network/pgOscSend.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uOscPackets.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSharedRecords.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/midi/uOscTranslator.h"

namespace tarvo {

namespace {

// Builds OSC messages or raw byte packets from the data inlets and queues them for sending.
// Callbacks keep the address, destination, type tag and flow types in cached form; Process decides
// in each block whether to send and calls BuildPacket, which fills the reused OscPacket buffer and
// returns its length. BuildPacket also stores the values in OldEvt, against which Process later
// detects changes. Kind() selects between the OSC, string and bytes variants, which share this
// code.
constexpr intptr_t idAddress = 0, idHost = 1, idPort = 2, idBroadcast = 3, idType = 4, idPacketSize = 5;
// Both tables are indexed by the item number of the "type" box, so their order must match the item
// list in CreateControls and the cases in BuildPacket.
constexpr char TypeChars[] = {'i', 'f', 'b', 's', 'r'};
constexpr uint32_t TypeFlows[] = {INTEGER, DATA_FLOAT, DATA_FLOAT, TEXT, COLOR};

// UTF-8 text cut to at most n bytes, never inside a character.
std::string CutUtf8(std::string s, size_t n) {
    if (s.size() <= n) return s;
    // Steps back while the first byte to be cut off is a continuation byte. For "aé", three bytes
    // long, and n = 2, s[2] is such a byte, so k drops to 1 and "a" remains.
    size_t k = n;
    while (k > 0 && (uint8_t(s[k]) & 0xC0) == 0x80)
        --k;
    s.resize(k);
    return s;
}

int32_t TruncToInt32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

} // namespace

void TpgNetwork_OSC_Send::onQuery() {
    if (Kind() != kOsc) {
        QueryLabel1.clear();
        QueryDefaultValue1 = 0;
        return;
    }
    AskCount("OSC Send", "Number of Data's max", 0, 255, 2);
}

void TpgNetwork_OSC_Send::CreateControls() {
    const TKind k = Kind();
    // The OSC variant may have zero data inlets, and then sends an address with an empty type
    // list. The other variants have exactly one inlet, so data[0] exists for them.
    NbDataMax = k == kOsc ? AnsweredCount(0, 255, 2) : 1;
    Begin(true);
    SetBackColor(Palette(clNetworkModuleColor));
    const bool osc = k == kOsc;
    address = TuFader::CreateTextField(this, "address", "/tarvo/", 0, 0);
    TArrTerm(*this, address, k != kBytes, false, k != kBytes).SavedAs("addr").Id(idAddress).Direct();
    IP = TuFader::CreateTextField(this, "host", "127.0.0.1", 0, 0);
    TArrTerm(*this, IP, true, false).SavedAs("ip").Id(idHost).Direct();
    port = TArrTerm(*this, IntField(*this, "host port"), true, false)
               .Range(1, 65535)
               .ValueDefault(2002)
               .SavedAs("port")
               .Id(idPort)
               .Direct();
    Broadcast = RightLed(*this, "broadcast");
    registerControl(Broadcast, true, false, false);
    Broadcast->CallBackID = idBroadcast;
    SetDirectCallBack(*this, Broadcast);
    DataType = ComboBox(*this, "type", {"integer (i)", "float (f)", "array (b)", "string (s)", "color (r)"});
    registerControl(DataType, osc, false, osc);
    // Item 1 is float and item 3 is string. The bytes variant does not use the type when building
    // its packet.
    DataType->ForceItemIndexNoCallBack(k == kOsc ? 1 : k == kString ? 3 : 0);
    DataType->CallBackID = idType;
    if (!osc) DataType->DontNeedSave = LongBoolTrue;
    SetDirectCallBack(*this, DataType);
    PacketSize = TArrTerm(*this, IntSlider(*this, "packet size"), osc, osc, osc)
                     .Range(0, float(NbDataMax))
                     .ValueDefault(float(NbDataMax))
                     .Id(idPacketSize);
    send = RightLed(*this, "send");
    registerControl(send, true, false, true);
    send->CallBackID = -1;
    // On, also for a saved section that does not name it.
    send->DefaultValue = 1;
    send->SetValueNoCallBack(1);
    // A rebuild runs this again: the list holds only the controls made now.
    data.clear();
    for (int32_t i = 1; i <= NbDataMax; ++i) {
        TArrTerm t(*this, FloatField(*this, k == kBytes ? "bytes array" : "data " + std::to_string(i)), true,
                   false);
        t.Unbounded().NoCallBack();
        if (i == 1) t.Sep();
        // The single inlet of the string and bytes variants starts empty, whereas the OSC inlets
        // hold a number.
        if (k != kOsc) t.TakesEmpty().Len(0);
        data.push_back(t);
    }
    if (k == kString) data[0]->SetFlowType(TEXT);
    if (k == kBytes) data[0]->SetFlowType(ARRAY);
    ValArray = TArrTerm(*this, ArrayField(*this, "data array"), osc, false, osc)
                   .Unbounded()
                   .NoSave()
                   .Id(idOscSendDataArray)
                   .Direct();
    // The buffer's size is also the upper limit for a packet, since BuildPacket does not enlarge
    // it.
    OscPacket.assign(k == kBytes ? NetworkSendBytesSize : OscPacketSize, 0);
    // These calls fill the cached values from the controls, which must all exist by now:
    // BuildTypeTag reads the type and packet size, and UpdateFlowType goes through data.
    UpdateOscAddress();
    BuildTypeTag();
    UpdateDestination();
    UpdateFlowType();
    SendOSCMode = k != kBytes;
    // Holds the last built value of each inlet. The entries start with length 0.
    OldEvt.resize(size_t(NbDataMax));
    for (TEVT& e : OldEvt)
        e.create(this, 0);
}

// Takes the terminals away from "send" and "data array" in a grid. They are looked up by caption
// because the index of "data array" depends on the number of data inlets.
void TpgNetwork_OSC_Send::CreateControlsGrid() {
    for (TuFader* f : {static_cast<TuFader*>(send), ValArray})
        if (const int32_t i = findFaderIndexByCaption(f->GetCaption()); i >= 0)
            re_registerControl(i, f, false, false, false);
    ValArray->DontNeedSave = LongBoolTrue;
}

void TpgNetwork_OSC_Send::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0 ||
        (WParam != idAddress && WParam != idHost && WParam != idPort && WParam != idBroadcast &&
         WParam != idType && WParam != idPacketSize && WParam != idOscSendDataArray)) {
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // The cached strings are changed under the guard because Process and BuildPacket read them.
    TModuleEditGuard g(this);
    if (WParam == idAddress) UpdateOscAddress();
    if (WParam == idHost || WParam == idPort || WParam == idBroadcast) UpdateDestination();
    // Type and count both shape the tag string, which needs one character per value written.
    if (WParam == idType || WParam == idPacketSize) {
        UpdateFlowType();
        BuildTypeTag();
    }
    if (WParam == idOscSendDataArray) SpreadDataArray();
}

void TpgNetwork_OSC_Send::UpdateOscAddress() {
    OscAddress = CutUtf8(address->EVT->GetText(), OscMaxString);
}

void TpgNetwork_OSC_Send::UpdateDestination() {
    CurrentPort = int32_t(std::nearbyint(port->EVT->GetValue()));
    CurrentHost = IP->EVT->GetText();
}

// NaN is tested before the conversion to an integer. With 16 inlets, 300 gives 16 and -4 gives 0.
int32_t TpgNetwork_OSC_Send::CurrentPacketSize() const {
    // A wire may bring any number: never more values than data inlets.
    const float v = PacketSize->EVT->GetValue();
    return std::isnan(v) ? 0 : std::clamp(int32_t(std::nearbyint(v)), 0, NbDataMax);
}

// Three float values give ",fff". An item number outside the list falls back to 'f', in step with
// the fallback in UpdateFlowType and the default case in BuildPacket.
void TpgNetwork_OSC_Send::BuildTypeTag() {
    const int32_t t = DataType->getItemIndex();
    const char c = t >= 0 && t < 5 ? TypeChars[t] : 'f';
    // All 255 type characters are kept: the tag string grows past 255.
    OscTypeTag = "," + std::string(size_t(CurrentPacketSize()), c);
}

void TpgNetwork_OSC_Send::UpdateFlowType() {
    const int32_t t = DataType->getItemIndex();
    const uint32_t flow = t >= 0 && t < 5 ? TypeFlows[t] : DATA_FLOAT;
    for (TuFader* d : data)
        d->SetFlowType(flow);
}

// Sets the packet size from the array as well as the values. With three inlets, an array of five
// sends its first three values, and an array of two sets the size to 2 and the third inlet to 0.
// Values are copied as raw 4-byte cells, so their bits stay unchanged even where they are not
// ordinary numbers.
void TpgNetwork_OSC_Send::SpreadDataArray() {
    const TEVT& a = *ValArray->EVT;
    const int32_t n = std::min(std::max(a.Flen, 0), NbDataMax);
    PacketSize->SetValueNoCallBack(float(n));
    for (int32_t i = 0; i < NbDataMax; ++i) {
        TEVT& e = *data[size_t(i)]->EVT;
        e.setLen(1);
        if (i < n)
            std::memcpy(&e.Pvalue[0], &a.Pvalue[i], 4);
        else
            e.Pvalue[0] = 0;
    }
    // The size was set without a callback, so the tag has to be rebuilt here.
    BuildTypeTag();
}

// Returns the number of bytes written to OscPacket. Zero means an empty array in bytes mode, and a
// message that did not fit in OSC mode.
size_t TpgNetwork_OSC_Send::BuildPacket() {
    const int32_t n = CurrentPacketSize();
    if (!SendOSCMode) {
        const TEVT& e = *data[0]->EVT;
        const size_t len = std::min(size_t(std::max(e.Flen, 0)), OscPacket.size());
        for (size_t j = 0; j < len; ++j) {
            const float v = e.Pvalue[j];
            // Limits before rounding, so 300 becomes 255 and -5 becomes 0.
            OscPacket[j] = std::isnan(v) ? 0 : uint8_t(std::nearbyint(std::clamp(v, 0.0f, 255.0f)));
        }
        e.copyto(OldEvt[0]);
        return len;
    }
    // The outgoing translator may rewrite the address and rescale the numbers.
    const TuOscTranslator* translator = OscOutTranslator();
    // Starts from the untranslated address each time, so that a translation is never applied on
    // top of an earlier one.
    TranslatedOscAddress = OscAddress;
    const int32_t rule = translator ? translator->TranslateOutMessageAndGetRecIndex(TranslatedOscAddress) : -1;
    // Used for integers and floats alone; blobs, strings and colors are written unscaled. For
    // integers the scaling comes before the truncation.
    const auto scaled = [&](float v, int32_t i) {
        if (translator) translator->ChangeScaleOut(v, rule, i);
        return v;
    };
    TOscWriter w(OscPacket.data(), OscPacket.size());
    w.String(TranslatedOscAddress);
    w.String(OscTypeTag);
    const int32_t t = DataType->getItemIndex();
    for (int32_t i = 0; i < n && w.Ok(); ++i) {
        const TEVT& e = *data[size_t(i)]->EVT;
        e.copyto(OldEvt[size_t(i)]);
        switch (t) {
        case 0:
            w.U32(uint32_t(TruncToInt32(scaled(e.GetValue(), i))));
            break;
        case 2: {
            // A blob: its byte count, then the elements as floats. An empty
            // array still writes its count, so the message stays readable.
            const int32_t len = std::max(e.Flen, 0);
            // The count is in bytes, four per element: three elements give 12.
            w.U32(uint32_t(len) * 4);
            for (int32_t j = 0; j < len && w.Ok(); ++j)
                w.U32(e.RawCell(j));
            break;
        }
        case 3:
            w.String(CutUtf8(e.GetText(), OscMaxString));
            break;
        case 4:
            // The color travels as the cell's raw bits; an empty inlet sends 0.
            w.U32(e.Flen > 0 ? e.RawCell(0) : 0);
            break;
        default:
            w.U32(std::bit_cast<uint32_t>(scaled(e.GetValue(), i)));
        }
    }
    // A message that overran the buffer is reported as 0, so a truncated one is not queued.
    return w.Ok() ? w.Size() : 0;
}

// One flag serves all the warnings, so after the first one the others stay silent too. It is
// cleared when a packet is built or when "send" goes off.
void TpgNetwork_OSC_Send::WarnOnce(const std::string& AText) {
    if (FWarned) return;
    FWarned = true;
    TraceWarning(AText);
}

void TpgNetwork_OSC_Send::Process() {
    try {
        if (KioskPolicy.ModeNoOSC.IsOn()) return;
        const float s = send->EVT->GetValue();
        const bool grid = send->GetIsInGrid();
        const int32_t n = SendOSCMode ? CurrentPacketSize() : 1;
        bool changed = false;
        // Changes are looked for when "send" was already on, or in a grid; on the rising edge the
        // packet is due anyway. The loop stops at the first difference.
        if (grid || (s >= 1 && OldSend == 1))
            for (int32_t i = 0; i < n && !changed; ++i)
                changed = !data[size_t(i)]->EVT->Compare(OldEvt[size_t(i)]);
        // Sends when "send" goes from 0 to on, when a value changed while it stays on, or on every
        // call in a grid.
        if (s >= 1 && (OldSend == 0 || changed || grid)) {
            if (!NetworkPolicy.NetworkActive.IsOn()) {
                // Retried every block while "send" stays on, traced once.
                WarnOnce(tarvo::Translate("warning_network_inactivated"));
                // Returning here skips the update of OldSend, and OldEvt is not touched either.
                // The edge or the change is therefore seen again in the next block, which is what
                // keeps the packet pending.
                return;
            }
            if (OscServersOpen().load(std::memory_order_acquire) <= 0) {
                // Nothing would carry the packet: kept pending like the above.
                WarnOnce(tarvo::Translate("warning_network_no_server"));
                return;
            }
            const size_t len = BuildPacket();
            // A length of 0 in bytes mode is just an empty array, so nothing is sent and no
            // warning appears.
            if (len == 0 && SendOSCMode) {
                WarnOnce(tarvo::Translate("warning_osc_message_too_long") + " " + OscAddress + " (" +
                         std::to_string(OscPacket.size()) + ")");
            } else if (len > 0) {
                FWarned = false;
                if (NetworkPolicy.OSCTraceOut.IsOn())
                    TraceToPanel(SendOSCMode ? "OSC out " + CurrentHost + ":" + std::to_string(CurrentPort) +
                                                   " " + TranslatedOscAddress + " " + OscTypeTag
                                             : "Byte out " + CurrentHost + ":" + std::to_string(CurrentPort) +
                                                   " size=" + std::to_string(len),
                                 false, tmTraceOnly);
                TOSCPaketToSend p;
                // Copies just the part in use, because the buffer is larger and will be
                // overwritten by the next packet.
                p.bytes.assign(OscPacket.begin(), OscPacket.begin() + std::ptrdiff_t(len));
                p.broadcast = Broadcast->IsOn();
                p.DestHost = CurrentHost;
                p.DestPort = uint16_t(CurrentPort);
                if (TGFlQueue<TOSCPaketToSend>* q = NetworkPolicy.OSCOutQueue) q->push(p);
                ++SentCount;
            }
        }
        // Switching "send" off rearms the warning, so the next attempt can report a problem again.
        if (s < 1) FWarned = false;
        OldSend = s;
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "Process", GetCaption(), E);
    }
}

// Sets "send" without its callback and runs Process at once, so the packet is handled within this
// call. Because a grid needs no edge, repeated activations send again even with unchanged values.
void TpgNetwork_OSC_Send::ActivateGrid() {
    send->SetValueNoCallBack(1);
    Process();
}

void OscSendKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_OSC_Send>(Out, {277, "TpgNetwork_OSC_Send", "OSC Send", "Network"});
    AddKind<TpgNetwork_OSC_Send_String>(Out, {168, "TpgNetwork_OSC_Send_String", "OSC Send String", "Network"});
    AddKind<TpgNetwork_Send_Bytes>(Out, {170, "TpgNetwork_Send_Bytes", "Network Send Bytes", "Network"});
}

} // namespace tarvo

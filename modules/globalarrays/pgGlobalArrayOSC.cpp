// The OSC module of a data array: changed groups of T values leave as OSC
// messages to a host and port; received messages whose address starts with
// the module's address write the array from the element their trailing
// number names.
//
// Threads: everything runs on the patch thread. A send is encoded there from
// the block's values (so one message never mixes two blocks) and queued on
// the OSC send queue, whose thread does the network work. Addresses of any
// group are built on demand.
#include <algorithm>
#include <bit>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uOscPackets.h"
#include "core/model/uRingQueue.h"
#include "core/model/uSharedRecords.h"
#include "modules/globalarrays/pgGlobalArrayOSC.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

namespace {

// Process drives both directions on each run. It first serves the two resend buttons, then
// compares the array (newEvt) with the copy kept from the last change (oldEvt) and passes changed
// groups to SendGroup, and last lets ProcessReceivedOsc hand matching messages to Store. The
// directions meet in lastReceivedHostPort and lastReceivedHostTime, which Store fills and the
// sending loop reads, so that a received value is not echoed straight back. CallBack keeps the
// cached address and host strings in step with their fields.
constexpr intptr_t idOscAddress = 0xABA01, idOscHost = 0xABA02, idOscPort = 0xABA03;

// Each cell of such a switch belongs to one group of elements. Length 0 is allowed, so the cells
// are read through SwitchAt and AnyOn, which take a missing cell as off.
TuSwitch* ArraySwitch(TuModule& M, const char* ACaption) {
    TuSwitch* s = RightLed(M, ACaption);
    M.registerControl(s, true, false, false);
    s->AllowZeroLenAsInput = LongBoolTrue;
    s->canBeArray = true;
    return s;
}

// Element g of a switch array, 0 when missing.
float SwitchAt(const TuSwitch* s, int32_t g) {
    const TEVT& e = *s->EVT;
    return g >= 0 && g < e.Flen ? e.Pvalue[g] : 0.0f;
}

// A cell counts as on from 1 upward, so 0.5 is off, and an empty switch is off as a whole.
bool AnyOn(const TuSwitch* s) {
    const TEVT& e = *s->EVT;
    for (int32_t i = 0; i < e.Flen; ++i)
        if (e.Pvalue[i] >= 1) return true;
    return false;
}

} // namespace

std::string TpgGlobal_Array_Data_OSC::GetCaption() const {
    std::string s = FCaption + " [" + FName + "]";
    if (!ModuleUserName().empty()) s += " (" + ModuleUserName() + ")";
    return s;
}

void TpgGlobal_Array_Data_OSC::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    CreateBasicControls();
    oscaddress = TuFader::CreateTextField(this, "address", "/tarvo/", 0, 0);
    registerControl(oscaddress, true, false, true);
    // This id leads an edit of the field to BuildOscAddresses in CallBack; the host and port ids
    // below do the same for BuildOscHostPort.
    oscaddress->CallBackID = idOscAddress;
    dataType = ComboBox(*this, "type", {"float (f)", "integer (i)", "trigger (i)"});
    registerControl(dataType, true, false, false);
    dataType->ForceItemIndexNoCallBack(0);
    OSCtagSize = TArrTerm(*this, IntSlider(*this, "OSC tag size"), true, false, false)
                     .Range(1, 255)
                     .ValueDefault(1)
                     .SavedAs("expected OSC tag size");
    receiveActive = ArraySwitch(*this, "receive OSC active");
    SetSeparator(receiveActive, true, "receive");
    isPair = ArraySwitch(*this, "is a pair");
    baseIndex = TArrTerm(*this, IntSlider(*this, "base index"), true, false, false).Range(0, 16383);
    dataReceived = TriggerLed(*this, "data received");
    registerControlNoCallBack(dataReceived, false, true, true);
    indexReceived = TArrTerm(*this, ArrayField(*this, "index received", "%.0f"), false, true)
                        .Range(0, 16383)
                        .NoSave()
                        .NoCallBack();
    valuesReceived =
        TArrTerm(*this, ArrayField(*this, "values received"), false, true).Unbounded().NoSave().NoCallBack();
    sendActive = ArraySwitch(*this, "send OSC active");
    SetSeparator(sendActive, true, "send");
    forceResendAll = Button(*this, "resend all");
    registerControlNoCallBack(forceResendAll, true, false, false);
    forceResendOnlyActive = Button(*this, "resend all active");
    registerControlNoCallBack(forceResendOnlyActive, true, false, false);
    oscsendhost = TuFader::CreateTextField(this, "host", "127.0.0.1", 0, 0);
    registerControl(oscsendhost, true, false, false);
    oscsendhost->CallBackID = idOscHost;
    oscsendport = TArrTerm(*this, IntSlider(*this, "host port"), true, false, false)
                      .Range(1, 65535)
                      .ValueDefault(2002)
                      .Id(idOscPort);
    oscbroadcast = RightLed(*this, "broadcast");
    registerControl(oscbroadcast, true, false, false);
    newEvt.create(this, 1);
    oldEvt.create(this, 1);
    SetZeros(newEvt, 1);
    SetZeros(oldEvt, 1);
    // Indexed by group, with one entry to spare because ProcessReceivedOsc lets a group number
    // equal to GlobalArrayMaxValues through. The start time of -1e300 makes a group that never
    // received look long past its last reception, so the echo guard does not hold back its first
    // send.
    lastReceivedHostPort.assign(size_t(GlobalArrayMaxValues) + 1, std::string());
    lastReceivedHostTime.assign(size_t(GlobalArrayMaxValues) + 1, -1e300);
    // Both builders read the controls made above, so they have to come last.
    BuildOscAddresses();
    BuildOscHostPort();
}

void TpgGlobal_Array_Data_OSC::CreateSettings() {
    TpgGlobal_Array_Common::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "scaling", 0);
    // Applies in both directions: 0.25 in the array leaves as 0.75, and a received 0.75 is stored
    // as 0.25. The trigger type ignores it.
    AddLineLongBool(t, &inverseValue, "inverse value (1-value)");
}

void TpgGlobal_Array_Data_OSC::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idOscAddress) {
        TModuleEditGuard g(this);
        BuildOscAddresses();
    } else if (LParam == 0 && (WParam == idOscHost || WParam == idOscPort)) {
        TModuleEditGuard g(this);
        BuildOscHostPort();
    } else {
        TpgGlobal_Array_Common::CallBack(Sender, Msg, WParam, LParam);
    }
}

// Keeps two forms: "/tarvo/" is the prefix for group addresses, and "/tarvo" lets a message
// without the final slash match too. One slash at most is removed, and an empty text stays empty.
void TpgGlobal_Array_Data_OSC::BuildOscAddresses() {
    addrstr = oscaddress->EVT->GetText();
    addrrawstrwithoutslash = addrstr;
    if (!addrrawstrwithoutslash.empty() && addrrawstrwithoutslash.back() == '/')
        addrrawstrwithoutslash.pop_back();
}

std::string TpgGlobal_Array_Data_OSC::GroupAddress(int32_t g) const {
    return addrstr + std::to_string(g + 1);
}

// The "host:port" form must stay the same as the one Store builds from a sender, because Process
// compares the two as plain text.
void TpgGlobal_Array_Data_OSC::BuildOscHostPort() {
    hoststr = oscsendhost->EVT->GetText();
    hostPortstr = hoststr + ":" + std::to_string(int32_t(oscsendport->EVT->GetValue()));
}

int32_t TpgGlobal_Array_Data_OSC::Type() const {
    return std::clamp(dataType->getItemIndex(), 0, 2);
}

// Never below 1, because the result is used as a divisor.
int32_t TpgGlobal_Array_Data_OSC::TagSize() const {
    return std::max(1, int32_t(OSCtagSize->EVT->GetValue()));
}

// Encodes group g from newEvt, not from the registry, so newEvt has to hold the wanted block
// before the call.
void TpgGlobal_Array_Data_OSC::SendGroup(int32_t g) {
    const int32_t T = TagSize();
    const int32_t n = newEvt.Flen;
    // The product is taken in 64 bits so that a large g cannot overflow before it is rejected.
    if (g < 0 || int64_t(g) * T >= n) return;
    const int32_t type = Type();
    values.clear();
    // The last group may be short: with 5 elements and a tag size of 2, group 2 carries one value.
    for (int32_t j = 0; j < T && g * T + j < n; ++j) {
        const float v = newEvt.Pvalue[g * T + j];
        // A trigger leaves as 1 whatever the cell holds.
        values.push_back(type == 2 ? 1.0f : inverseValue ? 1 - v : v);
    }
    // When one group covers the whole array the address goes out without a number. With 4
    // elements, a tag size of 4 gives "/tarvo/", while a tag size of 1 gives "/tarvo/1" to
    // "/tarvo/4".
    const std::string address = n == T ? addrstr : GroupAddress(g);
    TOSCPaketToSend p;
    p.bytes = OscEncode(address, values.data(), int32_t(values.size()), type != 0);
    if (p.bytes.empty()) return; // too many values for one message
    p.broadcast = oscbroadcast->EVT->GetValue() >= 1;
    p.DestHost = hoststr;
    // Clamped before the cast, so an out-of-range port cannot wrap around in 16 bits.
    p.DestPort = uint16_t(std::clamp(int32_t(oscsendport->EVT->GetValue()), 1, 65535));
    if (TGFlQueue<TOSCPaketToSend>* q = NetworkPolicy.OSCOutQueue) q->push(p);
    ++SentCount;
}

// Skips the comparison with oldEvt and the echo guard, so unchanged groups go out as well.
void TpgGlobal_Array_Data_OSC::Resend(bool AOnlyActive) {
    if (Patch() && !Patch()->PatchIsRunning()) globalArrayGetAll(FName, FHash, FbusIndex, newEvt);
    const int32_t T = TagSize();
    for (int32_t g = 0; int64_t(g) * T < newEvt.Flen; ++g)
        if (!AOnlyActive || SwitchAt(sendActive, g) == 1) SendGroup(g);
}

void TpgGlobal_Array_Data_OSC::Process() {
    if (forceResendAll->EVT->GetValue() == 1) {
        Resend(false);
        // Cleared without a callback once served, so one press gives one resend.
        forceResendAll->SetValueNoCallBack(0);
    }
    if (forceResendOnlyActive->EVT->GetValue() == 1) {
        Resend(true);
        forceResendOnlyActive->SetValueNoCallBack(0);
    }
    const double now = TarvoSettings.EngineTickCountMs;
    // Sending comes before receiving: a value stored by this run is compared in the next one, when
    // its sender and time are already noted.
    if (AnyOn(sendActive)) {
        globalArrayGetAll(FName, FHash, FbusIndex, newEvt);
        if (!newEvt.Compare(oldEvt)) {
            const int32_t T = TagSize();
            // The bound also keeps g inside the lastReceived lists, which are sized from
            // GlobalArrayMaxValues.
            const int32_t n = std::min(newEvt.Flen, GlobalArrayMaxValues);
            int32_t last = -1;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t g = i / T;
                if (SwitchAt(sendActive, g) < 1) continue;
                // Elements past the end of the old copy count as changed, so a grown array sends
                // its new part.
                if (i < oldEvt.Flen && newEvt.Pvalue[i] == oldEvt.Pvalue[i]) continue;
                std::string& from = lastReceivedHostPort[size_t(g)];
                // A group goes out once per run however many of its elements changed; as i only
                // rises, remembering the last group sent is enough. It must also differ in sender
                // from the target and have received nothing for more than 500 ms: a group received
                // at 10000 is still held at 10500.
                if (g != last && hostPortstr != from &&
                    now - lastReceivedHostTime[size_t(g)] > OscEchoGuardMs) {
                    SendGroup(g);
                    last = g;
                }
                from.clear();
            }
            // The whole block is taken over, including groups that were held back, so the next
            // comparison starts from the present values.
            newEvt.copyto(oldEvt);
        }
    }
    if (AnyOn(receiveActive)) ProcessReceivedOsc(now);
}

void TpgGlobal_Array_Data_OSC::ProcessReceivedOsc(double now) {
    // Triggers that Store set to 1 in the previous run go back to 0 here. This and the clearing of
    // the indicators stand before the early return, so they happen even when no packet came in.
    for (int32_t e : triggerOFFList)
        globalArraySetValue(FName, FHash, FbusIndex, e, 0, true, true);
    triggerOFFList.clear();
    dataReceived->EVT->setLen(1);
    dataReceived->EVT->Pvalue[0] = 0;
    indexReceived->EVT->setLen(0);
    valuesReceived->EVT->setLen(0);
    TOscInRing& ring = OscInRing();
    if (PacketCounter == ring.Counter()) return;
    // Entries are copied out under the ring's lock and applied after it.
    taken.clear();
    ring.Walk(ReadPosition, [&](TTarvoOscMessage& m) {
        // A message stamped at an earlier engine time is passed over. One stamped at this same
        // time is still accepted, so taking it here does not hide it from another reader using the
        // same test in this tick.
        if (m.handledTime < now || m.values.empty()) return;
        const bool ours =
            m.address.compare(0, addrstr.size(), addrstr) == 0 || m.address == addrrawstrwithoutslash;
        // An empty address would be a prefix of every message, so it matches nothing instead.
        if (!ours || addrstr.empty()) return;
        m.handledTime = now;
        taken.push_back(m);
    });
    const int32_t T = TagSize();
    const int32_t Traw = int32_t(OSCtagSize->EVT->GetValue());
    for (const TTarvoOscMessage& m : taken) {
        std::string a = m.address;
        // Lets "/tarvo/3/" read as 3.
        if (a.size() > 1 && a.back() == '/') a.pop_back();
        size_t d = a.size();
        while (d > 1 && a[d - 1] >= '0' && a[d - 1] <= '9')
            --d;
        int64_t num = 0;
        // The digits count only as a whole last segment: "/tarvo/3" gives 3, but "/tarvo/x3" gives
        // 0 and falls to the base index.
        if (d < a.size() && a[d - 1] == '/') {
            // Stops adding digits once the number reaches 1000000, so a long digit string cannot
            // overflow.
            for (size_t k = d; k < a.size() && num < 1000000; ++k)
                num = num * 10 + (a[k] - '0');
        }
        // Numbers count from 1: "/tarvo/3" with a tag size of 2 starts at element (3 - 1) * 2 = 4.
        // A missing number or 0 takes the base index, which counts from 0.
        const int64_t b = num > 0 ? (num - 1) * Traw : int64_t(baseIndex->EVT->GetValue());
        for (size_t j = 0; j < m.values.size(); ++j) {
            const int64_t g = (b + int64_t(j)) / T;
            if (g < 0 || g > GlobalArrayMaxValues) continue;
            if (SwitchAt(receiveActive, int32_t(g)) == 1) Store(int32_t(g), int32_t(j), m, now);
            // A pair repeats the value in the following group. Only the switches of g decide this;
            // the receive switch of g + 1 is not asked.
            if (SwitchAt(isPair, int32_t(g)) == 1 && SwitchAt(receiveActive, int32_t(g)) == 1)
                Store(int32_t(g) + 1, int32_t(j), m, now);
        }
    }
    if (dataReceived->EVT->GetValue() >= 1) dataReceived->Flash();
    PacketCounter = ring.Counter();
}

void TpgGlobal_Array_Data_OSC::Store(int32_t g, int32_t j, const TTarvoOscMessage& m, double now) {
    const int64_t e = int64_t(g) * TagSize() + j;
    if (e < 0 || e >= GlobalArrayMaxValues || g > GlobalArrayMaxValues) return;
    float v = m.values[size_t(j)];
    if (Type() == 2) {
        // Only an exact 1 fires. The element is remembered so that the next ProcessReceivedOsc can
        // write the 0; other values change nothing in the array but still show as received.
        if (v == 1) {
            triggerOFFList.push_back(int32_t(e));
            globalArraySetValue(FName, FHash, FbusIndex, int32_t(e), std::bit_cast<uint32_t>(1.0f), true,
                                true);
        }
    } else {
        if (inverseValue) v = 1 - v;
        // The registry takes raw 32-bit cells, so the float's bit pattern is passed, not a
        // converted number.
        globalArraySetValue(FName, FHash, FbusIndex, int32_t(e), std::bit_cast<uint32_t>(v), true, true);
    }
    dataReceived->EVT->Pvalue[0] = 1;
    TEVT& ir = *indexReceived->EVT;
    TEVT& vr = *valuesReceived->EVT;
    ir.setLen(ir.Flen + 1);
    // Shows the group, counted from 0, not the element.
    ir.Pvalue[ir.Flen - 1] = float(g);
    vr.setLen(vr.Flen + 1);
    vr.Pvalue[vr.Flen - 1] = v;
    // Noted per group for the echo guard in Process.
    lastReceivedHostPort[size_t(g)] = m.senderIP + ":" + std::to_string(m.senderPort);
    lastReceivedHostTime[size_t(g)] = now;
}

void GlobalArrayOSCKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgGlobal_Array_Data_OSC>(Out, {770, "TpgGlobal_Array_Data_OSC", "GA Data OSC", "Global Arrays"});
}

} // namespace tarvo

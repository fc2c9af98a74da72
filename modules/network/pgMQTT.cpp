/*
 * Connects a patch module to an MQTT broker through TMqttClient. Outgoing, doConnect and doPublish
 * copy the control values under TModuleEditGuard, release it and then call the client. Incoming,
 * OnMessage puts a packet into Incoming, Process takes it out and Deliver writes it to a topic's
 * slot, then passes it on through QueueAllOut to the shared outlets. Subscriptions are made from
 * OnStatus each time a connection is reported, using the copy of the topic text kept under
 * FTopicsLock. CreateControls has to run first, since it makes both the controls and the client.
 */
#include "modules/network/pgMQTT.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleEditGuard.h"
#include "platform/net/uMqttClient.h"

namespace tarvo {

namespace {

// Indexed by the status that OnStatus receives. It reads entries 1 to 8, so a new text needs its
// range test widened as well.
const char* const StatusTexts[] = {"",
                                   "MQTT the connection is rejected : Invalid Protocol Version",
                                   "MQTT the connection is rejected : Invalid Identifier",
                                   "MQTT the connection is rejected : Server Unavailable",
                                   "MQTT the connection is rejected : Invalid Credentials",
                                   "MQTT the connection is rejected Client Not Authorized",
                                   "MQTT the connection with the broker is lost",
                                   "MQTT The client is trying to connect to the broker",
                                   "MQTT The client is trying to reconnect to the broker",
                                   ""};

// Two new modules must not share an ID: the broker would throw each off in turn.
std::string NewClientID() {
    // Eight hex digits and the closing null take 9 of the 16 bytes; a draw of 0xBEEF gives
    // "Tarvo-0000beef".
    std::random_device rd;
    char s[16];
    std::snprintf(s, sizeof s, "%08x", unsigned(rd()));
    return std::string("Tarvo-") + s;
}

bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        // The lead byte gives the length of the sequence: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte such as 0x80 in lead position matches no pattern and gives 0, which
        // fails the text. The length test after it keeps the inner loop inside the string when a
        // sequence is cut off.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The payload as text: UTF-8 when it is, else one character a byte.
void SetPayloadText(TEVT& E, const std::string& P) {
    if (IsUtf8(P))
        E.SetText(P);
    else
        E.SetBytes(TByteArray(P.begin(), P.end()));
}

// The cells of the text event (one value a character code) into an array outlet.
void CopyCells(const TEVT& From, TEVT& To) {
    // A negative length counts as empty. The target is sized before the copy, and nothing is
    // copied for zero cells, so Pvalue is not touched then.
    const int32_t n = std::max(From.Flen, 0);
    To.setLen(n);
    if (n > 0) std::memcpy(To.Pvalue, From.Pvalue, size_t(n) * sizeof(float));
}

// Registered without a callback: an edit starts nothing, and the value is read when a connect or
// publish runs.
TuFader* Text(TuModule& M, const std::string& Capt, const std::string& Value, bool In) {
    TuFader* f = TuFader::CreateTextField(&M, Capt, Value, 0, 0);
    TArrTerm(M, f, In, !In).NoCallBack();
    return f;
}

TuSwitch* HiddenLed(TuModule& M, const std::string& Capt, bool AOn) {
    TuSwitch* s = RightLed(M, Capt);
    M.registerControl(s, true, false, false);
    // No case in CallBack matches -1, so toggling the switch has no action of its own; doConnect,
    // doPublish or LoadData reads it when needed. "clean session" replaces this ID after creation.
    s->CallBackID = -1;
    s->SetValueNoCallBack(AOn ? 1 : 0);
    s->DefaultValue = AOn ? 1 : 0;
    return s;
}

} // namespace

TpgNetwork_MQTT_Client::~TpgNetwork_MQTT_Client() {
    // The network thread ends before the controls it reads go, and before
    // the field its callbacks read through is cleared.
    if (MQTTClient) MQTTClient->Disconnect();
    MQTTClient.reset();
}

// The two counts are told apart by the last argument, which has to agree with the AnsweredCount
// calls in CreateControls.
void TpgNetwork_MQTT_Client::onQuery() {
    AskCount("MQTT Client", "Number of publish max", 0, MqttMaxSlots, 2);
    AskCount("MQTT Client", "Number of subscriptions max", 0, MqttMaxSlots, 2, true);
}

bool TpgNetwork_MQTT_Client::On(const TuSwitch* S) const {
    return S && S->EVT->GetValue() != 0;
}

void TpgNetwork_MQTT_Client::CreateControls() {
    nbPublish = AnsweredCount(0, MqttMaxSlots, 2);
    nbTopicOut = AnsweredCount(0, MqttMaxSlots, 2, true);
    // A rebuild runs this again: the lists hold only the controls made now.
    for (auto* l : {&topicPublish, &payloadPublish, &topicOut, &outString, &outBytes})
        l->clear();
    QoS.clear();
    retain.clear();
    receive.clear();
    Begin(true);
    SetBackColor(Palette(clNetworkModuleColor));
    host = Text(*this, "broker host", "localhost", true);
    port = TArrTerm(*this, IntSlider(*this, "broker port"), true, false)
               .Range(1, 65535)
               .ValueDefault(1883)
               .NoCallBack();
    clientID = Text(*this, "client ID", NewClientID(), true);
    userName = Text(*this, "user name", "", true);
    SetSeparator(userName, true, "credential");
    password = Text(*this, "password", "", true);
    // The field displays ValueText in place of its content, while doConnect still reads the real
    // password from EVT.
    password->ExtrernalDisplayText = LongBoolTrue;
    password->ValueText = "********";
    connect = AsyncButton(*this, "connect", idMqttConnect);
    SetSeparator(connect, true, "connexion");
    disconnect = AsyncButton(*this, "disconnect", idMqttDisconnect);
    connected = TriggerLed(*this, "connected");
    registerControlNoCallBack(connected, false, true, true);
    connected->DontNeedSave = LongBoolTrue;
    keepAlive = HiddenLed(*this, "keep alive", true);
    autoReconnect = HiddenLed(*this, "auto reconnect", true);
    autoConnectAtStartup = HiddenLed(*this, "auto connect at startup", false);
    traceout = HiddenLed(*this, "trace data", true);
    cleanSession = HiddenLed(*this, "clean session", true);
    // Toggling "clean session" asks for a new connection, as the setting is handed over in
    // Connect. The handler is moved to the asynchronous callback and the ordinary one emptied, so
    // that one toggle does not go through both.
    cleanSession->CallBackID = idMqttConnect;
    cleanSession->AsyncCallBackProc = cleanSession->CallBackProc;
    cleanSession->CallBackProc = {};
    TLS = HiddenLed(*this, "TLS", false);
    for (int32_t i = 1; i <= nbPublish; ++i) {
        const std::string n = std::to_string(i);
        topicPublish.push_back(Text(*this, "topic publish " + n, "tarvo/value", true));
        SetSeparator(topicPublish.back(), true, "publish " + n);
        payloadPublish.push_back(Text(*this, "payload " + n, "", true));
        TuListBox* q = ComboBox(*this, "QoS " + n, {"at most once", "at least once", "exactly once"});
        registerControl(q, true, false, false);
        // Item 1 is "at least once". The item index is sent as the MQTT QoS level, so the three
        // items must stay in the order 0, 1, 2.
        q->ForceItemIndexNoCallBack(1);
        q->CallBackID = -1;
        QoS.push_back(q);
        retain.push_back(HiddenLed(*this, "retain " + n, false));
    }
    publish = AsyncButton(*this, "publish", idMqttPublish);
    if (nbTopicOut > 0) {
        topicSuscribe =
            TuFader::CreateTextField(this, "topics to subscribe", "\"dev/#\",\"sensor/+/temperature\"", 0, 0);
        TArrTerm(*this, topicSuscribe, true, false).Sep("subscription").Id(idMqttTopics);
        // SubscribeAll runs on the network thread and reads this copy instead of the control. No
        // client exists yet at a first creation, so the lock is not needed here.
        FTopicsText = topicSuscribe->EVT->GetText();
        clearout = Button(*this, "clear all out");
        registerControl(clearout, true, false, false);
        clearout->CallBackID = idMqttClearAllOut;
        for (int32_t i = 1; i <= nbTopicOut; ++i) {
            const std::string n = std::to_string(i);
            TuSwitch* r = TriggerLed(*this, "receive " + n);
            registerControlNoCallBack(r, false, true, true);
            r->DontNeedSave = LongBoolTrue;
            SetSeparator(r, true, "output " + n);
            receive.push_back(r);
            // Unlike the payload outlets, the topic is not excluded from saving: LoadData reads it
            // back to give each topic its former slot.
            topicOut.push_back(Text(*this, "topic out " + n, "", false));
            outString.push_back(Text(*this, "payload string " + n, "", false));
            outString.back()->DontNeedSave = LongBoolTrue;
            outBytes.push_back(TArrTerm(*this, ArrayField(*this, "payload bytes " + n), false, true)
                                   .Unbounded()
                                   .NoSave()
                                   .NoCallBack());
        }
        allreceive = TriggerLed(*this, "all receives");
        registerControlNoCallBack(allreceive, false, true, true);
        allreceive->DontNeedSave = LongBoolTrue;
        SetSeparator(allreceive, true, "all outputs");
        alltopicOut = Text(*this, "all topics out", "", false);
        alloutString = Text(*this, "all payload strings", "", false);
        alloutBytes = TArrTerm(*this, ArrayField(*this, "all payloads bytes"), false, true)
                          .Unbounded()
                          .NoSave()
                          .NoCallBack();
    }
    // One name per slot, empty meaning free. The length must match nbTopicOut, since the slot
    // search indexes it without a check.
    topicOutNames.assign(size_t(nbTopicOut), "");
    MQTTClient = std::make_unique<TMqttClient>();
    // Both callbacks capture this and run on the client's network thread, which is why the
    // destructor disconnects and drops the client before the members go.
    MQTTClient->OnStatus = [this](bool c, int32_t s) { OnStatus(c, s); };
    MQTTClient->OnMessage = [this](int32_t id, const std::string& t, const uint8_t* d, size_t n) {
        OnMessage(id, t, d, n);
    };
}

// The LParam of 0 lets the message pass the first test in CallBack. Without an asynchronous queue
// handler the request is dropped.
void TpgNetwork_MQTT_Client::PostAsync(intptr_t AId, int32_t ADelayMs) {
    if (TuMessagesHandler* h = MessagesHandler(qtAsync))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AId, 0, ADelayMs);
}

void TpgNetwork_MQTT_Client::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Messages with an LParam or an ID from ModuleOwnIdLimit up belong to the base class; the rest
    // are the module's own.
    if (LParam != 0 || WParam >= ModuleOwnIdLimit) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idMqttConnect:
        // The button's ID only posts a second ID, so the connection is made 200 ms later on the
        // asynchronous queue, with the control values as they are at that moment.
        PostAsync(idMqttDoConnect, 200);
        break;
    case idMqttDisconnect:
        PostAsync(idMqttDoDisconnect, 200);
        break;
    case idMqttTopics: {
        {
            // The lock ends with this block, before doConnect, because SubscribeAll takes the same
            // mutex when the connection is reported.
            std::lock_guard g(FTopicsLock);
            FTopicsText = topicSuscribe ? topicSuscribe->EVT->GetText() : "";
        }
        // The new filters take effect through a fresh connection, whose status callback
        // subscribes. While disconnected, the stored text simply waits for the next connect.
        if (FConnected) doConnect();
        break;
    }
    case idMqttClearAllOut:
        doClearAllOut();
        break;
    case idMqttPublish:
        doPublish();
        break;
    case idMqttDoConnect:
        doConnect();
        break;
    case idMqttDoDisconnect:
        doDisconnect();
        break;
    default:
        break;
    }
}

void TpgNetwork_MQTT_Client::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgArrayModule::LoadData(AIniFile, nam);
    {
        TModuleEditGuard g(this);
        // Restores which topic owns which slot, so after loading a topic returns to the outlet it
        // had. Without this the slots would be given out again in order of arrival.
        for (int32_t i = 0; i < nbTopicOut; ++i)
            topicOutNames[size_t(i)] = topicOut[size_t(i)]->EVT->GetText();
    }
    {
        std::lock_guard g(FTopicsLock);
        FTopicsText = topicSuscribe ? topicSuscribe->EVT->GetText() : "";
    }
    // The connection is put off by 5 seconds and then takes the same path as the "connect" button.
    if (On(autoConnectAtStartup)) PostAsync(idMqttDoConnect, 5000);
}

// The settings are copied under the guard and Connect is called after its release, so the module
// is not held during network work.
void TpgNetwork_MQTT_Client::doConnect() {
    TMqttSettings s;
    bool clean = true;
    {
        TModuleEditGuard g(this);
        s.ClientID = clientID->EVT->GetText();
        s.Host = host->EVT->GetText();
        // Clamped before the cast: 65536 would wrap to 0 in 16 bits, whereas here it becomes
        // 65535, and 0 becomes 1.
        s.Port = uint16_t(std::clamp(port->EVT->GetIntegerValue(), 1, 65535));
        s.KeepAlive = On(keepAlive);
        s.KeepAliveSeconds = 60;
        s.AutoReconnect = On(autoReconnect);
        s.ReconnectSeconds = ReconnectSeconds;
        s.UserName = userName->EVT->GetText();
        s.Password = password->EVT->GetText();
        s.TLS = On(TLS);
        clean = On(cleanSession);
        // OnMessage reads this copy on the network thread, so a change of "trace data" reaches
        // incoming messages at the next connect. doPublish reads the switch itself and follows at
        // once.
        FTrace = On(traceout);
    }
    std::string error;
    if (!MQTTClient->Connect(s, clean, error)) TraceErrorModule("MQTT connect to " + s.Host, error);
}

void TpgNetwork_MQTT_Client::doDisconnect() {
    MQTTClient->Disconnect();
    // Set here as well, so publishing stops without waiting for a status callback.
    FConnected = false;
}

// Runs on the network thread. The flag is stored first, then the topics are subscribed; this
// happens at every reported connection, so an automatic reconnection gets its subscriptions back
// too. Statuses outside 1 to 8 leave no trace.
void TpgNetwork_MQTT_Client::OnStatus(bool AConnected, int32_t AStatus) {
    FConnected = AConnected;
    if (AConnected) {
        TraceToPanel("MQTT connected", false, tmTraceOnly);
        SubscribeAll();
    } else if (AStatus > 0 && AStatus < 9) {
        TraceToPanel(StatusTexts[AStatus], false, tmTraceOnly);
    }
}

void TpgNetwork_MQTT_Client::SubscribeAll() {
    if (nbTopicOut <= 0) return;
    std::lock_guard g(FTopicsLock);
    // Filters from the previous list are withdrawn first: a broker that keeps the session would go
    // on sending topics since removed from the text. An empty text therefore ends with no
    // subscription from this list.
    for (const std::string& t : LastTopicSL)
        if (!t.empty()) MQTTClient->Unsubscribe(t);
    if (FTopicsText.empty()) return;
    LastTopicSL = SplitCommaText(FTopicsText, true);
    // QoS 0 means messages arrive at most once, whatever level they were published with. The first
    // failure ends the loop, so the filters after it are not subscribed.
    for (const std::string& t : LastTopicSL)
        if (!t.empty() && !MQTTClient->Subscribe(t, 0)) {
            TraceErrorModule("MQTT subscribe", t);
            break;
        }
}

void TpgNetwork_MQTT_Client::doPublish() {
    // While disconnected a publish is discarded, not kept for later.
    if (!FConnected) return;
    struct TOut {
        std::string topic, payload;
        int32_t qos;
        bool retain;
    };
    std::vector<TOut> out;
    bool trace = false;
    {
        TModuleEditGuard g(this);
        for (int32_t i = 0; i < nbPublish; ++i) {
            const std::string t = topicPublish[size_t(i)]->EVT->GetText();
            // A slot without a topic is skipped, but an empty payload is sent; with retain set,
            // MQTT takes that as deleting the retained message.
            if (!t.empty())
                out.push_back({t, payloadPublish[size_t(i)]->EVT->GetText(), QoS[size_t(i)]->getItemIndex(),
                               On(retain[size_t(i)])});
        }
        trace = On(traceout);
    }
    for (const TOut& o : out) {
        // The clamp turns an item index of -1 into QoS 0.
        MQTTClient->Publish(o.topic, o.payload, std::clamp(o.qos, 0, 2), o.retain);
        if (trace) TraceToPanel("MQTT out : " + o.topic + " " + o.payload, false, tmTraceOnly);
    }
}

void TpgNetwork_MQTT_Client::OnMessage(int32_t AId, const std::string& ATopic, const uint8_t* AData,
                                       size_t ASize) {
    // Built with an explicit size, because a payload is binary and may contain null bytes.
    std::string payload(reinterpret_cast<const char*>(AData), ASize);
    if (FTrace)
        TraceToPanel("MQTT in ID " + std::to_string(AId) + ": " + ATopic + " " + payload, false, tmTraceOnly);
    // Without output slots a message has nowhere to go.
    if (nbTopicOut <= 0) return;
    // When no place is free the arriving message is dropped and counted, and the queued ones stay,
    // so the network thread does not wait for the patch.
    if (auto slot = Incoming.getpush()) {
        slot->topic = ATopic;
        slot->payloadString = std::move(payload);
    } else {
        ++DroppedMessages;
    }
}

// Tries three choices in order: the slot that already has the topic, the first free slot, then a
// slot taken over in rotation. With two slots holding a and b and the counter at 0, topic c moves
// it to 1 and gets slot 2; a further topic d moves it to 0 and gets slot 1. The caller records the
// new name, as Deliver does.
int32_t TpgNetwork_MQTT_Client::GetTopicOutIndex(const std::string& ATopic) {
    if (nbTopicOut <= 0) return 0;
    for (int32_t i = 0; i < nbTopicOut; ++i)
        if (topicOutNames[size_t(i)] == ATopic) return i + 1;
    for (int32_t i = 0; i < nbTopicOut; ++i)
        if (topicOutNames[size_t(i)].empty()) return i + 1;
    unresolvedTopicIndexCpt = (unresolvedTopicIndexCpt + 1) % nbTopicOut;
    return unresolvedTopicIndexCpt + 1;
}

void TpgNetwork_MQTT_Client::Deliver(const TAllReceivedPacket& P) {
    // Needs at least one slot: the index would be 0 without any, and subtracting 1 would wrap.
    // Process returns early in that case.
    const size_t i = size_t(GetTopicOutIndex(P.topic) - 1);
    topicOutNames[i] = P.topic;
    topicOut[i]->EVT->SetText(P.topic);
    receive[i]->SetValueNoCallBack(1);
    receive[i]->Flash();
    SetPayloadText(*outString[i]->EVT, P.payloadString);
    // The byte outlet is filled from the cells of the text outlet, so SetPayloadText has to come
    // first.
    CopyCells(*outString[i]->EVT, *outBytes[i]->EVT);
    // A full queue costs the message its turn on the "all" outlets, though its slot already shows
    // it. DroppedMessages counts this case together with losses in OnMessage.
    if (!QueueAllOut.push(P)) ++DroppedMessages;
}

void TpgNetwork_MQTT_Client::Process() {
    connected->SetValueNoCallBack(FConnected ? 1 : 0);
    if (nbTopicOut <= 0) return;
    // Cleared before delivery, so a "receive" light stays on for the one block in which its slot
    // got a message.
    for (int32_t i = 0; i < nbTopicOut; ++i)
        receive[size_t(i)]->SetValueNoCallBack(0);
    // Each slot shows the newest of its topic; the "all" outlets go one a block.
    for (int32_t n = Incoming.length(); n > 0; --n) {
        TAllReceivedPacket p;
        if (!Incoming.pop(p)) break;
        Deliver(p);
    }
    TAllReceivedPacket p;
    // Three messages delivered in one block thus appear on the "all" outlets over three blocks,
    // the first in this one. When the queue is empty the light goes out and the texts keep the
    // last message.
    if (!QueueAllOut.pop(p)) {
        allreceive->SetValueNoCallBack(0);
        return;
    }
    alltopicOut->EVT->SetText(p.topic);
    SetPayloadText(*alloutString->EVT, p.payloadString);
    CopyCells(*alloutString->EVT, *alloutBytes->EVT);
    allreceive->SetValueNoCallBack(1);
    allreceive->Flash();
}

// Emptying the names frees the slots, so the next topics are assigned from slot 1 again. The guard
// is needed because Process uses the same names and queue on the patch thread. Packets still in
// Incoming are kept and delivered afterwards.
void TpgNetwork_MQTT_Client::doClearAllOut() {
    TModuleEditGuard g(this);
    for (int32_t i = 0; i < nbTopicOut; ++i) {
        topicOut[size_t(i)]->EVT->setLen(0);
        outString[size_t(i)]->EVT->setLen(0);
        outBytes[size_t(i)]->EVT->setLen(0);
        receive[size_t(i)]->SetValueNoCallBack(0);
        topicOutNames[size_t(i)].clear();
    }
    QueueAllOut.clear();
}

void MQTTKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgNetwork_MQTT_Client>({763, "TpgNetwork_MQTT_Client", "MQTT Client", "Network"}));
}

} // namespace tarvo

/*
 * Runs command lines, either at once on the calling thread or through a ring that carries them to
 * the main thread. A posted line is stored in a free slot under the ring's lock, the slot number
 * goes to the main form through the PostToMain hook, and RunPostedInternalMessage takes the line
 * out again. Both ways meet in ProcessInternalMessageText, which splits the line and has its
 * command word looked up in a fixed table. Answers leave through CommandAnswer and CommandError.
 */
#include "engine/commands/uInternalMessages.h"

#include <array>
#include <atomic>
#include <exception>
#include <mutex>

#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "engine/commands/uCommandHandlers.h"
#include "engine/commands/uInternalCommandHost.h"

namespace tarvo {

// ---- Host and answers ----------------------------------------------------------------

TInternalCommandHost& InternalCommandHost() {
    static TInternalCommandHost host;
    return host;
}

void CommandAnswer(const std::string& Line) {
    ConsoleTrace(Line);
    if (const auto& f = InternalCommandHost().OnAnswer) f(Line, false);
}

void CommandError(const std::string& Line) {
    TraceError(Line, true);
    if (const auto& f = InternalCommandHost().OnAnswer) f(Line, true);
}

// ---- Dispatch -------------------------------------------------------------------------

namespace {

struct TCommandRow {
    const char* Word;
    TCommandHandler Handler;
};

// Compared in this order; the first match runs.
constexpr TCommandRow CommandTable[] = {
    {"SET_VAR", CmdSetVar},
    {"SET_TARGET_PATCH", CmdSetTargetPatch},
    {"SET_VALUE", CmdSetValue},
    {"GET_VALUE", CmdGetValue},
    {"GET_STRING_VALUE", CmdGetStringValue},
    {"SET_STRING_VALUE", CmdSetStringValue},
    {"SET_COMMATEXT", CmdSetCommaText},
    {"GET_COMMATEXT", CmdGetCommaText},
    {"GET_INDEX", CmdGetIndex},
    {"SET_LAYOUT", CmdSetSetting},
    {"SET_SETTING", CmdSetSetting},
    {"CREATE_MODULE", CmdCreateModule},
    {"RECREATE_MODULE", CmdRecreateModule},
    {"CREATE_PLUGIN", CmdCreatePlugin},
    {"RENAME_MODULE", CmdRenameModule},
    {"DELETE_MODULE", CmdDeleteModule},
    {"GET_CAPTION", CmdGetCaption},
    {"CREATE_LINK", CmdCreateLink},
    {"DELETE_LINK", CmdDeleteLink},
    {"CLEAR_PATCH", CmdClearPatch},
    {"STORE_FOR_UNDO", CmdStoreForUndo},
    {"UNDO_PATCH", CmdUndoPatch},
    {"REDO_PATCH", CmdRedoPatch},
    {"LOAD_PATCH", CmdLoadPatch},
    {"RENAME_PATCH", CmdRenamePatch},
    {"ADD_GROUP", CmdAddGroup},
    {"SAVE_PATCH", CmdSavePatch},
    {"RELOAD_PATCH", CmdReloadPatch},
    {"PROMPT_FOR_SAVE", CmdPromptForSave},
    {"LOAD_WORKSPACE", CmdLoadWorkspace},
    {"LOAD_RACK", CmdLoadRack},
    {"SAVE_WORKSPACE", CmdSaveWorkspace},
    {"INPUT_QUERY_VALUE", CmdInputQueryValue},
    {"INPUT_QUERY_LIST", CmdInputQueryList},
    {"INPUT_QUERY_STRING", CmdInputQueryString},
    {"PAUSE", CmdPause},
    {"CREATE_UID", CmdCreateUID},
    {"SELECT_MODULE", CmdSelectModule},
    {"END_TEMPLATE", CmdEndTemplate},
};

// The comparison is exact, so a word must arrive in upper case, as the splitter delivers it;
// callers of InternalCommandExists have to do the same.
TCommandHandler FindHandler(const std::string& Word) {
    for (const TCommandRow& r : CommandTable)
        if (Word == r.Word) return r.Handler;
    return nullptr;
}

} // namespace

bool InternalCommandExists(const std::string& Word) {
    return FindHandler(Word) != nullptr;
}

void ProcessInternalMessage(const TParsedMsg& Msg, int64_t SenderUID) {
    if (IsConsoleTraceOn())
        ConsoleTrace("process msg  " + Msg.msg + "  " + Msg.arg1 + "  " + Msg.arg2 + "  " + Msg.arg3 + "  " +
                     Msg.arg4 + "  " + Msg.arg5);
    TCommandHandler h = FindHandler(Msg.msg);
    if (!h) {
        // A command word beginning with two slashes marks a comment line and ends here silently.
        if (Msg.msg.rfind("//", 0) != 0) CommandError("Invalid Internal Message : " + Msg.msg);
        return;
    }
    // A handler's exception ends its own line only; the caller, which may be the main form
    // delivering a posted slot, carries on.
    try {
        h(Msg, SenderUID);
    } catch (const std::exception& e) {
        TraceExceptionProcArg("ProcessInternalMessage", Msg.msg, e);
    } catch (...) {
        TraceError("ProcessInternalMessage " + Msg.msg + " : unknown exception", true);
    }
}

void ProcessInternalMessageText(const std::string& Text, int64_t SenderUID) {
    if (Text.empty()) return;
    TParsedMsg m;
    SplitInternalMessage(Text, m);
    ProcessInternalMessage(m, SenderUID);
}

// ---- The ring -------------------------------------------------------------------------

namespace {

struct TRingSlot {
    TInternalMessage Message;
    bool Pending = false;
};

// Lock guards the slots, Counter and both Pending values, and the total Pending equals the number
// of slots whose own flag is set. Refused is atomic because it is counted after the lock is
// released.
struct TRing {
    std::mutex Lock;
    std::array<TRingSlot, InternalMessageRingSize> Slots;
    int32_t Counter = 0; // the slot last taken
    int32_t Pending = 0;
    std::atomic<uint64_t> Refused{0};
};

TRing& Ring() {
    static TRing* r = new TRing; // kept to the very end of the process
    return *r;
}

// The next free slot after the last one taken, marked pending; -1 when full.
int32_t TakeSlot(const std::string& Text, int64_t SenderUID) {
    TRing& r = Ring();
    std::lock_guard g(r.Lock);
    // This check also guarantees that the search below ends, since with fewer than 1000 slots
    // pending at least one is free.
    if (r.Pending >= InternalMessageRingSize) return -1;
    int32_t s = r.Counter;
    do {
        // From Counter 999 the search wraps to slot 0; as Counter starts at 0, the first line
        // posted lands in slot 1.
        s = (s + 1) % InternalMessageRingSize;
    } while (r.Slots[size_t(s)].Pending);
    r.Counter = s;
    r.Slots[size_t(s)] = {{Text, SenderUID}, true};
    ++r.Pending;
    return s;
}

bool TakeMessage(intptr_t Slot, TInternalMessage& Out) {
    if (Slot < 0 || Slot >= InternalMessageRingSize) return false;
    TRing& r = Ring();
    std::lock_guard g(r.Lock);
    TRingSlot& s = r.Slots[size_t(Slot)];
    if (!s.Pending) return false;
    Out = std::move(s.Message);
    s.Message = {};
    // Clearing the flag makes a repeated message for this slot find nothing. It also frees the
    // slot before its line runs, so a handler that posts another line can use it.
    s.Pending = false;
    --r.Pending;
    return true;
}

} // namespace

bool PostInternalMessage(TuComponent* /*Sender*/, const std::string& Text, int64_t SenderUID) {
    const TInternalCommandHost& host = InternalCommandHost();
    // Without the hook no slot is taken, since no message would come to free it.
    if (!host.PostToMain) {
        CommandAnswer("Can't post internal message : not available  " + Text);
        return false;
    }
    const int32_t slot = TakeSlot(Text, SenderUID);
    if (slot < 0) {
        const uint64_t n = Ring().Refused.fetch_add(1) + 1;
        // The first refusal and then every hundredth, so a flood does not flood the log.
        if (n == 1 || n % 100 == 0)
            TraceError("Internal message ring full: " + std::to_string(n) + " message(s) refused", true);
        return false;
    }
    // The line is already stored and the lock released here, so the main thread may run the slot
    // before this call returns.
    host.PostToMain(slot);
    // Delivery covers the main queue as a whole, so other waiting messages may run inside this
    // call as well.
    if (Text.rfind("INPUT_QUERY_", 0) == 0 && IsMainThread() && host.DeliverMainQueue)
        host.DeliverMainQueue();
    return true;
}

void RunPostedInternalMessage(intptr_t Slot) {
    TInternalMessage m;
    if (TakeMessage(Slot, m)) ProcessInternalMessageText(m.Msg, m.SenderUID);
}

uint64_t RefusedInternalMessages() {
    return Ring().Refused.load();
}

int32_t PendingInternalMessages() {
    TRing& r = Ring();
    std::lock_guard g(r.Lock);
    return r.Pending;
}

} // namespace tarvo

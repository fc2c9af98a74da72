#pragma once
// Running internal command lines. A line runs either directly on the caller's
// thread (ProcessInternalMessageText: templates, scripts, the send-message
// module, the typed-command entry) or posted (PostInternalMessage: user
// modules and any other thread): the line waits in a ring of 1000 slots and
// the main form runs it on the main thread when it receives message 0xFAB698
// with the slot in WParam (RunPostedInternalMessage).
//
// The ring is guarded: posts from several threads never take the same slot,
// a slot stays taken until its line has run, and a post that finds every slot
// taken is refused and counted instead of overwriting a waiting line. A slot
// runs at most once, however often its message arrives.
//
// Threads: PostInternalMessage from any thread; RunPostedInternalMessage on the
// main thread; ProcessInternalMessage on the thread that owns the patches it
// touches for the moment (the main thread, or a template or script caller).
#include <cstdint>
#include <string>

#include "engine/commands/uInternalMessageText.h"

namespace tarvo {

class TuComponent;

inline constexpr int32_t InternalMessageRingSize = 1000;
// The main form's message id for a posted line (WParam: the slot).
inline constexpr intptr_t MsgInternalMessage = 0xFAB698;

struct TInternalMessage {
    std::string Msg;       // the line as posted
    int64_t SenderUID = 0; // the sender's UID
};

// Stores the line in the next free slot and posts the slot to the main form;
// false (traced, counted) when the ring is full or nothing takes the post. A
// line beginning "INPUT_QUERY_" posted on the main thread is delivered at once.
bool PostInternalMessage(TuComponent* Sender, const std::string& Text, int64_t SenderUID);
// Runs the line of ring slot Slot, once; nothing for a free or invalid slot.
void RunPostedInternalMessage(intptr_t Slot);
// Posts refused since start because the ring was full.
uint64_t RefusedInternalMessages();
// Slots taken by lines that wait to run.
int32_t PendingInternalMessages();

// Splits and runs a non-empty line.
void ProcessInternalMessageText(const std::string& Text, int64_t SenderUID);
// Runs a split line: the handler of its command word, or the error trace
// "Invalid Internal Message : " for an unknown word (not for "//" comments).
// Exceptions of the handler are caught and traced.
void ProcessInternalMessage(const TParsedMsg& Msg, int64_t SenderUID);
// Whether a command word has a handler.
bool InternalCommandExists(const std::string& Word);

} // namespace tarvo

// The chunk half of TuUserLibrary: the library's own state saved next to the
// module's keys with a checksum, read back, checked and handed over.
#include <limits>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uFastIniFile.h"
#include "core/log/uMainThread.h"
#include "core/services/uMessages.h"
#include "engine/usermodules/uUserLibrary.h"

namespace tarvo {

namespace {

// The hand-over passes the size as a signed 32-bit length.
constexpr size_t MaxChunkBytes = static_cast<size_t>(std::numeric_limits<int32_t>::max());

int32_t LongBool(bool b, int32_t trueValue) {
    return b ? trueValue : 0;
}

} // namespace

uint32_t TuUserLibrary::GetChunkCRC(const std::string& ABytes) {
    return CRC32Bytes(ABytes.data(), ABytes.size());
}

void TuUserLibrary::SaveChunk(TFastIniFile& AIniFile, const std::string& nam, bool APreset) {
    TraceLog("SaveChunk User Module : " + GetDebugName() + "/n OptionalFileName : " + OptionalFileName +
                 "/n OptionalContent : " + OptionalContent,
             false);
    Guarded("SaveData", [&] {
        int32_t len = theModule && E.FGetChunkLen ? E.FGetChunkLen(theModule, LongBool(APreset, -1)) : 0;
        if (len < 1 || IsInvalidPlugin()) return;
        // Twice the length: room for a library that writes a little more than it said.
        std::vector<char> buffer(static_cast<size_t>(len) * 2, 0);
        Guarded("FGetChunk call", [&] {
            if (E.FGetChunk) E.FGetChunk(theModule, buffer.data(), LongBool(APreset, 1));
        });
        Guarded("SaveData WriteBinaryStream", [&] {
            std::string_view bytes(buffer.data(), static_cast<size_t>(len));
            AIniFile.WriteBinaryStream(nam, "CHUNK", bytes);
            AIniFile.WriteString(nam, "CHUNKCRC", std::to_string(CRC32Bytes(bytes.data(), bytes.size())));
        });
    });
}

namespace {

// The bytes of key "CHUNK" and whether their checksum holds ("CHUNKCRC"
// missing counts as holding). A chunk too long to hand over counts as unread.
bool ReadCheckedChunk(TFastIniFile& AIniFile, const std::string& AFirst, const std::string& ASecond,
                      std::string& ABytes) {
    ABytes = AIniFile.ReadBinaryStream(AFirst, "CHUNK");
    std::string section = AFirst;
    if (ABytes.empty() && !ASecond.empty()) {
        ABytes = AIniFile.ReadBinaryStream(ASecond, "CHUNK");
        section = ASecond;
    }
    if (ABytes.size() > MaxChunkBytes) ABytes.clear();
    const int64_t crc1 = CRC32Bytes(ABytes.data(), ABytes.size());
    // The checksum key is read from the section named first, as it was written.
    const int64_t crc2 = AIniFile.ReadInt64(AFirst, "CHUNKCRC", crc1);
    return !ABytes.empty() && crc1 == crc2;
}

} // namespace

void TuUserLibrary::ReadChunk(TFastIniFile& AIniFile, const std::string& nam) {
    int32_t len = theModule && E.FGetChunkLen ? E.FGetChunkLen(theModule, 0) : 0;
    if (len < 1 || IsInvalidPlugin()) return;
    ChunkStream = std::make_unique<std::string>();
    TraceLog("start read chunk " + GetDebugName(), false);
    const bool ok = ReadCheckedChunk(AIniFile, nam, nam + UpperValidFileName(Caption, '_'), *ChunkStream);
    if (!ok) {
        // Nothing saved yet is the first start's normal state; a damaged chunk is not.
        TraceLog((ChunkStream->empty() ? "no saved state yet for " : "bad CRC in the saved state of ") +
                     GetDebugName(),
                 false);
        return;
    }
    TuMessagesHandler* async = MessagesHandler(qtAsync);
    if (IsMainThread() || !async) {
        LoadChunk(false);
        return;
    }
    TraceLog("qtAsync uPostMessage LOAD_CHUNK " + GetDebugName(), false);
    async->uPostMessage(this, this, MakeCallBack<&TuUserLibrary::CallBack>(this), TSDK_MSG_VALUE_CHANGE,
                        UserModuleLoadChunkId, 0, 0);
}

void TuUserLibrary::ReadPresetChunk(TFastIniFile& AIniFile, const std::string& S) {
    int32_t len = theModule && E.FGetChunkLen ? E.FGetChunkLen(theModule, -1) : 0;
    if (len < 1 || IsInvalidPlugin()) return;
    ChunkStream = std::make_unique<std::string>();
    if (!ReadCheckedChunk(AIniFile, S, std::string(), *ChunkStream)) return;
    if (TuMessagesHandler* async = MessagesHandler(qtAsync))
        async->uPostMessage(this, this, MakeCallBack<&TuUserLibrary::CallBack>(this), TSDK_MSG_VALUE_CHANGE,
                            UserModuleLoadChunkId, 1, 0);
    else
        LoadChunk(true);
}

void TuUserLibrary::LoadChunk(bool APreset) {
    TraceLog("LoadChunk User Module : " + GetDebugName() + "/n OptionalFileName : " + OptionalFileName +
                 "/n OptionalContent : " + OptionalContent,
             false);
    if (!theModule) return;
    int32_t len = E.FGetChunkLen ? E.FGetChunkLen(theModule, LongBool(APreset, 1)) : 0;
    if (len > 0 && ChunkStream && !IsInvalidPlugin()) {
        Guarded("FSetChunk", [&] {
            if (E.FSetChunk)
                E.FSetChunk(theModule, ChunkStream->data(), LongBool(APreset, 1),
                            static_cast<int32_t>(ChunkStream->size()));
        });
    }
    if (E.FAfterLoading) E.FAfterLoading(theModule);
    ChunkStream.reset();
}

} // namespace tarvo

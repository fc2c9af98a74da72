/*
 * Keeps the memory count of script strings and arrays, converts text between UTF-8 and UTF-16, and
 * answers queries on types and program entries. Objects add their size to a TScriptMemory when
 * built and take it off when destroyed, so that counter must outlive them. ScriptSetText checks
 * the quota before it builds a string; ScriptSlotText reads the text back.
 */
#include "platform/script/uScriptCode.h"
#include "platform/script/uScriptValue.h"

namespace tarvo {

namespace {
int64_t TextBytes(const std::u16string& s) { return int64_t(s.capacity() * 2 + sizeof(TScriptString)); }
} // namespace

// Counted is fixed here, so the destructor takes off exactly what was added even if Text changes
// its capacity later.
TScriptString::TScriptString(std::u16string AText, TScriptMemory* AMem)
    : TScriptObj(okString), Text(std::move(AText)), Mem(AMem), Counted(AMem ? TextBytes(Text) : 0) {
    if (Mem)
        Mem->Used += Counted;
}

TScriptString::~TScriptString() {
    if (Mem)
        Mem->Used -= Counted;
}

TScriptArray::TScriptArray(int64_t ACount, int AElemSlots, TScriptMemory* AMem)
    : TScriptObj(okArray), Data(size_t(ACount * AElemSlots)), ElemSlots(AElemSlots), Mem(AMem) {
    if (Mem)
        Mem->Used += int64_t(Data.size() * sizeof(TScriptSlot));
}

// Recomputes the size from Data, so Data must keep the length it was built with or the count
// drifts.
TScriptArray::~TScriptArray() {
    if (Mem)
        Mem->Used -= int64_t(Data.size() * sizeof(TScriptSlot));
}

std::u16string ScriptUtf8To16(const std::string& AText) {
    std::u16string out;
    // Enough for any input: no byte yields more than one UTF-16 unit (four bytes give two).
    out.reserve(AText.size());
    for (size_t k = 0; k < AText.size();) {
        uint8_t c = uint8_t(AText[k]);
        uint32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            out += char16_t(0xFFFD);
            ++k;
            continue;
        }
        // A sequence cut off by the end of the text gives one U+FFFD and ends the conversion; the
        // loop below would otherwise read past the end.
        if (k + size_t(n) > AText.size()) {
            out += char16_t(0xFFFD);
            break;
        }
        bool ok = true;
        for (int j = 1; j < n; ++j) {
            uint8_t cc = uint8_t(AText[k + size_t(j)]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += char16_t(0xFFFD);
            // Steps over the lead byte only, so E2 41 42 gives U+FFFD, then A and B.
            ++k;
            continue;
        }
        k += size_t(n);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // U+1F600 leaves 0xF600 here: the top ten bits 0x3D give D83D, the low ten 0x200 give
            // DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else if (cp < 0x10000)
            out += char16_t(cp);
        else
            out += char16_t(0xFFFD);
    }
    return out;
}

std::string ScriptUtf16To8(const std::u16string& AText) {
    std::string out;
    out.reserve(AText.size());
    for (size_t k = 0; k < AText.size(); ++k) {
        uint32_t cp = AText[k];
        if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < AText.size() && AText[k + 1] >= 0xDC00 && AText[k + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (AText[k + 1] - 0xDC00);
            ++k;
        } else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        if (cp < 0x80)
            out += char(cp);
        else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

const std::u16string& ScriptSlotText(const TScriptSlot& ASlot) {
    // Static, so the reference returned for a slot without text stays valid.
    static const std::u16string empty;
    if (ASlot.o && ASlot.o->Kind == TScriptObj::okString)
        return static_cast<TScriptString*>(ASlot.o.get())->Text;
    return empty;
}

void ScriptSetText(TScriptSlot& ASlot, std::u16string AText, TScriptMemory* AMem) {
    if (AText.empty()) {
        ASlot.o.reset();
        return;
    }
    // Thrown before the slot is touched, so the old text survives. That old text still counts
    // against the quota here.
    if (AMem && AMem->Used + int64_t(AText.size() * 2) > AMem->Quota)
        throw TScriptMemoryError{};
    ASlot.o = std::make_shared<TScriptString>(std::move(AText), AMem);
}

bool TScriptType::HasManaged() const {
    if (IsManaged())
        return true;
    if (Kind == TScriptKind::Record) {
        for (auto& f : Fields)
            if (f.Type->HasManaged())
                return true;
        return false;
    }
    // Looks through nested arrays and records; Elem must be set.
    if (Kind == TScriptKind::StaticArray)
        return Elem->HasManaged();
    return false;
}

// Lowers ASCII letters only and returns the first match, so entry names must already be in lower
// case.
TScriptFunc* TScriptProgram::Find(const std::string& AName) const {
    std::string low;
    for (char c : AName)
        low += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (auto& e : Entries)
        if (e.first == low)
            return e.second;
    return nullptr;
}

} // namespace tarvo

/*
 * Turns creation answers stored under older keys into the present pair a1 and a2, where -1 means
 * no answer. PickQueryAnswers chooses the stored key by presence and save version, and
 * ConvertOldQueryAnswer translates list positions into values by module type.
 */
#include "engine/patch/uQueryCompatibility.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "engine/modules/uAudioChannels.h"
#include "engine/patch/uPatchTypes.h"

namespace tarvo {

namespace {

// Powers beyond 2^30 were never stored; they saturate instead of overflowing.
// Exponents are taken as 64-bit values, so that v + 4 of the largest stored
// answer does not overflow either.
int32_t Pow2(int64_t x) {
    return x <= 0 ? 1 : (x >= 30 ? (1 << 30) : (1 << x));
}
int64_t Wide(int32_t v) {
    return v;
}

bool In(int32_t t, std::initializer_list<int32_t> l) {
    return std::find(l.begin(), l.end(), t) != l.end();
}

} // namespace

// Types not listed keep v unchanged. a2 is set only for 305, 343 and 403, whose single number
// packs two answers.
void ConvertOldQueryAnswer(int32_t v, int32_t t, int32_t& a1, int32_t& a2) {
    a1 = v;
    a2 = -1;
    if (In(t, {112, 115, 258, 259, 261, 313, 316, 318, 323, 324, 325, 326, 328, 329,
               332, 336, 337, 344, 346, 347, 348, 349, 350, 370, 406, 416, 417, 418,
               419, 425, 427, 428, 429, 439, 443, 445, 457, 458, 459, 496, 497}))
        a1 = ChannelCountFromListIndex(v);
    else if (t == 241)
        a1 = v == 0 ? 0 : ChannelCountFromListIndex(v - 1);
    else if (In(t, {125, 152, 295, 379, 590, 591}))
        a1 = Pow2(std::max<int64_t>(0, Wide(v) + 1));
    else if (In(t, {265, 266, 267, 312, 342, 405, 607}))
        a1 = std::min(Pow2(std::max<int64_t>(0, Wide(v) + 1)), 64);
    else if (In(t, {441, 559, 561}))
        a1 = std::min(Pow2(std::max<int64_t>(1, Wide(v) + 1)), 128);
    else if (In(t, {275, 278, 353, 433, 434, 435, 436, 437, 494, 566}))
        a1 = Pow2(std::max(0, v));
    else if (t == 286)
        a1 = std::min(Pow2(std::max(0, v)), 32);
    else if (t == 260 || t == 276)
        a1 = Pow2(Wide(v) + 3);
    else if (t == 333)
        a1 = std::min(Pow2(std::max<int64_t>(4, Wide(v) + 4)), 128);
    else if (In(t, {269, 270, 271, 272, 274, 339}))
        a1 = v >= 1 && v <= 4 ? 8 << v : 0;
    else if (t == 277) {
        // Positions 0 to 6 give 1 to 64 in powers of two, 7 to 10 pick from this table, and
        // anything else gives 2.
        static const int32_t extra[] = {3, 5, 6, 7};
        a1 = v >= 0 && v <= 6 ? Pow2(v) : (v >= 7 && v <= 10 ? extra[v - 7] : 2);
    } else if (t == 483 || t == 484)
        a1 = int32_t(std::min<int64_t>(Wide(v) + 2, INT32_MAX));
    else if (t == 305) {
        // 23 splits into list index 3 for a1 and 2 for a2, which becomes 2^3 = 8.
        a1 = ChannelCountFromListIndex(v % 10);
        a2 = std::min(Pow2(std::max(0, v / 10) + int64_t(1)), 16);
    } else if (t == 343) {
        const int32_t d = v / 6;
        a1 = d == 0 ? 2 : (d == 1 ? 16 : (d == 2 ? 32 : d));
        a2 = std::min(Pow2((v % 6) + 1), 64);
    } else if (t == 403) {
        // 14 splits into 2 and 2, giving a1 = 4 and a2 = 8.
        a1 = Pow2(std::max(0, v / 6));
        a2 = Pow2(std::max(0, (v % 6) + 1));
    }
}

void PickQueryAnswers(const TStoredQueryAnswers& s, int32_t SaveVersion, int32_t ModuleType, int32_t& a1,
                      int32_t& a2) {
    a1 = a2 = -1;
    if (s.HasQIdx1New) {
        // Taken as stored, whatever the save version; only the second answer is checked against
        // the bound.
        a1 = s.QIdx1New;
        a2 = s.QIdx2New > MaxSavedQueryAnswer ? -1 : s.QIdx2New;
    } else if (SaveVersion > 119) {
        // answers were stored as QIDX1NEW from then on: none means none chosen
    } else if (s.QIdxNew != -1) {
        ConvertOldQueryAnswer(s.QIdxNew, ModuleType, a1, a2);
        // QIdxNew already holds the value itself unless two answers are packed in it. For type 260
        // a 5 stays 5 here, while the same 5 in QIdx below becomes 2^8 = 256.
        if (a2 == -1) a1 = s.QIdxNew;
    } else if (s.QIdx >= 0) {
        // A negative QIdx never gets here, so both answers stay -1.
        ConvertOldQueryAnswer(s.QIdx, ModuleType, a1, a2);
    }
}

} // namespace tarvo

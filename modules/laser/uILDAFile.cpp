#include "modules/laser/uILDAFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/files/uFiles.h"

namespace tarvo {

namespace {

inline uint16_t Be16(const uint8_t* p) {
    return uint16_t((uint16_t(p[0]) << 8) | p[1]);
}
inline int16_t BeS16(const uint8_t* p) {
    return int16_t(Be16(p));
}
constexpr TAlphaColor Opaque(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The records of a section as points, one per step: the frame's array is
// built straight from it (assign of a forward range: one allocation, each
// point written once). Fmt is 0, 1, 4 or 5; every coordinate is exact in a
// float (k / 65536 with k below 2^17).
template <uint8_t Fmt> struct TRecordPoints {
    using iterator_category = std::forward_iterator_tag;
    using value_type = TuILDAFrameLine;
    using difference_type = std::ptrdiff_t;
    using pointer = const TuILDAFrameLine*;
    using reference = TuILDAFrameLine;
    static constexpr bool ThreeD = Fmt == 0 || Fmt == 4;
    static constexpr size_t Size = Fmt == 0 ? 8 : Fmt == 1 ? 6 : Fmt == 4 ? 10 : 8;
    const uint8_t* R;
    int32_t Palette;
    // The file's own palette, when it has one: its colours for the indexes it
    // holds, the chosen palette's past them.
    const std::vector<TAlphaColor>* FilePalette;
    TuILDAFrameLine operator*() const {
        constexpr float step = 1.0f / 65536.0f;
        TuILDAFrameLine p;
        p.X = float(int32_t(BeS16(R)) + 32768) * step;
        p.Y = float(32768 - int32_t(BeS16(R + 2))) * step;
        p.Z = ThreeD ? float(int32_t(BeS16(R + 4)) + 32768) * step : 0.0f;
        const uint8_t* rest = R + (ThreeD ? 6 : 4);
        // All ones for a lit point, zero for a blanked one.
        const uint32_t lit = uint32_t((rest[0] & 0x40) >> 6) - 1u;
        if constexpr (Fmt == 0 || Fmt == 1)
            p.Color = (rest[1] < FilePalette->size() ? (*FilePalette)[rest[1]] : ILDAPaletteColor(rest[1], Palette)) &
                      lit;
        else // B, G, R
            p.Color = Opaque(rest[3], rest[2], rest[1]) & lit;
        return p;
    }
    TRecordPoints& operator++() {
        R += Size;
        return *this;
    }
    TRecordPoints operator++(int) {
        TRecordPoints t = *this;
        R += Size;
        return t;
    }
    bool operator==(const TRecordPoints& o) const { return R == o.R; }
    bool operator!=(const TRecordPoints& o) const { return R != o.R; }
};

template <uint8_t Fmt>
void ConvertRecords(const uint8_t* r, size_t ACount, int32_t APalette, const std::vector<TAlphaColor>& AFilePalette,
                    TuILDAFrameArray& out) {
    const TRecordPoints<Fmt> first{r, APalette, &AFilePalette},
        last{r + ACount * TRecordPoints<Fmt>::Size, APalette, &AFilePalette};
    out.assign(first, last);
}

// A palette section's colours (R, G, B records, opaque) from pos, as many as
// the file holds; pos moves past them.
void ReadPaletteSection(const uint8_t* AData, size_t ASize, const TILDAHeaderFields& AHeader, size_t& APos,
                        std::vector<TAlphaColor>& APalette) {
    const size_t n = std::min<size_t>(AHeader.NumOfRecords, (ASize - APos) / 3);
    APalette.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* c = AData + APos + 3 * k;
        APalette[k] = Opaque(c[0], c[1], c[2]);
    }
    APos += std::min<size_t>(size_t(AHeader.NumOfRecords) * 3, ASize - APos);
}

} // namespace

TILDAHeaderFields ILDAHeaderAt(const uint8_t* h) {
    TILDAHeaderFields f;
    f.Signature = std::memcmp(h, "ILDA", 4) == 0;
    f.Format = h[7];
    f.NumOfRecords = Be16(h + 24);
    f.Number = Be16(h + 26);
    f.TotalFrames = Be16(h + 28);
    return f;
}

size_t ILDARecordSize(uint8_t AFormat) {
    switch (AFormat) {
    case 0:
        return 8;
    case 1:
        return 6;
    case 2:
        return 3;
    case 4:
        return 10;
    case 5:
        return 8;
    default:
        return 0;
    }
}

bool ReadILDABytes(const uint8_t* AData, size_t ASize, int32_t APalette, int64_t AMaxPoints, TILDAShow& AShow,
                   std::string& AError) {
    if (APalette < 0) APalette = ILDAPalette64;
    if (ASize < ILDAHeaderSize || !ILDAHeaderAt(AData).Signature) {
        AError = "not an ILDA file (no \"ILDA\" signature)";
        return false;
    }
    size_t pos = 0;
    // A palette section is no frame: its colours serve the indexed frames
    // after it. Those ahead of the first frame carry no frame count.
    std::vector<TAlphaColor> filePalette;
    while (pos + ILDAHeaderSize <= ASize) {
        const TILDAHeaderFields h = ILDAHeaderAt(AData + pos);
        if (!h.Signature || h.Format != 2) break;
        pos += ILDAHeaderSize;
        ReadPaletteSection(AData, ASize, h, pos, filePalette);
    }
    TILDAShow show;
    const bool framed = pos + ILDAHeaderSize <= ASize && ILDAHeaderAt(AData + pos).Signature;
    const int32_t n = framed ? ILDAHeaderAt(AData + pos).TotalFrames : 0;
    show.Frames.resize(size_t(n));
    int32_t i = 0;
    while (i < n && pos + ILDAHeaderSize <= ASize) {
        const TILDAHeaderFields h = ILDAHeaderAt(AData + pos);
        if (!h.Signature) break; // what follows is not a section
        pos += ILDAHeaderSize;
        if (h.Format == 2) {
            ReadPaletteSection(AData, ASize, h, pos, filePalette);
            continue;
        }
        const size_t rec = ILDARecordSize(h.Format);
        size_t count = 0;
        bool cut = false;
        if (rec != 0) {
            const size_t avail = (ASize - pos) / rec;
            cut = avail < h.NumOfRecords;
            count = cut ? avail : h.NumOfRecords;
        }
        if (show.Points + int64_t(count) > AMaxPoints) {
            AError = "more than " + std::to_string(AMaxPoints) + " laser points in the file";
            return false;
        }
        show.Points += int64_t(count);
        TuILDAFrame& f = show.Frames[size_t(i)];
        f.size = int32_t(count);
        const uint8_t* r = AData + pos;
        switch (h.Format) {
        case 0:
            ConvertRecords<0>(r, count, APalette, filePalette, f.frame);
            break;
        case 1:
            ConvertRecords<1>(r, count, APalette, filePalette, f.frame);
            break;
        case 4:
            ConvertRecords<4>(r, count, APalette, filePalette, f.frame);
            break;
        case 5:
            ConvertRecords<5>(r, count, APalette, filePalette, f.frame);
            break;
        default:
            // Its records' size is unknown: the frame stays empty and the
            // next header is looked for right after this one.
            f.frame.clear();
            if (show.Warning.empty())
                show.Warning = "frame " + std::to_string(i + 1) + " has the unknown format " +
                               std::to_string(h.Format) + ": left empty";
            break;
        }
        if (cut) {
            // Whatever the missing records were to draw, half a frame is not it.
            for (TuILDAFrameLine& p : f.frame)
                p.Color = 0;
            show.Truncated = true;
            pos = ASize;
        } else {
            pos += count * rec;
        }
        ++i;
    }
    show.TotalFrameCount = n;
    AShow = std::move(show);
    return true;
}

bool ReadILDAFile(const std::string& AFileName, int32_t APalette, int64_t AMaxPoints, TILDAShow& AShow,
                  std::string& AError) {
    std::string bytes;
    // Ten bytes a point at most, and a header for each of the 65535 frames.
    const int64_t bound =
        std::max<int64_t>(AMaxPoints, 0) * 10 + int64_t(65536) * 2 * int64_t(ILDAHeaderSize);
    if (!uFileReadAllBytes(AFileName, bytes, bound)) {
        AError = errno == EFBIG ? "file too large" : "cannot read the file";
        return false;
    }
    return ReadILDABytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), APalette, AMaxPoints,
                         AShow, AError);
}

} // namespace tarvo

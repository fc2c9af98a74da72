/*
 * Unpacks a ZIP archive in two passes over the same open file. The first reads the central
 * directory into a list of entries and refuses the whole archive on a bad name, a link, encryption
 * or too large a declared size, before the target folder is made. The second makes the folders and
 * unpacks the entries one by one, counting real bytes against the same limits and comparing size
 * and CRC. The running total is shared by all entries of one archive. Failures come back as false
 * with a reason.
 */
#include "app/browser/uAddonZip.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Little-endian whatever the host: the bytes 0x34 0x12 give 0x1234. Reading byte by byte also
// needs no alignment. The caller makes sure that 2 bytes, or 4 for U32, are there.
uint16_t U16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct TZipEntry {
    std::string Name; // relative path, "/" separated, checked
    bool Folder = false;
    uint16_t Method = 0;
    uint32_t Crc = 0;
    // Held in 64 bits though the archive stores 32, so that sums of offsets and sizes cannot wrap.
    uint64_t Packed = 0, Size = 0, LocalOffset = 0;
};

struct TFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using TFile = std::unique_ptr<FILE, TFileCloser>;

// All or nothing: a short read counts as a failure. It moves the position of the shared file.
bool ReadAt(FILE* f, uint64_t AOffset, void* ABuf, size_t ALen) {
    return fseeko(f, off_t(AOffset), SEEK_SET) == 0 && std::fread(ABuf, 1, ALen, f) == ALen;
}

// The entry's name as a relative path below the target, or empty when unsafe.
std::string CheckedEntryName(std::string AName, bool& AUnsafe) {
    // An empty result has two meanings, so the caller must look at AUnsafe: "../a" sets it, while
    // "./" is harmlessly empty because it names the target itself.
    AUnsafe = false;
    if (AName.find('\0') != std::string::npos || AName.empty() || AName[0] == '/' || AName[0] == '\\') {
        AUnsafe = true;
        return {};
    }
    // Must come before the split, or "a\..\b" would pass as one part and hide its "..".
    for (char& c : AName)
        if (c == '\\') c = '/';
    std::string out;
    size_t p = 0;
    while (p <= AName.size()) {
        size_t e = AName.find('/', p);
        if (e == std::string::npos) e = AName.size();
        const std::string part = AName.substr(p, e - p);
        p = e + 1;
        if (part.empty() || part == ".") continue;
        // Refused even where the path would end up inside, as in "a/../b". Empty and "." parts are
        // merely dropped: "a//b/" becomes "a/b".
        if (part == ".." || part.find(':') != std::string::npos) {
            AUnsafe = true;
            return {};
        }
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

bool ReadCentralDirectory(FILE* f, const TZipLimits& L, std::vector<TZipEntry>& AEntries,
                          std::string& AError) {
    if (fseeko(f, 0, SEEK_END) != 0) return AError = "cannot read the archive", false;
    const uint64_t size = uint64_t(ftello(f));
    // The end record has 22 fixed bytes and a comment of at most 65535, so it must start within
    // this tail.
    const uint64_t tail = std::min<uint64_t>(size, 65535 + 22);
    std::vector<unsigned char> buf(tail);
    if (tail < 22 || !ReadAt(f, size - tail, buf.data(), tail)) return AError = "not a ZIP archive", false;
    int64_t eocd = -1;
    // Searched backwards from the last place where a whole record still fits; in a 100-byte file
    // without a comment that is offset 78, found at once.
    for (int64_t i = int64_t(tail) - 22; i >= 0; --i)
        if (U32(&buf[size_t(i)]) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd < 0) return AError = "not a ZIP archive", false;
    const unsigned char* e = &buf[size_t(eocd)];
    const uint32_t count = U16(e + 10);
    const uint64_t cdSize = U32(e + 12), cdOffset = U32(e + 16);
    if (count == 0xFFFF || cdOffset == 0xFFFFFFFFu) return AError = "ZIP64 archives are not read", false;
    if (count > L.MaxEntries) return AError = "too many entries in the archive", false;
    // The sum is made in 64 bits and cannot wrap. Passing this test also keeps the buffer below
    // from being larger than the file.
    if (cdOffset + cdSize > size) return AError = "damaged archive", false;
    std::vector<unsigned char> cd(cdSize);
    if (cdSize && !ReadAt(f, cdOffset, cd.data(), cdSize)) return AError = "damaged archive", false;
    size_t p = 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (p + 46 > cd.size() || U32(&cd[p]) != 0x02014b50) return AError = "damaged archive", false;
        const unsigned char* h = &cd[p];
        const uint16_t madeBy = U16(h + 4), flags = U16(h + 8);
        const size_t nlen = U16(h + 28), xlen = U16(h + 30), clen = U16(h + 32);
        // The three lengths come from the archive, so they are checked before the name is read and
        // before p moves on.
        if (p + 46 + nlen + xlen + clen > cd.size()) return AError = "damaged archive", false;
        TZipEntry z;
        const std::string raw(reinterpret_cast<const char*>(h + 46), nlen);
        z.Method = U16(h + 10);
        z.Crc = U32(h + 16);
        z.Packed = U32(h + 20);
        z.Size = U32(h + 24);
        z.LocalOffset = U32(h + 42);
        // The upper half holds Unix file mode bits, which mean something only if the entry was
        // made on Unix (host 3), hence the double test below. A link could lead later entries out
        // of the target.
        const uint32_t mode = U32(h + 38) >> 16;
        p += 46 + nlen + xlen + clen;
        bool unsafe = false;
        z.Name = CheckedEntryName(raw, unsafe);
        if (unsafe) return AError = "the archive's entry \"" + raw + "\" lies outside its folder", false;
        if ((madeBy >> 8) == 3 && (mode & S_IFMT) == S_IFLNK)
            return AError = "the archive's entry \"" + raw + "\" is a link", false;
        if (flags & 1) return AError = "the archive is encrypted", false;
        // Taken from the raw name, since CheckedEntryName drops the closing slash.
        z.Folder = !raw.empty() && (raw.back() == '/' || raw.back() == '\\');
        if (z.Name.empty()) continue;
        if (!z.Folder && z.Method != 0 && z.Method != 8)
            return AError = "the archive's entry \"" + raw + "\" is packed in a way not read", false;
        // These are declared sizes, tested early; ExtractEntry counts again. With the default
        // limits three entries of 800 MiB each pass alone, but the third lifts the total to 2400
        // MiB, over 2048.
        if (z.Size > L.MaxEntryBytes || (total += z.Size) > L.MaxTotalBytes)
            return AError = "the archive unpacks to more than allowed", false;
        AEntries.push_back(std::move(z));
    }
    return true;
}

// Writes one entry, counting what is really unpacked (the sizes of the
// directory are not trusted).
bool ExtractEntry(FILE* f, const TZipEntry& z, const fs::path& AOut, uint64_t& ATotal, const TZipLimits& L,
                  std::string& AError) {
    unsigned char lh[30];
    if (!ReadAt(f, z.LocalOffset, lh, 30) || U32(lh) != 0x04034b50) return AError = "damaged archive", false;
    // The lengths come from the local header, whose extra field may differ from the directory's.
    // An offset of 100, a name of 5 and an extra field of 28 bytes put the data at 163.
    const uint64_t data = z.LocalOffset + 30 + U16(lh + 26) + U16(lh + 28);
    if (fseeko(f, off_t(data), SEEK_SET) != 0) return AError = "damaged archive", false;
    TFile out(std::fopen(AOut.c_str(), "wb"));
    if (!out) return AError = "cannot write " + AOut.string(), false;
    std::vector<unsigned char> in(65536), buf(65536);
    uint64_t left = z.Packed, written = 0;
    uLong crc = crc32(0, nullptr, 0);
    // Counts before writing, so the block that crosses a limit never reaches the file. ATotal
    // carries on from the entries before.
    auto emit = [&](const unsigned char* b, size_t n) {
        written += n;
        ATotal += n;
        if (written > z.Size || written > L.MaxEntryBytes || ATotal > L.MaxTotalBytes) {
            AError = "the archive unpacks to more than allowed";
            return false;
        }
        crc = crc32(crc, b, uInt(n));
        if (std::fwrite(b, 1, n, out.get()) != n) return AError = "cannot write " + AOut.string(), false;
        return true;
    };
    if (z.Method == 0) {
        while (left > 0) {
            const size_t n = size_t(std::min<uint64_t>(left, in.size()));
            if (std::fread(in.data(), 1, n, f) != n) return AError = "damaged archive", false;
            left -= n;
            if (!emit(in.data(), n)) return false;
        }
    } else {
        z_stream s{};
        // Negative window bits select raw deflate data, which is what a ZIP holds: no zlib header
        // or trailer.
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return AError = "cannot unpack", false;
        std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&s, &inflateEnd);
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            if (s.avail_in == 0) {
                if (left == 0) return AError = "damaged archive", false;
                const size_t n = size_t(std::min<uint64_t>(left, in.size()));
                if (std::fread(in.data(), 1, n, f) != n) return AError = "damaged archive", false;
                left -= n;
                s.next_in = in.data();
                s.avail_in = uInt(n);
            }
            s.next_out = buf.data();
            s.avail_out = uInt(buf.size());
            rc = inflate(&s, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) return AError = "damaged archive", false;
            if (!emit(buf.data(), buf.size() - s.avail_out)) return false;
        }
    }
    // Catches output that is shorter than declared as well as altered bytes.
    if (written != z.Size || crc != z.Crc) return AError = "damaged archive (" + z.Name + ")", false;
    // Closing flushes the last buffered bytes, so a full disk may show only here. release() keeps
    // the closer from closing the file a second time.
    if (std::fclose(out.release()) != 0) return AError = "cannot write " + AOut.string(), false;
    return true;
}

} // namespace

bool UnzipInside(const std::string& AZip, const std::string& ATarget, const TZipLimits& ALimits,
                 std::string& AError) {
    TFile f(std::fopen(AZip.c_str(), "rb"));
    if (!f) return AError = "cannot read " + AZip, false;
    std::vector<TZipEntry> entries;
    if (!ReadCentralDirectory(f.get(), ALimits, entries, AError)) return false;
    std::error_code ec;
    const bool existed = fs::exists(ATarget, ec);
    fs::create_directories(ATarget, ec);
    const fs::path root = fs::weakly_canonical(ATarget, ec);
    uint64_t total = 0;
    bool ok = !ec;
    if (!ok) AError = "cannot make " + ATarget;
    for (const TZipEntry& z : entries) {
        if (!ok) break;
        // An absolute name would replace the root in this join; the names here are relative by
        // now.
        const fs::path out = (root / z.Name).lexically_normal();
        // Checked names cannot leave the root; this says so once more.
        const auto rel = out.lexically_relative(root);
        if (rel.empty() || *rel.begin() == "..") {
            AError = "the archive's entry \"" + z.Name + "\" lies outside its folder";
            ok = false;
            break;
        }
        if (z.Folder) {
            fs::create_directories(out, ec);
            ok = !ec;
        } else {
            // An archive need not list its folders, so the parent is made for each file.
            fs::create_directories(out.parent_path(), ec);
            ok = !ec && ExtractEntry(f.get(), z, out, total, ALimits, AError);
        }
        if (!ok && AError.empty()) AError = "cannot write " + out.string();
    }
    if (!ok) {
        if (existed)
            for (const auto& e : fs::directory_iterator(ATarget, ec))
                fs::remove_all(e.path(), ec);
        else
            fs::remove_all(ATarget, ec);
    }
    return ok;
}

} // namespace tarvo

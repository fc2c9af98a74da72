// TuImagePool: pooled pictures by name, and the thumbnail files.
#include "controls/base/uImagePool.h"

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/base/uControlServices.h"
#include "core/base/uBinaryToHexa.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/files/uPackageFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

TuImagePool* gImagePool = nullptr;
std::function<void(TuImagePool*)> gPendingFill;
// The pending fill's pictures still to hand over one by one, by name.
std::map<std::string, size_t> gPendingNames;
std::function<void(TuImagePool*, size_t)> gPendingOne;

void CompletePendingFill() {
    gPendingNames.clear();
    gPendingOne = nullptr;
    if (auto fill = std::exchange(gPendingFill, nullptr)) fill(gImagePool);
}

// A look-up of AName in APool: a pending picture of that name is pooled first.
void CompletePendingPicture(const TuImagePool* APool, const std::string& AName) {
    if (!gPendingOne || APool != gImagePool || !IsMainThread()) return;
    auto it = gPendingNames.find(AName);
    if (it == gPendingNames.end()) return;
    const size_t i = it->second;
    gPendingNames.erase(it);
    gPendingOne(gImagePool, i);
    if (gPendingNames.empty()) CompletePendingFill();
}

std::string TrimBlanks(const std::string& S) {
    size_t b = 0, e = S.size();
    while (b < e && static_cast<unsigned char>(S[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ')
        --e;
    return S.substr(b, e - b);
}

// For each key, the value of the first of the file's first 10 lines that
// starts with it; the file is read once for all of them.
template <size_t N> std::array<std::string, N> ReadHeadValues(const std::string& AFile,
                                                              const std::array<std::string_view, N>& AKeys) {
    std::array<std::string, N> values;
    std::array<bool, N> found{};
    // Only a regular file, and each line bounded: a device gives bytes without end.
    if (!uFileIsRegular(AFile)) return values;
    std::ifstream in(AFile, std::ios::binary);
    std::string line;
    constexpr size_t MaxHeadLine = size_t(16) << 20;
    const auto readLine = [&] {
        line.clear();
        for (int c; (c = in.get()) != EOF;) {
            if (c == '\n') return true;
            if (line.size() >= MaxHeadLine) return false;
            line.push_back(char(c));
        }
        return !line.empty();
    };
    for (int i = 0; i < 10 && readLine(); ++i) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (size_t k = 0; k < N; ++k)
            if (!found[k] && line.compare(0, AKeys[k].size(), AKeys[k]) == 0) {
                values[k] = line.substr(AKeys[k].size());
                found[k] = true;
            }
    }
    return values;
}

} // namespace

TuImagePool* ImagePool() {
    if (gPendingFill && !gPendingOne && IsMainThread()) CompletePendingFill();
    return gImagePool;
}

void SetImagePool(TuImagePool* APool) {
    if (APool != gImagePool) CompletePendingFill();
    gImagePool = APool;
}

void SetImagePoolPendingFill(std::function<void(TuImagePool*)> AFill) {
    CompletePendingFill();
    gPendingFill = std::move(AFill);
}

void SetImagePoolPendingPictures(std::function<void(TuImagePool*)> AFill, const std::vector<std::string>& ANames,
                                 std::function<void(TuImagePool*, size_t)> AOne) {
    CompletePendingFill();
    gPendingFill = std::move(AFill);
    if (!gPendingFill || !AOne) return;
    for (size_t i = 0; i < ANames.size(); ++i)
        gPendingNames.emplace(ANames[i], i);
    if (!gPendingNames.empty()) gPendingOne = std::move(AOne);
}

TuImagePool::TuImagePool() = default;

TuImagePool::~TuImagePool() {
    Clear();
}

void TuImagePool::Clear() {
    for (auto& [key, bmp] : ImagePoolDictionary)
        if (bmp && !bmp->IsDestroyed()) delete bmp;
    ImagePoolDictionary.clear();
    TintsToCome.clear();
}

bool TuImagePool::IsInPool(const std::string& fname) const {
    CompletePendingPicture(this, fname);
    return ImagePoolDictionary.count(fname) != 0;
}

namespace {
// The pooled bitmap of fname, a file known to exist, loaded on first use.
TuBitMap* LoadInto(TuImagePool& APool, const std::string& fname) {
    // A second load of a pooled name would leave a bitmap nobody owns.
    if (auto it = APool.ImagePoolDictionary.find(fname); it != APool.ImagePoolDictionary.end()) return it->second;
    auto* b = new TuBitMap(fname);
    APool.ImagePoolDictionary.emplace(fname, b);
    return b;
}
} // namespace

TuBitMap* TuImagePool::AddImage(const std::string& fname) {
    try {
        std::string n = TrimBlanks(fname);
        if (n.empty()) return nullptr;
        CompletePendingPicture(this, n);
        if (auto it = ImagePoolDictionary.find(n); it != ImagePoolDictionary.end()) return it->second;
        // A bare name is one of the program's own pictures, which only the
        // package holds: it is never looked for in the working folder.
        const bool own = n.find('/') == std::string::npos;
        if (!own && uFileExists(n)) return LoadInto(*this, n);
        n = ResolveImageFileName(n, nullptr);
        if (!n.empty()) {
            // A picture pooled under its package name is the same picture
            // however it is asked for, as a pooled file name is.
            CompletePendingPicture(this, n);
            if (auto it = ImagePoolDictionary.find(n); it != ImagePoolDictionary.end()) return it->second;
            if (uFileExists(n)) return LoadInto(*this, n);
        }
        // One of the program's own pictures that this package lacks is a
        // note in the log, once a name: the user can do nothing about it.
        if (own) {
            if (MissingOwnPictures.insert(TrimBlanks(fname)).second)
                TraceLog("picture not in the package: " + TrimBlanks(fname), false);
            return nullptr;
        }
        TraceFileNotFound(n.empty() ? fname : n);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "AddImage", E);
    }
    return nullptr;
}

TuBitMap* TuImagePool::AddInthePool(const std::string& fname) {
    CompletePendingPicture(this, fname);
    if (!uFileExists(fname)) return nullptr;
    return LoadInto(*this, fname);
}

bool TuImagePool::AddBitMapInThePool(TuBitMap* BitMap, const std::string& fname) {
    CompletePendingPicture(this, fname);
    return BitMap && ImagePoolDictionary.emplace(fname, BitMap).second;
}

std::string TuImagePool::ResolveImageFileName(const std::string& name, TuComponent* owner) {
    std::string r = name;
    if (FindFileInPackage(r, false)) return r;
    // A bare name is one of the program's own pictures: only the package holds
    // it, so there is nothing to ask the user for. Documents store paths.
    if (r.find('/') == std::string::npos) return std::string();
    if (const auto& locate = ControlServices().LocateFile) locate(r, owner);
    return uFileExists(r) ? r : std::string();
}

std::string TuImagePool::GetThumbnailFileName(const std::string& fname, bool ALookInside) {
    std::string r;
    if (const std::string cached = uFileGetCacheImageName(fname); uFileExists(cached)) r = cached;
    if (r.empty() && ALookInside) {
        // A tile of the start page asks for each of its files: one read gives both keys.
        auto [named, embedded] = ReadHeadValues<2>(fname, {"thumbnail=", "thumbnail image="});
        if (std::string v = std::move(named); !v.empty()) {
            if (uFileIsImage(v)) {
                bool found = uFileExists(v);
                if (!found) {
                    const std::string dir = uFileExtractDir(fname);
                    if (const auto& inFolder = ControlServices().LocateInFolder) {
                        found = inFolder(v, dir);
                    } else {
                        v = dir + "/" + uFileExtractName(v);
                        found = uFileExists(v);
                    }
                }
                if (found) r = v;
            }
        } else {
            r = HexToCachedImageFile(embedded);
        }
    }
    const bool inModules =
        fname.find(TarvoSettings.ApplicationPath + "/Contents/Resources/Modules") != std::string::npos;
    if (r.empty() || inModules) {
        // An image beside a module file always wins; elsewhere it is the last resort.
        const std::string beside = uFileIsImage(fname) ? fname : uFileRemoveExt(fname) + ".png";
        if (uFileExists(beside)) r = beside;
    }
    return r;
}

std::string TuImagePool::HexToCachedImageFile(const std::string& hexText) {
    if (hexText.empty()) return {};
    const std::string name = uFileGetCacheImageName(hexText);
    if (uFileExists(name)) return name;
    // Another program (or thread) may write or read the same picture at the
    // same moment, and the cache may have been cleared: the folder is made
    // again, and the file appears whole or not at all.
    try {
        uFileForceDir(uFileExtractDir(name));
        uFileReplaceAtomically(name, HexaStringToBytes(hexText));
    } catch (const std::exception& E) {
        TraceError("image not written to the cache : " + name + " (" + E.what() + ")", false);
        return {};
    }
    return name;
}

std::string TuImagePool::BitmapToHexString(const TuBitMap* bitmap) {
    try {
        std::vector<uint8_t> png;
        if (!bitmap || bitmap->IsDestroyed() || !bitmap->SaveToPngStream(png)) return {};
        return BytesToHexaString(std::string(png.begin(), png.end()));
    } catch (...) {
        return {};
    }
}

std::string TuImagePool::FileToHexString(const std::string& fname) {
    try {
        std::ifstream in(fname, std::ios::binary);
        if (!in) return {};
        return BytesToHexaString(std::string(std::istreambuf_iterator<char>(in), {}));
    } catch (...) {
        return {};
    }
}

} // namespace tarvo

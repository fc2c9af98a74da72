#pragma once
// TuImagePool: the one cache of pictures by name for the control and module
// images (backgrounds, tinted image-button looks, list-item icons, menu
// icons). Each file is decoded once, through the user-interface layer's image
// codecs, and the same bitmap is handed to every control that asks for it;
// the pool owns its bitmaps and frees them only when it is cleared or
// destroyed, so a bitmap handed out stays valid until then. A picture that
// does not decode is traced and gives none.
//
// The same unit finds the picture to show for a file (a cached thumbnail, one
// named or embedded in the file, an image beside it), turns embedded
// hexadecimal image text into a cached file, and bitmaps and files into such
// text.
//
// Threads: main thread only (controls load their images while they are
// created, loaded or edited). The pool takes no lock.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/base/uObject.h"

namespace tarvo {

class TuBitMap;
class TuComponent;

class TuImagePool : public TObject {
  public:
    TuImagePool(); // CreateImagePool: empty
    ~TuImagePool() override;
    TuImagePool(const TuImagePool&) = delete;
    TuImagePool& operator=(const TuImagePool&) = delete;

    // Frees every pooled bitmap still alive and empties the pool.
    void Clear();
    bool IsInPool(const std::string& fname) const;
    // The bitmap of an image file (name trimmed), loaded on first use; a
    // missing file is searched for once more (ResolveImageFileName) and then
    // traced. None when it cannot be found or decoded.
    TuBitMap* AddImage(const std::string& fname);
    // Loads the file and pools it under fname; an fname already pooled gives
    // the pooled bitmap. None when the file does not exist (no trace); throws
    // when it does not decode.
    TuBitMap* AddInthePool(const std::string& fname);
    // Pools a bitmap the caller built (the pool then owns it); false, and the
    // caller keeps it, when the key is present.
    bool AddBitMapInThePool(TuBitMap* BitMap, const std::string& fname);

    // The usable file name of an image name: the package's, else what the
    // missing-file search finds (empty when that does not exist).
    static std::string ResolveImageFileName(const std::string& name, TuComponent* owner);
    // The image file to show for fname, or empty.
    static std::string GetThumbnailFileName(const std::string& fname, bool ALookInside);
    // Writes the bytes of hexadecimal image text into the cache (once) and
    // returns that file's name; empty for an empty text.
    static std::string HexToCachedImageFile(const std::string& hexText);
    // The bitmap saved as PNG, or the file's bytes, as upper-case
    // hexadecimal text; empty when that fails.
    static std::string BitmapToHexString(const TuBitMap* bitmap);
    static std::string FileToHexString(const std::string& fname);

    std::map<std::string, TuBitMap*> ImagePoolDictionary; // keys compare exactly
    std::set<std::string> MissingOwnPictures;             // bare names looked for in vain, logged once
    // Tinted looks asked for and not drawn yet (drawn at their first paint),
    // by pool key: the colour of the first control that asked, which the look
    // keeps whoever paints it first.
    std::map<std::string, uint32_t> TintsToCome;
};

// The process's pool, created and freed by the main form; null before and
// after (controls then load their images themselves). Main thread.
TuImagePool* ImagePool();
// Setting another pool first completes a pending fill of the current one.
void SetImagePool(TuImagePool* APool);
// Pictures the current pool still waits for (made on a worker): the first
// ImagePool() on the main thread hands the pool to AFill once before handing
// it out, so no caller sees the pool without them; null when the pool went
// first (AFill then only frees what it made). Main thread.
void SetImagePoolPendingFill(std::function<void(TuImagePool*)> AFill);
// The same for pictures that can be handed over one by one: ImagePool() then
// hands out the pool without waiting, and the pool's first look-up of one of
// ANames (IsInPool, AddImage, AddInthePool, AddBitMapInThePool) first has
// AOne(pool, index in ANames) pool that picture; AFill completes the rest once
// every name was asked for, or when the pool is replaced. Main thread.
void SetImagePoolPendingPictures(std::function<void(TuImagePool*)> AFill, const std::vector<std::string>& ANames,
                                 std::function<void(TuImagePool*, size_t)> AOne);

} // namespace tarvo

/*
 * Sends image loads and saves through two atomic function pointers, each falling back to the
 * bitmap's routine while null.
 */
#include "primitives/uImageCodec.h"

#include <atomic>

#include "primitives/TuBitMap.h"

namespace tarvo {

namespace {

// Files are read and written through the bitmap unless
// another codec is installed.
std::atomic<decltype(TImageFileCodec::Load)> gLoad{nullptr};
std::atomic<decltype(TImageFileCodec::Save)> gSave{nullptr};

} // namespace

// A null entry also drops a codec installed earlier, bringing the bitmap routine back for that
// direction.
void SetImageFileCodec(const TImageFileCodec& ACodec) {
    gLoad.store(ACodec.Load);
    gSave.store(ACodec.Save);
}

bool LoadImageFile(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
                   std::string& AError) {
    // Read once, so the null test and the call see the same pointer even during an install.
    auto load = gLoad.load();
    return (load ? load : TuBitMap::LoadPixelsFromFile)(AFileName, AW, AH, APixels, AError);
}

bool SaveImageFile(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels,
                   std::string& AError) {
    auto save = gSave.load();
    return (save ? save : TuBitMap::SavePixelsToFile)(AFileName, AW, AH, APixels, AError);
}

} // namespace tarvo

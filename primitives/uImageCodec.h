#pragma once
// Image files for frames. Pixels cross this interface in the platform
// bitmap's layout: 4 bytes a pixel in the order blue, green, red, alpha, rows
// without padding, top row first. Files go through the user-interface layer's
// bitmap (every format it reads; the format of a saved file follows its
// extension) unless another codec is installed. Safe from any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

struct TImageFileCodec {
    bool (*Load)(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
                 std::string& AError) = nullptr;
    bool (*Save)(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels,
                 std::string& AError) = nullptr;
};

// Installs a codec; an entry left empty keeps the built-in one.
void SetImageFileCodec(const TImageFileCodec& ACodec);

// On failure both return false with a reason in AError.
bool LoadImageFile(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
                   std::string& AError);
bool SaveImageFile(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels,
                   std::string& AError);

} // namespace tarvo

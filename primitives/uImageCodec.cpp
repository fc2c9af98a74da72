#include "primitives/uImageCodec.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <jpeglib.h>
#include <png.h>

namespace tarvo {

namespace {

std::string LowerExt(const std::string& AName) {
    auto slash = AName.find_last_of("/\\");
    auto dot = AName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = AName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Pictures larger than this are refused before any memory is taken for them.
constexpr int64_t MaxImagePixels = std::numeric_limits<int32_t>::max() / 4;

bool SizeAcceptable(int64_t AW, int64_t AH) { return AW > 0 && AH > 0 && AW * AH <= MaxImagePixels; }

// PNG -------------------------------------------------------------------

bool LoadPng(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
             std::string& AError) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, AFileName.c_str())) {
        AError = image.message;
        return false;
    }
    if (!SizeAcceptable(image.width, image.height)) {
        png_image_free(&image);
        AError = "picture too large";
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    APixels.assign(static_cast<size_t>(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, APixels.data(), 0, nullptr)) {
        AError = image.message;
        png_image_free(&image);
        return false;
    }
    AW = static_cast<int32_t>(image.width);
    AH = static_cast<int32_t>(image.height);
    return true;
}

bool SavePng(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels, std::string& AError) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(AW);
    image.height = static_cast<png_uint_32>(AH);
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&image, AFileName.c_str(), 0, APixels, 0, nullptr)) {
        AError = image.message;
        return false;
    }
    return true;
}

// JPEG ------------------------------------------------------------------
// The library reports errors by a jump back to the routine that set it up;
// nothing with a destructor lives between the jump's two ends.

struct TJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
    TJpegError* err = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Reads the header and the scan lines into APixels (already sized by the
// caller's second call). Returns 0 on success, 1 on a library error.
int JpegDecode(FILE* AFile, TJpegError& AErr, uint32_t* APixels, size_t ACapacity, int32_t& AW, int32_t& AH) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&AErr.pub);
    AErr.pub.error_exit = JpegErrorExit;
    if (setjmp(AErr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, AFile);
    jpeg_read_header(&cinfo, TRUE);
    AW = static_cast<int32_t>(cinfo.image_width);
    AH = static_cast<int32_t>(cinfo.image_height);
    if (!APixels || !SizeAcceptable(AW, AH) || static_cast<size_t>(AW) * AH > ACapacity) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(APixels + static_cast<size_t>(cinfo.output_scanline) * AW);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

bool LoadJpeg(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
              std::string& AError) {
    TJpegError err{};
    int32_t w = 0, h = 0;
    FILE* f = std::fopen(AFileName.c_str(), "rb");
    if (!f) {
        AError = "cannot open the file";
        return false;
    }
    // First pass reads the header only, to size the pixel memory.
    int rc = JpegDecode(f, err, nullptr, 0, w, h);
    if (rc == 0 && !SizeAcceptable(w, h)) {
        std::fclose(f);
        AError = "picture too large";
        return false;
    }
    if (rc == 0) {
        APixels.assign(static_cast<size_t>(w) * h, 0);
        std::rewind(f);
        rc = JpegDecode(f, err, APixels.data(), APixels.size(), w, h);
    }
    std::fclose(f);
    if (rc != 0) {
        AError = err.message;
        return false;
    }
    AW = w;
    AH = h;
    return true;
}

int JpegEncode(FILE* AFile, TJpegError& AErr, int32_t AW, int32_t AH, const uint32_t* APixels) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&AErr.pub);
    AErr.pub.error_exit = JpegErrorExit;
    if (setjmp(AErr.jump)) {
        jpeg_destroy_compress(&cinfo);
        return 1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, AFile);
    cinfo.image_width = static_cast<JDIMENSION>(AW);
    cinfo.image_height = static_cast<JDIMENSION>(AH);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(APixels) +
                                                  static_cast<size_t>(cinfo.next_scanline) * AW);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return 0;
}

bool SaveJpeg(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels, std::string& AError) {
    TJpegError err{};
    FILE* f = std::fopen(AFileName.c_str(), "wb");
    if (!f) {
        AError = "cannot create the file";
        return false;
    }
    int rc = JpegEncode(f, err, AW, AH, APixels);
    bool closed = std::fclose(f) == 0;
    if (rc != 0) {
        AError = err.message;
        return false;
    }
    if (!closed) {
        AError = "cannot write the file";
        return false;
    }
    return true;
}

bool BuiltInLoad(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
                 std::string& AError) {
    unsigned char head[8] = {};
    FILE* f = std::fopen(AFileName.c_str(), "rb");
    if (!f) {
        AError = "cannot open the file";
        return false;
    }
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got == sizeof head && png_sig_cmp(head, 0, sizeof head) == 0)
        return LoadPng(AFileName, AW, AH, APixels, AError);
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return LoadJpeg(AFileName, AW, AH, APixels, AError);
    AError = "unknown image format";
    return false;
}

bool BuiltInSave(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels,
                 std::string& AError) {
    if (!SizeAcceptable(AW, AH) || !APixels) {
        AError = "empty picture";
        return false;
    }
    std::string ext = LowerExt(AFileName);
    if (ext == "png") return SavePng(AFileName, AW, AH, APixels, AError);
    if (ext == "jpg" || ext == "jpeg") return SaveJpeg(AFileName, AW, AH, APixels, AError);
    AError = "unsupported image format: " + ext;
    return false;
}

std::atomic<decltype(TImageFileCodec::Load)> gLoad{nullptr};
std::atomic<decltype(TImageFileCodec::Save)> gSave{nullptr};

} // namespace

void SetImageFileCodec(const TImageFileCodec& ACodec) {
    gLoad.store(ACodec.Load);
    gSave.store(ACodec.Save);
}

bool LoadImageFile(const std::string& AFileName, int32_t& AW, int32_t& AH, std::vector<uint32_t>& APixels,
                   std::string& AError) {
    auto load = gLoad.load();
    return (load ? load : BuiltInLoad)(AFileName, AW, AH, APixels, AError);
}

bool SaveImageFile(const std::string& AFileName, int32_t AW, int32_t AH, const uint32_t* APixels,
                   std::string& AError) {
    auto save = gSave.load();
    return (save ? save : BuiltInSave)(AFileName, AW, AH, APixels, AError);
}

} // namespace tarvo

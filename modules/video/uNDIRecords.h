#pragma once
// The records and enumerations exchanged with the network video library, in
// the library's field order. They depend on nothing else, so that the test
// stand-in of the library declares exactly what the modules hand it.
#include <cstdint>

namespace tarvo {

struct TNDIlib_source {
    const char* p_ndi_name = nullptr;
    const char* p_url_address = nullptr;
};

#pragma pack(push, 1)
struct TNDIlib_find_create {
    uint8_t show_local_sources = 1;
    const char* p_groups = nullptr;
    const char* p_extra_ips = nullptr;
};
#pragma pack(pop)

enum TNDIlib_recv_color_format : int32_t {
    NDIlib_recv_color_format_BGRA_BGRA = 0,
    NDIlib_recv_color_format_UYVY_BGRA = 1,
    NDIlib_recv_color_format_BGRX_BGRA = 2,
};

struct TNDIlib_recv_create {
    TNDIlib_source source_to_connect_to;
    TNDIlib_recv_color_format color_format = NDIlib_recv_color_format_BGRA_BGRA;
    int32_t bandwidth = 100;
    int32_t allow_video_fields = 1;
    const char* p_ndi_recv_name = nullptr;
};

struct TNDIlib_send_create {
    const char* p_ndi_name = nullptr;
    const char* p_groups = nullptr;
    int32_t clock_video = 1;
    int32_t clock_audio = 0;
};

struct TNDIlib_video_frame {
    uint32_t xres = 0, yres = 0;
    uint32_t FourCC = 0;
    uint32_t frame_rate_N = 0, frame_rate_D = 0;
    float picture_aspect_ratio = 0;
    int32_t is_progressive = 0;
    int64_t timecode = 0;
    uint8_t* p_data = nullptr;
    uint32_t line_stride_in_bytes = 0;
};

struct TNDIlib_audio_frame {
    uint32_t sample_rate = 0, no_channels = 0, no_samples = 0;
    int64_t timecode = 0;
    float* p_data = nullptr; // channel after channel
    uint32_t channel_stride_in_bytes = 0;
};

struct TNDIlib_metadata_frame {
    uint32_t length = 0;
    int64_t timecode = 0;
    char* p_data = nullptr;
};

struct TNDIlib_tally {
    int32_t on_program = 0;
    int32_t on_preview = 0;
};

enum TNDIlib_frame_type_e : int32_t {
    NDIlib_frame_type_none = 0,
    NDIlib_frame_type_video = 1,
    NDIlib_frame_type_audio = 2,
    NDIlib_frame_type_metadata = 3,
    NDIlib_frame_type_error = 4,
};

// Records of entries that are bound but never called.
struct TNDIlib_recv_performance {
    int64_t video_frames = 0, audio_frames = 0, metadata_frames = 0;
};
struct TNDIlib_recv_queue {
    int32_t video_frames = 0, audio_frames = 0, metadata_frames = 0;
};
struct TNDIlib_recv_recording_time {
    int64_t no_frames = 0, start_time = 0, last_time = 0;
};
struct TNDIlib_audio_frame_interleaved_16s {
    int32_t sample_rate = 0, no_channels = 0, no_samples = 0;
    int64_t timecode = 0;
    int32_t reference_level = 0;
    int16_t* p_data = nullptr;
};

// The time code that lets the library stamp a sent frame itself.
inline constexpr int64_t NDIlib_send_timecode_synthesize = INT64_MAX;

// The four bytes "BGRA" as one FourCC.
inline constexpr uint32_t NDIlib_FourCC_BGRA =
    uint32_t('B') | uint32_t('G') << 8 | uint32_t('R') << 16 | uint32_t('A') << 24;

} // namespace tarvo

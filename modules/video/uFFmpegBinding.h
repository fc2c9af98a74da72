/*
 * Two macro lists name the library functions, and expanding a list builds what depends on it: the
 * pointer fields of its table here and the lookups that fill them in the binding code. Callers ask
 * FFmpegCalls for the main table, need to check it for null, and then call through fields that
 * carry the libraries' own function names. FFmpegHardwareCalls does the same for the optional
 * second table and yields null whenever the main one is null. Both tables are static, so callers
 * share them and must not free them.
 */
#pragma once
// The calls of the video libraries that the players and the recorder use, resolved
// once from the handles the start-up opened (uFFmpegLibraries.h). The record
// layouts come from the headers this program was built with, so a library is
// bound only when its major equals the headers' major; any other major leaves
// video decoding off with one trace, never a mixed layout.
//
// Threads: FFmpegCalls may be called from any thread; the first call binds.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace tarvo {

// Each entry is X(lib, name): lib picks the handle in FFmpegLibraries, and name is both a function
// declared by the headers above and the symbol looked up. X(avutil, av_free) thus makes a field
// av_free and a lookup of "av_free" in the avutil handle. Every entry here is required, so a
// function that an installed library may lack belongs in a separate list, as the hardware calls
// do. The four version functions and av_log_set_level must stay, because the binding code calls
// them itself. The order decides only the order of fields, lookups and names in the trace.
#define TARVO_FFMPEG_CALLS(X)                                                                                \
    X(avutil, avutil_version)                                                                                \
    X(avutil, av_frame_alloc)                                                                                \
    X(avutil, av_frame_free)                                                                                 \
    X(avutil, av_frame_unref)                                                                                \
    X(avutil, av_dict_set)                                                                                   \
    X(avutil, av_dict_free)                                                                                  \
    X(avutil, av_malloc)                                                                                     \
    X(avutil, av_free)                                                                                       \
    X(avutil, av_log_set_level)                                                                              \
    X(avcodec, avcodec_version)                                                                              \
    X(avcodec, avcodec_find_decoder)                                                                         \
    X(avcodec, avcodec_alloc_context3)                                                                       \
    X(avcodec, avcodec_free_context)                                                                         \
    X(avcodec, avcodec_parameters_to_context)                                                                \
    X(avcodec, avcodec_open2)                                                                                \
    X(avcodec, avcodec_send_packet)                                                                          \
    X(avcodec, avcodec_receive_frame)                                                                        \
    X(avcodec, avcodec_flush_buffers)                                                                        \
    X(avcodec, avcodec_get_name)                                                                             \
    X(avcodec, av_packet_alloc)                                                                              \
    X(avcodec, av_packet_free)                                                                               \
    X(avcodec, av_packet_unref)                                                                              \
    X(avformat, avformat_version)                                                                            \
    X(avformat, avformat_alloc_context)                                                                      \
    X(avformat, avformat_free_context)                                                                       \
    X(avformat, avformat_open_input)                                                                         \
    X(avformat, avformat_find_stream_info)                                                                   \
    X(avformat, avformat_close_input)                                                                        \
    X(avformat, av_read_frame)                                                                               \
    X(avformat, av_seek_frame)                                                                               \
    X(avformat, avio_alloc_context)                                                                          \
    X(avformat, avio_context_free)                                                                           \
    X(avformat, avio_feof)                                                                                   \
    X(swscale, swscale_version)                                                                              \
    X(swscale, sws_getContext)                                                                               \
    X(swscale, sws_scale)                                                                                    \
    X(swscale, sws_freeContext)                                                                              \
    X(avutil, av_frame_get_buffer)                                                                           \
    X(avutil, av_frame_make_writable)                                                                        \
    X(avutil, av_strerror)                                                                                   \
    X(avcodec, avcodec_find_encoder)                                                                         \
    X(avcodec, avcodec_parameters_from_context)                                                              \
    X(avcodec, avcodec_send_frame)                                                                           \
    X(avcodec, avcodec_receive_packet)                                                                       \
    X(avcodec, av_packet_rescale_ts)                                                                         \
    X(avformat, avformat_alloc_output_context2)                                                              \
    X(avformat, avformat_new_stream)                                                                         \
    X(avformat, avio_open)                                                                                   \
    X(avformat, avio_closep)                                                                                 \
    X(avformat, avformat_write_header)                                                                       \
    X(avformat, av_interleaved_write_frame)                                                                  \
    X(avformat, av_write_trailer)                                                                            \
    X(avformat, av_find_input_format)                                                                        \
    X(avformat, av_demuxer_iterate)                                                                          \
    X(avformat, avformat_network_init)

// A non-null pointer from FFmpegCalls means that every field is set, so callers test the table
// once and not each field. The table is filled inside the guarded first call and handed out as
// const, so later reads from several threads need no lock. Calls must go through the fields: a
// plain av_free(p) names the global function and would need the program to be linked against the
// library, while calls->av_free(p) uses the one found at run time.
struct TFFmpegCalls {
// The pointer type comes from the header's own declaration, so a call with the wrong arguments
// fails to compile. The leading :: is needed because field and function share a name: it makes the
// lookup take the global function and not the member. The lib argument goes unused here, but the
// list passes it to every X.
#define TARVO_FFMPEG_FIELD(lib, name) decltype(&::name) name = nullptr;
    // The entry for av_malloc becomes a field av_malloc of type "pointer to the global av_malloc",
    // starting as null. That null start is what a failed lookup leaves behind in effect, and what
    // the binding code tests for.
    TARVO_FFMPEG_CALLS(TARVO_FFMPEG_FIELD)
#undef TARVO_FFMPEG_FIELD
};

// The bound calls, or none when the libraries are missing, of another major
// or lack a call (traced once). Opens the libraries on first use.
const TFFmpegCalls* FFmpegCalls();

// Hardware (VA-API) decoding: optional, so a library without them still decodes in software.
#define TARVO_FFMPEG_HARDWARE_CALLS(X)                                                                       \
    X(avutil, av_hwdevice_ctx_create)                                                                        \
    X(avutil, av_buffer_ref)                                                                                 \
    X(avutil, av_buffer_unref)                                                                               \
    X(avutil, av_hwframe_transfer_data)                                                                      \
    X(avcodec, avcodec_get_hw_config)

// Kept apart from TFFmpegCalls so that a gap here costs only the hardware calls and leaves the
// main table usable. It is all or nothing as well: with four of the five functions found,
// FFmpegHardwareCalls still returns null. A non-null result also means that FFmpegCalls is
// non-null, since the main table is bound first.
struct TFFmpegHardwareCalls {
// The macro can take the same name again because it was undefined after the first struct; the
// field rule is the same for both tables.
#define TARVO_FFMPEG_FIELD(lib, name) decltype(&::name) name = nullptr;
    // A function added to this list gets its field and its lookup with no other edit, but it also
    // becomes a condition for the whole hardware table.
    TARVO_FFMPEG_HARDWARE_CALLS(TARVO_FFMPEG_FIELD)
#undef TARVO_FFMPEG_FIELD
};

// The hardware calls, or none when FFmpegCalls is none or one of them is missing.
const TFFmpegHardwareCalls* FFmpegHardwareCalls();

} // namespace tarvo

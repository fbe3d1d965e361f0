/*
 * Opens a video file or capture device through FFmpeg and hands its frames out in order as RGBA
 * pixels. The constructor finds the video stream, opens its decoder and applies the size and rate
 * limits. After that next() alternates between asking the decoder for a frame and feeding it one
 * more packet, until the input has run dry. seek() moves the input to a point at or before the
 * wanted frame and leaves next() to drop what comes earlier. Both work on the same Codec state
 * without a lock, so calls must not overlap.
 */
#include "platform/video/FfmpegDecoder.h"

#include <cmath>
#include <mutex>

#include <dlfcn.h>

#include "platform/core/Error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace velmora {

namespace {

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The capture inputs live in libavdevice, which pulls in some forty more shared libraries
// (filters, speech, Vulkan): it is loaded only when a device is opened, so that the app's
// start-up does not pay for them.
bool loadDevices() {
    // The static runs the lambda once, and a failure is remembered too: later calls return false
    // without trying again. The handle is not closed, because the registered inputs live in that
    // library.
    static const bool loaded = [] {
        // The major version comes from the headers compiled against, so the library loaded has a
        // matching binary interface.
        const std::string library = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return false;
        const auto registerAll =
            reinterpret_cast<decltype(&avdevice_register_all)>(dlsym(handle, "avdevice_register_all"));
        if (registerAll == nullptr) return false;
        registerAll();
        return true;
    }();
    return loaded;
}

}  // namespace

// Owns every FFmpeg object of one video. The constructor fills it step by step, and when a step
// throws, the destructor frees what exists so far; the free functions accept the pointers that are
// still null.
struct FfmpegDecoder::Codec {
    std::string name;
    AVFormatContext* format = nullptr;
    AVCodecContext* context = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    std::int64_t startTime = 0;
    VideoInfo info;
    bool draining = false;
    std::int64_t lastIndex = -1;
    std::int64_t skipBefore = 0;

    ~Codec() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }

    [[noreturn]] void fail(const std::string& why) const { throw Error("cannot open video " + name + ": " + why); }
    void check(int code) const {
        if (code < 0) fail(describe(code));
    }
    void checkSize(int width, int height) const {
        // Widened before multiplying, since 65536 x 65536 would overflow an int. Exactly 4096 x
        // 4096 still passes.
        if (static_cast<std::int64_t>(width) * height > kMostVideoPixels) {
            fail("its frames are " + std::to_string(width) + " x " + std::to_string(height) + ", more than " +
                 std::to_string(kMostVideoPixels >> 20) + " Mpx");
        }
    }

    std::int64_t indexOf(const AVFrame& decoded) const {
        const std::int64_t ts = decoded.best_effort_timestamp;
        // A frame without a timestamp is numbered one after the last frame handed out.
        if (ts == AV_NOPTS_VALUE) return lastIndex + 1;
        // With a time base of 1/1000 and 30 frames a second, timestamp 33 gives 0.99, which rounds
        // to frame 1; truncating would give 0.
        return std::llround(static_cast<double>(ts - startTime) * av_q2d(timeBase) * info.frameRate);
    }

    Pixels convert(const AVFrame& decoded) {
        // Reuses the scaler while size and pixel format stay the same and replaces it when a frame
        // arrives with others. The size is the frame's own, not the one in `info`, as it can
        // change within a stream.
        scaler = sws_getCachedContext(scaler, decoded.width, decoded.height, static_cast<AVPixelFormat>(decoded.format),
                                      decoded.width, decoded.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr);
        if (scaler == nullptr) throw Error("video " + name + ": cannot convert its pixel format");
        Pixels pixels;
        pixels.width = decoded.width;
        pixels.height = decoded.height;
        pixels.rgba.resize(static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height) * 4);
        std::uint8_t* planes[4] = {pixels.rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {decoded.width * 4, 0, 0, 0};
        sws_scale(scaler, decoded.data, decoded.linesize, 0, decoded.height, planes, strides);
        return pixels;
    }

    // Feeds the decoder one more packet of the video stream; false once it has all of them.
    bool feed() {
        if (draining) return false;
        while (true) {
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                // The end of input and a read error are treated alike. The null packet makes the
                // decoder release the frames it still holds, so this call returns true to have
                // them collected; the next call returns false.
                draining = true;
                avcodec_send_packet(context, nullptr);
                return true;
            }
            const bool ours = packet->stream_index == stream;
            // A damaged packet is skipped; the decoder picks up again at the next one.
            if (ours) avcodec_send_packet(context, packet);
            // Packets of other streams, such as sound, must be released too, or each read would
            // leak its buffer.
            av_packet_unref(packet);
            if (ours) return true;
        }
    }
};

FfmpegDecoder::FfmpegDecoder(const std::string& path, const std::string& name, const Device& device)
    : codec_(std::make_unique<Codec>()) {
    // Failures reach the engine's log as one line each; the library's own chatter would not.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    Codec& c = *codec_;
    c.name = name;
    const AVInputFormat* input = nullptr;
    AVDictionary* options = nullptr;
    if (!device.input.empty()) {
        if (!loadDevices()) c.fail("the capture devices' library cannot be loaded");
        input = av_find_input_format(device.input.c_str());
        if (input == nullptr) c.fail("there is no " + device.input + " input");
        for (const auto& [key, value] : device.options) av_dict_set(&options, key.c_str(), value.c_str(), 0);
    }
    const int opened = avformat_open_input(&c.format, path.c_str(), input, &options);
    // Freed before the check, which may throw. The dictionary now holds the options that the input
    // did not take.
    av_dict_free(&options);
    c.check(opened);
    // The container's own word first: finding the streams' details decodes frames already.
    for (unsigned i = 0; i < c.format->nb_streams; ++i) {
        const AVCodecParameters& given = *c.format->streams[i]->codecpar;
        if (given.codec_type == AVMEDIA_TYPE_VIDEO) c.checkSize(given.width, given.height);
    }
    c.check(avformat_find_stream_info(c.format, nullptr));
    const AVCodec* decoder = nullptr;
    c.stream = av_find_best_stream(c.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (c.stream < 0 || decoder == nullptr) c.fail("it has no video stream that can be decoded");
    AVStream* stream = c.format->streams[c.stream];
    c.context = avcodec_alloc_context3(decoder);
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (c.context == nullptr || c.packet == nullptr || c.frame == nullptr) c.fail("out of memory");
    c.check(avcodec_parameters_to_context(c.context, stream->codecpar));
    c.context->thread_count = 1;  // the player's own thread is the decoding thread
    c.check(avcodec_open2(c.context, decoder, nullptr));

    c.timeBase = stream->time_base;
    c.startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const AVRational rate = av_guess_frame_rate(c.format, stream, nullptr);
    c.info.width = c.context->width;
    c.info.height = c.context->height;
    c.info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
    if (c.info.frameRate > kMostFrameRate) {
        c.fail("its frame rate (" + std::to_string(std::lround(c.info.frameRate)) + " a second) is above " +
               std::to_string(std::lround(kMostFrameRate)));
    }
    // Checked again because the container may have given no size, or a different one from the
    // decoder's.
    c.checkSize(c.info.width, c.info.height);
    c.info.frameCount = stream->nb_frames;
    if (c.info.frameCount <= 0 && stream->duration != AV_NOPTS_VALUE) {
        // A duration of 900000 in units of 1/90000 is 10 seconds, so 300 frames at 30 a second.
        // With neither count nor duration the count is not positive.
        c.info.frameCount = std::llround(static_cast<double>(stream->duration) * av_q2d(c.timeBase) * c.info.frameRate);
    }
    if (c.info.width <= 0 || c.info.height <= 0) c.fail("its video stream has no picture size");
}

// Defined here, where Codec is complete, as the unique_ptr needs that to delete it.
FfmpegDecoder::~FfmpegDecoder() = default;

const VideoInfo& FfmpegDecoder::info() const { return codec_->info; }

std::optional<VideoFrame> FfmpegDecoder::next() {
    Codec& c = *codec_;
    while (true) {
        const int received = avcodec_receive_frame(c.context, c.frame);
        // The decoder wants more input. One packet may yield no frame or several, so frames are
        // asked for first and a packet is fed only on this answer.
        if (received == AVERROR(EAGAIN)) {
            if (!c.feed()) return std::nullopt;
            continue;
        }
        if (received < 0) return std::nullopt;  // the end, or a decoder that cannot go on
        if (static_cast<std::int64_t>(c.frame->width) * c.frame->height > kMostVideoPixels) {
            av_frame_unref(c.frame);
            return std::nullopt;  // a frame grown past the limit ends the video
        }
        const std::int64_t index = c.indexOf(*c.frame);
        // Dropped before conversion, so skipped frames cost only their decoding. After seek(100)
        // landing on frame 90, frames 90 to 99 go and 100 is returned.
        if (index < c.skipBefore) {
            av_frame_unref(c.frame);
            continue;
        }
        c.lastIndex = index;
        VideoFrame out{index, static_cast<double>(index) / c.info.frameRate, c.convert(*c.frame)};
        av_frame_unref(c.frame);
        return out;
    }
}

void FfmpegDecoder::seek(std::int64_t frame) {
    Codec& c = *codec_;
    const double seconds = static_cast<double>(frame) / c.info.frameRate;
    // The reverse of indexOf(): frame 45 at 30 a second is 1.5 seconds, or 135000 units of 1/90000
    // past the start time.
    const auto target = c.startTime + static_cast<std::int64_t>(seconds / av_q2d(c.timeBase));
    if (av_seek_frame(c.format, c.stream, target, AVSEEK_FLAG_BACKWARD) < 0) {
        // Falls back to the start of the stream; next() then decodes forward to the wanted frame.
        av_seek_frame(c.format, c.stream, c.startTime, AVSEEK_FLAG_BACKWARD);
    }
    // Discards frames from the old position and ends draining, so a video that reached its end can
    // be read again.
    avcodec_flush_buffers(c.context);
    c.draining = false;
    c.lastIndex = -1;
    c.skipBefore = frame;
}

}  // namespace velmora

#include "StreamDecoder.h"

#include <chrono>

#include <dlfcn.h>

#ifdef OVN_HOST_HAVE_AVDEVICE
extern "C" {
#include <libavdevice/version.h>
}
#endif

#include "AvError.h"

namespace OvnHost {

namespace {
constexpr int kDecoderThreads = 2;

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// libavdevice, loaded for the first capture device and kept for the rest of the process:
// registering its devices makes "video4linux2" known to libavformat.
const AVInputFormat* DeviceFormat()
{
#ifdef OVN_HOST_HAVE_AVDEVICE
    static const bool registered = [] {
        void* library = dlopen("libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        using RegisterAll = void (*)();
        const auto registerAll = reinterpret_cast<RegisterAll>(dlsym(library, "avdevice_register_all"));
        if (registerAll == nullptr)
            return false;
        registerAll();
        return true;
    }();
    return registered ? av_find_input_format("video4linux2") : nullptr;
#else
    return nullptr;
#endif
}
} // namespace

StreamDecoder::StreamDecoder(std::string sourceUrl, InputKind inputKind, const LiveOptions& liveOptions,
                             const std::atomic<bool>& stopFlag)
    : url(std::move(sourceUrl)), kind(inputKind), options(liveOptions), stop(stopFlag)
{
}

int StreamDecoder::Interrupted(void* self) noexcept
{
    const auto* decoder = static_cast<const StreamDecoder*>(self);
    if (decoder->stop.load())
        return 1;
    const int64_t deadline = decoder->deadlineNs.load();
    return deadline != 0 && SteadyNs() > deadline ? 1 : 0;
}

void StreamDecoder::Arm(bool bounded)
{
    deadlineNs = bounded ? SteadyNs() + int64_t{options.timeoutMs} * 1'000'000 : 0;
}

std::string StreamDecoder::Why(int code) const
{
    if (code == AVERROR_EXIT || code == AVERROR(ETIMEDOUT)) {
        if (stop.load())
            return "stopped";
        return "no answer within " + std::to_string(options.timeoutMs / 1000.0).substr(0, 4) + " s";
    }
    return AvText(code);
}

std::string StreamDecoder::Open()
{
    av_log_set_level(AV_LOG_FATAL);
    AVDictionary* settings = nullptr;
    const AVInputFormat* format = nullptr;
    if (kind == InputKind::Rtsp) {
        av_dict_set(&settings, "rtsp_transport", options.rtspUdp ? "udp" : "tcp", 0);
        if (options.rtspListen)
            av_dict_set(&settings, "rtsp_flags", "listen", 0);
    } else if (kind == InputKind::Device) {
        format = DeviceFormat();
        if (format == nullptr)
            return problem = "this build reads no capture devices (no libavdevice)";
    }
    DictionaryOwner dictionary(settings);

    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr)
        return problem = "out of memory";
    context->interrupt_callback.callback = &StreamDecoder::Interrupted;
    context->interrupt_callback.opaque = this;
    // A listening input waits for its encoder as long as it takes; only stopping ends the wait.
    Arm(!(kind == InputKind::Rtsp && options.rtspListen));
    settings = dictionary.release();
    int result = avformat_open_input(&context, url.c_str(), format, &settings);
    dictionary.reset(settings);
    if (result < 0) // avformat_open_input freed the context
        return problem = "cannot connect: " + Why(result);
    input.reset(context);

    Arm(true);
    // A live stream must be decoded as fast as it comes, beside the detector: two threads
    // (a frame of delay) keep a 1080p H.264 stream at its pace where one falls behind.
    OpenedDecoder decoder = OpenVideoDecoder(*input, kDecoderThreads, 0);
    switch (decoder.failure) {
    case DecoderFailure::None:
        break;
    case DecoderFailure::StreamInfo:
        return problem = "cannot read the stream: " + Why(decoder.code);
    case DecoderFailure::NoVideo:
        return problem = "no video stream";
    case DecoderFailure::SetUp:
        return problem = "cannot set up the decoder";
    case DecoderFailure::Open:
        return problem = "cannot open the decoder: " + AvText(decoder.code);
    case DecoderFailure::Memory:
        return problem = "out of memory";
    }
    video = std::move(decoder.video);
    problem.clear();
    return problem;
}

int StreamDecoder::Width() const
{
    return video.codec ? video.codec->width : 0;
}

int StreamDecoder::Height() const
{
    return video.codec ? video.codec->height : 0;
}

ReadOutcome StreamDecoder::Read(Frame& frame)
{
    if (!input || !video.codec)
        return ReadOutcome::Failed;
    while (true) {
        const int received = avcodec_receive_frame(video.codec.get(), video.picture.get());
        if (received == 0) {
            // A picture the decoder had to patch up is not handed on.
            const bool damaged = IsDamaged(*video.picture);
            const bool converted = !damaged && Convert(frame);
            av_frame_unref(video.picture.get());
            if (converted)
                return ReadOutcome::Picture;
            if (!damaged)
                return ReadOutcome::Failed;
            ++corrupt;
            continue;
        }
        if (draining) { // the decoder has given out what it held
            problem = endProblem;
            return endOutcome;
        }
        if (received != AVERROR(EAGAIN)) {
            problem = "the decoder stopped: " + AvText(received);
            return ReadOutcome::Failed;
        }
        Arm(true);
        const int read = av_read_frame(input.get(), video.packet.get());
        if (read < 0) {
            // The pictures still inside the decoder (it works a frame behind) come out first.
            endOutcome = read == AVERROR_EOF ? ReadOutcome::Ended : ReadOutcome::Failed;
            endProblem = read == AVERROR_EOF ? "end of stream" : Why(read);
            draining = true;
            avcodec_send_packet(video.codec.get(), nullptr);
            continue;
        }
        // A packet the decoder refuses is a corrupt frame: skip it and go on.
        if (!SendVideoPacket(*video.codec, *video.packet, video.stream))
            ++corrupt;
        av_packet_unref(video.packet.get());
    }
}

bool StreamDecoder::Convert(Frame& frame)
{
    switch (converter.Convert(*video.picture, frame)) {
    case Conversion::Done:
        return true;
    case Conversion::NoSize:
        problem = "a picture without a size";
        return false;
    case Conversion::Unsupported:
        break;
    }
    problem = "cannot convert the pictures";
    return false;
}

} // namespace OvnHost

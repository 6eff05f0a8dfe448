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
    result = avformat_find_stream_info(input.get(), nullptr);
    if (result < 0)
        return problem = "cannot read the stream: " + Why(result);
    const AVCodec* decoderCodec = nullptr;
    stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoderCodec, 0);
    if (stream < 0 || decoderCodec == nullptr)
        return problem = "no video stream";
    AVStream* video = input->streams[stream];
    codec.reset(avcodec_alloc_context3(decoderCodec));
    if (!codec || avcodec_parameters_to_context(codec.get(), video->codecpar) < 0)
        return problem = "cannot set up the decoder";
    // A live stream must be decoded as fast as it comes, beside the detector: two threads
    // (a frame of delay) keep a 1080p H.264 stream at its pace where one falls behind.
    codec->thread_count = kDecoderThreads;
    result = avcodec_open2(codec.get(), decoderCodec, nullptr);
    if (result < 0)
        return problem = "cannot open the decoder: " + AvText(result);
    picture.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!picture || !packet)
        return problem = "out of memory";
    const AVRational frameRate = av_guess_frame_rate(input.get(), video, nullptr);
    rate = frameRate.num > 0 && frameRate.den > 0 ? av_q2d(frameRate) : 0;
    problem.clear();
    return problem;
}

int StreamDecoder::Width() const
{
    return codec ? codec->width : 0;
}

int StreamDecoder::Height() const
{
    return codec ? codec->height : 0;
}

ReadOutcome StreamDecoder::Read(Frame& frame)
{
    if (!input || !codec)
        return ReadOutcome::Failed;
    while (true) {
        const int received = avcodec_receive_frame(codec.get(), picture.get());
        if (received == 0) {
            // A picture the decoder had to patch up is not handed on.
            const bool damaged = IsDamaged(*picture);
            const bool converted = !damaged && Convert(frame);
            av_frame_unref(picture.get());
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
        const int read = av_read_frame(input.get(), packet.get());
        if (read < 0) {
            // The pictures still inside the decoder (it works a frame behind) come out first.
            endOutcome = read == AVERROR_EOF ? ReadOutcome::Ended : ReadOutcome::Failed;
            endProblem = read == AVERROR_EOF ? "end of stream" : Why(read);
            draining = true;
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        // A packet the decoder refuses is a corrupt frame: skip it and go on.
        if (!SendVideoPacket(*codec, *packet, stream))
            ++corrupt;
        av_packet_unref(packet.get());
    }
}

bool StreamDecoder::Convert(Frame& frame)
{
    switch (converter.Convert(*picture, frame)) {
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

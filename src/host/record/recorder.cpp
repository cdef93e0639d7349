#include "host/record/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/screen_image.h"
#include "host/common/scale_nearest.h"
#include "host/common/text_blink.h"

namespace host {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool endsWith(const std::string& s, const char* suffix) {
    std::string t(suffix);
    if (s.size() < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
    return true;
}

int64_t wallNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct Recorder::Impl {
    std::string path;
    Kind kind = Kind::Compressed;
    uint32_t rate = 44100;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* soundFrame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    bool headerWritten = false, finished = false;
    std::string failure;

    std::vector<uint8_t> rgb;          // the frame enlarged, 8-bit RGB
    int64_t nextPts = 0;               // the next video frame (= retrace number)
    bool havePicture = false;
    uint64_t pictureKey = 0;
    std::vector<int16_t> pending;      // samples not yet encoded
    size_t pendingStart = 0;
    int64_t samplesIn = 0, samplesEncoded = 0;
    int frameSize = 1024;

    bool progress = false, progressTty = false;
    int64_t wallStart = 0, lastProgressWall = 0;
    double lastProgressShowSeconds = 0;

    ~Impl() {
        if (headerWritten && !finished) av_write_trailer(format);
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        av_frame_free(&picture);
        av_frame_free(&soundFrame);
        av_packet_free(&packet);
        sws_freeContext(sws);
        swr_free(&swr);
    }

    bool fail(const std::string& what, int code = 0) {
        if (failure.empty()) failure = code ? what + ": " + avError(code) : what;
        return false;
    }

    bool openVideo() {
        const AVCodec* codec = nullptr;
        if (kind == Kind::Lossless) codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        else {
            codec = avcodec_find_encoder_by_name("libx264");
            if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        }
        if (!codec) return fail(kind == Kind::Lossless ? "no FFV1 encoder" : "no H.264 encoder");
        video = avcodec_alloc_context3(codec);
        if (!video) return fail("out of memory");
        video->width = kWidth;
        video->height = kHeight;
        video->time_base = AVRational{kFrameRateDen, kFrameRateNum};
        video->framerate = AVRational{kFrameRateNum, kFrameRateDen};
        video->sample_aspect_ratio = AVRational{kAspectNum, kAspectDen};
        video->thread_count = 0;
        if (kind == Kind::Lossless) {
            video->pix_fmt = AV_PIX_FMT_BGR0;
            video->level = 3;
            av_opt_set_int(video->priv_data, "slices", 16, 0);
            av_opt_set_int(video->priv_data, "slicecrc", 1, 0);
        } else {
            video->pix_fmt = AV_PIX_FMT_YUV420P;
            video->gop_size = 4 * 70;
            video->color_range = AVCOL_RANGE_MPEG;
            video->colorspace = AVCOL_SPC_BT709;
            video->color_primaries = AVCOL_PRI_BT709;
            video->color_trc = AVCOL_TRC_BT709;
            av_opt_set(video->priv_data, "preset", "veryfast", 0);
            av_opt_set(video->priv_data, "crf", "18", 0);
        }
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(video, codec, nullptr);
        if (r < 0) return fail("cannot open the video encoder", r);
        videoStream = avformat_new_stream(format, nullptr);
        if (!videoStream) return fail("out of memory");
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;
        videoStream->r_frame_rate = video->framerate;
        videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
        r = avcodec_parameters_from_context(videoStream->codecpar, video);
        if (r < 0) return fail("video stream", r);

        picture = av_frame_alloc();
        if (!picture) return fail("out of memory");
        picture->format = video->pix_fmt;
        picture->width = kWidth;
        picture->height = kHeight;
        picture->sample_aspect_ratio = video->sample_aspect_ratio;
        r = av_frame_get_buffer(picture, 0);
        if (r < 0) return fail("video frame", r);
        if (kind == Kind::Compressed) {
            sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB24, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
            if (!sws) return fail("cannot convert RGB to YUV");
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        }
        rgb.assign(size_t(kWidth) * kHeight * 3, 0);
        return true;
    }

    bool openSound() {
        const AVCodec* codec = avcodec_find_encoder(kind == Kind::Lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
        if (!codec) return fail(kind == Kind::Lossless ? "no FLAC encoder" : "no AAC encoder");
        sound = avcodec_alloc_context3(codec);
        if (!sound) return fail("out of memory");
        sound->sample_fmt = kind == Kind::Lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = int(rate);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        av_channel_layout_copy(&sound->ch_layout, &mono);
        sound->time_base = AVRational{1, int(rate)};
        if (kind == Kind::Compressed) sound->bit_rate = 128000;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(sound, codec, nullptr);
        if (r < 0) return fail("cannot open the audio encoder", r);
        soundStream = avformat_new_stream(format, nullptr);
        if (!soundStream) return fail("out of memory");
        soundStream->time_base = sound->time_base;
        r = avcodec_parameters_from_context(soundStream->codecpar, sound);
        if (r < 0) return fail("audio stream", r);
        frameSize = sound->frame_size > 0 ? sound->frame_size : 1024;

        soundFrame = av_frame_alloc();
        if (!soundFrame) return fail("out of memory");
        soundFrame->format = sound->sample_fmt;
        soundFrame->sample_rate = sound->sample_rate;
        av_channel_layout_copy(&soundFrame->ch_layout, &sound->ch_layout);
        soundFrame->nb_samples = frameSize;
        r = av_frame_get_buffer(soundFrame, 0);
        if (r < 0) return fail("audio frame", r);
        r = swr_alloc_set_opts2(&swr, &sound->ch_layout, sound->sample_fmt, sound->sample_rate, &mono,
                                AV_SAMPLE_FMT_S16, int(rate), 0, nullptr);
        if (r < 0 || swr_init(swr) < 0) return fail("cannot convert the audio samples");
        return true;
    }

    bool open() {
        // The libraries' own chatter stays off the terminal; failures are reported.
        av_log_set_level(AV_LOG_ERROR);
        const char* muxer = kind == Kind::Lossless ? "matroska" : endsWith(path, ".mov") ? "mov" : "mp4";
        int r = avformat_alloc_output_context2(&format, nullptr, muxer, path.c_str());
        if (r < 0 || !format) return fail("cannot make a " + std::string(muxer) + " file", r);
        if (!openVideo() || !openSound()) return false;
        packet = av_packet_alloc();
        if (!packet) return fail("out of memory");
        r = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) return fail("cannot open " + path, r);
        r = avformat_write_header(format, nullptr);
        if (r < 0) return fail("cannot write the file's header", r);
        headerWritten = true;
        wallStart = lastProgressWall = wallNow();
        return true;
    }

    bool drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail("encoding", r);
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            if (r < 0) return fail("writing " + path, r);
        }
    }

    bool send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        int r = avcodec_send_frame(codec, frame);
        if (r < 0) return fail("encoding", r);
        return drain(codec, stream);
    }

    // Mode 13h straight into 4:2:0 YUV through the palette: every source pixel
    // is a 4x4 block of luma and a 2x2 block of each chroma plane, so nothing
    // needs filtering and a frame costs a table look-up a pixel.
    void paintPalettedYuv(const pc::FrameView& f) {
        static_assert(kWidth == 4 * 320 && kHeight == 4 * 200, "mode 13h is enlarged four times");
        uint8_t lut[3][256];
        for (int i = 0; i < 256; ++i) {
            // BT.709, limited range, as the stream is tagged.
            double r = (f.dac[i * 3] & 0x3F) * 255 / 63, g = (f.dac[i * 3 + 1] & 0x3F) * 255 / 63,
                   b = (f.dac[i * 3 + 2] & 0x3F) * 255 / 63;
            double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            lut[0][i] = uint8_t(std::lround(16 + y * 219 / 255));
            lut[1][i] = uint8_t(std::lround(128 + (b - y) / 1.8556 * 224 / 255));
            lut[2][i] = uint8_t(std::lround(128 + (r - y) / 1.5748 * 224 / 255));
        }
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* in = f.pixels + (y / 4) * 320;
            uint8_t* out = picture->data[0] + size_t(y) * picture->linesize[0];
            for (int x = 0; x < 320; ++x) std::memset(out + x * 4, lut[0][in[x]], 4);
        }
        for (int plane = 1; plane <= 2; ++plane)
            for (int y = 0; y < kHeight / 2; ++y) {
                const uint8_t* in = f.pixels + (y / 2) * 320;
                uint8_t* out = picture->data[plane] + size_t(y) * picture->linesize[plane];
                for (int x = 0; x < 320; ++x) std::memset(out + x * 2, lut[plane][in[x]], 2);
            }
    }

    void paint(const pc::FrameView& f, bool blinkOn) {
        if (av_frame_make_writable(picture) < 0) {
            fail("video frame");
            return;
        }
        if (kind == Kind::Compressed && f.mode == 0x13 && f.pixels && f.dac) {
            paintPalettedYuv(f);
            return;
        }
        ScreenImage image = screenImage(f, blinkOn);
        scaleNearest(image, kWidth, kHeight, rgb.data(), size_t(kWidth) * 3);
        if (kind == Kind::Lossless) {
            // Blue, green, red and a byte unused, pixel by pixel.
            for (int y = 0; y < kHeight; ++y) {
                const uint8_t* in = rgb.data() + size_t(y) * kWidth * 3;
                uint8_t* out = picture->data[0] + size_t(y) * picture->linesize[0];
                for (int x = 0; x < kWidth; ++x) {
                    out[x * 4] = in[x * 3 + 2];
                    out[x * 4 + 1] = in[x * 3 + 1];
                    out[x * 4 + 2] = in[x * 3];
                    out[x * 4 + 3] = 0;
                }
            }
        } else {
            const uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {kWidth * 3};
            sws_scale(sws, planes, strides, 0, kHeight, picture->data, picture->linesize);
        }
    }

    bool encodePicture() {
        picture->pts = nextPts++;
        return send(video, videoStream, picture);
    }

    void paintBlack() {
        if (av_frame_make_writable(picture) < 0) return;
        std::fill(rgb.begin(), rgb.end(), uint8_t(0));
        if (kind == Kind::Lossless) {
            for (int y = 0; y < kHeight; ++y)
                std::memset(picture->data[0] + size_t(y) * picture->linesize[0], 0, size_t(kWidth) * 4);
        } else {
            const uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {kWidth * 3};
            sws_scale(sws, planes, strides, 0, kHeight, picture->data, picture->linesize);
        }
        havePicture = true;
    }

    bool encodeSound(size_t count) {
        if (av_frame_make_writable(soundFrame) < 0) return fail("audio frame");
        soundFrame->nb_samples = int(count);
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pending.data() + pendingStart)};
        int done = swr_convert(swr, soundFrame->data, int(count), in, int(count));
        if (done < 0) return fail("converting the audio", done);
        soundFrame->nb_samples = done;
        soundFrame->pts = samplesEncoded;
        samplesEncoded += done;
        pendingStart += count;
        if (pendingStart > 65536) {
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pendingStart));
            pendingStart = 0;
        }
        return done == 0 || send(sound, soundStream, soundFrame);
    }

    // The number of samples that fill the video up to the end of its last frame.
    int64_t samplesForVideo() const {
        return (nextPts * kFrameRateDen * int64_t(rate) + kFrameRateNum / 2) / kFrameRateNum;
    }

    void reportProgress(pc::Nanoseconds showTime, bool last) {
        if (!progress) return;
        int64_t now = wallNow();
        double showSeconds = double(showTime) / 1e9;
        double wallSeconds = double(now - wallStart) / 1e9;
        double speed = wallSeconds > 0 ? showSeconds / wallSeconds : 0;
        if (last) {
            if (progressTty) std::fprintf(stderr, "\r\033[K");
            std::fprintf(stderr, "lumorix: recorded %.1f s of the show (%lld frames) to %s, %.1fx real time\n",
                         showSeconds, static_cast<long long>(nextPts), path.c_str(), speed);
            return;
        }
        if (progressTty) {
            if (now - lastProgressWall < 500000000) return;
            lastProgressWall = now;
            std::fprintf(stderr, "\rlumorix: recording %s: %.1f s of the show, %.1fx real time\033[K", path.c_str(),
                         showSeconds, speed);
        } else {
            if (showSeconds - lastProgressShowSeconds < 10) return;
            lastProgressShowSeconds = showSeconds;
            std::fprintf(stderr, "lumorix: recording %s: %.0f s of the show, %.1fx real time\n", path.c_str(),
                         showSeconds, speed);
        }
        std::fflush(stderr);
    }
};

Recorder::Kind Recorder::kindFor(const std::string& path) {
    return endsWith(path, ".mkv") ? Kind::Lossless : Kind::Compressed;
}

Recorder::Recorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recorder::~Recorder() = default;

std::unique_ptr<Recorder> Recorder::open(const std::string& path, uint32_t audioRateHz, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->kind = kindFor(path);
    impl->rate = audioRateHz ? audioRateHz : 44100;
    if (!impl->open()) {
        error = impl->failure;
        return nullptr;
    }
    return std::unique_ptr<Recorder>(new Recorder(std::move(impl)));
}

void Recorder::showProgress(bool on) {
    impl_->progress = on;
    impl_->progressTty = on && isatty(STDERR_FILENO);
}

void Recorder::frame(const pc::FrameView& f, uint64_t hash) {
    Impl& d = *impl_;
    if (!d.failure.empty() || d.finished) return;
    int64_t n = int64_t(f.retrace);
    if (n < d.nextPts) return;
    // Retraces that never came keep the picture before them.
    if (d.havePicture)
        while (d.nextPts < n)
            if (!d.encodePicture()) return;
    bool blinkOn = f.mode == 0x13 || textBlinkOn(f.retrace);
    uint64_t key = hash ^ (blinkOn ? 0 : 0x9E3779B97F4A7C15ull) ^ f.mode;
    if (!d.havePicture || key != d.pictureKey) {
        d.paint(f, blinkOn);
        d.pictureKey = key;
        d.havePicture = true;
    }
    // The first picture also stands for the retraces before it.
    while (d.nextPts <= n)
        if (!d.encodePicture()) return;
    d.reportProgress(f.time, false);
}

void Recorder::audio(const int16_t* samples, size_t count) {
    Impl& d = *impl_;
    if (!d.failure.empty() || d.finished) return;
    d.pending.insert(d.pending.end(), samples, samples + count);
    d.samplesIn += int64_t(count);
    while (d.pending.size() - d.pendingStart >= size_t(d.frameSize))
        if (!d.encodeSound(size_t(d.frameSize))) return;
}

bool Recorder::finish(std::string& error) {
    Impl& d = *impl_;
    if (d.finished) {
        error = d.failure;
        return d.failure.empty();
    }
    if (d.failure.empty()) {
        if (!d.havePicture) d.paintBlack();
        if (d.nextPts == 0) d.encodePicture();
        // Both tracks end together: more frames of the last picture while sound
        // goes on, then silence up to the end of the last frame.
        while (d.failure.empty() && d.samplesForVideo() < d.samplesIn) d.encodePicture();
        std::vector<int16_t> silence(size_t(std::max<int64_t>(0, d.samplesForVideo() - d.samplesIn)), 0);
        if (!silence.empty()) audio(silence.data(), silence.size());
        size_t rest = d.pending.size() - d.pendingStart;
        if (d.failure.empty() && rest > 0) {
            if (!(d.sound->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) &&
                !(d.sound->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
                d.pending.resize(d.pendingStart + size_t(d.frameSize), 0);
                rest = size_t(d.frameSize);
            }
            d.encodeSound(rest);
        }
        if (d.failure.empty()) d.send(d.video, d.videoStream, nullptr);
        if (d.failure.empty()) d.send(d.sound, d.soundStream, nullptr);
    }
    d.finished = true;
    if (d.headerWritten) {
        int r = av_write_trailer(d.format);
        if (r < 0) d.fail("writing " + d.path, r);
    }
    if (d.format && d.format->pb) {
        int r = avio_closep(&d.format->pb);
        if (r < 0) d.fail("closing " + d.path, r);
    }
    if (d.failure.empty()) d.reportProgress(pc::Nanoseconds(d.nextPts * 1000000000LL * kFrameRateDen / kFrameRateNum), true);
    error = d.failure;
    return d.failure.empty();
}

int64_t Recorder::frames() const { return impl_->nextPts; }
int64_t Recorder::samples() const { return impl_->samplesEncoded; }

}  // namespace host

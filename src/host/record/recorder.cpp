#include "host/record/recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <numeric>
#include <thread>

#include "host/player/picture_watch.h"
#include "host/player/wall_clock.h"
#include "host/record/frame_pacer.h"
#include "host/record/picture_builder.h"
#include "host/session/chapters.h"
#include "pc/vga.h"

namespace host {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Only `s` is folded to lower case, so the suffix must be given in lower case: "SHOW.MKV" matches
// ".mkv".
bool endsWith(const std::string& s, const char* suffix) {
    std::string t(suffix);
    if (s.size() < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
    return true;
}

}  // namespace

struct Recorder::Impl {
    RecordSettings set;
    std::string path;
    Kind kind = Kind::Compressed;
    uint32_t rate = 44100;
    int width = 1280, height = 800;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* picture = nullptr;  // the picture held, one of `pictures`
    AVFrame* soundFrame = nullptr;
    AVPacket* packet = nullptr;
    float gain = 1;  // of the samples, from set.gainDb
    std::unique_ptr<PictureBuilder> builder;
    util::OutputFile out;  // the part file, put in place when the recording is whole
    bool refusedTarget = false;
    bool headerWritten = false, finished = false;
    std::string failure;
    // Polled by both threads without a lock. The text in `failure` is read only before the worker
    // starts or after it is joined.
    std::atomic<bool> failed{false};
    std::mutex failureMutex;

    // The encoders and the file are worked on a thread of their own, so that the
    // run and the building of pictures go on meanwhile. Jobs, in order: a
    // picture to encode with its time, or samples. A picture stays out of the
    // main thread's hands while jobs hold it.
    struct Job {
        // -1 marks a job of samples.
        int picture = -1;
        int64_t pts = 0;
        std::vector<int16_t> samples;
    };
    static constexpr size_t kMaxJobs = 16, kPictures = 3;
    std::thread worker;
    std::mutex jobsMutex;
    std::condition_variable jobsChanged;
    std::deque<Job> jobs;
    bool stopWorker = false;
    std::vector<AVFrame*> pictures;
    std::vector<int> held;  // jobs that hold each picture
    int current = -1;       // the index of `picture`

    int64_t nextPts = 0;  // the next video frame
    std::unique_ptr<FramePacer> pacer;
    bool havePicture = false;
    std::vector<int16_t> pending;  // samples not yet encoded
    size_t pendingStart = 0;
    int64_t samplesIn = 0, samplesEncoded = 0;
    int frameSize = 1024;

    bool progress = false, progressTty = false;
    int64_t totalNs = 0;
    int64_t wallStart = 0, lastProgressWall = 0;
    double lastProgressShowSeconds = 0;

    ~Impl() {
        stopWorking();
        for (AVFrame*& f : pictures) av_frame_free(&f);
        picture = nullptr;
        if (headerWritten && !finished) av_write_trailer(format);
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        av_frame_free(&soundFrame);
        av_packet_free(&packet);
    }

    // Keeps the first message, as later errors tend to follow from it, and returns false so that
    // callers can return the call itself. A code of 0 adds no library text.
    bool fail(const std::string& what, int code = 0) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (failure.empty()) failure = code ? what + ": " + avError(code) : what;
        failed = true;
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
        int aspectNum = 1, aspectDen = 1;
        sampleAspect(set.pictureWidth ? set.pictureWidth : width, height, aspectNum, aspectDen);
        video->width = width;
        video->height = height;
        video->time_base = AVRational{int(set.fpsDen), int(set.fpsNum)};
        video->framerate = AVRational{int(set.fpsNum), int(set.fpsDen)};
        video->sample_aspect_ratio = AVRational{aspectNum, aspectDen};
        EncoderSettings e = encoderSettings(set.quality, set.channels);
        video->thread_count = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, unsigned(e.threads)));
        if (kind == Kind::Lossless) {
            video->pix_fmt = AV_PIX_FMT_BGR0;
            video->level = 3;
            av_opt_set_int(video->priv_data, "slices", 16, 0);
            av_opt_set_int(video->priv_data, "slicecrc", 1, 0);
        } else {
            video->pix_fmt = AV_PIX_FMT_YUV420P;
            video->gop_size = e.keyFrameInterval;
            video->color_range = AVCOL_RANGE_MPEG;
            video->colorspace = AVCOL_SPC_BT709;
            video->color_primaries = AVCOL_PRI_BT709;
            video->color_trc = AVCOL_TRC_BT709;
            av_opt_set(video->priv_data, "preset", e.preset.c_str(), 0);
            av_opt_set(video->priv_data, "crf", e.crf.c_str(), 0);
            if (!e.x264Params.empty()) av_opt_set(video->priv_data, "x264-params", e.x264Params.c_str(), 0);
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

        for (size_t i = 0; i < kPictures; ++i) {
            AVFrame* f = av_frame_alloc();
            if (!f) return fail("out of memory");
            pictures.push_back(f);
            held.push_back(0);
            f->format = video->pix_fmt;
            f->width = width;
            f->height = height;
            f->sample_aspect_ratio = video->sample_aspect_ratio;
            r = av_frame_get_buffer(f, 0);
            if (r < 0) return fail("video frame", r);
        }
        current = 0;
        picture = pictures[0];
        pacer = std::make_unique<FramePacer>(set.fpsNum, set.fpsDen, set.startRetrace);
        builder = std::make_unique<PictureBuilder>(
            width, height, kind == Kind::Lossless ? PictureBuilder::Format::Bgr0 : PictureBuilder::Format::Yuv420,
            set.pictureWidth, set.mixedRows);
        return true;
    }

    bool openSound() {
        const AVCodec* codec = avcodec_find_encoder(kind == Kind::Lossless ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
        if (!codec) return fail(kind == Kind::Lossless ? "no FLAC encoder" : "no AAC encoder");
        sound = avcodec_alloc_context3(codec);
        if (!sound) return fail("out of memory");
        sound->sample_fmt = kind == Kind::Lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = int(rate);
        av_channel_layout_default(&sound->ch_layout, set.channels == 2 ? 2 : 1);
        sound->time_base = AVRational{1, int(rate)};
        gain = float(std::pow(10.0, set.gainDb / 20));
        if (kind == Kind::Compressed) {
            EncoderSettings e = encoderSettings(set.quality, set.channels);
            sound->bit_rate = e.audioBitRate;
            av_opt_set(sound->priv_data, "aac_coder", e.aacCoder.c_str(), 0);
        }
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
        return true;
    }

    // The chapter marks, before the header (Matroska writes them there).
    bool addChapters() {
        for (size_t i = 0; i < set.chapters.size(); ++i) {
            AVChapter* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!c) return fail("out of memory");
            c->id = int64_t(i) + 1;
            c->time_base = AVRational{1, 1000000000};
            c->start = set.chapters[i].startNs;
            c->end = set.chapters[i].endNs;
            av_dict_set(&c->metadata, "title", set.chapters[i].title.c_str(), 0);
            if (av_dynarray_add_nofree(&format->chapters, reinterpret_cast<int*>(&format->nb_chapters), c) < 0) {
                av_dict_free(&c->metadata);
                av_free(c);
                return fail("out of memory");
            }
        }
        return true;
    }

    // At the end: the marks that begin before the end of the file, the last
    // one ending there.
    void endChapters(int64_t endNs) {
        while (format->nb_chapters > 0 && format->chapters[format->nb_chapters - 1]->start >= endNs) {
            AVChapter* c = format->chapters[--format->nb_chapters];
            av_dict_free(&c->metadata);
            av_freep(&c);
        }
        if (format->nb_chapters > 0) format->chapters[format->nb_chapters - 1]->end = endNs;
    }

    bool open() {
        // The libraries' own chatter stays off the terminal; failures are reported.
        av_log_set_level(AV_LOG_ERROR);
        const char* muxer = kind == Kind::Lossless ? "matroska" : endsWith(path, ".mov") ? "mov" : "mp4";
        if (!endsWith(path, ".mkv") && !endsWith(path, ".mov") && !endsWith(path, ".mp4"))
            return fail("the recorder writes .mp4, .mov and .mkv files");
        // The file is written beside its place and put there when it is whole
        // (finish()); the muxer knows it by the part's name, which the index's
        // move to the front reads back.
        std::string refused;
        if (!out.open(path, refused, set.guard)) {
            refusedTarget = true;
            return fail(refused);
        }
        const std::string& part = out.partFile();
        int r = avformat_alloc_output_context2(&format, nullptr, muxer, part.c_str());
        if (r < 0 || !format) return fail("cannot make a " + std::string(muxer) + " file", r);
        if (!openVideo() || !openSound() || !addChapters()) return false;
        packet = av_packet_alloc();
        if (!packet) return fail("out of memory");
        r = avio_open(&format->pb, part.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) return fail("cannot write " + path, r);
        // MP4 and QuickTime: the index goes to the front once the file is whole.
        AVDictionary* muxerOptions = nullptr;
        if (kind == Kind::Compressed) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
        r = avformat_write_header(format, &muxerOptions);
        av_dict_free(&muxerOptions);
        if (r < 0) return fail("cannot write the file's header", r);
        headerWritten = true;
        wallStart = lastProgressWall = wallNs();
        worker = std::thread([this] { work(); });
        return true;
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(jobsMutex);
                jobsChanged.wait(lock, [this] { return stopWorker || !jobs.empty(); });
                // An empty queue here means that stopWorker is set; while jobs remain they are
                // worked off first, so stopping loses none.
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // After a failure jobs are still taken and released, only not encoded. Otherwise
            // give() or takeFreePicture() could wait for ever on a full queue or a held picture.
            if (!failed) {
                if (job.picture >= 0) {
                    // Set just before sending and not when queued, because several queued jobs may
                    // share this picture, each with its own time.
                    pictures[size_t(job.picture)]->pts = job.pts;
                    send(video, videoStream, pictures[size_t(job.picture)]);
                } else {
                    takeSamples(job.samples.data(), job.samples.size());
                }
            }
            std::lock_guard<std::mutex> lock(jobsMutex);
            // Released only after the send, as the main thread may paint into the picture once its
            // count is 0.
            if (job.picture >= 0) --held[size_t(job.picture)];
            jobsChanged.notify_all();
        }
    }

    // Waits for the jobs given so far; from then on the main thread encodes.
    void stopWorking() {
        // Not joinable when open() failed before starting the thread, or when finish() has already
        // joined it and the destructor calls again.
        if (!worker.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(jobsMutex);
            stopWorker = true;
        }
        jobsChanged.notify_all();
        worker.join();
    }

    void give(Job job) {
        std::unique_lock<std::mutex> lock(jobsMutex);
        // A full queue holds the run back until the worker has taken a job.
        jobsChanged.wait(lock, [this] { return jobs.size() < kMaxJobs; });
        // Counted under the same lock as the push, so the worker cannot release the picture before
        // it is counted.
        if (job.picture >= 0) ++held[size_t(job.picture)];
        jobs.push_back(std::move(job));
        // The worker, give() and takeFreePicture() wait on this one condition for different
        // things, so all are woken and each tests its own.
        jobsChanged.notify_all();
    }

    bool drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            int r = avcodec_receive_packet(codec, packet);
            // Neither is an error: EAGAIN means that the encoder wants more input, EOF that a
            // flush is complete.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail("encoding", r);
            // From encoder ticks to the stream's: if the muxer chose 1/15360 for a 60 fps video,
            // pts 2 becomes 512.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves it blank, so one packet serves both
            // streams. It may hold packets back to put sound and video in order of time.
            r = av_interleaved_write_frame(format, packet);
            if (r < 0) return fail("writing " + path, r);
        }
    }

    // Draining after each send keeps room in the encoder for the next frame. A null frame starts
    // the flush, and the drain then runs to EOF.
    bool send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        int r = avcodec_send_frame(codec, frame);
        if (r < 0) return fail("encoding", r);
        return drain(codec, stream);
    }

    // A picture no job holds, to paint the next one into.
    bool takeFreePicture() {
        std::unique_lock<std::mutex> lock(jobsMutex);
        auto freeOne = [this] {
            for (size_t i = 0; i < pictures.size(); ++i)
                if (held[(size_t(current) + i) % pictures.size()] == 0)
                    return int((size_t(current) + i) % pictures.size());
            return -1;
        };
        jobsChanged.wait(lock, [&] { return freeOne() >= 0; });
        current = freeOne();
        picture = pictures[size_t(current)];
        lock.unlock();
        // The encoder may still keep a reference of its own.
        return av_frame_make_writable(picture) >= 0 || fail("video frame");
    }

    void paint(const pc::FrameView& f, bool blinkOn) {
        if (takeFreePicture()) builder->build(f, blinkOn, picture->data, picture->linesize);
    }

    // The picture stays current, so repeated calls give it consecutive times. While the worker
    // runs, the result tells only of failures known so far, not of this picture; after the join
    // the picture is encoded here.
    bool encodePicture() {
        int64_t pts = nextPts++;
        if (worker.joinable()) {
            give(Job{current, pts, {}});
            return !failed;
        }
        picture->pts = pts;
        return send(video, videoStream, picture);
    }

    // For a recording that ends before a retrace was accepted: FramePacer::finish() still asks for
    // at least one frame, and this is what it shows.
    void paintBlack() {
        if (!takeFreePicture()) return;
        builder->black(picture->data, picture->linesize);
        havePicture = true;
    }

    void giveSamples(const int16_t* samples, size_t count) {
        samplesIn += int64_t(count);
        // The job gets a copy, so the caller's buffer need not outlive the call.
        if (worker.joinable()) give(Job{-1, 0, std::vector<int16_t>(samples, samples + count)});
        else takeSamples(samples, count);
    }

    // Samples into the audio encoder, a whole encoder frame at a time.
    void takeSamples(const int16_t* samples, size_t count) {
        pending.insert(pending.end(), samples, samples + count);
        // Fewer than frameSize samples stay behind for the next call: of 1500 with a frame size of
        // 1024, 476 wait.
        while (pending.size() - pendingStart >= size_t(frameSize))
            if (!encodeSound(size_t(frameSize))) return;
    }

    bool encodeSound(size_t count) {
        if (av_frame_make_writable(soundFrame) < 0) return fail("audio frame");
        soundFrame->nb_samples = int(count);
        const int16_t* in = pending.data() + pendingStart;
        if (sound->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            // The card's mono samples in every channel, at the gain.
            const float scale = gain / 32768;
            for (int c = 0; c < sound->ch_layout.nb_channels; ++c) {
                float* out = reinterpret_cast<float*>(soundFrame->data[c]);
                for (size_t i = 0; i < count; ++i) out[i] = float(in[i]) * scale;
            }
        } else {
            // Interleaved: each sample in every channel.
            int16_t* out = reinterpret_cast<int16_t*>(soundFrame->data[0]);
            const size_t channels = size_t(sound->ch_layout.nb_channels);
            for (size_t i = 0; i < count; ++i) {
                const int16_t v =
                    gain == 1 ? in[i] : int16_t(std::clamp<long>(std::lround(float(in[i]) * gain), -32768, 32767));
                for (size_t c = 0; c < channels; ++c) out[i * channels + c] = v;
            }
        }
        const int done = int(count);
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
    int64_t samplesForVideo() const { return pacer->samplesTo(nextPts, rate); }

    void reportProgress(int64_t showNs, bool last) {
        if (!progress) return;
        int64_t now = wallNs();
        double showSeconds = double(showNs) / 1e9;
        double wallSeconds = double(now - wallStart) / 1e9;
        double speed = wallSeconds > 0 ? showSeconds / wallSeconds : 0;
        if (last) {
            if (progressTty) std::fprintf(stderr, "\r\033[K");
            std::fprintf(
                stderr,
                "lumorix: recorded %.1f s of the show (%lld frames, %dx%d at %.3f fps) to %s, %.1fx real time\n",
                showSeconds, static_cast<long long>(nextPts), width, height, double(set.fpsNum) / double(set.fpsDen),
                path.c_str(), speed);
            return;
        }
        if (progressTty) {
            if (now - lastProgressWall < 500000000) return;
            lastProgressWall = now;
        } else {
            if (showSeconds - lastProgressShowSeconds < 10) return;
            lastProgressShowSeconds = showSeconds;
        }
        std::string line = "lumorix: recording " + path + ": " + clockText(showNs);
        if (totalNs > 0) line += " of " + clockText(totalNs);
        char rest[64];
        std::snprintf(rest, sizeof rest, ", %.1fx real time", speed);
        line += rest;
        if (totalNs > 0 && speed > 0)
            line += ", " + clockText(int64_t(double(std::max<int64_t>(0, totalNs - showNs)) / speed)) + " left";
        if (progressTty) std::fprintf(stderr, "\r%s\033[K", line.c_str());
        else std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
};

EncoderSettings Recorder::encoderSettings(RecordQuality quality, int channels) {
    EncoderSettings e;
    // Two channels of the same sound cost AAC little more than one (it codes
    // their sum and a silent difference), but video sites re-encode what they
    // get: some room for that.
    e.audioBitRate = channels == 2 ? 192000 : 128000;
    // Every encoder thread holds frames of its own, and so does the lookahead
    // (some 5 MB each at 1280x800): with three threads and three frames of
    // lookahead a recording at 1280x800 stays under 150 MB, where x264 chose 22
    // threads and 400 MB on 15 cores; a longer lookahead buys nothing measurable
    // on this show at these rates. The fast preset holds few frames and takes
    // four threads (more do not make it faster).
    if (quality == RecordQuality::Fast) {
        e.threads = 4;
        // No lookahead, B-frames, CABAC or deblocking: some three times as fast.
        // At CRF 24 its picture is closer to the frames it is given than good's
        // (PSNR 50.7 dB against 47.0 on scene 2) in a file 1.5 times as large;
        // the quick search for the AAC quantisers is as clean at 128 kb/s for one
        // channel, at half the work.
        e.preset = "ultrafast";
        e.crf = "24";
        e.aacCoder = "fast";
    } else {
        e.threads = 3;
        e.preset = "veryfast";
        e.crf = "18";
        e.x264Params = "rc-lookahead=3:sync-lookahead=1";
        e.aacCoder = "twoloop";
    }
    return e;
}

// The extension alone decides. Unknown ones come out as Compressed too, and Impl::open() turns
// them away.
Recorder::Kind Recorder::kindFor(const std::string& path) {
    return endsWith(path, ".mkv") ? Kind::Lossless : Kind::Compressed;
}

Recorder::Recorder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
Recorder::~Recorder() = default;

// The pixel shape that makes the picture 4:3 at this size, (4/3) / (width/height) in lowest terms:
// 1280x800 gives 3200/3840, so 5/6, pixels narrower than they are high.
void Recorder::sampleAspect(int width, int height, int& num, int& den) {
    num = 4 * height;
    den = 3 * width;
    int g = std::gcd(num, den);
    num /= g;
    den /= g;
}

std::unique_ptr<Recorder> Recorder::open(const RecordSettings& settings, std::string& error, bool* refused) {
    auto impl = std::make_unique<Impl>();
    impl->set = settings;
    impl->path = settings.path;
    impl->kind = kindFor(settings.path);
    impl->rate = settings.audioRateHz ? settings.audioRateHz : 44100;
    impl->width = settings.width;
    impl->height = settings.height;
    if (!impl->open()) {
        error = impl->failure;
        if (refused) *refused = impl->refusedTarget;
        return nullptr;
    }
    return std::unique_ptr<Recorder>(new Recorder(std::move(impl)));
}

void Recorder::showProgress(bool on, int64_t totalNs) {
    impl_->progress = on;
    impl_->totalNs = totalNs;
    impl_->progressTty = on && isatty(STDERR_FILENO);
}

void Recorder::frame(const pc::FrameView& f, uint64_t hash) {
    Impl& d = *impl_;
    if (d.failed || d.finished) return;
    const bool blinkOn = f.blinkOn;
    FramePacer::Step step = d.pacer->arrive(f.retrace, pictureKey(f, hash));
    if (step.skip) return;
    for (int64_t i = 0; i < step.holdFrames; ++i)
        if (!d.encodePicture()) return;
    if (step.paint) d.paint(f, blinkOn);
    d.havePicture = true;
    d.reportProgress(f.time - pc::Nanoseconds(pc::Vga::retraceStart(d.set.startRetrace)), false);
}

void Recorder::audio(const int16_t* samples, size_t count) {
    Impl& d = *impl_;
    if (d.failed || d.finished) return;
    // Full volume passes the samples on without the extra copy.
    if (d.set.volumePercent == 100) return d.giveSamples(samples, count);
    std::vector<int16_t> scaled(samples, samples + count);
    // The product is an int, so it does not wrap before the division: 30000 at 50 percent is
    // 1500000, then 15000.
    for (int16_t& v : scaled) v = int16_t(v * d.set.volumePercent / 100);
    d.giveSamples(scaled.data(), scaled.size());
}

bool Recorder::finish(std::string& error) {
    Impl& d = *impl_;
    if (d.finished) {
        error = d.failure;
        return d.failure.empty();
    }
    if (!d.failed) {
        if (!d.havePicture) d.paintBlack();
        // The last picture lasts to the end of its retrace.
        for (int64_t due = d.pacer->finish(); !d.failed && due > 0; --due) d.encodePicture();
    }
    d.stopWorking();
    if (d.failure.empty()) {
        // Both tracks end together: more frames of the last picture while sound
        // goes on, then silence up to the end of the last frame.
        while (d.failure.empty() && d.samplesForVideo() < d.samplesIn) d.encodePicture();
        std::vector<int16_t> silence(size_t(std::max<int64_t>(0, d.samplesForVideo() - d.samplesIn)), 0);
        if (!silence.empty()) d.giveSamples(silence.data(), silence.size());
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
        d.endChapters(d.pacer->frameNs(d.nextPts));
        int r = av_write_trailer(d.format);
        if (r < 0) d.fail("writing " + d.path, r);
    }
    if (d.format && d.format->pb) {
        int r = avio_closep(&d.format->pb);
        if (r < 0) d.fail("closing " + d.path, r);
    }
    // Whole: synced and put in place; else the part goes and the old file stays.
    std::string placed;
    if (d.failure.empty() && !d.out.commit(placed)) d.fail(placed);
    d.out.discard();
    if (d.failure.empty()) d.reportProgress(d.pacer->frameNs(d.nextPts), true);
    error = d.failure;
    return d.failure.empty();
}

bool Recorder::failed() const { return impl_->failed; }
const std::string& Recorder::failure() const { return impl_->failure; }

// frames() counts pictures as they are queued, samples() only samples already passed through the
// encoder step, so the two belong together only after finish().
int64_t Recorder::frames() const { return impl_->nextPts; }
int64_t Recorder::samples() const { return impl_->samplesEncoded; }

}  // namespace host

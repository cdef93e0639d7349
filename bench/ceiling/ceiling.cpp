// The ceilings of bench/table_bench.cpp: the work lumorix does for a whole show,
// done by a plain program as directly as it can be done.
//
//   lumorix_ceiling work DIR VGA_BYTES XMS_BYTES SAMPLES [--wav[-synced] FILE] [--frame-log FILE FRAMES]
//     reads the show's datafiles, decodes every picture and animation frame the
//     show decodes (once each, as the show does), copies VGA_BYTES + XMS_BYTES
//     in blocks of a frame (22500 bytes) and makes SAMPLES output samples of the
//     music, 10 kHz turned into 44.1 kHz by linear interpolation in fixed point.
//     --wav writes those samples as a WAV file, --wav-synced writes it as
//     lumorix writes its outputs (a temporary file beside it, synced and renamed
//     over it, the folder synced); --frame-log hashes FRAMES frames
//     of screen memory and DAC with the frame log's hash and writes a line each.
//   lumorix_ceiling capture DIR OUT
//     the show on the virtual PC with a host of its own that writes each frame
//     that differs from the one before as a palette PNG straight from its
//     indices, the DAC as its palette, zlib level 3 without filters.
//   lumorix_ceiling setup DIR
//     the show's code on the virtual PC up to its setup screen, without
//     lumorix's options, session and outputs.
//
// Each prints a line of what it did, so that a run that did less shows.
#include <png.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/common/screen_image.h"
#include "lib/datafile_reader.h"
#include "lib/rle_decode.h"
#include "pc/frame_hash.h"
#include "pc/machine.h"
#include "show/program/animation.h"
#include "show/program/credits.h"
#include "show/program/program.h"
#include "show/program/scenes.h"
#include "show/program/show.h"
#include "util/output_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A datafile's chunks as the studio reads them.
struct Datafile {
    std::vector<uint8_t> bytes;
    studio::DatafileLayout layout;
    explicit Datafile(const fs::path& p) : bytes(readFile(p)), layout(studio::readDatafileLayout(bytes)) {}
    const uint8_t* chunk(unsigned k, size_t& size) const {
        if (k == 0 || k > layout.chunks.size()) {
            size = 0;
            return nullptr;
        }
        size = layout.chunks[k - 1].available;
        return studio::chunkBytes(bytes, layout.chunks[k - 1]);
    }
};

// Samples of 8-bit voice data at 10 kHz, looped, as 16-bit samples at 44.1 kHz.
class Resampler {
public:
    explicit Resampler(std::vector<uint8_t> pcm) : pcm_(std::move(pcm)) {}
    void make(int16_t* out, size_t n) {
        constexpr uint32_t kStep = uint32_t((10000ull << 32) / 44100);  // a frame in 1/2^32
        const size_t frames = pcm_.size();
        for (size_t i = 0; i < n; ++i) {
            int32_t a = (int32_t(pcm_[frame_]) - 128) * 256;
            int32_t b = (int32_t(pcm_[frame_ + 1 < frames ? frame_ + 1 : 0]) - 128) * 256;
            out[i] = int16_t(a + int32_t((int64_t(b - a) * phase_) >> 32));
            uint64_t next = uint64_t(phase_) + kStep;
            phase_ = uint32_t(next);
            frame_ += size_t(next >> 32);
            if (frame_ >= frames) frame_ -= frames;
        }
    }

private:
    std::vector<uint8_t> pcm_;
    size_t frame_ = 0;
    uint32_t phase_ = 0;
};

void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

int work(const fs::path& dir, uint64_t copyBytes, uint64_t samples, const char* wavPath, bool wavSynced,
         const char* logPath, uint64_t frames) {
    // Read and decode what the show decodes.
    Datafile main(dir / "lumorix.dat");
    size_t decoded = 0;
    std::vector<uint8_t> screen(64000), palette(768);
    for (unsigned k : {1u, 2u, 3u, unsigned(show::kBackgroundChunk), show::kClosingPictureChunk}) {
        size_t size = 0;
        const uint8_t* c = main.chunk(k, size);
        auto d = studio::decodePictureChunk(c, size);
        std::memcpy(screen.data(), d.image.pixels.data(), std::min(screen.size(), d.image.pixels.size()));
        decoded += d.kept;
    }
    std::vector<uint8_t> frame(22500);
    for (const show::SceneEntry& scene : show::sceneList()) {
        Datafile f(dir / scene.datafile);
        for (unsigned k = 1; k <= show::kSceneFrames; ++k) {
            size_t size = 0;
            const uint8_t* c = f.chunk(k, size);
            auto d = studio::decodeFrameChunk(c, size);
            std::memcpy(frame.data(), d.image.pixels.data(), std::min(frame.size(), d.image.pixels.size()));
            decoded += d.kept;
        }
    }
    // The copies, a frame at a time into the screen.
    for (uint64_t done = 0; done < copyBytes;) {
        size_t n = size_t(std::min<uint64_t>(frame.size(), copyBytes - done));
        std::memcpy(screen.data() + (done / frame.size() % 2) * 30000, frame.data(), n);
        frame[done % frame.size()] ^= uint8_t(done);
        done += n;
    }
    // The music.
    size_t musicSize = 0;
    const uint8_t* music = main.chunk(show::kOpeningMusicChunkA, musicSize);
    Resampler resampler(std::vector<uint8_t>(music + 6, music + musicSize - 1));
    std::FILE* wav = wavPath && !wavSynced ? std::fopen(wavPath, "wb") : nullptr;
    util::OutputFile synced;
    std::string error;
    if (wavPath && wavSynced && !synced.open(wavPath, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto put = [&](const void* data, size_t size) {
        if (wav) std::fwrite(data, 1, size, wav);
        else synced.write(data, size);
    };
    uint8_t header[44] = {};
    if (wavPath) put(header, sizeof header);
    int16_t block[1024];
    uint8_t bytes[2048];
    int64_t sum = 0;
    for (uint64_t done = 0; done < samples;) {
        size_t n = size_t(std::min<uint64_t>(1024, samples - done));
        resampler.make(block, n);
        if (wavPath) {
            for (size_t i = 0; i < n; ++i) put16(bytes + 2 * i, uint16_t(block[i]));
            put(bytes, 2 * n);
        } else {
            sum += block[n - 1];
        }
        done += n;
    }
    if (wavPath) {
        std::memcpy(header, "RIFF", 4);
        put32(header + 4, uint32_t(36 + samples * 2));
        std::memcpy(header + 8, "WAVEfmt ", 8);
        put32(header + 16, 16);
        put16(header + 20, 1), put16(header + 22, 1);
        put32(header + 24, 44100), put32(header + 28, 88200);
        put16(header + 32, 2), put16(header + 34, 16);
        std::memcpy(header + 36, "data", 4);
        put32(header + 40, uint32_t(samples * 2));
        if (wav) {
            std::fseek(wav, 0, SEEK_SET);
            std::fwrite(header, 1, sizeof header, wav);
            std::fclose(wav);
        } else {
            synced.seek(0);
            synced.write(header, sizeof header);
            if (!synced.commit(error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
        }
    }
    // The frame log.
    if (logPath) {
        std::FILE* log = std::fopen(logPath, "wb");
        if (!log) return 1;
        for (uint64_t n = 1; n <= frames; ++n) {
            screen[n % screen.size()] ^= uint8_t(n);
            palette[n % palette.size()] ^= uint8_t(n);
            uint64_t h =
                pc::hashBytes(palette.data(), palette.size(), pc::hashBytes(screen.data(), screen.size(), 0x13));
            char line[80];
            std::snprintf(line, sizeof line, "%" PRIu64 " %" PRId64 " 13 %016" PRIx64 "\n", n, int64_t(n * 14268), h);
            std::fputs(line, log);
        }
        std::fclose(log);
    }
    std::printf("decoded %zu pixels, copied %" PRIu64 " bytes, made %" PRIu64 " samples (%" PRId64 "), logged %" PRIu64
                " frames\n",
                decoded, copyBytes, samples, sum, logPath ? frames : 0);
    return 0;
}

// A host that answers the setup screen with Enter once.
class EnterOnce : public pc::HostLink {
public:
    bool waitingForInput(pc::MachineControl& c) override {
        if (!c.keysDelivered()) return true;
        if (typed_) return false;
        typed_ = true;
        c.sendKeys({0x1C, 0x9C});
        return true;
    }
    bool takesAudio() const override { return false; }

private:
    bool typed_ = false;
};

// Writes each changed frame as a palette PNG.
class PngFrames : public EnterOnce {
public:
    explicit PngFrames(fs::path out) : out_(std::move(out)) {}
    void frame(const pc::FrameView& f) override {
        uint64_t h = pc::hashFrame(f);
        if (written_ && h == last_) return;
        last_ = h;
        host::IndexedScreen screen = host::indexedScreen(f);
        char name[32];
        std::snprintf(name, sizeof name, "frame-%08" PRIu64 ".png", f.retrace);
        std::FILE* fp = std::fopen((out_ / name).c_str(), "wb");
        if (!fp) return;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(fp);
            return;
        }
        png_init_io(png, fp);
        png_set_IHDR(png, info, png_uint_32(screen.width), png_uint_32(screen.height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = png_color{host::expand6(f.dac[i * 3]), host::expand6(f.dac[i * 3 + 1]),
                                   host::expand6(f.dac[i * 3 + 2])};
        png_set_PLTE(png, info, colours, 256);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 3);
        png_write_info(png, info);
        for (int y = 0; y < screen.height; ++y) png_write_row(png, screen.indices + size_t(y) * screen.width);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        ++written_;
    }
    uint64_t written() const { return written_; }

private:
    fs::path out_;
    uint64_t last_ = 0, written_ = 0;
};

pc::ProgramEnd runShow(const fs::path& dir, pc::HostLink& host) {
    pc::Settings settings;
    settings.directory = dir;
    pc::Machine m(settings, host);
    return show::runProgram(m);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() >= 5 && a[0] == "work") {
        const char* wav = nullptr;
        const char* log = nullptr;
        bool synced = false;
        uint64_t frames = 0;
        for (size_t i = 5; i < a.size(); ++i) {
            if ((a[i] == "--wav" || a[i] == "--wav-synced") && i + 1 < a.size())
                synced = a[i] == "--wav-synced", wav = argv[1 + ++i];
            else if (a[i] == "--frame-log" && i + 2 < a.size()) log = argv[1 + ++i], frames = std::stoull(a[++i]);
        }
        return work(a[1], std::stoull(a[2]) + std::stoull(a[3]), std::stoull(a[4]), wav, synced, log, frames);
    }
    if (a.size() == 3 && a[0] == "capture") {
        fs::create_directories(a[2]);
        PngFrames host(a[2]);
        pc::ProgramEnd end = runShow(a[1], host);
        std::printf("status %d, %" PRIu64 " pictures\n", end.status, host.written());
        return 0;
    }
    if (a.size() == 2 && a[0] == "setup") {
        // Up to the setup screen's first key wait, where no key comes.
        pc::HostLink none;
        pc::ProgramEnd end = runShow(a[1], none);
        std::printf("status %d\n", end.status);
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: lumorix_ceiling work DIR VGA_BYTES XMS_BYTES SAMPLES [--wav[-synced] FILE] [--frame-log FILE FRAMES]\n"
        "       lumorix_ceiling capture DIR OUT\n"
        "       lumorix_ceiling setup DIR\n");
    return 2;
}

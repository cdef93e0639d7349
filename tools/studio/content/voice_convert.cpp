/*
 * Decodes sound files to mono samples, changes their rate, reduces them to 8-bit PCM and wraps
 * such PCM as a WAV file in memory. Both resampling functions run the same windowed-sinc filter
 * and differ mainly in what they answer for samples beyond the ends: a plain stretch has none
 * there, a loop wraps round. libsndfile works only on a byte vector here, through callbacks that
 * get a MemoryFile as their user pointer, so that object must outlive the open handle.
 */
#include "content/voice_convert.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "util/source_file.h"

namespace studio {

namespace {

// A windowed-sinc resampling; the input is given by `input(k, v)`, which puts
// sample k in v or answers false when there is none (the weights are then
// taken over the samples there are).
class Resampler {
public:
    Resampler(double inRateHz, double outRateHz, BandEdge edge) : step_(inRateHz / outRateHz) {
        // Low-pass below the lower of the two Nyquist frequencies.
        cutoff_ = edge.cutoffFraction * std::min(1.0, outRateHz / inRateHz);  // in cycles per input sample, times 2
        // A lower cutoff widens the filter. From 44100 to 10000 Hz with the default edge the
        // cutoff is 0.92 * 0.227 = 0.209, which gives about 77 input samples each side; when the
        // rate goes up, the cutoff stays 0.92 and the half width about 17.4.
        halfWidth_ = edge.zeroCrossings / cutoff_;                            // input samples each side
        // A whole number of input samples an output sample: one set of taps serves all.
        if (step_ == std::floor(step_)) {
            // With a whole step each output falls exactly on an input sample, so the distances to
            // its neighbours are the same for each output. The order here, from the earliest
            // neighbour to the latest, must match the index k - lo in at().
            for (long k = -long(std::floor(halfWidth_)); k <= long(std::floor(halfWidth_)); ++k)
                taps_.push_back(tap(-double(k)));
        }
    }

    template <typename At>
    double at(size_t n, At input) const {
        double x = double(n) * step_;
        // The window may reach before sample 0 or past the end; the input callback decides what is
        // there.
        long lo = long(std::ceil(x - halfWidth_)), hi = long(std::floor(x + halfWidth_));
        double sum = 0, weights = 0;
        for (long k = lo; k <= hi; ++k) {
            double v = 0;
            if (!input(k, v)) continue;
            double w = taps_.empty() ? tap(x - double(k)) : taps_[size_t(k - lo)];
            sum += v * w;
            weights += w;
        }
        // Dividing by the weights actually used keeps a constant signal at its level, also near
        // the ends where part of the window has no samples.
        return weights != 0 ? sum / weights : 0.0;
    }

private:
    // The weight of an input sample `d` input samples before the output's place.
    double tap(double d) const {
        double arg = d * cutoff_;
        // The quotient is 0/0 at the centre, where the sinc's limit is 1.
        double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
        // The window is 1 at d = 0 (0.42 + 0.5 + 0.08) and falls to 0 at halfWidth_ (0.42 - 0.5 +
        // 0.08), so the sinc is not cut off abruptly.
        double w = 0.42 + 0.5 * std::cos(std::numbers::pi * d / halfWidth_) +
                   0.08 * std::cos(2 * std::numbers::pi * d / halfWidth_);  // Blackman
        return sinc * w;
    }
    double step_, cutoff_ = 0, halfWidth_ = 0;
    std::vector<double> taps_;
};

}  // namespace

std::vector<double> resample(const std::vector<double>& in, double inRateHz, double outRateHz, BandEdge edge) {
    if (in.empty() || inRateHz <= 0 || outRateHz <= 0) return {};
    if (inRateHz == outRateHz) return in;
    // Rounding down keeps the last output inside the input: 1000 samples from 44100 to 10000 Hz
    // make 226, the last one at input place 992.25.
    size_t count = size_t(std::floor(double(in.size()) * outRateHz / inRateHz));
    std::vector<double> out(count, 0.0);
    const long size = long(in.size());
    Resampler r(inRateHz, outRateHz, edge);
    for (size_t n = 0; n < count; ++n)
        out[n] = r.at(n, [&](long k, double& v) {
            if (k < 0 || k >= size) return false;
            v = in[size_t(k)];
            return true;
        });
    return out;
}

std::vector<double> resampleLoop(const std::vector<double>& in, double inRateHz, double outRateHz, BandEdge edge) {
    if (in.empty() || inRateHz <= 0 || outRateHz <= 0) return {};
    // Rounded to the nearest, not down, so that a product a hair below a whole number does not
    // lose the loop's last sample. Equal rates get no shortcut here: the loop is still filtered.
    size_t count = size_t(std::llround(double(in.size()) * outRateHz / inRateHz));
    std::vector<double> out(count, 0.0);
    const long size = long(in.size());
    Resampler r(inRateHz, outRateHz, edge);
    for (size_t n = 0; n < count; ++n)
        out[n] = r.at(n, [&](long k, double& v) {
            // The remainder of a negative k is negative in C++, hence the second step: with 100
            // samples, k = -1 gives -1 + 100 = 99. This also holds for a window longer than the
            // loop.
            v = in[size_t(((k % size) + size) % size)];
            return true;
        });
    return out;
}

std::vector<uint8_t> toUnsigned8(const std::vector<double>& in, double gain, size_t edgeSamples) {
    std::vector<uint8_t> out(in.size());
    size_t len = in.size();
    for (size_t i = 0; i < len; ++i) {
        double x = std::clamp(in[i] * gain, -1.0, 1.0);
        // The distance to the nearer end, capped at edgeSamples. With edgeSamples 4 the factors
        // from the end inwards are 0, 0.15, 0.5 and 0.85, then the signal is left alone; with 0
        // the test below is never true, so nothing is divided by zero.
        size_t edge = std::min({i, len - 1 - i, edgeSamples});
        if (edge < edgeSamples) x *= 0.5 - 0.5 * std::cos(std::numbers::pi * double(edge) / double(edgeSamples));
        // Scaling by 127 keeps the result symmetric about 128: -1 becomes 1 and 1 becomes 255.
        out[i] = uint8_t(std::clamp<long>(128 + std::lround(x * 127.0), 0, 255));
    }
    return out;
}

namespace {

// A sound file in memory for libsndfile: read from the bytes, or written into
// them (the file is then written whole by the caller).
struct MemoryFile {
    std::vector<uint8_t> bytes;
    // The read and write position; a seek may leave it past the end of the bytes.
    sf_count_t at = 0;
};

sf_count_t memoryLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : sf_count_t(f->bytes.size());
    // A seek before the start fails and leaves the position as it was.
    if (base + offset < 0) return -1;
    f->at = base + offset;
    return f->at;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    // Zero, not negative, when the position is past the end, so the read then returns no bytes.
    sf_count_t left = std::max<sf_count_t>(0, sf_count_t(f->bytes.size()) - f->at);
    sf_count_t n = std::min(count, left);
    if (n > 0) std::memcpy(out, f->bytes.data() + f->at, size_t(n));
    f->at += n;
    return n;
}

sf_count_t memoryWrite(const void* in, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    // Grows the vector only when the write passes its end, so a writer that seeks back to complete
    // its header overwrites in place.
    if (f->bytes.size() < size_t(f->at + count)) f->bytes.resize(size_t(f->at + count));
    std::memcpy(f->bytes.data() + f->at, in, size_t(count));
    f->at += count;
    return count;
}

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

// The order is fixed by libsndfile's struct: length, seek, read, write, tell.
SF_VIRTUAL_IO memoryIo() { return {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell}; }

}  // namespace

std::optional<SoundFile> readSoundFile(const std::string& path, std::string& error) {
    MemoryFile file;
    if (!util::readSourceFile(path, kMaxSoundFileBytes, file.bytes, error)) return std::nullopt;
    SF_INFO info{};
    SF_VIRTUAL_IO io = memoryIo();
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!f) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return std::nullopt;
    }
    // The frame bound, ten minutes at 48 kHz, comes before the buffer below is sized from the
    // header's figures.
    if (info.channels < 1 || info.samplerate <= 0 || info.frames < 0 || info.frames > 48000LL * 600) {
        sf_close(f);
        error = path + ": not a sound file this tool takes (at most ten minutes)";
        return std::nullopt;
    }
    std::vector<double> interleaved(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_double(f, interleaved.data(), info.frames);
    sf_close(f);
    SoundFile s;
    s.rateHz = info.samplerate;
    // Sized by the frames actually decoded, which can be fewer than the header promises.
    s.mono.resize(size_t(std::max<sf_count_t>(0, got)));
    for (size_t i = 0; i < s.mono.size(); ++i) {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += interleaved[i * size_t(info.channels) + size_t(c)];
        // The mean, not the sum, so that mixing channels within -1..1 stays within -1..1.
        s.mono[i] = sum / info.channels;
    }
    if (s.mono.empty()) {
        error = path + " holds no samples";
        return std::nullopt;
    }
    return s;
}

std::optional<std::vector<uint8_t>> wavFile(const std::vector<uint8_t>& pcm, int rateHz, std::string& error) {
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SF_VIRTUAL_IO io = memoryIo();
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!f) {
        error = std::string("cannot make a WAV file: ") + sf_strerror(nullptr);
        return std::nullopt;
    }
    std::vector<short> samples(pcm.size());
    // Puts the 8-bit value in the high byte of a short: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512. Narrowing it to 8 bits again drops only zero bits.
    for (size_t i = 0; i < pcm.size(); ++i) samples[i] = short((int(pcm[i]) - 128) * 256);
    bool ok = sf_write_short(f, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
    if (!ok) error = std::string("cannot make a WAV file: ") + sf_strerror(f);
    // Closing finishes the file, so the bytes are taken only afterwards. An error from the write
    // is kept rather than replaced by this one.
    if (sf_close(f) != 0 && ok) {
        error = "cannot make a WAV file";
        ok = false;
    }
    if (!ok) return std::nullopt;
    return std::move(file.bytes);
}

}  // namespace studio

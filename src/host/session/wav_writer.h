// A WAV file of mono 16-bit samples, written as they come and put in place
// whole when finished, its header filled in for exactly the samples written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/session/consumers.h"
#include "util/output_file.h"

namespace host {

class WavWriter final : public RunConsumer {
public:
    // The most sound bytes a WAV header can count (its RIFF size is 32 bits).
    static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

    WavWriter(uint32_t rateHz) : rate_(rateHz) {}
    // False, with the message, when the file cannot be started.
    bool open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard = {});
    bool takesAudio() const override { return true; }
    void audio(const int16_t* samples, size_t count) override;
    // A write has failed, or the file is full; failure() says which.
    bool failed() const override { return !failure_.empty() || file_.failed(); }
    const std::string& failure() const override { return failure_.empty() ? file_.failure() : failure_; }
    // Fills in the header's sizes and puts the file in place; false, with the
    // message, when anything could not be written.
    bool finish(std::string& error) override;
    // Removes the file: the target is as it was.
    void discard() { file_.discard(); }
    uint64_t samples() const { return samples_; }
    const std::string& path() const { return file_.path(); }

private:
    // Samples go to the file in blocks, the first of 4 KiB and each twice the
    // one before up to 64 KiB: a disk that takes nothing stops the run within
    // its first frames, and a whole show is a few hundred writes.
    static constexpr size_t kFirstBlockBytes = 4096, kBufferBytes = 65536;
    void flush();

    util::OutputFile file_;
    uint32_t rate_;
    uint64_t samples_ = 0;
    std::string failure_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBufferBytes);
    size_t buffered_ = 0, blockBytes_ = kFirstBlockBytes;
};

}  // namespace host

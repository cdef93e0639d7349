// A WAV file of mono 16-bit samples, written as they come and put in place
// whole when finished.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/output_file.h"
#include "host/session/consumers.h"

namespace host {

class WavWriter : public AudioConsumer {
public:
    WavWriter(uint32_t rateHz) : rate_(rateHz) {}
    // False, with the reason, when the file cannot be started.
    bool open(const std::string& path, std::string& error);
    void audio(const int16_t* samples, size_t count) override;
    // Fills in the header's sizes and puts the file in place; false, with the
    // reason, when anything could not be written.
    bool finish(std::string& error);
    uint64_t samples() const { return samples_; }
    const std::string& path() const { return file_.path(); }

private:
    // Samples go to the file in blocks of this many bytes (a few hundred
    // writes for a whole show instead of thousands).
    static constexpr size_t kBufferBytes = 65536;
    void flush();

    OutputFile file_;
    uint32_t rate_;
    uint64_t samples_ = 0;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kBufferBytes);
    size_t buffered_ = 0;
};

}  // namespace host

// A WAV file of mono 16-bit samples, written as they come.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/headless/headless_host.h"

namespace host {

class WavWriter : public AudioConsumer {
public:
    WavWriter(const std::string& path, uint32_t rateHz);
    ~WavWriter() override;
    bool ok() const { return fp_ != nullptr; }
    void audio(const int16_t* samples, size_t count) override;
    // Fills in the header's sizes and closes the file.
    void finish();
    uint64_t samples() const { return samples_; }

private:
    std::FILE* fp_ = nullptr;
    uint32_t rate_;
    uint64_t samples_ = 0;
};

}  // namespace host

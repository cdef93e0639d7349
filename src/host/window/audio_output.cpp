#include "host/window/audio_output.h"

#include <SDL.h>

#include <algorithm>

#include "host/window/wall_clock.h"

namespace host {

AudioOutput::AudioOutput(uint32_t rateHz, const std::atomic<int64_t>& originNs)
    : rateHz_(rateHz), originNs_(originNs) {}

std::unique_ptr<AudioOutput> AudioOutput::open(uint32_t rateHz, const std::atomic<int64_t>& originNs,
                                               std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioOutput> out(new AudioOutput(rateHz, originNs));
    SDL_AudioSpec want{}, have{};
    want.freq = int(rateHz);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &AudioOutput::callback;
    want.userdata = out.get();
    // SDL converts to whatever the device takes.
    out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (out->device_ == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(out->device_, 0);
    return out;
}

AudioOutput::~AudioOutput() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOutput::callback(void* self, uint8_t* stream, int bytes) {
    static_cast<AudioOutput*>(self)->fill(reinterpret_cast<int16_t*>(stream), size_t(bytes) / 2);
}

void AudioOutput::fill(int16_t* out, size_t count) {
    if (paused_) {
        std::fill(out, out + count, int16_t(0));
        return;
    }
    int64_t emulatedNs = wallNs() - originNs_.load() - int64_t(kLatencyMs) * 1000000;
    int64_t playhead = emulatedNs < 0 ? -int64_t(count) : emulatedNs / 1000 * int64_t(rateHz_) / 1000000;
    timeline_.pull(out, count, playhead);
}

}  // namespace host

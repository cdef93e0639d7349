#include "host/window/audio_output.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>

namespace host {

namespace {
// ALSA's own lines about a card it cannot find ("ALSA lib confmisc.c:855:
// (parse_card) cannot find card '0'") would reach the terminal; SDL's error
// says why no device opened, and the window says it in one line.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open(uint32_t rateHz, std::string& error) {
    snd_lib_error_set_handler(ignoreAlsaMessage);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioOutput> out(new AudioOutput());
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
    auto* out = static_cast<AudioOutput*>(self);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    size_t count = size_t(bytes) / 2;
    if (out->paused_) {
        std::fill(samples, samples + count, int16_t(0));
        return;
    }
    out->ring_.pull(samples, count);
    int volume = out->volumePercent_;
    if (volume != 100)
        for (size_t i = 0; i < count; ++i) samples[i] = int16_t(samples[i] * volume / 100);
}

}  // namespace host

// Test helpers around the tiny show files: writing them into a test machine's
// directory, putting the long-lived show state in place without the setup
// screen, and watching the frames.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/voice_driver.h"
#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/base/vga_access.h"
#include "show/base/xms_client.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/program/animation.h"
#include "show/program/show.h"
#include "show/program/text_effects.h"
#include "show/sound/music.h"
#include "show/sound/voice.h"
#include "show_support/run_helpers.h"
#include "show_support/test_machine.h"
#include "support/show_fixture.h"

namespace show_test {

struct ShowOptions {
    bool music = false;
    uint16_t animSpeed = 10;
    show_fixture::SampleLengths samples;
    int missingScene = 0;  // an animation datafile left out
};

inline void writeShowFiles(TestMachine& t, const ShowOptions& o = {}) {
    t.writeFile("lumorix.dat", show_fixture::mainDatafile(o.samples));
    for (int s = 1; s <= 8; ++s)
        if (s != o.missingScene) t.writeFile(show_fixture::animationName(s), show_fixture::animationDatafile(s, o.samples));
    t.writeFile("LUMORIX.CFG", show_fixture::config(o.animSpeed, o.music));
    t.writeFile("CT-VOICE.DRV", show_fixture::voiceDriverImage(pc::kVoiceDriverTrap));
}

// What the show preparation leaves for the scenes, without the setup screen and
// the keyboard handler: mode 13h, the font, the colour table, the background
// picture and the loading sample, with the main datafile closed again and the
// extended memory client looking for its driver.
inline void loadShowState(bool music = false) {
    show::detectXmsDriver();
    show::config.musicOn = music;
    if (music) {
        show::loadVoiceDriver();
        show::initVoiceDriver();
    }
    show::openDatafile("lumorix.dat");
    show::setVideoMode(0x13);
    show::ChunkBlock c = show::readChunk(8);
    show::textEffects.font = show::Font{c.data, c.size};
    show::animation.colourTable = show::readChunk(9);
    c = show::readChunk(4);
    show::animation.sceneBackground = show::decodePicture(c.data, c.size);
    show::machine().freeMem(c.data, c.size);
    c = show::readChunk(7);
    show::sampleSlots.loadingSample = show::SampleSlot{c.data, c.size};
    show::closeDatafile();
}

// The opening's two samples, with the main datafile open, as the preparation
// leaves them for the opening.
inline void loadOpeningMusic() {
    show::openDatafile("lumorix.dat");
    show::ChunkBlock a = show::readChunk(5), b = show::readChunk(6);
    show::sampleSlots.musicSampleA = show::SampleSlot{a.data, a.size};
    show::sampleSlots.musicSampleB = show::SampleSlot{b.data, b.size};
}

// A 64-bit hash (FNV-1a) of audio samples.
inline uint64_t hashAudio(const std::vector<int16_t>& samples) {
    uint64_t h = 1469598103934665603ull;
    for (int16_t s : samples) {
        h = (h ^ uint8_t(s)) * 1099511628211ull;
        h = (h ^ uint8_t(uint16_t(s) >> 8)) * 1099511628211ull;
    }
    return h;
}

// A 64-bit hash of what a frame shows, eight bytes at a time.
inline uint64_t frameHash(const pc::FrameView& f) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const uint8_t* p, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    uint8_t mode = f.mode;
    add(&mode, 1);
    if (f.mode == 0x13 && f.pixels && f.dac) {
        add(f.pixels, 64000);
        add(f.dac, 768);
    } else if (f.text) {
        add(f.text, 4000);
    }
    return h;
}

}  // namespace show_test

// Test helpers around the tiny show files: writing them into a test machine's
// directory, putting the long-lived show state in place without the setup
// screen, and watching the frames.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/frame_hash.h"
#include "pc/ports_and_modes.h"
#include "pc/voice_driver.h"
#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/base/vga_access.h"
#include "show/base/xms_client.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/data/show_texts.h"
#include "show/program/animation.h"
#include "show/program/show.h"
#include "show/program/text_effects.h"
#include "show/sound/music.h"
#include "show/sound/voice_interface.h"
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
        if (s != o.missingScene)
            t.writeFile(show_fixture::animationName(s), show_fixture::animationDatafile(s, o.samples));
    t.writeFile("LUMORIX.CFG", show_fixture::config(o.animSpeed, o.music));
    t.writeFile("CT-VOICE.DRV", testing_support::voiceDriverImage());
}

// What the show preparation leaves for the scenes, without the setup screen and
// the keyboard handler: mode 13h, the font, the colour table, the background
// picture, the loading sample and the texts, with the main datafile closed again and the
// extended memory client looking for its driver.
inline void loadShowState(bool music = false) {
    show::detectXmsDriver();
    show::config.musicOn = music;
    if (music) {
        show::loadVoiceDriver();
        show::initVoiceDriver();
    }
    show::openDatafile("lumorix.dat");
    show::setVideoMode(pc::videoMode::kGraphics);
    show::ChunkBlock c = show::readChunk(8);
    show::textEffects.font = show::Font{c.data, c.size};
    show::animation.colourTable = show::readChunk(9);
    c = show::readChunk(4);
    show::animation.sceneBackground = show::decodePicture(c.data, c.size);
    show::machine().freeMem(c.data, c.size);
    c = show::readChunk(7);
    show::sampleSlots.loadingSample = show::SampleSlot{c.data, c.size};
    show::loadShowTexts();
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

// A 64-bit hash of audio samples, their bytes little-endian as a WAV file holds
// them, with the hash that frames are hashed with.
inline uint64_t hashAudio(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = uint8_t(samples[i]);
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return pc::hashBytes(bytes.data(), bytes.size());
}

}  // namespace show_test

// Datafiles as the show reads them: the input is opened as a datafile, every
// chunk is read, and one is decoded as a picture or as a frame (the studio's
// decoders must agree) or played as voice data through the built-in driver, or
// chunk 12 is loaded as the show's texts (the studio's reader must take what
// the show takes and read the same words). Every input must end in a normal
// return, a fatal error or a run-time error stop. The mutator knows the
// container (datafile_mutator.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "datafile_mutator.h"
#include "formats/datafile_format.h"
#include "fuzz_machine.h"
#include "lib/rle_decode.h"
#include "lib/texts_chunk.h"
#include "lib/voice_data.h"
#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/data/show_texts.h"
#include "show/sound/music.h"
#include "show/sound/voice_interface.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr pc::Nanoseconds kVoiceTime = 20 * pc::kNsPerMs;

// Both decoders on a chunk in the machine's memory, checked against the studio's.
void decodePicture(pc::Machine& m, pc::FarPtr chunk, uint16_t size) {
    Bytes bytes(size);
    m.memory().readBlock(chunk.linear(), bytes.data(), size);
    show::DecodedPicture pic = show::decodePicture(chunk, size);
    studio::DecodedChunk want = studio::decodePictureChunk(bytes.data(), bytes.size());
    Bytes got(64000), palette(768);
    m.memory().readBlock(pic.picture.linear(), got.data(), 64000);
    m.memory().readBlock(pic.palette.linear(), palette.data(), 768);
    if (got != want.image.pixels || !std::equal(palette.begin(), palette.end(), want.palette.begin())) fuzz::disagree();
    m.freeMem(pic.picture, 64000);
    m.freeMem(pic.palette, 768);
}

void decodeFrame(pc::Machine& m, pc::FarPtr chunk, uint16_t size) {
    Bytes bytes(size);
    m.memory().readBlock(chunk.linear(), bytes.data(), size);
    pc::FarPtr pal = show::decodeFrame(chunk, size, show::frameBuffer, show::loadingMusic);
    studio::DecodedChunk want = studio::decodeFrameChunk(bytes.data(), bytes.size());
    Bytes got(show::kFrameBytes), palette(768);
    m.memory().readBlock(show::frameBuffer.linear(), got.data(), show::kFrameBytes);
    m.memory().readBlock(pal.linear(), palette.data(), 768);
    if (got != want.image.pixels || !std::equal(palette.begin(), palette.end(), want.palette.begin())) fuzz::disagree();
    m.freeMem(pal, 768);
}

// A chunk as voice data: the driver plays it for a while, then stops.
void playVoice(pc::Machine& m, pc::FarPtr chunk) {
    show::startVoiceOutput(chunk);
    m.idle(m.now() + kVoiceTime);
    show::stopVoiceOutput();
}

// The texts chunk as the show loads it and as the studio reads it. `pending`
// stays set when the show stopped in its load; `studioTakes` says whether it
// should have.
struct TextsLoad {
    bool pending = false, studioTakes = false;
};

void loadTexts(pc::Machine& m, TextsLoad& load) {
    show::ChunkBlock b = show::readChunk(show::kTextsChunk);
    Bytes bytes(b.size);
    m.memory().readBlock(b.data.linear(), bytes.data(), b.size);
    m.freeMem(b.data, b.size);
    std::string fault;
    size_t at = 0, rest = 0;
    auto want = studio::readTextsChunk(bytes.data(), bytes.size(), fault, at, rest);
    load.studioTakes = want.has_value();
    load.pending = true;
    show::loadShowTexts();
    load.pending = false;
    if (!want) fuzz::disagree();
    for (uint8_t s = 1; s <= show::kShowScenes; ++s) {
        show::Caption got = show::sceneCaption(s);
        const studio::TextsCaption& c = want->captions[s - 1];
        if (got.effect != c.effect || got.lines.size() != c.lines.size()) fuzz::disagree();
        for (size_t i = 0; i < got.lines.size(); ++i)
            if (got.lines[i].text != c.lines[i].text || got.lines[i].row != c.lines[i].row) fuzz::disagree();
    }
    if (show::creditsLines() != want->credits) fuzz::disagree();
    show::freeShowTexts();
}

// The driver image, loaded once below the heap (fuzz_driver_file reads the
// file as the show loads it).
constexpr pc::FarPtr kDriver{uint16_t(pc::layout::kHeapStart >> 4), 0};
constexpr uint32_t kHeapStart = pc::layout::kHeapStart + 16;

void runShowSide(uint8_t lastSignatureByte) {
    pc::Machine& m = fuzz::machine();
    static const bool driverReady = [&] {
        Bytes image = studio::driverImage();
        m.memory().writeBlock(kDriver.linear(), image.data(), uint32_t(image.size()));
        show::voice.voiceDriverEntry = kDriver;
        show::config.basePort = 0x220;
        show::config.irq = 7;
        show::initVoiceDriver();
        return true;
    }();
    (void)driverReady;
    fuzz::nextInput(kHeapStart);
    show::voice.voiceDriverEntry = kDriver;
    TextsLoad texts;
    fuzz::runGuarded([&] {
        show::openDatafile("lumorix.dat");
        // The 40th byte, which the signature test passes over, says what is done
        // with which chunk besides reading them all: bits 1-2 decode it as a
        // picture, as a frame, play it as voice data, or load chunk 12 as the
        // texts; bits 3-7 pick the chunk.
        unsigned work = (lastSignatureByte >> 1) & 3;
        unsigned chosen = show::datafile.chunkCount ? 1 + (lastSignatureByte >> 3) % show::datafile.chunkCount : 0;
        for (unsigned k = 1; k <= show::datafile.chunkCount; ++k) {
            show::ChunkBlock b = show::readChunk(uint8_t(k));
            if (k == chosen && work == 0) decodePicture(m, b.data, b.size);
            if (k == chosen && work == 1) decodeFrame(m, b.data, b.size);
            if (k == chosen && work == 2) playVoice(m, b.data);
            m.freeMem(b.data, b.size);
        }
        if (work == 3 && show::datafile.chunkCount >= show::kTextsChunk) loadTexts(m, texts);
        // One past the count, the refusal path (a fatal error), when bit 0 is set.
        if (lastSignatureByte & 1) show::readChunk(uint8_t(show::datafile.chunkCount + 1));
    });
    // The show refused texts that the studio reads.
    if (texts.pending && texts.studioTakes) fuzz::disagree();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeWorkFile("lumorix.dat", data, size);
    runShowSide(size >= formats::kSignatureBytes ? data[formats::kSignatureBytes - 1] : 0);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return fuzz::mutateDatafile(data, size, maxSize, seed);
}

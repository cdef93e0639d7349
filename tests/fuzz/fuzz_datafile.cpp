// Datafiles as the show reads them: the input is opened as a datafile, every
// chunk is read, and one is decoded as a picture or as a frame (the studio's
// decoders must agree) or played as voice data through the built-in driver. Every input must end in a normal return, a
// fatal error or a run-time error stop. The mutator knows the container (datafile_mutator.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "datafile_mutator.h"
#include "formats/datafile_format.h"
#include "fuzz_machine.h"
#include "lib/rle_decode.h"
#include "lib/voice_data.h"
#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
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
    fuzz::runGuarded([&] {
        show::openDatafile("lumorix.dat");
        // The 40th byte, which the signature test passes over, says what is done
        // with which chunk besides reading them all: bits 1-2 decode it as a
        // picture, as a frame, play it as voice data or nothing; bits 3-7 pick
        // the chunk.
        unsigned work = (lastSignatureByte >> 1) & 3;
        unsigned chosen = show::datafile.chunkCount ? 1 + (lastSignatureByte >> 3) % show::datafile.chunkCount : 0;
        for (unsigned k = 1; k <= show::datafile.chunkCount; ++k) {
            show::ChunkBlock b = show::readChunk(uint8_t(k));
            if (k == chosen && work == 0) decodePicture(m, b.data, b.size);
            if (k == chosen && work == 1) decodeFrame(m, b.data, b.size);
            if (k == chosen && work == 2) playVoice(m, b.data);
            m.freeMem(b.data, b.size);
        }
        // One past the count, the refusal path (a fatal error), when bit 0 is set.
        if (lastSignatureByte & 1) show::readChunk(uint8_t(show::datafile.chunkCount + 1));
    });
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

// Arbitrary bytes as a datafile: the show opens it, reads every chunk and decodes
// each as a picture and as a frame; the bytes themselves go through both decoders
// as one chunk; the studio checks the file. Every input must end in a normal
// return, a fatal error (the warm restart after the error screen's key) or a
// run-time error stop, and the studio's decoders must agree with the show's.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/datafile_check.h"
#include "lib/rle_decode.h"
#include "pc/machine.h"
#include "show/base/machine_access.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/program/program.h"
#include "show/sound/music.h"

namespace {

namespace fs = std::filesystem;

// Types Enter whenever the program waits for a key (the fatal error screen).
class KeyHost : public pc::HostLink {
public:
    bool waitingForInput(pc::MachineControl& m) override {
        if (!m.keysDelivered()) return true;
        if (keys_++ >= 8) return false;
        m.sendKeys({0x1C, 0x9C});
        return true;
    }

private:
    int keys_ = 0;
};

const fs::path& workDir() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "lumorix-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(workDir(), ec);
        });
        return fs::path(tmpl);
    }();
    return dir;
}

[[noreturn]] void disagree() { __builtin_trap(); }

// Both decoders on a chunk in the machine's memory, checked against the studio's.
void decodeBoth(pc::Machine& m, pc::FarPtr chunk, uint16_t size) {
    std::vector<uint8_t> bytes(size);
    m.memory().readBlock(chunk.linear(), bytes.data(), size);

    show::DecodedPicture pic = show::decodePicture(chunk, size);
    studio::DecodedChunk want = studio::decodePictureChunk(bytes.data(), bytes.size());
    std::vector<uint8_t> got(64000), palette(768);
    m.memory().readBlock(pic.picture.linear(), got.data(), 64000);
    m.memory().readBlock(pic.palette.linear(), palette.data(), 768);
    if (got != want.image.pixels || !std::equal(palette.begin(), palette.end(), want.palette.begin())) disagree();
    m.freeMem(pic.picture, 64000);
    m.freeMem(pic.palette, 768);

    pc::FarPtr pal = show::decodeFrame(chunk, size, show::frameBuffer, show::loadingMusic);
    want = studio::decodeFrameChunk(bytes.data(), bytes.size());
    got.resize(show::kFrameBytes);
    m.memory().readBlock(show::frameBuffer.linear(), got.data(), show::kFrameBytes);
    m.memory().readBlock(pal.linear(), palette.data(), 768);
    if (got != want.image.pixels || !std::equal(palette.begin(), palette.end(), want.palette.begin())) disagree();
    m.freeMem(pal, 768);
}

void runShowSide(const uint8_t* data, size_t size) {
    {
        std::ofstream out(workDir() / "lumorix.dat", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    KeyHost host;
    pc::Settings settings;
    settings.directory = workDir();
    pc::Machine m(settings, host);
    show::MachineAttachment attached(m);
    show::resetModules();
    try {
        if (size <= 65535) {
            pc::FarPtr whole = m.getMem(uint32_t(size));
            m.memory().writeBlock(whole.linear(), data, uint32_t(size));
            decodeBoth(m, whole, uint16_t(size));
            m.freeMem(whole, uint32_t(size));
        }
        show::openDatafile("lumorix.dat");
        for (unsigned k = 1; k <= show::datafile.chunkCount; ++k) {
            show::ChunkBlock b = show::readChunk(uint8_t(k));
            decodeBoth(m, b.data, b.size);
            m.freeMem(b.data, b.size);
        }
        // One past the count: the refusal path.
        show::readChunk(uint8_t(show::datafile.chunkCount + 1));
    } catch (const pc::ProgramEnd&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runShowSide(data, size);
    std::vector<uint8_t> bytes(data, data + size);
    for (auto role : {studio::DatafileRole::kAny, studio::DatafileRole::kMain, studio::DatafileRole::kAnimation})
        (void)studio::checkDatafile(bytes, role);
    return 0;
}

#include "show/data/decode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "show/base/machine_access.h"

namespace show {

namespace {

constexpr uint16_t kPaletteBytes = 768;
constexpr uint16_t kChunkPaletteBytes = 767;  // the blue of colour 255 is not stored
constexpr uint32_t kPicturePixels = 64000;
constexpr uint32_t kPictureStop = 63999;  // the stop test between instructions
constexpr uint8_t kRunMark = 0xC0;
constexpr uint8_t kMaxRun = 63;

// What the decoders' loops cost the processor, in clock cycles of a 386 (its
// instruction timings; a 286 needs about as many for these instructions, and
// the clock rate makes the difference). docs/time-model.md counts them out.
namespace cycles {
// Picture: LODSB, the run test and its jump, the stop test and the loop jump.
constexpr uint32_t kPictureInstruction = 25;
constexpr uint32_t kPictureSingle = 4;    // STOSB
constexpr uint32_t kPictureRun = 14;      // the count, LODSB of the value, REP set-up
constexpr uint32_t kPictureRunPixel = 5;  // REP STOSB, each byte
// Frame: the voiceStatus test and its jump, LODSB, the run test, the kept-count
// test and the loop jump.
constexpr uint32_t kFrameInstruction = 40;
constexpr uint32_t kFrameRun = 12;    // the count and LODSB of the value
constexpr uint32_t kFramePixel = 22;  // the column test, STOSB, the column step (and LOOP in a run)
// Both: LODSB, SHR AL,2 and STOSB for each palette byte.
constexpr uint32_t kPaletteByte = 12;
constexpr uint32_t kFrameRowClear = 6;  // the 0 stored at the start of each row
}  // namespace cycles

// Working copies on the host side: the chunk is read out of the machine's memory
// once, and the image goes back in one block. Scratch only, no state between calls.
std::array<uint8_t, 65536> chunkBytes;
std::array<uint8_t, kPicturePixels + kMaxRun> pictureBytes;  // room for the last run's overflow
std::array<uint8_t, kFrameBufferBytes> frameBytes;

// The palette of a chunk of `size` bytes (already in chunkBytes): its last 767
// bytes are entries 0..766, shifted to 6 bits. The chunk does not hold byte 767,
// the blue of colour 255; it is 0. In a chunk shorter than 767 bytes the bytes the
// chunk lacks (the first 767 - size) are 0 as well.
pc::FarPtr makePalette(uint16_t size) {
    pc::FarPtr palette = machine().getMem(kPaletteBytes);
    uint8_t bytes[kPaletteBytes] = {};
    uint16_t present = std::min<uint16_t>(size, kChunkPaletteBytes);
    uint16_t missing = kChunkPaletteBytes - present;
    const uint8_t* from = chunkBytes.data() + (size - present);
    for (uint16_t i = 0; i < present; ++i) bytes[missing + i] = uint8_t(from[i] >> 2);
    mem().writeBlock(palette.linear(), bytes, kPaletteBytes);
    machine().cpu().spendCycles(uint64_t(kPaletteBytes) * cycles::kPaletteByte);
    return palette;
}

// Where the stream must end: the first palette byte (offset size - 767), or the
// stream's own start for a chunk that is all palette.
uint16_t streamEnd(uint16_t size, uint16_t start) {
    if (size < kChunkPaletteBytes + start) return start;
    return uint16_t(size - kChunkPaletteBytes);
}

}  // namespace

DecodedPicture decodePicture(pc::FarPtr chunk, uint16_t size) {
    pc::Memory& memory = mem();
    memory.readBlock(chunk.linear(), chunkBytes.data(), size);

    DecodedPicture out;
    out.palette = makePalette(size);
    out.picture = machine().getMem(kPicturePixels);

    // Byte 0 is not part of the stream. An instruction is decoded only when all of
    // its bytes lie in front of the palette: a stream that runs out, or would run
    // into the palette, stops there and the rest of the picture stays 0.
    uint8_t* pixels = pictureBytes.data();
    std::memset(pixels, 0, kPicturePixels);
    const uint8_t* in = chunkBytes.data();
    uint32_t pos = 1;
    const uint32_t end = streamEnd(size, 1);
    uint32_t produced = 0;
    uint64_t instructions = 0, singles = 0, runs = 0;
    while (produced < kPictureStop && pos < end) {
        uint8_t b = in[pos];
        if ((b & kRunMark) != kRunMark) {
            pixels[produced++] = b;
            pos += 1;
            ++singles;
        } else {
            if (pos + 1 >= end) break;
            uint8_t n = b & kMaxRun;
            // Fewer than 63999 produced, so the run stays inside the spare tail.
            std::memset(pixels + produced, in[pos + 1], n);
            produced += n;
            pos += 2;
            ++runs;
        }
        ++instructions;
    }
    memory.writeBlock(out.picture.linear(), pixels, kPicturePixels);
    // The picture decoder polls nothing, so its time is told in one piece.
    uint64_t runPixels = produced - singles;
    machine().cpu().spendCycles(instructions * cycles::kPictureInstruction + singles * cycles::kPictureSingle +
                                runs * cycles::kPictureRun + runPixels * cycles::kPictureRunPixel);
    return out;
}

pc::FarPtr decodeFrame(pc::FarPtr chunk, uint16_t size, pc::FarPtr buffer, MusicRoutine poll) {
    pc::Memory& memory = mem();
    pc::Cpu& cpu = machine().cpu();
    memory.readBlock(chunk.linear(), chunkBytes.data(), size);
    pc::FarPtr palette = makePalette(size);
    // Between the polls nothing but the clock's events looks at the machine:
    // the instructions' cycles are charged together up to the next event.
    pc::Cpu::Batch work(cpu);
    const uint8_t* status = voiceStatusByte();

    uint8_t* kept = frameBytes.data();
    const uint8_t* in = chunkBytes.data();
    uint32_t pos = 0;
    const uint32_t end = streamEnd(size, 0);
    uint32_t keptCount = 0;
    uint32_t column = 0;  // 0..159 in the source row, dropped pixels included
    while (keptCount < kFrameBytes) {
        // As in the picture decoder, only whole instructions in front of the
        // palette are decoded.
        if (pos >= end) break;
        uint8_t b = in[pos];
        bool isRun = (b & kRunMark) == kRunMark;
        if (isRun && pos + 1 >= end) break;
        // The music is offered a turn before every instruction, also before one
        // whose pixels are all dropped.
        if (musicDue(poll, status)) {
            work.flush();
            poll();
            work.flush();
        }
        uint32_t n = 1;
        uint8_t colour = b;
        if (isRun) {
            n = b & kMaxRun;
            colour = in[pos + 1];
            pos += 2;
        } else {
            pos += 1;
        }
        // The instruction's time passes before the next poll, so a sample that
        // ends in the middle of a frame is restarted there.
        work.spend(cycles::kFrameInstruction + (isRun ? cycles::kFrameRun : 0) + n * cycles::kFramePixel);
        // A run is taken in pieces: the kept part of the current source row, then
        // the dropped part, and so on. The kept count follows the column counter
        // (it is 150 x row + column for kept columns), so at most 52 pixels land
        // in the spare row.
        while (n) {
            uint32_t take;
            if (column < kFrameSide) {
                take = std::min<uint32_t>(n, kFrameSide - column);
                if (take == 1) kept[keptCount] = colour;  // most instructions are single pixels
                else std::memset(kept + keptCount, colour, take);
                keptCount += take;
            } else {
                take = std::min<uint32_t>(n, kFrameSourceWidth - column);
            }
            n -= take;
            column += take;
            if (column == kFrameSourceWidth) column = 0;
        }
    }

    work.flush();
    // A stream that ended early leaves the rest of the frame 0.
    if (keptCount < kFrameBytes) std::memset(kept + keptCount, 0, kFrameBytes - keptCount);
    uint32_t written = std::max<uint32_t>(keptCount, kFrameBytes);
    // The leftmost pixel of every row is 0 whatever the stream holds there, the
    // spare row's included.
    uint32_t rows = 0;
    for (uint32_t row = 0; row * kFrameSide < written; ++row, ++rows) kept[row * kFrameSide] = 0;
    cpu.spendCycles(uint64_t(rows) * cycles::kFrameRowClear);
    memory.writeBlock(buffer.linear(), kept, written);
    if (written == kFrameBytes) memory.write8(buffer.linear() + kFrameBytes, 0);
    return palette;
}

}  // namespace show

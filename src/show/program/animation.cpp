/*
 * Frames travel through one shared buffer: loading decodes each into `frameBuffer` and parks it in
 * its own extended memory block, and playing fetches it back and draws it row by row. Each frame's
 * palette stays in the heap, but playing and both scene fades use frame 1's alone.
 * `animationScene` leaves the blocks, the samples and the datafile open behind it, so
 * `sceneTeardown` must follow before another scene loads. Slow steps are broken up by music polls.
 */
#include "show/program/animation.h"

#include <algorithm>

#include "show/base/config.h"
#include "show/base/fatal.h"
#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/base/xms_client.h"
#include "show/fades/fades.h"
#include "show/sound/voice_interface.h"

namespace show {

Animation animation;

namespace {

constexpr uint8_t kDacBits = 0x3F;

void checkXms() {
    // Checked straight after each transfer, allocation and release, so a failed one ends the run
    // before its data or handle is used.
    if (xmsClient.xmsLastError != 0) fatalError(fatal::kXmsError);
}

void fetchFrame(uint8_t k) {
    xmsFetch(animation.frameStore[k].handle, frameBuffer, kFrameBytes);
    checkXms();
}

SampleSlot readSample(uint8_t k) {
    ChunkBlock c = readChunk(k);
    return SampleSlot{c.data, c.size};
}

// Colours 0..31 of the scene palette come from the colour table. A table shorter
// than 96 bytes gives what it holds; the bytes are DAC values, 6 bits each.
void applyFontColours(pc::FarPtr palette) {
    // A 60-byte table would recolour entries 0..19 and leave 20..31 as the frame's decoder set
    // them.
    uint16_t n = std::min<uint16_t>(animation.colourTable.size, kFontColourBytes);
    if (animation.colourTable.data.isNull()) n = 0;
    uint8_t bytes[kFontColourBytes];
    mem().readBlock(animation.colourTable.data.linear(), bytes, n);
    for (uint16_t i = 0; i < n; ++i) bytes[i] &= kDacBits;
    mem().writeBlock(palette.linear(), bytes, n);
}

}  // namespace

void loadFrame(uint8_t k) {
    ChunkBlock chunk = readChunk(k);
    animation.frameStore[k].palette = decodeFrame(chunk.data, chunk.size, frameBuffer, loadingMusic);
    machine().freeMem(chunk.data, chunk.size);
    // Thirty blocks of 23 KB come to 690 KB, within the 950 KB that `startUp` asks for.
    if (xmsLargestFreeKb() < kFrameBlockKb) fatalError(fatal::kXmsBlockTooSmall);
    animation.frameStore[k].handle = xmsAllocate(kFrameBlockKb);
    checkXms();
    xmsStore(frameBuffer, animation.frameStore[k].handle, kFrameBytes);
    checkXms();
}

void showFrameBuffer(uint16_t top) {
    const uint32_t source = frameBuffer.linear();
    // Frame rows are packed 150 bytes apart, so row 2 starts at offset 300, while the screen's
    // lines are longer; hence one copy a row.
    for (uint16_t q = 0; q < kFrameSide; ++q)
        copyBlock(pc::FarPtr::fromLinear(source + uint32_t(q) * kFrameSide), screenAt(kFrameLeft, uint16_t(top + q)),
                  kFrameSide);
}

void animationScene(std::string_view name, uint16_t delayMs, MusicRoutine music, uint8_t samples) {
    pc::Machine& m = machine();

    // Loading, over the background picture and to the loading music.
    clearVoiceStatus();
    sampleSlots.sampleIndex = 0;
    pollMusic(loadingMusic);
    pc::FarPtr working = m.getMem(kPaletteBytes);
    blackOut(working);
    copyBlock(animation.sceneBackground.picture, screenAt(0, 0), kPictureBytes);
    pollMusic(loadingMusic);
    fadeIn(working, animation.sceneBackground.palette, 256, loadingMusic);
    openDatafile(name);
    pollMusic(loadingMusic);
    for (uint8_t k = 1; k <= kSceneFrames; ++k) {
        loadFrame(k);
        pollMusic(loadingMusic);
    }
    sampleSlots.musicSampleA = readSample(kSceneMusicChunkA);
    if (samples == 2) sampleSlots.musicSampleB = readSample(kSceneMusicChunkB);
    fadeOut(working, loadingMusic);
    m.freeMem(working, kPaletteBytes);
    // Cleared while the palette is black, or the background picture would show around the smaller
    // frame in the next fade.
    mem().fill(screenAt(0, 0).linear(), 0, kPictureBytes);
    if (config.musicOn) stopVoiceOutput();

    // The first frame fades in, in silence, under its own palette with the font's
    // colours in entries 0..31.
    working = m.getMem(kPaletteBytes);
    blackOut(working);
    fetchFrame(1);
    showFrameBuffer(kFrameTop);
    // Written into the stored palette itself, so the fade-out in `sceneTeardown` starts from the
    // same colours.
    applyFontColours(animation.frameStore[1].palette);
    fadeIn(working, animation.frameStore[1].palette, 256, nullptr);
    m.freeMem(working, kPaletteBytes);

    // Play: one frame a step, each after a retrace, until a key or 20 passes.
    uint8_t cycles = 0, index = 1;
    skipKeys.skipFlag = 0;
    for (;;) {
        pollMusic(music);
        // Fetched before the retrace wait, so that only the drawing follows the retrace.
        fetchFrame(index);
        waitRetrace();
        showFrameBuffer(kFrameTop);
        crt().delay(delayMs);
        if (++index == kSceneFrames + 1) {
            index = 1;
            // The pass limit ends the loop through the same flag as a key, after 600 frames, so
            // the flag is set on return either way.
            if (++cycles == kScenePasses) skipKeys.skipFlag = 1;
        }
        if (skipKeys.skipFlag) break;
    }
}

void sceneTeardown(MusicRoutine music, uint8_t samples) {
    pc::Machine& m = machine();
    fadeOut(animation.frameStore[1].palette, music);
    // The card must be silent before the sample memory goes back to the heap.
    if (config.musicOn) stopVoiceOutput();
    m.freeMem(sampleSlots.musicSampleA.data, sampleSlots.musicSampleA.size);
    sampleSlots.musicSampleA = {};
    // `samples` must be the count that `animationScene` was given.
    if (samples == 2) {
        m.freeMem(sampleSlots.musicSampleB.data, sampleSlots.musicSampleB.size);
        sampleSlots.musicSampleB = {};
    }
    for (uint8_t k = 1; k <= kSceneFrames; ++k) {
        xmsFree(animation.frameStore[k].handle);
        checkXms();
        m.freeMem(animation.frameStore[k].palette, kPaletteBytes);
        animation.frameStore[k] = {};
    }
    closeDatafile();
}

void resetAnimation() { animation = {}; }

}  // namespace show

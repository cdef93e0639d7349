// The animation scene: 30 frames loaded over the background picture, parked in
// extended memory, played in a 150x150 window until a skip key or 20 passes, and
// torn down after the caption.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "pc/far_ptr.h"
#include "show/data/datafile.h"
#include "show/data/decode.h"
#include "show/sound/music.h"

namespace show {

inline constexpr uint8_t kSceneFrames = 30;
inline constexpr uint8_t kScenePasses = 20;
inline constexpr uint16_t kFrameBlockKb = 23;  // a frame needs 22 KB; each block takes 23
inline constexpr uint16_t kFrameLeft = 80, kFrameTop = 25;
inline constexpr uint16_t kFontColourBytes = 96;  // colours 0..31 of the scene palette
inline constexpr uint8_t kSceneMusicChunkA = 31, kSceneMusicChunkB = 32;

// One frame of the current scene: its extended memory block and the palette
// decoded with it (a 768-byte heap block).
struct FrameStoreEntry {
    uint16_t handle = 0;
    pc::FarPtr palette{};
};

// The frames of the current scene, numbered 1 to 30 in playing order.
struct FrameStore {
    std::array<FrameStoreEntry, kSceneFrames> entries{};
    FrameStoreEntry& operator[](uint8_t k) { return entries[k - 1]; }
};
struct Animation {
    FrameStore frameStore;
    // Kept for the whole show by the show preparation: the background picture
    // shown while a scene loads, and the colour table (chunk 9 of the main
    // datafile) whose first 96 bytes colour the font during every scene.
    DecodedPicture sceneBackground;
    ChunkBlock colourTable;
};
extern Animation animation;

// Reads, decodes and stores frame k (1..30) of the open animation datafile.
void loadFrame(uint8_t k);
// Draws `frameBuffer` in the frame window with its top at line `top`.
void showFrameBuffer(uint16_t top);
// Loads the animation, plays it until a skip key or 20 passes, and returns with
// the last frame shown on the screen and in `frameBuffer`. Only samples 2 loads
// a second sample.
void animationScene(std::string_view name, uint16_t delayMs, MusicRoutine music, uint8_t samples);
// Fades the scene out and releases its frames, its samples and its datafile.
void sceneTeardown(MusicRoutine music, uint8_t samples);

void resetAnimation();

}  // namespace show

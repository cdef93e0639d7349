// From the setup screen to the exit: preparation, the show and shutdown.
#pragma once
#include <cstdint>

namespace show {

inline constexpr const char* kMainDatafile = "lumorix.dat";
inline constexpr uint8_t kFontChunk = 8, kColourTableChunk = 9, kBackgroundChunk = 4;
inline constexpr uint8_t kOpeningMusicChunkA = 5, kOpeningMusicChunkB = 6, kLoadingMusicChunk = 7;

// Setup, sound and keyboard, then the main datafile's long-lived contents in
// mode 13h.
void prepareShow();
// Releases everything in its fixed order and returns to text mode with the
// start-up palette and the keyboard vector restored.
void shutDown();

// Runs the setup screen, the show and its shutdown. Returns when the program
// should exit with code 0.
void runShow();

void resetShow();

}  // namespace show

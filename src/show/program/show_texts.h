// The words of the show: the captions and scrollers after each scene and the
// closing credits. Every text uses only the characters 32..90 of the font.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace show {

inline constexpr uint8_t kShowScenes = 8;
inline constexpr uint8_t kCreditsLineCount = 68;

// One line of a caption and the text row it is drawn in (1..6); a scroller is a
// single line whose row is 0.
struct CaptionLine {
    std::string_view text;
    uint8_t row;
};

// The caption of scene 1..8, in the order its lines are shown.
std::span<const CaptionLine> sceneCaption(uint8_t scene);
// The 68 lines of the closing credits, each of 15 characters or fewer.
std::span<const std::string_view> creditsLines();

}  // namespace show

// The shapes of the shipped show's texts (content/texts.txt): each caption's
// effect, lines, lengths and rows, each scroller's length and the spaces that
// end it, and the kinds and lengths of the credits lines. The show's timing
// rests on them: a risen or interlaced character takes 28 retraces, a scrolled
// one 7, a credits line 28 steps. The tests' tiny show has texts of these
// shapes, so that its golden run keeps the shipped show's timing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/texts_format.h"

namespace texts_shapes {

using formats::CaptionEffect;

struct LineShape {
    size_t length;
    uint8_t row;
};

// The last line of a rising or interlaced caption is its pause: spaces only.
struct CaptionShape {
    CaptionEffect effect;
    std::vector<LineShape> lines;
    size_t scrollLength = 0, scrollSpaces = 0;
};

inline const CaptionShape kCaptions[formats::kTextScenes] = {
    {CaptionEffect::scroll, {}, 196, 15},
    {CaptionEffect::rise, {{14, 2}, {10, 3}, {12, 4}, {12, 5}, {4, 6}, {7, 1}}},
    {CaptionEffect::interlace, {{14, 2}, {14, 3}, {13, 4}, {11, 5}, {10, 6}, {4, 1}}},
    {CaptionEffect::scroll, {}, 207, 17},
    {CaptionEffect::rise, {{13, 2}, {13, 3}, {12, 4}, {12, 5}, {7, 6}, {4, 1}}},
    {CaptionEffect::interlace, {{15, 1}, {14, 2}, {12, 3}, {11, 4}, {10, 5}, {6, 6}, {4, 1}}},
    {CaptionEffect::scroll, {}, 134, 18},
    {CaptionEffect::rise, {{14, 3}, {10, 4}, {6, 5}, {4, 1}}},
};

// The 68 credits lines: t text, b blank (15 spaces), s separator
// ("- - - - - - - -"); and the lengths of the 52 text lines in order.
inline constexpr std::string_view kCreditsKinds =
    "ttttttsttttbttttttttttstbttttttbtttttttttbttttbttttbttttbtttbbtbbbbb";
inline constexpr size_t kCreditsTextLengths[] = {14, 15, 15, 15, 15, 15, 14, 15, 15, 15, 14, 15, 14, 15, 15, 14, 15, 15,
                                                 14, 14, 15, 15, 15, 15, 14, 14, 15, 14, 15, 14, 15, 15, 15, 14, 14, 15,
                                                 15, 14, 15, 15, 15, 15, 15, 14, 14, 14, 15, 15, 15, 14, 15, 15};
inline constexpr std::string_view kBlankLine = "               ", kSeparatorLine = "- - - - - - - -";

}  // namespace texts_shapes

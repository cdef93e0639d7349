// The rules the show's texts keep, checked when the program is compiled: the
// captions, the scrollers and the credits lines. A text that breaks one is a
// compile error whose message names the rule (the template's name and its
// static_assert) and shows the text, the scene and the line.
//
//   static_assert(show::text_rules::checkShowTexts<kCaptions, kCredits>());
//
// The rules:
//   - every character is one the font has: 32 (space) to 90 (Z), so capitals,
//     digits, the space and the punctuation of that range;
//   - a caption line or a credits line shows at most 15 characters (15 x 21
//     pixels of the 320);
//   - each scene's caption has the shape the scene list gives it: its number of
//     lines, and each line's length and row; a scroller its length and the run
//     of spaces it ends with;
//   - the credits are 68 lines of 15 or fewer characters: text lines of the
//     lengths below, blank lines of 15 spaces and separators "- - - - - - - -".
// Self-contained: it includes nothing of the show.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace show::text_rules {

inline constexpr char kFirstCharacter = 32, kLastCharacter = 90;
inline constexpr size_t kLineCharacters = 15;

struct LineShape {
    size_t length;
    uint8_t row;
};

// A caption as the scene list fixes it: lines with their lengths and rows, or
// one scroller (row 0) of a length that ends with a run of spaces.
struct CaptionShape {
    size_t lineCount;
    std::array<LineShape, 7> lines;
    size_t scrollLength = 0, scrollSpaces = 0;
};

inline constexpr CaptionShape kCaptionShapes[8] = {
    {1, {}, 196, 15},
    {6, {{{14, 2}, {10, 3}, {12, 4}, {12, 5}, {4, 6}, {7, 1}}}},
    {6, {{{14, 2}, {14, 3}, {13, 4}, {11, 5}, {10, 6}, {4, 1}}}},
    {1, {}, 207, 17},
    {6, {{{13, 2}, {13, 3}, {12, 4}, {12, 5}, {7, 6}, {4, 1}}}},
    {7, {{{15, 1}, {14, 2}, {12, 3}, {11, 4}, {10, 5}, {6, 6}, {4, 1}}}},
    {1, {}, 134, 18},
    {4, {{{14, 3}, {10, 4}, {6, 5}, {4, 1}}}},
};

// The 68 credits lines: t text, b blank, s separator; and the lengths of the
// text lines in order.
inline constexpr std::string_view kCreditsKinds =
    "ttttttsttttbttttttttttstbttttttbtttttttttbttttbttttbttttbtttbbtbbbbb";
inline constexpr size_t kCreditsTextLengths[52] = {
    14, 15, 15, 15, 15, 15, 14, 15, 15, 15, 14, 15, 14, 15, 15, 14, 15, 15, 14, 14, 15, 15, 15, 15, 14, 14,
    15, 14, 15, 14, 15, 15, 15, 14, 14, 15, 15, 14, 15, 15, 15, 15, 15, 14, 14, 14, 15, 15, 15, 14, 15, 15};
inline constexpr std::string_view kBlankLine = "               ", kSeparatorLine = "- - - - - - - -";

// A text as a template argument, so that the compiler's message quotes it.
template <size_t N>
struct Quoted {
    char text[N + 1]{};
    constexpr Quoted(std::string_view s) {
        for (size_t i = 0; i < N && i < s.size(); ++i) text[i] = s[i];
    }
};

// One template for each rule: its name and its message say the rule, its
// arguments the text and where it stands.
template <Quoted Text, bool Kept>
struct EveryCharacterIsSpaceToZ {
    static_assert(Kept, "a text uses a character outside 32..90 (space to Z), which the font does not have");
};
template <Quoted Text, size_t Length, bool Kept>
struct LineShowsAtMost15Characters {
    static_assert(Kept, "a caption or credits line is longer than the 15 characters a row shows");
};
template <int Scene, size_t Lines, size_t WantedLines, bool Kept>
struct CaptionHasTheScenesLineCount {
    static_assert(Kept, "a caption has another number of lines than the scene list gives it");
};
template <Quoted Text, int Scene, int Line, size_t Length, uint8_t Row, size_t WantedLength, uint8_t WantedRow,
          bool Kept>
struct CaptionLineHasTheScenesLengthAndRow {
    static_assert(Kept, "a caption line has another length or row than the scene list gives it");
};
template <Quoted Text, int Scene, size_t Length, size_t Spaces, size_t WantedLength, size_t WantedSpaces, bool Kept>
struct ScrollerHasTheScenesLengthAndEndingSpaces {
    static_assert(
        Kept, "a scroller text has another length, or ends with another run of spaces, than the scene list gives it");
};
template <Quoted Text, int Line, char Kind, size_t WantedLength, bool Kept>
struct CreditsLineIsOfItsKind {
    static_assert(Kept,
                  "a credits line is not of its kind: t a text of the length given, b 15 spaces, s the separator");
};
template <size_t Lines, bool Kept>
struct CreditsHave68Lines {
    static_assert(Kept, "the credits have another number of lines than 68");
};

constexpr bool inFont(std::string_view s) {
    for (char c : s)
        if (c < kFirstCharacter || c > kLastCharacter) return false;
    return true;
}

constexpr size_t endingSpaces(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == ' ') ++n;
    return n;
}

template <const auto& Captions, size_t Scene, size_t Line>
constexpr bool checkCaptionLine() {
    constexpr std::string_view t = Captions[Scene][Line].text;
    constexpr uint8_t row = Captions[Scene][Line].row;
    constexpr CaptionShape shape = kCaptionShapes[Scene];
    (void)EveryCharacterIsSpaceToZ<Quoted<t.size()>(t), inFont(t)>{};
    if constexpr (shape.scrollLength > 0) {
        (void)ScrollerHasTheScenesLengthAndEndingSpaces<
            Quoted<t.size()>(t), int(Scene + 1), t.size(), endingSpaces(t), shape.scrollLength, shape.scrollSpaces,
            row == 0 && t.size() == shape.scrollLength && endingSpaces(t) == shape.scrollSpaces>{};
    } else {
        (void)LineShowsAtMost15Characters<Quoted<t.size()>(t), t.size(), t.size() <= kLineCharacters>{};
        constexpr LineShape want = Line < shape.lines.size() ? shape.lines[Line] : LineShape{0, 0};
        (void)CaptionLineHasTheScenesLengthAndRow<Quoted<t.size()>(t), int(Scene + 1), int(Line + 1), t.size(), row,
                                                  want.length, want.row, t.size() == want.length && row == want.row>{};
    }
    return true;
}

template <const auto& Captions, size_t Scene, size_t... Lines>
constexpr bool checkCaption(std::index_sequence<Lines...>) {
    constexpr size_t count = Captions[Scene].size();
    (void)CaptionHasTheScenesLineCount<int(Scene + 1), count, kCaptionShapes[Scene].lineCount,
                                       count == kCaptionShapes[Scene].lineCount>{};
    return (checkCaptionLine<Captions, Scene, Lines>() && ...);
}

template <const auto& Credits, size_t Line>
constexpr bool checkCreditsLine() {
    constexpr std::string_view t = Credits[Line];
    constexpr char kind = Line < kCreditsKinds.size() ? kCreditsKinds[Line] : 't';
    constexpr size_t textIndex = [] {
        size_t n = 0;
        for (size_t i = 0; i < Line && i < kCreditsKinds.size(); ++i) n += kCreditsKinds[i] == 't';
        return n;
    }();
    constexpr size_t want = kind == 't'
                                ? (textIndex < std::size(kCreditsTextLengths) ? kCreditsTextLengths[textIndex] : 0)
                                : kLineCharacters;
    constexpr bool kept = kind == 'b'   ? t == kBlankLine
                          : kind == 's' ? t == kSeparatorLine
                                        : t.size() == want && endingSpaces(t) < t.size();
    (void)EveryCharacterIsSpaceToZ<Quoted<t.size()>(t), inFont(t)>{};
    (void)LineShowsAtMost15Characters<Quoted<t.size()>(t), t.size(), t.size() <= kLineCharacters>{};
    (void)CreditsLineIsOfItsKind<Quoted<t.size()>(t), int(Line + 1), kind, want, kept>{};
    return true;
}

template <const auto& Credits, size_t... Lines>
constexpr bool checkCredits(std::index_sequence<Lines...>) {
    return (checkCreditsLine<Credits, Lines>() && ...);
}

template <const auto& Captions, size_t... Scenes>
constexpr bool checkCaptions(std::index_sequence<Scenes...>) {
    return (checkCaption<Captions, Scenes>(std::make_index_sequence<Captions[Scenes].size()>{}) && ...);
}

// Captions: an array of the eight scenes' captions, each a span of lines with
// `text` and `row`; Credits: an array of the credits lines.
template <const auto& Captions, const auto& Credits>
constexpr bool checkShowTexts() {
    static_assert(std::size(Captions) == 8, "the show has eight scenes, each with its caption");
    (void)CreditsHave68Lines<std::size(Credits), std::size(Credits) == kCreditsKinds.size()>{};
    return checkCaptions<Captions>(std::make_index_sequence<8>{}) &&
           checkCredits<Credits>(std::make_index_sequence<std::size(Credits)>{});
}

}  // namespace show::text_rules

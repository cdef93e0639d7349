/*
 * Holds the captions and the credits as constant tables and hands them out as views. Each scene
 * has an array of lines, text and row, which kCaptions gathers in scene order. The arrays are
 * static, so a returned view stays valid for the whole run. A static_assert puts both tables
 * through the text rules, so a text that breaks them stops the build.
 */
#include "show/program/show_texts.h"

#include "show/program/text_rules.h"

namespace show {

namespace {

// Scene 1: the welcome scroller.
// clang-format off
constexpr CaptionLine kScene1[] = {
    {"WELCOME TO LUMORIX ... EIGHT RAYTRACED LOOPS OF THIRTY FRAMES EACH, PLAYED ON A "
     "VIRTUAL PC THAT LIVES INSIDE THIS PROGRAM ... PRESS SPACE TO MOVE ON, OR SIT BACK "
     "AND ENJOY THE SHOW!               ",
     0},
};

// The array order is not the row order: rows 2 to 6 come first and the blank line in row 1 last,
// so sorting by row would change the sequence.
constexpr CaptionLine kScene2[] = {
    {"THIRTY FRAMES,", 2}, {"ONE CIRCLE", 3}, {"WITH NO SEAM", 4}, {"AND NO FINAL", 5}, {"END.", 6},
    {"       ", 1},
};

// The 64 in the text is kFadeSteps, one step per vertical retrace; the two have to change
// together.
constexpr CaptionLine kScene3[] = {
    {"NO PIXEL MOVES", 2}, {"DURING A FADE,", 3}, {"THE DAC ALONE", 4}, {"CHANGES, IN", 5}, {"64 FRAMES.", 6},
    {"    ", 1},
};

// Scene 4: the virtual PC.
constexpr CaptionLine kScene4[] = {
    {"NO X86 CODE IS EMULATED HERE: THE VGA, ITS RETRACE AT 70 HERTZ, THE DAC, HIMEM, THE "
     "KEYBOARD AND THE SOUND BLASTER ARE SMALL MODELS IN PLAIN C++, AND THE SHOW TALKS TO "
     "THEM THROUGH PORTS ...                 ",
     0},
};

// 690 is kSceneFrames x kFrameBlockKb, 30 blocks of 23 KB, so the text depends on both constants.
constexpr CaptionLine kScene5[] = {
    {"690 KILOBYTES", 2}, {"OF XMS MEMORY", 3}, {"HOLD ALL THE", 4}, {"FRAMES WHILE", 5}, {"WE PLAY", 6},
    {"    ", 1},
};

// The words fill all six rows, so the closing blank line shares row 1 with the first line.
constexpr CaptionLine kScene6[] = {
    {"THE MUSIC LOOPS", 1}, {"WITH NO TIMER:", 2}, {"STEP BY STEP", 3}, {"WE ASK IF A", 4}, {"SAMPLE HAS", 5},
    {"ENDED.", 6},          {"    ", 1},
};

// Scene 7: the pictures and their palettes.
constexpr CaptionLine kScene7[] = {
    {"EVERY PICTURE WAS RAYTRACED BY POV-RAY AND SQUEEZED INTO 256 COLOURS, THE FIRST 32 "
     "OF THEM SAVED FOR THE LETTERS ...                  ",
     0},
};

constexpr CaptionLine kScene8[] = {
    {"ONE LAST LOOP,", 3}, {"THEN A BOW", 4}, {"ADIEU!", 5}, {"    ", 1},
};

// Spans let arrays of different lengths, from 1 line to 7, sit in one table. The order matters, as
// sceneCaption finds a scene by position alone.
constexpr std::span<const CaptionLine> kCaptions[] = {kScene1, kScene2, kScene3, kScene4,
                                                      kScene5, kScene6, kScene7, kScene8};

// Each entry is 14 or 15 characters long, and the spaces in it place the words: LUMORIX has three
// before it and four after. Blank entries count as lines too. More entries than kCreditsLineCount
// do not compile, while fewer would leave empty views at the end.
constexpr std::string_view kCredits[kCreditsLineCount] = {
    "   LUMORIX    ",
    "A SHOW OF LIGHT",
    "RAYTRACED LOOPS",
    "AND MUSIC FOR A",
    "VIRTUAL PC WITH",
    "A SOUND BLASTER",
    "- - - - - - - -",
    "SIT BACK WHILE",
    "THE CREDITS RUN",
    "AT THE SPEED OF",
    "VIDEO MEMORY...",
    "               ",
    "   STARRING   ",
    "  THE VGA DAC  ",
    " THE RETRACE  ",
    "THE XMS DRIVER ",
    " CT-VOICE.DRV  ",
    " THE KEYBOARD ",
    " THE 8259 PIC  ",
    "   THE HEAP    ",
    " FRAMEBUFFER  ",
    " AND THE FONT ",
    "- - - - - - - -",
    "    MADE BY    ",
    "               ",
    "  PROGRAMMING  ",
    " CORVANTHELIX, ",
    "    IN C++     ",
    " ON A VIRTUAL ",
    " PC OF PORTS, ",
    "TRAPS AND IRQS ",
    "               ",
    "   GRAPHICS   ",
    "  CORVANTHELIX ",
    "  RAYTRACED,  ",
    "   MADE WITH   ",
    "    POV-RAY    ",
    " EIGHT SCENES, ",
    "THIRTY FRAMES ",
    " EACH, IN 256 ",
    "    COLOURS    ",
    "               ",
    "     MUSIC     ",
    " CORVANTHELIX ",
    "  EIGHT-BIT,   ",
    " SAMPLED LOOPS ",
    "               ",
    "FONT, PALETTES ",
    " AND FADES BY  ",
    "  CORVANTHELIX ",
    "   AS WELL    ",
    "               ",
    "  THANKS TO   ",
    " EVERYONE WHO ",
    "  KEPT A 286   ",
    "    RUNNING    ",
    "               ",
    "  AND TO YOU   ",
    " FOR WATCHING ",
    "  TO THE END!  ",
    "               ",
    "               ",
    " SEE YOU SOON! ",
    "               ",
    "               ",
    "               ",
    "               ",
    "               ",
};
// clang-format on

// Every text keeps the font's range and the shapes the scene list gives.
static_assert(text_rules::checkShowTexts<kCaptions, kCredits>());

}  // namespace

std::span<const CaptionLine> sceneCaption(uint8_t scene) {
    // Tested before the subtraction, since scene 0 would index element -1; 0 or a number past the
    // last scene gives an empty span.
    if (scene < 1 || scene > kShowScenes) return {};
    return kCaptions[scene - 1];
}

std::span<const std::string_view> creditsLines() { return kCredits; }

}  // namespace show

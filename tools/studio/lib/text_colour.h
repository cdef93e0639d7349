// Colours 7 and 0, in which the video BIOS draws text while mode 13h is on.
//
// When the show stops with a run-time error in mode 13h ("Runtime error 100 at
// ..." for a datafile cut short), DOS writes the message through the BIOS's
// teletype, which draws 8x8 characters in colour 7 of the palette in force on
// cells of colour 0. So every palette the show can have in force while it reads
// its datafiles keeps a light colour in entry 7 and one that it stands out from
// in entry 0. The studio gets them there without changing what a picture
// shows: it moves palette entries and changes the pixels that use them to match.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/image.h"

namespace studio {

inline constexpr int kBiosTextEntry = 7, kBiosCellEntry = 0;
// WCAG 2's contrast for text to be read with ease (its level AA).
inline constexpr double kTextContrast = 4.5;

// WCAG 2's relative luminance, 0 (black) to 1 (white), of a colour as the DAC
// shows it: 6-bit components, widened to 8 bits and taken as sRGB.
double relativeLuminance6(uint8_t red6, uint8_t green6, uint8_t blue6);
// Of entry `entry` of a palette of 6-bit components.
double entryLuminance(const Palette6& palette, int entry);
// WCAG 2's contrast ratio of two relative luminances, 1 to 21.
double contrastRatio(double luminanceA, double luminanceB);

// What makeTextColoursReadable did.
struct TextColourMove {
    int lightFrom = kBiosTextEntry;  // the entry whose place became entry 7
    bool madeWhite = false;          // entry 7 shows no pixel and was made white
    int darkFrom = kBiosCellEntry;   // the entry whose place became entry 0
};

// Makes entry 7 of `palette` as light as the pixels allow, moving only entries
// 0..lastEntry, and changes `pixels` to match, so that every pixel shows the
// colour it showed before, as the DAC shows it (6 bits).
//
// An entry of 1..lastEntry that shows nothing is free: one that no pixel uses,
// or one whose colour a lower entry of 0..lastEntry also has (its pixels take
// that entry). With a free entry, the entries between it and 7 move a place
// towards it and entry 7, which then shows nothing, becomes white. Without one,
// the lightest entry moves to 7 and those between a place the other way.
// Either way the entries keep their order of use, but for the one moved.
//
// When colour 0 is then not darker than colour 7 by a contrast of kTextContrast
// and `cellEntryMayMove`, the darkest entry moves to 0 the same way (and 7 is
// made light again if that moved it). Entry 0 stays where it is otherwise: the
// font's transparent background, a picture's bottom-right pixel that only 0
// can give.
TextColourMove makeTextColoursReadable(std::vector<uint8_t>& pixels, Palette8& palette, int lastEntry,
                                       bool cellEntryMayMove);
// The same for a picture, whose entry 0 may move unless its bottom-right pixel
// is 0 beside another colour: the show's picture decoder gives that pixel no
// other entry.
TextColourMove makePictureTextReadable(IndexedImage& picture, Palette8& palette, int lastEntry);

}  // namespace studio

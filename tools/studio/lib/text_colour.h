// Colour 7, the colour the video BIOS draws text in while mode 13h is on.
//
// When the show stops with a run-time error in mode 13h ("Runtime error 100 at
// ..." for a datafile cut short), DOS writes the message through the BIOS's
// teletype, which draws 8x8 characters in colour 7 of the palette in force on
// cells of colour 0. So every palette the show can have in force while it reads
// its datafiles keeps a light colour in entry 7 and a contrasting one in entry
// 0. The studio gets it there without changing what a picture shows: it moves
// palette entries and changes the pixels that use them to match.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/image.h"

namespace studio {

inline constexpr int kBiosTextEntry = 7;

// WCAG 2's relative luminance, 0 (black) to 1 (white), of a colour as the DAC
// shows it: 6-bit components, widened to 8 bits and taken as sRGB.
double relativeLuminance6(uint8_t red6, uint8_t green6, uint8_t blue6);
// Of entry `entry` of a palette of 6-bit components.
double entryLuminance(const Palette6& palette, int entry);
// WCAG 2's contrast ratio of two relative luminances, 1 to 21.
double contrastRatio(double luminanceA, double luminanceB);

// What makeTextEntryLight did.
struct TextEntryMove {
    int movedEntry = kBiosTextEntry;  // the entry whose place became entry 7
    bool madeWhite = false;           // entry 7 shows no pixel and was made white
};

// Makes entry 7 of `palette` as light as the pixels allow, moving only entries
// 1..lastEntry (0 stays where it is: it is the background of the BIOS's cells
// and the colour the show's decoders give by default) and changing `pixels` to
// match, so that every pixel shows the colour it showed before, as the DAC
// shows it (6 bits).
//
// An entry that shows nothing is free: one that no pixel uses, or one whose
// colour a lower entry of 0..lastEntry also has (its pixels take that entry).
// With a free entry, the entries between it and 7 move a place towards it and
// entry 7, which then shows nothing, becomes white. Without one, the lightest
// entry moves to 7 and those between a place the other way. Either way the
// entries keep their order of use, but for the one moved.
TextEntryMove makeTextEntryLight(std::vector<uint8_t>& pixels, Palette8& palette, int lastEntry);

}  // namespace studio

/*
 * Reorders palette entries so that entry 7 becomes light and entry 0 dark, renumbering the pixels
 * in step so that each still shows its colour. Colours are compared by the 6-bit components the
 * DAC takes. The light pass runs first, because the contrast that decides whether entry 0 must
 * move is measured against the new entry 7. A dark entry fetched from beyond 7 shifts entry 7, so
 * the light pass then runs again.
 */
#include "lib/text_colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace studio {

namespace {

double linearFromSrgb(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The top two of the six bits are repeated at the bottom so that full scale is reached: 63 gives
// 252 | 3 = 255, thus 1.0, where a plain shift would stop at 252.
double widened(uint8_t v6) {
    unsigned v = v6 & 63u;
    return double((v << 2) | (v >> 4)) / 255.0;
}

// The colour of an entry as the DAC takes it.
std::array<uint8_t, 3> shown(const Palette8& palette, int entry) {
    const uint8_t* c = &palette[size_t(3 * entry)];
    return {uint8_t(c[0] >> 2), uint8_t(c[1] >> 2), uint8_t(c[2] >> 2)};
}

double luminanceOf(const Palette8& palette, int entry) {
    auto c = shown(palette, entry);
    return relativeLuminance6(c[0], c[1], c[2]);
}

// True when `a` is nearer to entry 7 than `b` (the lower one when as near).
bool nearerTo7(int a, int b) {
    int da = std::abs(a - kBiosTextEntry), db = std::abs(b - kBiosTextEntry);
    return da != db ? da < db : a < b;
}

// Entry `from` takes entry `to`'s place; the entries between move a place
// towards `from`'s old one.
void moveEntry(std::vector<uint8_t>& pixels, Palette8& palette, uint8_t from, uint8_t to) {
    std::array<uint8_t, 256> moved;
    std::iota(moved.begin(), moved.end(), uint8_t(0));
    const size_t low = std::min(from, to), high = std::max(from, to);
    // With from = 12 and to = 7, entries 7 to 11 go to 8 to 12; with from = 3, entries 4 to 7 go
    // to 3 to 6. The value this gives `from` itself, wrapped to 0 for 255, is replaced just below,
    // which also makes from == to change nothing.
    for (size_t e = low; e <= high; ++e) moved[e] = uint8_t(from > to ? e + 1 : e - 1);
    moved[from] = to;
    Palette8 out = palette;
    for (size_t e = 0; e < 256; ++e) std::copy_n(&palette[3 * e], 3, &out[3 * size_t(moved[e])]);
    palette = out;
    for (uint8_t& p : pixels) p = moved[p];
}

// Entry 7 as light as the pixels allow (see makeTextColoursReadable).
void makeEntry7Light(std::vector<uint8_t>& pixels, Palette8& palette, int lastEntry, TextColourMove& move) {
    constexpr std::array<uint8_t, 3> kWhite6 = {63, 63, 63};
    move.lightFrom = kBiosTextEntry;
    move.madeWhite = false;
    if (shown(palette, kBiosTextEntry) == kWhite6) return;
    std::array<size_t, 256> uses{};
    for (uint8_t p : pixels) ++uses[p];
    // The nearest free entry, and the lower entry of its colour when it has one.
    int freeEntry = -1, twin = -1;
    for (int e = 1; e <= lastEntry; ++e) {
        int same = -1;
        for (int g = 0; g < e && same < 0; ++g)
            if (shown(palette, g) == shown(palette, e)) same = g;
        if ((uses[size_t(e)] == 0 || same >= 0) && (freeEntry < 0 || nearerTo7(e, freeEntry))) {
            freeEntry = e;
            twin = uses[size_t(e)] == 0 ? -1 : same;
        }
    }
    if (freeEntry >= 0) {
        // Pixels must leave the entry before it moves: it becomes entry 7 and is overwritten with
        // white, so a pixel still on it would change colour.
        if (twin >= 0)
            for (uint8_t& p : pixels)
                if (p == freeEntry) p = uint8_t(twin);
        moveEntry(pixels, palette, uint8_t(freeEntry), kBiosTextEntry);
        std::fill_n(&palette[3 * kBiosTextEntry], 3, uint8_t(255));
        move.lightFrom = freeEntry;
        move.madeWhite = true;
        return;
    }
    int lightest = kBiosTextEntry;
    for (int e = 1; e <= lastEntry; ++e) {
        double l = luminanceOf(palette, e), best = luminanceOf(palette, lightest);
        if (l > best || (l == best && nearerTo7(e, lightest))) lightest = e;
    }
    moveEntry(pixels, palette, uint8_t(lightest), kBiosTextEntry);
    move.lightFrom = lightest;
}

}  // namespace

double relativeLuminance6(uint8_t red6, uint8_t green6, uint8_t blue6) {
    return 0.2126 * linearFromSrgb(widened(red6)) + 0.7152 * linearFromSrgb(widened(green6)) +
           0.0722 * linearFromSrgb(widened(blue6));
}

double entryLuminance(const Palette6& palette, int entry) {
    const uint8_t* c = &palette[size_t(3 * entry)];
    return relativeLuminance6(c[0], c[1], c[2]);
}

double contrastRatio(double luminanceA, double luminanceB) {
    return (std::max(luminanceA, luminanceB) + 0.05) / (std::min(luminanceA, luminanceB) + 0.05);
}

TextColourMove makeTextColoursReadable(std::vector<uint8_t>& pixels, Palette8& palette, int lastEntry,
                                       bool cellEntryMayMove) {
    TextColourMove move;
    lastEntry = std::min(lastEntry, 255);
    if (lastEntry < kBiosTextEntry) return move;
    makeEntry7Light(pixels, palette, lastEntry, move);
    const double text = luminanceOf(palette, kBiosTextEntry), cell = luminanceOf(palette, kBiosCellEntry);
    // The ratio is the same whichever colour is lighter, so the order is tested separately: black
    // text on white cells would also reach 21.
    if (!cellEntryMayMove || (cell < text && contrastRatio(text, cell) >= kTextContrast)) return move;
    int darkest = kBiosCellEntry;
    for (int e = 1; e <= lastEntry; ++e)
        if (e != kBiosTextEntry && luminanceOf(palette, e) < luminanceOf(palette, darkest)) darkest = e;
    if (darkest == kBiosCellEntry) return move;
    moveEntry(pixels, palette, uint8_t(darkest), kBiosCellEntry);
    move.darkFrom = darkest;
    if (darkest > kBiosTextEntry) {
        // Entry 7 moved a place up with the others: it comes back.
        TextColourMove again;
        // Fetching entry 12, say, pushes entries 0 to 11 up by one, so the light colour now sits
        // at 8. `move` keeps the report of the first pass.
        makeEntry7Light(pixels, palette, lastEntry, again);
    }
    return move;
}

TextColourMove makePictureTextReadable(IndexedImage& picture, Palette8& palette, int lastEntry) {
    const std::vector<uint8_t>& p = picture.pixels;
    // Decided before any pixel is renumbered. The size test comes first, since p[size - 2] needs
    // at least two pixels.
    const bool cellEntryMayMove = p.size() < 2 || p.back() != 0 || p[p.size() - 2] == 0;
    return makeTextColoursReadable(picture.pixels, palette, lastEntry, cellEntryMayMove);
}

}  // namespace studio

/*
 * Reads a show's datafiles back, works out what is seen and heard from them, and holds the
 * resulting figures against fixed limits. measureShow loads the main file first, because the font,
 * its colours and the texts there are needed for the captions and the music cuts. Pictures, scenes
 * and music follow in that order, and the scene files stay in memory because their music is read
 * last. Scene figures come from comparing neighbouring frames and drawing the caption over the
 * last one; music figures come from unrolling voice blocks into plain samples. A missing file or
 * chunk ends the run with a message in `error`. checkGoals works from the finished ShowMeasures
 * alone and reads no file.
 */
#include "content/show_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "content/audio_measures.h"
#include "content/font_raster.h"
#include "content/loudness.h"
#include "content/music.h"
#include "lib/datafile_reader.h"
#include "lib/datafile_writer.h"
#include "lib/rle.h"
#include "lib/rle_decode.h"
#include "lib/text_colour.h"
#include "lib/voice_scan.h"

namespace studio {

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 30;
constexpr int kSide = kFrameSide;
constexpr int kFrameLeft = 80, kFrameTop = 25;  // where the show draws a frame
constexpr int kScreenW = 320, kScreenH = 200;
constexpr size_t kGlyphBytes = size_t(kGlyphWidth) * kGlyphHeight;
constexpr double kFaceLuminance = 0.05;  // darker glyph pixels are the outline and the shadow
// Length of the stretch whose level rmsBefore takes, ending at the moment of a possible cut.
constexpr double kCutWindowSeconds = 0.05;
// How far that moment moves between two tries within a cut's range of times.
constexpr double kCutStepSeconds = 0.01;
// Cap for one part of a piece in several parts. It is turned into samples at 100000 a second
// whatever the real rate, so it stops at about 6,000,000 samples; without it a part holding an
// endless repeat would not end.
constexpr double kLongestHeardSeconds = 60;
// How far the band's top may lie above the studio's dither before the noise
// is taken for another (the spread of a passage's own noise there is 0.2 dB),
// and how far below it: the dither falls silent only with the music, at the
// ends of a quiet passage.
constexpr double kTopBandToleranceDb = 1.5, kTopBandBelowDb = 3;

// A file's bytes together with the layout read from them. The layout's entries are looked up in
// `bytes`, so the two must stay together and `bytes` must not change after the layout is read.
struct Datafile {
    std::vector<uint8_t> bytes;
    DatafileLayout layout;
    std::string name;
    // Chunk k's bytes (from 1), or nothing when the file has no whole chunk k.
    std::optional<std::vector<uint8_t>> chunk(int k) const {
        // The order of the tests matters: k is known to be at least 1 before it is cast to an
        // unsigned type, and within the table before the entry is looked at.
        if (k < 1 || size_t(k) > layout.chunks.size() || !layout.chunks[size_t(k - 1)].complete()) return std::nullopt;
        const ChunkEntry& e = layout.chunks[size_t(k - 1)];
        const uint8_t* p = chunkBytes(bytes, e);
        // A copy, so the result may outlive the Datafile it came from.
        return std::vector<uint8_t>(p, p + e.size);
    }
};

std::optional<Datafile> readDatafile(const fs::path& path, std::string& error) {
    Datafile d;
    if (!readFile(path.string(), d.bytes, error)) return std::nullopt;
    d.layout = readDatafileLayout(d.bytes);
    d.name = path.filename().string();
    if (!d.layout.opens()) {
        error = path.string() + " is not a datafile the show opens";
        return std::nullopt;
    }
    return d;
}

// An indexed image as the DAC shows it: 8-bit RGB from 6-bit components.
std::vector<std::array<uint8_t, 3>> shownColours(const Palette6& p) {
    const Palette8 wide = palette6To8(p);
    std::vector<std::array<uint8_t, 3>> c(256);
    for (size_t i = 0; i < 256; ++i) c[i] = {wide[3 * i], wide[3 * i + 1], wide[3 * i + 2]};
    return c;
}

// Weighted sum of the stored 0..255 components, with no gamma undone, so the result is 0..255 too.
// Motion and mean brightness use it; contrast uses luminanceOf instead.
double lumaOf(const std::array<uint8_t, 3>& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// p runs from 0 to 1, and values between two ranks are interpolated. For {1, 2, 3, 4} and p = 0.9,
// `at` is 2.7, so the result is 3 * 0.3 + 4 * 0.7 = 3.7. The vector is taken by value because it
// gets sorted while callers still need their order; an empty one gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    double at = p * double(v.size() - 1);
    size_t i = size_t(at);
    double f = at - double(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v.back();
}

// --- Motion -----------------------------------------------------------------

constexpr int kBlock = 10, kSearch = 12;
constexpr double kMovingLevel = 3.0;  // mean absolute luma difference of a block that moves
// A match further away must be better by this much (luma levels a pixel, for
// each pixel of distance): a stripe or a checker repeats, and the nearest of
// its look-alikes is what moved.
constexpr double kDistancePenalty = 0.5;

using Luma = std::vector<float>;  // 150x150

// Sum of absolute luma differences between the block at (x, y) in `a` and the block moved by (dx,
// dy) in `b`. Nothing is checked here: the caller must keep both blocks inside the frame, as
// `inside` does in stepMotion.
double blockSad(const Luma& a, const Luma& b, int x, int y, int dx, int dy) {
    double sad = 0;
    for (int j = 0; j < kBlock; ++j) {
        const float* pa = &a[size_t(y + j) * kSide + size_t(x)];
        const float* pb = &b[size_t(y + j + dy) * kSide + size_t(x + dx)];
        for (int i = 0; i < kBlock; ++i) sad += std::abs(pa[i] - pb[i]);
    }
    return sad;
}

// The 90th percentile of how far the moving blocks of `a` are found in `b`.
double stepMotion(const Luma& a, const Luma& b) {
    // One distance for each block that changed. Blocks start at x = 1, 11, .. 131 and y = 0, 10,
    // .. 140, so there are 14 * 15 = 210 at most, and columns 141..149 belong to none.
    std::vector<double> moves;
    for (int y = 0; y + kBlock <= kSide; y += kBlock)
        for (int x = 1; x + kBlock <= kSide; x += kBlock) {  // column 0 is always black
            double still = blockSad(a, b, x, y, 0, 0);
            // The threshold is 3.0 * 100 = 300 for a block's sum. Blocks that stay put are left
            // out rather than counted as 0, or a small moving figure on a still ground would
            // measure as no motion.
            if (still < kMovingLevel * kBlock * kBlock) continue;
            // The target must avoid column 0 as well, and must lie wholly within the frame, since
            // blockSad reads without a check.
            auto inside = [&](int dx, int dy) {
                return x + dx >= 1 && y + dy >= 0 && x + dx + kBlock <= kSide && y + dy + kBlock <= kSide;
            };
            // Every second offset first, then the neighbours of the best one.
            double best = still;
            int bx = 0, by = 0;
            auto tryAt = [&](int dx, int dy) {
                if (!inside(dx, dy)) return;
                // The cost is the difference plus 50 for each pixel of distance: a block found 4
                // pixels away must match better than the unmoved one by more than 200. At equal
                // cost the nearer offset wins. `best` starts from the unmoved block, which carries
                // no penalty.
                double d = std::hypot(dx, dy), bd = std::hypot(bx, by);
                double s = blockSad(a, b, x, y, dx, dy) + kDistancePenalty * d * kBlock * kBlock;
                if (s < best || (s == best && d < bd)) best = s, bx = dx, by = dy;
            };
            // 13 * 13 offsets are tried here and 9 in the second pass, instead of the 625 of a
            // full search.
            for (int dy = -kSearch; dy <= kSearch; dy += 2)
                for (int dx = -kSearch; dx <= kSearch; dx += 2) tryAt(dx, dy);
            // The centre is copied because tryAt changes bx and by while the neighbours are being
            // tried. From an offset of 12 this pass can reach 13, one more than kSearch.
            int cx = bx, cy = by;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) tryAt(cx + dx, cy + dy);
            // A block that changed but matches nowhere better, as in a flicker or a fade, is
            // entered with distance 0.
            moves.push_back(std::hypot(bx, by));
        }
    // One or two changed blocks are too few for a percentile to mean anything, so the step counts
    // as still.
    if (moves.size() < 3) return 0;
    return percentile(moves, 0.9);
}

// --- Captions ---------------------------------------------------------------

struct Font {
    std::vector<uint8_t> glyphs;  // 59 glyphs of 21x28
    // Widened to 8 bits by shownColours; the first kFontColours of them are the ones used for
    // drawing.
    std::vector<std::array<uint8_t, 3>> colours;
};

// The table starts at the space, code 32: 'A' is 65, so its glyph is number 33. There is no range
// check, so the caller must first drop characters outside the table.
const uint8_t* glyphOf(const Font& f, char c) { return &f.glyphs[size_t(c - 32) * kGlyphBytes]; }

// relativeLuminance6 takes 6-bit components, hence the shift: 252 goes in as 63.
double luminanceOf(const std::array<uint8_t, 3>& c) {
    return relativeLuminance6(uint8_t(c[0] >> 2), uint8_t(c[1] >> 2), uint8_t(c[2] >> 2));
}

// With no ratios the count, the median and the share are all 0. A caption with no measured letter
// pixel therefore misses checkGoals' limit for the median, although its share below 1.5 passes.
SceneMeasures::Contrast contrastOf(const std::vector<double>& ratios) {
    SceneMeasures::Contrast c;
    c.letterPixels = ratios.size();
    c.median = percentile(ratios, 0.5);
    size_t low = size_t(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r < 1.5; }));
    c.shareBelow15 = ratios.empty() ? 0 : double(low) / double(ratios.size());
    return c;
}

// The caption's letters over `screen` (320x200 indices shown with `colours`),
// each as the show draws it (its first 15 characters, centred in its row); the
// local contrast of every face pixel over the frame window: with the mean of
// what is not face within two pixels (the outline, the shadow, the picture),
// and with the mean of the picture alone there (the frame, or the black round
// it), every pixel of the letter left out.
void measureCaption(const TextsCaption& caption, const std::vector<uint8_t>& screen,
                    const std::vector<std::array<uint8_t, 3>>& colours, const Font& font, SceneMeasures& out) {
    std::vector<double> ratios, onPicture;
    // Luminances are worked out once for each palette entry, not for each pixel, as the loops
    // below look them up many times.
    std::vector<double> lum(256);
    for (size_t i = 0; i < 256; ++i) lum[i] = luminanceOf(colours[i]);
    std::vector<double> fontLum(kFontColours);
    for (size_t i = 0; i < size_t(kFontColours); ++i) fontLum[i] = luminanceOf(font.colours[i]);
    for (const TextsLine& line : caption.lines) {
        int n = int(std::min(line.text.size(), kRowCharacters));
        int x0 = (kScreenW - kGlyphWidth * n) / 2, top = (line.row - 1) * 31;
        for (int cell = 0; cell < n; ++cell) {
            int left = x0 + kGlyphWidth * cell;
            // Cells wholly outside the frame window are skipped; one that overlaps it in part goes
            // on, and its pixels are tested one by one further down.
            if (left + kGlyphWidth <= kFrameLeft || left >= kFrameLeft + kSide || top + kGlyphHeight <= kFrameTop ||
                top >= kFrameTop + kSide)
                continue;
            const char c = line.text[size_t(cell)];
            // This also keeps glyphOf within its table. A byte above 127 is refused whether char
            // is signed (it is negative) or unsigned (it is above the last character).
            if (c <= kFirstTextCharacter || c > kLastTextCharacter) continue;  // a space draws nothing
            const uint8_t* g = glyphOf(font, c);
            // The cell and a margin of two pixels as shown with the letter on it.
            constexpr int kMargin = 2, kW = kGlyphWidth + 2 * kMargin, kH = kGlyphHeight + 2 * kMargin;
            // The margin lets the five by five neighbourhood of a glyph pixel be read without
            // bounds checks. Just the current letter is drawn into these arrays, so the margin
            // shows the screen as it is without the neighbouring letters.
            double shown[kH][kW];
            bool face[kH][kW], picture[kH][kW];
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    int sx = left + x - kMargin, sy = top + y - kMargin;
                    face[y][x] = false;
                    picture[y][x] = true;
                    // A row near the top or a long line can put the margin off the screen, which
                    // counts as black.
                    shown[y][x] = sx >= 0 && sy >= 0 && sx < kScreenW && sy < kScreenH
                                      ? lum[screen[size_t(sy) * kScreenW + size_t(sx)]]
                                      : 0.0;
                    int gx = x - kMargin, gy = y - kMargin;
                    if (gx < 0 || gy < 0 || gx >= kGlyphWidth || gy >= kGlyphHeight) continue;
                    uint8_t v = g[gy * kGlyphWidth + gx];
                    // Value 0 lets the screen show through, and values beyond the font's colours
                    // are treated the same way.
                    if (v == 0 || v >= kFontColours) continue;
                    shown[y][x] = fontLum[v];
                    // A glyph pixel too dark for the face is neither face nor picture. That third
                    // kind, the outline and the shadow, counts in `around` but not in `behind`.
                    face[y][x] = fontLum[v] >= kFaceLuminance;
                    picture[y][x] = false;
                }
            for (int y = kMargin; y < kH - kMargin; ++y)
                for (int x = kMargin; x < kW - kMargin; ++x) {
                    if (!face[y][x]) continue;
                    int sx = left + x - kMargin, sy = top + y - kMargin;
                    // Repeated for each pixel because a letter may straddle the window's edge; its
                    // part over the black surround is not judged.
                    if (sx < kFrameLeft || sx >= kFrameLeft + kSide || sy < kFrameTop || sy >= kFrameTop + kSide)
                        continue;
                    double around = 0, behind = 0;
                    int count = 0, pictureCount = 0;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            if (!face[y + dy][x + dx]) around += shown[y + dy][x + dx], ++count;
                            if (picture[y + dy][x + dx]) behind += shown[y + dy][x + dx], ++pictureCount;
                        }
                    // A face pixel with nothing but face within two pixels has no surroundings to
                    // compare with and adds no ratio. The same goes for the picture alone in the
                    // next line, so the two lists can differ in length.
                    if (count > 0) ratios.push_back(contrastRatio(shown[y][x], around / count));
                    if (pictureCount > 0) onPicture.push_back(contrastRatio(shown[y][x], behind / pictureCount));
                }
        }
    }
    out.caption = contrastOf(ratios);
    out.captionOnPicture = contrastOf(onPicture);
}

// --- Animations -------------------------------------------------------------

std::optional<SceneMeasures> measureScene(const Datafile& file, const SceneScript& script, const Font& font,
                                          std::string& error) {
    SceneMeasures m;
    m.scene = script.scene;
    m.effect = script.caption.effect;
    std::vector<IndexedImage> frames;
    Palette6 palette{};
    for (int k = 1; k <= kFrames; ++k) {
        // Chunk numbers and frame numbers are the same here: chunk 1 is frame 1.
        auto chunk = file.chunk(k);
        if (!chunk) {
            error = file.name + " has no frame " + std::to_string(k);
            return std::nullopt;
        }
        DecodedChunk d = decodeFrameChunk(chunk->data(), chunk->size());
        if (!d.complete()) {
            error = file.name + ": frame " + std::to_string(k) + " does not decode";
            return std::nullopt;
        }
        if (k == 1) palette = d.palette;
        // Counted over the whole animation, so a single pixel that stays on entry 255 adds 30.
        for (uint8_t p : d.image.pixels) m.entry255Pixels += p == 255;
        frames.push_back(std::move(d.image));
    }
    // Shown under frame 1's palette with the font's colours in entries 0-31.
    for (size_t i = 0; i < size_t(kFontColours); ++i)
        for (size_t c = 0; c < 3; ++c) palette[3 * i + c] = uint8_t(font.colours[i][c] >> 2);
    auto colours = shownColours(palette);
    std::vector<Luma> luma;
    for (auto& f : frames) {
        Luma l(f.pixels.size());
        // Luma is taken after the palette is complete, so motion is measured on shown colours and
        // not on index numbers, whose distance means nothing.
        for (size_t i = 0; i < l.size(); ++i) l[i] = float(lumaOf(colours[f.pixels[i]]));
        luma.push_back(std::move(l));
    }
    std::vector<double> changes, shares, motions;
    for (int k = 0; k < kFrames; ++k) {
        // The last step, k = 29, goes from frame 30 back to frame 1. It is the seam of the loop,
        // and stays the last element of `changes`.
        const IndexedImage &a = frames[size_t(k)], &b = frames[size_t((k + 1) % kFrames)];
        double diff = 0;
        size_t changed = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            const auto &ca = colours[a.pixels[i]], &cb = colours[b.pixels[i]];
            // Compares shown colours: a pixel that moves between two entries of the same colour
            // has not changed. The sum over three components can reach 765.
            int d = std::abs(ca[0] - cb[0]) + std::abs(ca[1] - cb[1]) + std::abs(ca[2] - cb[2]);
            diff += d;
            changed += d > 0;
        }
        changes.push_back(diff / double(a.pixels.size()));
        shares.push_back(double(changed) / double(a.pixels.size()));
        motions.push_back(stepMotion(luma[size_t(k)], luma[size_t((k + 1) % kFrames)]));
    }
    // The seam is left out, so that it is measured against ordinary steps and not against itself.
    std::vector<double> inner(changes.begin(), changes.end() - 1);  // 1->2 .. 29->30
    double median = percentile(inner, 0.5);
    // An ordinary step of 4 and a seam of 6 give 1.5. When most steps change nothing the division
    // is impossible: a seam that does change then gets 99, far over the limit, and one that does
    // not gets 1.
    m.seamRatio = median > 0 ? changes.back() / median : (changes.back() > 0 ? 99.0 : 1.0);
    double sum = 0;
    for (double s : shares) sum += s;
    // Unlike the median above, this mean includes the seam, hence the division by all 30 steps.
    m.changingShare = sum / kFrames;
    m.motionPx = percentile(motions, 0.5);
    m.motionMaxPx = *std::max_element(motions.begin(), motions.end());
    double lsum = 0;
    // The last frame alone, the same one the caption is laid over below.
    for (float v : luma.back()) lsum += v;
    m.meanLuminance = lsum / double(luma.back().size());
    // For a scrolling caption the contrast fields keep their initial values; checkGoals leaves
    // them out by the same test, and the two must stay in step.
    if (script.caption.effect != CaptionEffect::scroll) {
        // A black screen with frame 30 at its place in the show. The copy relies on rows of
        // exactly kSide pixels.
        std::vector<uint8_t> screen(size_t(kScreenW) * kScreenH, 0);
        for (int y = 0; y < kSide; ++y)
            std::copy_n(&frames.back().pixels[size_t(y) * kSide], kSide,
                        &screen[size_t(kFrameTop + y) * kScreenW + kFrameLeft]);
        measureCaption(script.caption, screen, colours, font, m);
    }
    return m;
}

// --- Music ------------------------------------------------------------------

// What the voice driver plays from a block stream, followed through its repeats,
// up to `limit` samples; `loop` gets the samples of the first endless repeat.
struct Heard {
    // Scaled so that the byte 128 is 0, 0 is -1 and 255 is just under 1.
    std::vector<double> samples;
    // Stays empty when the stream has no endless repeat.
    std::vector<double> loop;
    size_t loopFrom = 0;  // how many samples are heard before the loop begins
    // Stays 0 until a sound block is met, which measurePiece takes as nothing to measure.
    double rateHz = 0;
};

// The blocks are listed first so that a repeat can jump back by index. `limit` is looked at
// between blocks, so the result may run over it by part of a block. With an endless repeat that
// limit is what ends the loop, and it must be long enough for one whole pass if `loop` is to be
// complete.
Heard hearStream(const std::vector<uint8_t>& chunk, size_t limit) {
    std::vector<VoiceBlockBody> blocks;
    walkVoiceBlocks(chunk.data(), chunk.size(), [&](const VoiceBlockBody& b) {
        blocks.push_back(b);
        return b.type != 0;
    });
    Heard h;
    // Two bytes, low byte first.
    auto word = [](const uint8_t* p) { return size_t(p[0] | (p[1] << 8)); };
    size_t loopStart = 0, loopLeft = 0;
    bool inLoop = false, endless = false, recording = false;
    for (size_t i = 0; i < blocks.size() && h.samples.size() < limit;) {
        const VoiceBlockBody& b = blocks[i++];
        auto add = [&](double v) {
            h.samples.push_back(v);
            if (recording) h.loop.push_back(v);
        };
        if (b.type == 0) break;
        if (b.type == 1 && b.length >= 2) {
            // The rate comes from the first sound block alone: a byte of 156 gives 1000000 / 100 =
            // 10000 Hz. Two bytes precede the samples, so those start at 2; a block of type 2
            // continues the sound and has no such header.
            if (h.rateHz == 0) h.rateHz = 1000000.0 / (256 - b.body[0]);
            for (size_t k = 2; k < b.length; ++k) add((double(b.body[k]) - 128.0) / 128.0);
        } else if (b.type == 2) {
            for (size_t k = 0; k < b.length; ++k) add((double(b.body[k]) - 128.0) / 128.0);
        } else if (b.type == 3 && b.length >= 3) {
            // The stored length is one less than the silence, hence the <=: 99 stands for 100
            // samples.
            for (size_t k = 0; k <= word(b.body); ++k) add(0.0);
        } else if (b.type == 6 && b.length >= 2) {
            // The count is of repeats after the first pass: 2 means three passes in all, and
            // 0xFFFF means without end. `i` has already moved on, so loopStart is the block after
            // this one.
            loopLeft = word(b.body);
            loopStart = i;
            inLoop = true;
            endless = loopLeft == 0xFFFF;
            if (endless && h.loop.empty()) {
                recording = true;
                h.loopFrom = h.samples.size();
            }
        } else if (b.type == 7 && inLoop) {
            // Recording stops at the first end mark, so `loop` holds a single pass however often
            // the repeat is heard.
            recording = false;
            if (endless) {
                i = loopStart;
            } else if (loopLeft > 0) {
                --loopLeft;
                i = loopStart;
            } else {
                inLoop = false;
            }
        }
    }
    return h;
}

// A window reaching past either end is cut short. At 10000 Hz and 2 seconds it covers samples
// 19500 to 19999.
double rmsBefore(const std::vector<double>& heard, double rateHz, double seconds) {
    size_t end = size_t(std::lround(seconds * rateHz));
    size_t length = size_t(std::lround(kCutWindowSeconds * rateHz));
    if (end > heard.size()) end = heard.size();
    size_t from = end > length ? end - length : 0;
    return powerDb(meanSquare(heard, from, end - from, false));
}

// Two signals are used: `loop`, one full round of the piece, for loudness, spectrum, peak and
// quiet passage, and `heard`, the piece from its start, for the levels at the cuts, whose times
// count from there.
PieceMeasures measurePiece(const std::string& name, const std::vector<std::vector<uint8_t>>& chunks,
                           const ShowTexts& texts) {
    PieceMeasures p;
    p.piece = name;
    p.parts = int(chunks.size());
    const std::vector<MusicCut> cuts = musicCuts(name, texts);
    double longest = 0;
    for (auto& c : cuts) longest = std::max(longest, c.toSeconds);
    std::vector<double> heard, loop;
    double rate = 0;
    if (chunks.size() == 1) {
        // The rate is not known before the stream is read, so 100000 samples a second are allowed
        // for. At 20000 Hz that is five times the time needed, which also leaves room for a full
        // pass of the loop.
        Heard h = hearStream(chunks[0], size_t((longest + 1) * 100000));
        rate = h.rateHz;
        heard = h.samples;
        // Say the loop was made as a b c d e and the lead-in plays a b. The repeat then records c
        // d e a b with loopFrom = 2, and turning the last two to the front restores a b c d e.
        loop = h.loop.empty() ? h.samples : h.loop;
        // The loop as the studio made it, from its first sample: the lead-in
        // plays that many of them before the repeat takes up from there.
        if (!h.loop.empty() && h.loopFrom > 0 && h.loopFrom < loop.size())
            std::rotate(loop.begin(), loop.end() - std::ptrdiff_t(h.loopFrom), loop.end());
    } else {
        // Parts played in turn, each once (the show's pauses between them, a
        // few milliseconds, left out).
        std::vector<std::vector<double>> parts;
        for (auto& c : chunks) {
            Heard h = hearStream(c, size_t(kLongestHeardSeconds * 100000));
            // The last part's rate stands for the whole piece. The parts are joined without
            // resampling, so they need to share one rate.
            rate = h.rateHz;
            parts.push_back(h.samples);
        }
        for (auto& part : parts) loop.insert(loop.end(), part.begin(), part.end());
        // Rounds are added until the latest cut is covered with a second to spare. The tests for
        // an empty loop and for the rate come first because either would keep this from ending
        // properly.
        while (!loop.empty() && rate > 0 && double(heard.size()) < (longest + 1) * rate)
            heard.insert(heard.end(), loop.begin(), loop.end());
    }
    // Returns with nothing but the name and the number of parts filled in.
    if (rate <= 0 || loop.empty()) return p;
    // Two rounds, so that the stretch across the join is heard as well. When no loudness can be
    // given, -70 stands in, which is far below the goal's range.
    std::vector<double> twice(loop);
    twice.insert(twice.end(), loop.begin(), loop.end());
    p.lufs = integratedLoudness(twice, rate).value_or(-70.0);
    auto spectrum = powerSpectrum(loop, true);
    p.centroidHz = spectralCentroidHz(spectrum, rate);
    p.belowHundredDb = powerDb(bandShare(spectrum, rate, 0, 100));
    // The band's share of the power times the total power gives its absolute level, which can be
    // set against the dither's.
    p.loopTopBandDb =
        powerDb(meanSquare(loop, 0, loop.size(), true) * bandShare(spectrum, rate, kMusicBandTopHz, rate));
    double peak = 0;
    for (double v : loop) peak = std::max(peak, std::abs(v));
    // The floor keeps silence from reaching log10(0); it comes out as -180 dB.
    p.peakDb = 20 * std::log10(std::max(peak, 1e-9));
    for (const MusicCut& c : cuts) {
        CutLevel level{c, -200};
        // Keeps the loudest window, as the cut may fall anywhere in the range. The small allowance
        // stops rounding in the repeated additions from losing the last step.
        for (double t = c.fromSeconds; t <= c.toSeconds + 1e-9; t += kCutStepSeconds)
            level.rmsDb = std::max(level.rmsDb, rmsBefore(heard, rate, t));
        p.cuts.push_back(level);
    }
    const DitherNoise dither = ditherNoise(rate);
    p.ditherTopBandDb = dither.topBandDb;
    p.passage = quietPassage(loop, rate);
    if (p.passage.found) {
        // The noise has the studio's dither's shape, at the level its top band
        // shows (lower where the dither falls silent with the music), at most
        // the dither's own.
        p.topBandDb = bandPowerDb(loop, p.passage, rate, kMusicBandTopHz, rate / 2);
        // Positive when the passage is noisier than the dither. At -2 dB the noise is taken as 2
        // dB under the dither; at +2 dB it is taken as the dither's own level, but noiseKnown is
        // false.
        const double off = p.topBandDb - dither.topBandDb;
        p.noiseKnown = off <= kTopBandToleranceDb && off >= -kTopBandBelowDb;
        const double noiseDb = dither.weightedDb + std::clamp(off, -kTopBandBelowDb, 0.0);
        const double heardDb = weightedPowerDb(loop, p.passage, rate);
        // Powers are subtracted, not decibels. Heard at -50 dB with noise at -60 dB, the music
        // alone is 0.00001 - 0.000001 = 0.000009, about -50.5 dB, and so some 9.5 dB above the
        // noise.
        p.quietLevelDb = powerDb(std::pow(10.0, heardDb / 10) - std::pow(10.0, noiseDb / 10));
        p.snrDb = p.quietLevelDb - noiseDb;
    }
    return p;
}

}  // namespace

std::optional<ShowMeasures> measureShow(const std::string& folder, std::string& error) {
    auto main = readDatafile(fs::path(folder) / "lumorix.dat", error);
    if (!main) return std::nullopt;
    auto fontChunk = main->chunk(8), colourChunk = main->chunk(9);
    // The sizes must be right before going on: glyphOf's offsets and the copy of 768 colour bytes
    // rely on them.
    if (!fontChunk || fontChunk->size() != kFontBytes || !colourChunk || colourChunk->size() != 768) {
        error = "lumorix.dat has no font (chunk 8) or colour table (chunk 9) of the show's sizes";
        return std::nullopt;
    }
    auto textsChunk = main->chunk(formats::kTextsChunk);
    if (!textsChunk) {
        error = "lumorix.dat has no texts (chunk " + std::to_string(formats::kTextsChunk) + ")";
        return std::nullopt;
    }
    std::string fault;
    size_t faultAt = 0, rest = 0;
    auto texts = readTextsChunk(textsChunk->data(), textsChunk->size(), fault, faultAt, rest);
    if (!texts) {
        error = "lumorix.dat's texts (chunk " + std::to_string(formats::kTextsChunk) + "): " + fault;
        return std::nullopt;
    }
    Font font;
    font.glyphs = *fontChunk;
    Palette6 fontPalette{};
    std::copy_n(colourChunk->begin(), 768, fontPalette.begin());
    font.colours = shownColours(fontPalette);

    ShowMeasures m;
    const std::pair<int, const char*> pictures[] = {
        {1, "title1"}, {2, "title2"}, {3, "title3"}, {4, "loading"}, {10, "closing"}};
    for (auto [k, name] : pictures) {
        auto chunk = main->chunk(k);
        if (!chunk) {
            error = std::string("lumorix.dat has no chunk ") + std::to_string(k) + " (" + name + ")";
            return std::nullopt;
        }
        DecodedChunk d = decodePictureChunk(chunk->data(), chunk->size());
        PictureMeasures p;
        p.chunk = k;
        p.name = name;
        // The first picture is marked because checkGoals lets its pixels use entry 255.
        p.accentOn255 = k == 1;
        auto colours = shownColours(d.palette);
        double sum = 0;
        for (uint8_t v : d.image.pixels) {
            p.entry255Pixels += v == 255;
            sum += lumaOf(colours[v]);
        }
        p.meanLuminance = d.image.pixels.empty() ? 0 : sum / double(d.image.pixels.size());
        m.pictures.push_back(p);
    }

    std::vector<Datafile> scenes;
    for (int s = 1; s <= kShowScenes; ++s) {
        auto file = readDatafile(fs::path(folder) / ("lumorix" + std::to_string(s) + ".dat"), error);
        if (!file) return std::nullopt;
        auto scene = measureScene(*file, sceneScript(s, *texts), font, error);
        if (!scene) return std::nullopt;
        m.scenes.push_back(*scene);
        // Moved only after measureScene has finished with the file; the music loop reads it from
        // here.
        scenes.push_back(std::move(*file));
    }

    for (const std::string& piece : musicPieceNames()) {
        std::vector<int> numbers;
        const Datafile* file = &*main;
        if (piece == "opening") numbers = {5, 6};
        else if (piece == "loading") numbers = {7};
        else if (piece == "closing") numbers = {11};
        else {
            // The scene number is the last character of the name, so this works for single digits:
            // a name ending in 3 leads to scenes[2].
            int s = piece.back() - '0';
            // The pointer stays good because `scenes` no longer grows at this point.
            file = &scenes[size_t(s - 1)];
            numbers = sceneScript(s, *texts).samples == 2 ? std::vector<int>{31, 32} : std::vector<int>{31};
        }
        std::vector<std::vector<uint8_t>> chunks;
        for (int k : numbers) {
            auto c = file->chunk(k);
            if (!c) {
                error = file->name + " has no music chunk " + std::to_string(k);
                return std::nullopt;
            }
            chunks.push_back(std::move(*c));
        }
        m.pieces.push_back(measurePiece(piece, chunks, *texts));
    }
    return m;
}

namespace {

std::string limitText(const char* how, double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %.*f", how, decimals, v);
    return text;
}

}  // namespace

// The goals of the show's content; docs/authoring.md gives the reasons.
std::vector<GoalResult> checkGoals(const ShowMeasures& m) {
    std::vector<GoalResult> out;
    // The limit itself passes. `decimals` shapes the text alone; the test uses the unrounded
    // value.
    auto atMost = [&](std::string what, double value, double limit, int decimals) {
        out.push_back({std::move(what), value, limitText("at most", limit, decimals), value <= limit});
    };
    auto atLeast = [&](std::string what, double value, double limit, int decimals) {
        out.push_back({std::move(what), value, limitText("at least", limit, decimals), value >= limit});
    };
    auto between = [&](std::string what, double value, double lo, double hi, int decimals) {
        out.push_back({std::move(what), value, limitText("from", lo, decimals) + limitText(" to", hi, decimals),
                       value >= lo && value <= hi});
    };
    for (const SceneMeasures& s : m.scenes) {
        std::string name = "scene " + std::to_string(s.scene) + " ";
        atMost(name + "seam ratio", s.seamRatio, 1.5, 1);
        atMost(name + "motion (px a frame)", s.motionPx, 2.5, 1);
        atMost(name + "pixels changing (%)", 100 * s.changingShare, 50, 0);
        // A limit of 0, because a chunk does not keep the blue of entry 255 and such a pixel could
        // show in another colour.
        atMost(name + "pixels on entry 255", double(s.entry255Pixels), 0, 0);
        if (s.effect != CaptionEffect::scroll) {
            atLeast(name + "caption contrast (median)", s.caption.median, 3.0, 1);
            atMost(name + "caption pixels below 1.5:1 (%)", 100 * s.caption.shareBelow15, 10, 0);
            atLeast(name + "caption contrast on the picture (median)", s.captionOnPicture.median, 3.0, 1);
            atMost(name + "caption pixels below 1.5:1 on the picture (%)", 100 * s.captionOnPicture.shareBelow15, 10,
                   0);
        }
    }
    for (const PictureMeasures& p : m.pictures)
        if (!p.accentOn255) atMost("picture " + p.name + " pixels on entry 255", double(p.entry255Pixels), 0, 0);
    // The show's order: the opening, then each scene between two loading
    // stages, then the closing after scene 8. Every piece but the closing has
    // the loading piece for a neighbour.
    const PieceMeasures* loading = nullptr;
    // Looked up ahead of the main loop, so that pieces listed before it can be compared with it
    // too.
    for (const PieceMeasures& p : m.pieces)
        if (p.piece == "loading") loading = &p;
    const PieceMeasures* before = nullptr;
    for (const PieceMeasures& p : m.pieces) {
        std::string name = "music " + p.piece + " ";
        between(name + "loudness (LUFS)", p.lufs, -21, -13, 0);
        atLeast(name + "centroid (Hz)", p.centroidHz, 800, 0);
        atMost(name + "below 100 Hz (dB)", p.belowHundredDb, -12, 0);
        if (p.piece == "loading" || p.piece == "scene8")
            for (const CutLevel& c : p.cuts) atMost(name + "level before its cut (dBFS)", c.rmsDb, -30, 0);
        atMost(name + "band's top over the 8 bits' noise (dB)", p.loopTopBandDb - p.ditherTopBandDb,
               kTopBandToleranceDb, 1);
        // A piece without a quiet passage gets no entry for this goal, neither passed nor failed.
        if (p.passage.found) {
            std::string goal = limitText("at least", kQuietPassageSnrDb, 0);
            if (!p.noiseKnown) {
                char why[120];
                std::snprintf(why, sizeof why,
                              " over the studio's dither, and the noise is another's (the band's top %+.1f dB from it)",
                              p.topBandDb - p.ditherTopBandDb);
                goal += why;
            }
            // A noise that is not the studio's fails the goal whatever the ratio, since the ratio
            // was worked out from the studio's dither; the text added above tells the reader why.
            out.push_back({name + "signal-to-noise in its quiet passage (dB)", p.snrDb, goal,
                           p.noiseKnown && p.snrDb >= kQuietPassageSnrDb});
        }
        // The closing is compared with whatever piece stands before it in the list, so the list
        // must keep the show's order.
        if (p.piece == "closing" && before)
            atMost(name + "LU from " + before->piece, std::abs(p.lufs - before->lufs), 6, 1);
        else if (loading && &p != loading)
            atMost(name + "LU from the loading piece", std::abs(p.lufs - loading->lufs), 6, 1);
        // Set at the end, so that during a round it still names the previous piece.
        before = &p;
    }
    return out;
}

}  // namespace studio

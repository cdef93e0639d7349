/*
 * Checks a datafile and gathers its findings in two lists, problems and notes. checkDatafile reads
 * the container first and stops there if it does not open; otherwise each complete chunk goes to
 * the check for the kind its place in the file calls for, or, when the file's role is open, for
 * the kind its bytes look like. The checks only append, giving offsets from the start of the file,
 * and both lists are sorted at the end. roleFromName and guessRole offer two ways to find the role
 * to pass in.
 */
#include "lib/datafile_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "lib/rle.h"
#include "lib/rle_decode.h"
#include "lib/texts_chunk.h"
#include "lib/voice_scan.h"

namespace studio {

namespace {

// The texts are the last chunk of a main datafile that is read, so their number is also the count
// needed.
constexpr int kMainChunks = formats::kTextsChunk;
constexpr int kAnimationFrames = 30;
// 21x28 pixels at a byte each.
constexpr size_t kGlyphBytes = 588;
constexpr size_t kFontColours = 32;
// The first 32 colours, three components each; the bytes after them are not checked.
constexpr size_t kUsedColourTableBytes = 96;
// A chunk with many faults of one kind gets this many lines, then a count.
constexpr size_t kMaxListed = 8;

std::string lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // can be; hence the cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Messages give the place within the chunk while Finding carries the place in the file: with the
// chunk at 1000, a fault at its byte 20 is filed under 1020 and reads "chunk byte 20".
std::string at(size_t chunkOffset) { return "chunk byte " + std::to_string(chunkOffset); }

void checkImage(const uint8_t* chunk, size_t size, bool picture, int number, uint64_t base,
                std::vector<Finding>& problems, std::vector<Finding>& notes) {
    const char* kind = picture ? "picture" : "frame";
    size_t minimum = picture ? kChunkPaletteBytes + 1 : kChunkPaletteBytes;
    // Returns before decoding, since without a whole palette there is no place where the stream
    // should end.
    if (size < minimum) {
        problems.push_back({number, base,
                            std::string("a ") + kind + " chunk needs at least " + std::to_string(minimum) +
                                " bytes for its palette, this one has " + std::to_string(size)});
        return;
    }
    DecodedChunk d = picture ? decodePictureChunk(chunk, size) : decodeFrameChunk(chunk, size);
    size_t needed = picture ? kPictureStopPixels : kFrameKeptPixels;
    std::string got = std::to_string(d.kept) + " of " + std::to_string(needed) + " pixels";
    switch (d.end) {
        case StreamEnd::kComplete:
            // Noted from the first unused byte, though classifyChunk still accepts up to two as a
            // good fit. The image is whole either way, so this is no problem.
            if (d.unusedBytes())
                notes.push_back({number, base + d.stopOffset,
                                 std::to_string(d.unusedBytes()) + " bytes between the end of the " + kind +
                                     " stream (" + at(d.stopOffset) + ") and the palette (" + at(d.paletteOffset) +
                                     ") are never read"});
            break;
        // The stream ended cleanly between instructions but too early, unlike the next case, where
        // a run's count was read and its value would have come from the palette.
        case StreamEnd::kReachedPalette:
            problems.push_back({number, base + d.stopOffset,
                                std::string("the ") + kind + " stream reaches the palette at " + at(d.stopOffset) +
                                    " after " + got + "; the rest of the image stays 0"});
            break;
        case StreamEnd::kRunIntoPalette:
            problems.push_back({number, base + d.stopOffset,
                                std::string("the run at ") + at(d.stopOffset) +
                                    " takes its value from the palette, after " + got +
                                    "; the rest of the image stays 0"});
            break;
        case StreamEnd::kNoPalette: break;
    }
}

void checkVoice(const uint8_t* chunk, size_t size, int number, uint64_t base, std::vector<Finding>& problems,
                std::vector<Finding>& notes) {
    VoiceScan v = scanVoiceBlocks(chunk, size);
    // The scanner's offsets count from the chunk's start, so the base is added.
    for (auto& p : v.problems) problems.push_back({number, base + p.offset, p.message + " (" + at(p.offset) + ")"});
    if (v.terminated) {
        // The end block itself is counted, so one block means nothing to play. This arises only
        // where the role asks for voice data, as classifyChunk does not call such a chunk voice.
        if (v.blocks.size() == 1)
            notes.push_back({number, base, "the voice data is only an end block: it plays nothing"});
        if (v.endOffset < size)
            notes.push_back({number, base + v.endOffset,
                             std::to_string(size - v.endOffset) + " bytes after the end block are never played"});
    }
}

void checkFont(const uint8_t* chunk, size_t size, int number, uint64_t base, std::vector<Finding>& problems,
               std::vector<Finding>& notes) {
    // The loops below rely on the exact size: it makes kGlyphBytes a valid bound and keeps the
    // glyph number within 0..58.
    if (size != kFontBytes) {
        problems.push_back({number, base,
                            "the font must be exactly " + std::to_string(kFontBytes) +
                                " bytes (59 glyphs of 588), this chunk has " + std::to_string(size)});
        return;
    }
    // The first glyph is character 32, the space. One finding is enough, so the loop stops at the
    // first byte set.
    for (size_t i = 0; i < kGlyphBytes; ++i)
        if (chunk[i]) {
            problems.push_back(
                {number, base + i, "the space glyph is not empty (" + at(i) + " is " + std::to_string(chunk[i]) + ")"});
            break;
        }
    size_t outside = 0;
    size_t first = 0;
    // The count goes up only for a byte outside the range, and the test against its old value
    // catches the first one.
    for (size_t i = 0; i < size; ++i)
        if (chunk[i] >= kFontColours && outside++ == 0) first = i;
    // The glyph is found by division: byte 19404 is in glyph 19404 / 588 = 33, which is character
    // 65, 'A'. The last byte, 34691, gives 58 and so 'Z'.
    if (outside)
        notes.push_back({number, base + first,
                         std::to_string(outside) +
                             " glyph bytes use colours above 31, outside the font colours (first at " + at(first) +
                             ", glyph of '" + char(32 + first / kGlyphBytes) + "')"});
}

void checkColourTable(const uint8_t* chunk, size_t size, int number, uint64_t base, std::vector<Finding>& problems) {
    if (size != kColourTableBytes) {
        problems.push_back(
            {number, base, "the colour table must be exactly 768 bytes, this chunk has " + std::to_string(size)});
        return;
    }
    size_t bad = 0;
    for (size_t i = 0; i < kUsedColourTableBytes; ++i) {
        if (chunk[i] <= 63) continue;
        // Each bad byte is counted but only the first eight are listed: ten of them give eight
        // lines and then "2 more".
        if (bad++ < kMaxListed)
            problems.push_back({number, base + i,
                                "colour table " + at(i) + " is " + std::to_string(chunk[i]) + "; the DAC takes 0..63"});
    }
    if (bad > kMaxListed)
        problems.push_back({number, base, std::to_string(bad - kMaxListed) + " more colour table bytes above 63"});
}

// What the show would draw otherwise than written: characters outside the font
// (drawn as spaces), rows off the six (clipped), lines longer than a row (cut).
void checkTexts(const uint8_t* chunk, size_t size, int number, uint64_t base, std::vector<Finding>& problems,
                std::vector<Finding>& notes) {
    std::string fault;
    size_t faultAt = 0, rest = 0;
    auto t = readTextsChunk(chunk, size, fault, faultAt, rest);
    if (!t) {
        // Without readable texts there is nothing to go through, so the reader's own fault is the
        // only finding.
        problems.push_back({number, base + faultAt, fault + " (" + at(faultAt) + ")"});
        return;
    }
    // The rest lies at the chunk's end, so size - rest is the first byte not read.
    if (rest)
        notes.push_back({number, base + size - rest,
                         std::to_string(rest) +
                             (rest == 1 ? " byte after the credits is" : " bytes after the credits are") +
                             " never read"});
    // One count for the captions and credits together, shared by the lambda and the row test, so
    // the limit of eight holds for the whole chunk and not for each line of text.
    size_t listed = 0;
    auto text = [&](const std::string& where, const std::string& s, bool row15) {
        for (char c : s)
            if ((c < kFirstTextCharacter || c > kLastTextCharacter) && listed++ < kMaxListed) {
                // Through uint8_t, because a char above 127 may be negative: the code is then
                // shown as 200, say, and not as -56.
                problems.push_back({number, base,
                                    where + " has code " + std::to_string(uint8_t(c)) +
                                        ", outside the font's 32..90: it shows as a space"});
                break;
            }
        // Separate from the character test, so one string can give both findings.
        if (row15 && s.size() > kRowCharacters && listed++ < kMaxListed)
            problems.push_back(
                {number, base,
                 where + " has " + std::to_string(s.size()) + " characters; only the first 15 are drawn"});
    };
    for (size_t s = 0; s < t->captions.size(); ++s) {
        const TextsCaption& c = t->captions[s];
        for (size_t i = 0; i < c.lines.size(); ++i) {
            std::string where = "scene " + std::to_string(s + 1) + ", caption line " + std::to_string(i + 1);
            // A scrolling caption is held neither to the row's length nor to a row number; its
            // characters are still checked.
            bool scroll = c.effect == CaptionEffect::scroll;
            text(where, c.lines[i].text, !scroll);
            if (!scroll && (c.lines[i].row < 1 || c.lines[i].row > kTextRows) && listed++ < kMaxListed)
                problems.push_back(
                    {number, base,
                     where + " is in row " + std::to_string(c.lines[i].row) + ", off the six rows of the screen"});
        }
    }
    // Credits have no effect or row of their own but are held to the row's length.
    for (size_t i = 0; i < t->credits.size(); ++i) text("credits line " + std::to_string(i + 1), t->credits[i], true);
    if (listed > kMaxListed)
        problems.push_back({number, base, std::to_string(listed - kMaxListed) + " more faults in the texts"});
}

}  // namespace

DatafileRole roleFromName(const std::string& path) {
    std::string name = lower(std::filesystem::path(path).filename().string());
    // Compared in lower case and without the directory, so neither the case nor the place of the
    // file matters.
    if (name == "lumorix.dat") return DatafileRole::kMain;
    // Seven letters, a digit and ".dat" make 12 characters. The length is tested first, which
    // makes name[7] valid; a digit of 0 or 9 falls through to kAny.
    if (name.size() == 12 && name.compare(0, 7, "lumorix") == 0 && name[7] >= '1' && name[7] <= '8' &&
        name.compare(8, 4, ".dat") == 0)
        return DatafileRole::kAnimation;
    return DatafileRole::kAny;
}

DatafileRole guessRole(const DatafileLayout& layout) {
    // Chunk numbers start at 1, the vector at 0. A chunk that is not in the table has size 0,
    // which fails each test below without a separate check.
    auto sizeOf = [&](int k) { return k <= int(layout.chunks.size()) ? layout.chunks[k - 1].size : 0; };
    // Only sizes are compared, no contents: the font's and the colour table's exact sizes at
    // places 8 and 9 mark a main datafile.
    if (layout.count >= unsigned(kMainChunks) && sizeOf(8) == kFontBytes && sizeOf(9) == kColourTableBytes)
        return DatafileRole::kMain;
    // Thirty frames and one or two voice chunks after them.
    if (layout.count == 31 || layout.count == 32) {
        bool frames = true;
        // A frame must at least hold its palette; a single smaller chunk among the first thirty
        // rules the role out.
        for (int k = 1; k <= kAnimationFrames; ++k) frames = frames && sizeOf(k) >= kChunkPaletteBytes;
        if (frames) return DatafileRole::kAnimation;
    }
    return DatafileRole::kAny;
}

const char* roleName(DatafileRole role) {
    switch (role) {
        case DatafileRole::kMain: return "main datafile";
        case DatafileRole::kAnimation: return "animation datafile";
        case DatafileRole::kAny: break;
    }
    return "datafile";
}

ChunkLook expectedLook(DatafileRole role, int k) {
    switch (role) {
        case DatafileRole::kMain:
            // The order of these tests matters. Places 10, 8 and 9 are taken out before k <= 11
            // claims what remains for voice, which leaves 5, 6, 7 and 11.
            if (k <= 4 || k == 10) return ChunkLook::kPicture;
            if (k == 8) return ChunkLook::kFont;
            if (k == 9) return ChunkLook::kColourTable;
            if (k <= 11) return ChunkLook::kVoice;
            if (k == formats::kTextsChunk) return ChunkLook::kTexts;
            return ChunkLook::kUnknown;
        case DatafileRole::kAnimation:
            if (k <= kAnimationFrames) return ChunkLook::kFrame;
            // Places 31 and 32, as the frames have returned above.
            if (k <= 32) return ChunkLook::kVoice;
            return ChunkLook::kUnknown;
        case DatafileRole::kAny: break;
    }
    return ChunkLook::kUnknown;
}

void checkChunk(const uint8_t* chunk, size_t size, ChunkLook role, int number, uint64_t fileOffset,
                std::vector<Finding>& problems, std::vector<Finding>& notes) {
    // Reported but not a reason to stop: the contents are checked as well.
    if (size > kMaxChunkBytes)
        problems.push_back(
            {number, fileOffset, "a chunk holds at most 65535 bytes, this one has " + std::to_string(size)});
    switch (role) {
        case ChunkLook::kPicture: checkImage(chunk, size, true, number, fileOffset, problems, notes); break;
        case ChunkLook::kFrame: checkImage(chunk, size, false, number, fileOffset, problems, notes); break;
        case ChunkLook::kVoice: checkVoice(chunk, size, number, fileOffset, problems, notes); break;
        case ChunkLook::kFont: checkFont(chunk, size, number, fileOffset, problems, notes); break;
        case ChunkLook::kColourTable: checkColourTable(chunk, size, number, fileOffset, problems); break;
        case ChunkLook::kTexts: checkTexts(chunk, size, number, fileOffset, problems, notes); break;
        case ChunkLook::kEmpty:
        case ChunkLook::kUnknown: break;
    }
}

CheckResult checkDatafile(const std::vector<uint8_t>& bytes, DatafileRole role) {
    CheckResult r;
    r.layout = readDatafileLayout(bytes);
    r.problems = r.layout.problems;
    r.notes = r.layout.notes;
    // Without a readable chunk table there is nothing more to check, so the container's findings
    // are returned in the order they were found.
    if (!r.layout.opens()) {
        r.role = role;
        return r;
    }
    r.role = role;
    int count = int(r.layout.count);
    // An animation needs only the first of its two voice chunks, so 31. With an open role nothing
    // is asked for, and the test below can never be true.
    int needed = role == DatafileRole::kMain        ? kMainChunks
                 : role == DatafileRole::kAnimation ? kAnimationFrames + 1
                                                    : 0;
    if (count < needed)
        r.problems.push_back({0, 40,
                              std::string("the show reads chunks 1 to ") + std::to_string(needed) + " of a " +
                                  roleName(role) + ", this one has " + std::to_string(count)});
    for (const ChunkEntry& e : r.layout.chunks) {
        const uint8_t* data = chunkBytes(bytes, e);
        // A chunk cut short was reported with the container; its bytes are not
        // what the show would see (it never gets them).
        if (!e.complete()) continue;
        ChunkLook want = expectedLook(role, e.number);
        // With an open role, the look found in the bytes picks the check. With a known role the
        // place decides, so an empty chunk where a picture belongs is reported as too small.
        if (role == DatafileRole::kAny) {
            want = classifyChunk(data, e.size);
            if (want == ChunkLook::kUnknown)
                r.notes.push_back(
                    {e.number, e.offset, "chunk " + std::to_string(e.number) + " looks like none of the known kinds"});
        } else if (want == ChunkLook::kUnknown) {
            r.notes.push_back({e.number, e.offset, "chunk " + std::to_string(e.number) + " is never read by the show"});
        }
        // Also called for an unknown kind, for which only the limit on a chunk's size is tested.
        checkChunk(data, e.size, want, e.number, e.offset, r.problems, r.notes);
    }
    // Findings filed under chunk 0, such as the one on a missing chunk above, come before those of
    // numbered chunks.
    auto byPlace = [](const Finding& a, const Finding& b) {
        return a.chunk != b.chunk ? a.chunk < b.chunk : a.offset < b.offset;
    };
    // Stable, because many findings share a chunk and an offset: the faults in the texts all carry
    // the chunk's start and must stay in reading order, with the count of further ones last.
    std::stable_sort(r.problems.begin(), r.problems.end(), byPlace);
    std::stable_sort(r.notes.begin(), r.notes.end(), byPlace);
    return r;
}

}  // namespace studio

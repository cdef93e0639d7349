/*
 * Walks the texts chunk once at load, which checks it and notes the offset of each caption and of
 * the credits, then parses single parts again from those offsets on demand. The load has to come
 * before the two readers, which give an empty result while no chunk is held. Freeing or resetting
 * returns to that state.
 */
#include "show/data/show_texts.h"

#include "show/base/fatal.h"
#include "show/base/machine_access.h"

namespace show {

ShowTexts showTexts;

namespace {

// Reads the chunk from the front, never past its end: a read beyond it is a
// chunk that is not the program's.
class TextsReader {
public:
    TextsReader(const ChunkBlock& chunk, uint16_t at) : base_(chunk.data.linear()), size_(chunk.size), at_(at) {}

    uint16_t at() const { return at_; }
    uint8_t byte() {
        need(1);
        return mem().read8(base_ + at_++);
    }
    uint16_t word() {
        uint16_t low = byte();
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order: bytes 34h, 12h must give 1234h.
        return uint16_t(low | (byte() << 8));
    }
    // A length byte and that many characters.
    std::string text() {
        uint8_t length = byte();
        need(length);
        std::string s(length, ' ');
        mem().readBlock(base_ + at_, s.data(), length);
        at_ = uint16_t(at_ + length);
        return s;
    }
    void skipText() {
        uint8_t length = byte();
        need(length);
        at_ = uint16_t(at_ + length);
    }

private:
    void need(uint32_t bytes) const {
        // The sum is taken in 32 bits so that it cannot wrap: at offset 65535 one more byte gives
        // 65536, which is above any 16-bit size.
        if (uint32_t(at_) + bytes > size_) fatalError(fatal::kBadDatafile);
    }
    uint32_t base_;
    uint16_t size_;
    uint16_t at_;
};

}  // namespace

void loadShowTexts() {
    showTexts.chunk = readChunk(kTextsChunk);
    TextsReader r(showTexts.chunk, 0);
    for (uint8_t s = 0; s < kShowScenes; ++s) {
        showTexts.captionAt[s] = r.at();
        uint8_t effect = r.byte();
        // This test is what lets sceneCaption cast the byte to CaptionEffect without checking it
        // again.
        if (effect < 1 || effect > formats::kLastCaptionEffect) fatalError(fatal::kBadDatafile);
        for (uint8_t n = r.byte(); n > 0; --n) {
            r.byte();
            r.skipText();
        }
    }
    showTexts.creditsAt = r.at();
    for (uint16_t n = r.word(); n > 0; --n) r.skipText();
}

Caption sceneCaption(uint8_t scene) {
    Caption c;
    if (scene < 1 || scene > kShowScenes || showTexts.chunk.data.isNull()) return c;
    TextsReader r(showTexts.chunk, showTexts.captionAt[scene - 1]);
    c.effect = CaptionEffect(r.byte());
    for (uint8_t n = r.byte(); n > 0; --n) {
        CaptionLine line;
        line.row = r.byte();
        line.text = r.text();
        c.lines.push_back(std::move(line));
    }
    return c;
}

std::vector<std::string> creditsLines() {
    std::vector<std::string> lines;
    if (showTexts.chunk.data.isNull()) return lines;
    TextsReader r(showTexts.chunk, showTexts.creditsAt);
    for (uint16_t n = r.word(); n > 0; --n) lines.push_back(r.text());
    return lines;
}

void freeShowTexts() {
    if (!showTexts.chunk.data.isNull()) machine().freeMem(showTexts.chunk.data, showTexts.chunk.size);
    showTexts = {};
}

// Forgets the chunk without giving it back to the heap, unlike freeShowTexts.
void resetShowTexts() { showTexts = {}; }

}  // namespace show

/*
 * Writes a show's captions and credits into one chunk and parses such a chunk back. Parsing goes
 * scene by scene (effect, line count, then a row and a length-prefixed text per line), then takes
 * a credits count and that many texts. A bounds-checked cursor does the reading; its first failed
 * read ends the parse, and the message and chunk offset go to the caller.
 */
#include "lib/texts_chunk.h"

namespace studio {

const char* effectName(CaptionEffect effect) {
    switch (effect) {
        case CaptionEffect::rise: return "rise";
        case CaptionEffect::interlace: return "interlace";
        case CaptionEffect::scroll: return "scroll";
    }
    return "?";
}

std::vector<uint8_t> textsChunk(const ShowTexts& texts) {
    formats::TextsWriter w;
    for (const TextsCaption& c : texts.captions) {
        w.caption(c.effect, c.lines.size());
        // Rows must fit 0..255, as the cast keeps only the low byte.
        for (const TextsLine& l : c.lines) w.captionLine(uint8_t(l.row), l.text);
    }
    w.credits(texts.credits.size());
    for (const std::string& line : texts.credits) w.creditsLine(line);
    return w.bytes();
}

namespace {

class Reader {
public:
    Reader(const uint8_t* chunk, size_t size) : chunk_(chunk), size_(size) {}
    size_t at() const { return at_; }
    bool byte(uint8_t& v, const char* what) {
        if (!need(1, what)) return false;
        v = chunk_[at_++];
        return true;
    }
    bool text(std::string& s, const char* what) {
        uint8_t length = 0;
        // A length of 0 gives an empty string; a text cut short is reported at the offset just
        // after its length byte.
        if (!byte(length, what) || !need(length, what)) return false;
        s.assign(reinterpret_cast<const char*>(chunk_ + at_), length);
        at_ += length;
        return true;
    }
    std::string fault;
    size_t faultAt = 0;

private:
    bool need(size_t bytes, const char* what) {
        // With 10 bytes and at_ at 8, asking for 3 fails and leaves at_ at 8.
        if (at_ + bytes <= size_) return true;
        fault = std::string("the chunk ends inside ") + what;
        faultAt = at_;
        return false;
    }
    const uint8_t* chunk_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

std::optional<ShowTexts> readTextsChunk(const uint8_t* chunk, size_t size, std::string& fault, size_t& faultAt,
                                        size_t& rest) {
    Reader r(chunk, size);
    ShowTexts t;
    auto failed = [&] {
        fault = r.fault;
        faultAt = r.faultAt;
        return std::nullopt;
    };
    // The chunk carries no scene count: ShowTexts fixes it.
    for (size_t s = 0; s < t.captions.size(); ++s) {
        std::string scene = "scene " + std::to_string(s + 1) + "'s caption";
        uint8_t effect = 0, count = 0;
        // Taken before the read moves on, so a bad effect is reported at its own byte.
        size_t effectAt = r.at();
        if (!r.byte(effect, scene.c_str())) return failed();
        if (effect < 1 || effect > formats::kLastCaptionEffect) {
            fault = scene + " has effect " + std::to_string(effect) + "; the effects are 1 rise, 2 interlace, 3 scroll";
            faultAt = effectAt;
            return std::nullopt;
        }
        t.captions[s].effect = CaptionEffect(effect);
        if (!r.byte(count, scene.c_str())) return failed();
        for (int i = 0; i < count; ++i) {
            TextsLine line;
            uint8_t row = 0;
            if (!r.byte(row, scene.c_str()) || !r.text(line.text, scene.c_str())) return failed();
            line.row = row;
            t.captions[s].lines.push_back(std::move(line));
        }
    }
    uint8_t low = 0, high = 0;
    if (!r.byte(low, "the credits") || !r.byte(high, "the credits")) return failed();
    // Low byte first: 2Ch, 01h means 300 lines.
    for (int n = low | (high << 8); n > 0; --n) {
        std::string line;
        if (!r.text(line, "the credits")) return failed();
        t.credits.push_back(std::move(line));
    }
    // Bytes left over are no fault, only counted; rest is set on success alone.
    rest = size - r.at();
    return t;
}

}  // namespace studio

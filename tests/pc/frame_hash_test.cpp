// The frame hash tells every change of what the display shows: a change it missed
// would drop a capture and hide a difference in a frame log.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/frame_buffers.h"
#include "pc/frame_hash.h"

namespace {

struct Screen : testing_support::FrameBuffers {
    Screen() : FrameBuffers(7, 21, 0x20) {}
};

TEST(FrameHash, EveryVisibleChangeChangesTheHash) {
    struct Change {
        const char* what;
        uint8_t mode;
        // Gets both arguments because the cursor fields sit in the view, while pixels, text and
        // DAC entries sit in the buffers that the view reads.
        std::function<void(Screen&, pc::FrameView&)> apply;
    };
    // Several indices sit at the ends of what is hashed: 63999 ends the 320 by 200 pixels, 767 the
    // 256 DAC entries of three components, 3999 the 80 by 25 cells of two bytes. A hash that
    // stopped short of one of them would fail here.
    const Change changes[] = {
        {"first pixel", 0x13, [](Screen& s, pc::FrameView&) { s.pixels[0] ^= 1; }},
        {"last pixel", 0x13, [](Screen& s, pc::FrameView&) { s.pixels[63999] ^= 0x80; }},
        {"two pixels swapped", 0x13, [](Screen& s, pc::FrameView&) { s.pixels[100] = 9, s.pixels[132] = 8; }},
        {"last DAC component", 0x13, [](Screen& s, pc::FrameView&) { s.dac[767] = 22; }},
        {"first text cell", 0x03, [](Screen& s, pc::FrameView&) { s.text[0] = 'A'; }},
        {"last attribute", 0x03, [](Screen& s, pc::FrameView&) { s.text[3999] = 0x1F; }},
        {"text colour in the DAC", 0x03, [](Screen& s, pc::FrameView&) { s.dac[7 * 3] = 0; }},
        {"cursor column", 0x03, [](Screen&, pc::FrameView& f) { f.cursorColumn = 1; }},
        {"cursor row", 0x03, [](Screen&, pc::FrameView& f) { f.cursorRow = 24; }},
        {"cursor shape", 0x03, [](Screen&, pc::FrameView& f) { f.cursorStart = 0; }},
        {"cursor hidden", 0x03, [](Screen&, pc::FrameView& f) { f.cursorVisible = false; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        Screen s;
        pc::FrameView before = s.view(c.mode);
        // Taken before the edit: the views share the buffers of s, so hashing `before` later would
        // already see the change.
        uint64_t h = pc::hashFrame(before);
        EXPECT_EQ(pc::hashFrame(s.view(c.mode)), h);  // the same screen, the same hash
        pc::FrameView after = s.view(c.mode);
        c.apply(s, after);
        EXPECT_NE(pc::hashFrame(after), h);
    }
}

TEST(FrameHash, BytesOfAnyLengthCount) {
    std::vector<uint8_t> bytes(100, 0x33);
    for (size_t size : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 63u, 100u}) {
        SCOPED_TRACE(size);
        uint64_t h = pc::hashBytes(bytes.data(), size);
        EXPECT_NE(h, pc::hashBytes(bytes.data(), size, 1));  // the seed counts
        // An empty input has no last byte to drop or flip: size - 1 would wrap round and back()
        // would be undefined.
        if (size == 0) continue;
        // Both inputs are runs of 0x33, so nothing but the length can tell them apart.
        EXPECT_NE(pc::hashBytes(bytes.data(), size - 1), h);  // so does the length
        std::vector<uint8_t> changed(bytes.begin(), bytes.begin() + long(size));
        changed.back() ^= 1;
        EXPECT_NE(pc::hashBytes(changed.data(), size), h);
    }
}

}  // namespace

/*
 * Keeps the VGA's mode, palette and cursor shape, and hands the host one FrameView a retrace. The
 * DAC ports, the status port and INT 10h all work on this one state, and the retrace event
 * schedules its own successor. With beam frames on, a write to a row that the beam has already
 * passed first saves the row as it was, and the frame is then put together from the saved rows and
 * current memory. Each retrace or mode change starts that bookkeeping afresh.
 */
#include "pc/vga.h"

#include <algorithm>
#include <cstring>

#include "pc/bios_font.h"
#include "pc/ports_and_modes.h"

#include "pc/machine.h"

namespace pc {

namespace {

// The 256-entry palette that the BIOS loads with mode 13h: 16 EGA colours, a grey
// ramp, then nine rings of 24 hues (three brightnesses, three saturations each).
std::array<uint8_t, 768> defaultPalette256() {
    // Components have 6 bits, 0 to 63. The tables fill 16 + 16 + 9 * 24 = 248 entries; the last
    // eight stay black from the zero initialisation.
    std::array<uint8_t, 768> p{};
    static const uint8_t ega16[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[i * 3 + c] = ega16[i][c];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[(16 + i) * 3 + c] = greys[i];
    static const uint8_t levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                         {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                         {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    int index = 32;
    for (auto& L : levels) {
        // Hue ring: blue, magenta, red, yellow, green, cyan and back, 4 steps apart.
        for (int h = 0; h < 24; ++h) {
            // Each segment takes four of the five levels, and the fifth is where the next segment
            // starts. In the first ring h = 5 gives seg 1, k 1, so entry 37 is red 63, green 0,
            // blue 47.
            int seg = h / 4, k = h % 4;
            int up = L[k], down = L[4 - k], lo = L[0], hi = L[4];
            int r = 0, g = 0, b = 0;
            switch (seg) {
                case 0: r = up, g = lo, b = hi; break;    // blue -> magenta
                case 1: r = hi, g = lo, b = down; break;  // magenta -> red
                case 2: r = hi, g = up, b = lo; break;    // red -> yellow
                case 3: r = down, g = hi, b = lo; break;  // yellow -> green
                case 4: r = lo, g = hi, b = up; break;    // green -> cyan
                case 5: r = lo, g = down, b = hi; break;  // cyan -> blue
            }
            p[index * 3] = uint8_t(r);
            p[index * 3 + 1] = uint8_t(g);
            p[index * 3 + 2] = uint8_t(b);
            ++index;
        }
    }
    return p;
}

}  // namespace

// The row buffers are sized for the larger picture, 320 * 200 = 64000 bytes in 200 rows; text
// needs 4000 bytes in 25 rows.
Vga::Vga(Machine& machine, Display display)
    : m_(machine),
      display_(display),
      beam_(machine.settings().beamFrames),
      keptRows_(64000),
      picture_(64000),
      kept_(200) {
    IoBus& io = m_.io();
    if (beam_) m_.memory().setScreenWatch(this);
    dacPorts_ = io.map(
        port::kDacReadIndex, 3, [this](uint16_t port) { return readDacPort(port); },
        [this](uint16_t port, uint8_t v) { writeDacPort(port, v); },
        [this](uint16_t port, const uint8_t* bytes, size_t count) {
            // Byte by byte, so that the component count and the address move on just as they do
            // for single writes.
            for (size_t i = 0; i < count; ++i) writeDacPort(port, bytes[i]);
        });
    statusPort_ = io.map(
        port::kInputStatus, 1, [this](uint16_t) { return readStatusPort(); }, nullptr);
    int10_ = VectorHook(m_, vector::kVideo, [this](Registers& r) { int10(r); });
    setMode(videoMode::kText);
    retraceEvent_ = m_.clock().schedule(
        retraceStart(retraces_ + 1), [this] { onRetrace(); }, "retrace");
}

Vga::~Vga() {
    // The event's callback holds `this`, so it must not outlive the object.
    m_.clock().cancel(retraceEvent_);
    if (beam_) m_.memory().setScreenWatch(nullptr);
}

void Vga::onRetrace() {
    ++retraces_;
    // The due time comes from the retrace's number, not from the last event's time, so rounding
    // cannot add up from frame to frame.
    retraceEvent_ = m_.clock().schedule(
        retraceStart(retraces_ + 1), [this] { onRetrace(); }, "retrace");
    // Must come before restartBeam(), which empties the list of kept rows that beamView() reads.
    FrameView f = beam_ ? beamView() : frameView();
    // The same serial as the frame before when nothing it shows can have
    // changed: no write reached screen memory, neither frame was put together
    // from rows the beam kept, and DAC, mode and cursor are as they were.
    const bool composited = !keptList_.empty();
    const uint64_t writes = m_.memory().screenWrites();
    if (viewChanged_ || composited || lastComposited_ || writes != screenWritesAtFrame_ ||
        f.cursorColumn != lastCursorColumn_ || f.cursorRow != lastCursorRow_)
        ++frameSerial_;
    f.serial = frameSerial_;
    viewChanged_ = false;
    // A composited frame can differ from memory, so the frame after it needs a new serial even if
    // nothing was written in between.
    lastComposited_ = composited;
    screenWritesAtFrame_ = writes;
    lastCursorColumn_ = f.cursorColumn;
    lastCursorRow_ = f.cursorRow;
    // restartBeam() times the rows from frameStart_, so this has to be set first.
    frameStart_ = m_.clock().now();
    restartBeam();
    m_.host().frame(f);
}

Vga::Rows Vga::rows() const {
    // Base address, bytes a row, rows, and scan lines a row. Both modes cover 400 lines: 200 * 2
    // here, 25 * 16 for text.
    if (mode_ == videoMode::kGraphics) return {layout::kVgaWindow, 320, 200, 2};
    return {layout::kTextBuffer, 160, 25, 16};
}

Nanoseconds Vga::rowStart(uint32_t row) const {
    return frameStart_ + lineStart(uint32_t(kFirstVisibleLine) + row * rows().linesPerRow);
}

// Counts the rows whose start has been reached. beamDue_ is the start of the next one, the instant
// at which the watched range goes out of date; once the last row is scanned there is no such
// instant, hence INT64_MAX.
void Vga::advanceBeam() {
    const Rows g = rows();
    Nanoseconds now = m_.clock().now();
    while (scannedRows_ < g.rows && rowStart(scannedRows_) <= now) ++scannedRows_;
    beamDue_ = scannedRows_ < g.rows ? rowStart(scannedRows_) : INT64_MAX;
    m_.memory().watchScreen(g.base, g.base + scannedRows_ * g.rowBytes, beamDue_);
}

void Vga::restartBeam() {
    // kept_[r] is 1 exactly for the rows in keptList_, so clearing the listed ones clears them
    // all.
    for (uint16_t r : keptList_) kept_[r] = 0;
    keptList_.clear();
    scannedRows_ = 0;
    if (beam_) advanceBeam();
}

// Has to run before the bytes at `lin` change, because it copies the rows from memory as they are
// at the call.
void Vga::screenWrite(uint32_t lin, uint32_t count) {
    if (m_.clock().now() >= beamDue_) advanceBeam();
    const Rows g = rows();
    uint32_t scannedEnd = g.base + scannedRows_ * g.rowBytes;
    // Only the part of the write that falls in scanned rows matters; the beam will still see the
    // rest as written. The last row comes from to - 1: in mode 13h, 4 bytes at offset 318 touch
    // rows 0 and 1.
    uint32_t from = std::max(lin, g.base), to = std::min(lin + count, scannedEnd);
    if (from >= to) return;
    // Rows the beam has passed keep, for this frame, what it saw.
    const uint8_t* mem = m_.memory().raw(0);
    for (uint32_t r = (from - g.base) / g.rowBytes; r <= (to - 1 - g.base) / g.rowBytes; ++r) {
        // The first copy is what the beam saw; a later write to the row must not replace it.
        if (kept_[r]) continue;
        kept_[r] = 1;
        keptList_.push_back(uint16_t(r));
        std::memcpy(keptRows_.data() + r * g.rowBytes, mem + g.base + r * g.rowBytes, g.rowBytes);
    }
}

FrameView Vga::beamView() {
    FrameView f = frameView();
    // With no kept rows the frame can point straight at screen memory, which saves the copy.
    if (keptList_.empty()) return f;
    const Rows g = rows();
    std::memcpy(picture_.data(), m_.memory().raw(g.base), g.rows * g.rowBytes);
    for (uint16_t r : keptList_)
        std::memcpy(picture_.data() + r * g.rowBytes, keptRows_.data() + r * g.rowBytes, g.rowBytes);
    (mode_ == videoMode::kGraphics ? f.pixels : f.text) = picture_.data();
    return f;
}

FrameView Vga::frameView() const {
    FrameView f;
    f.retrace = retraces_;
    f.time = m_.clock().now();
    f.mode = mode_;
    Memory& mem = m_.memory();
    f.pixels = mem.raw(layout::kVgaWindow);
    f.text = mem.raw(layout::kTextBuffer);
    f.dac = dac_.data();
    f.cursorColumn = cursorColumn();
    f.cursorRow = cursorRow();
    // The stored shape keeps all the bits the program gave, since INT 10h function 03h returns
    // them; the view gets the 5-bit scan line numbers.
    f.cursorStart = cursorStart_ & 0x1F;
    f.cursorEnd = cursorEnd_ & 0x1F;
    f.cursorVisible = cursorVisible();
    f.blinkOn = mode_ == videoMode::kGraphics || textBlinkOn(retraces_);
    return f;
}

// Frame n runs from retraceStart(n) up to, but not including, retraceStart(n + 1). The two loops
// correct the guess in either direction.
uint64_t Vga::frameAt(Nanoseconds t) {
    if (t <= 0) return 0;
    // A frame lasts a little over 14268123 ns, so this guess is at most one high.
    uint64_t n = uint64_t(t) / 14268123ull;
    while (n > 0 && retraceStart(n) > t) --n;
    while (retraceStart(n + 1) <= t) ++n;
    return n;
}

uint8_t Vga::status() const {
    Nanoseconds now = m_.clock().now();
    Nanoseconds intoFrame = now - retraceStart(frameAt(now));
    bool inRetrace = intoFrame < kRetraceLength;
    // Frames are whole lines of 800 dots, of which the first 640 are shown.
    uint64_t dot = uint64_t(intoFrame) * 1007ull / 40000ull;
    uint64_t line = dot / 800;
    bool shown =
        dot % 800 < 640 && line >= uint64_t(kFirstVisibleLine) && line < uint64_t(kFirstVisibleLine + kVisibleLines);
    // The blank bit is set beside the picture as well as above and below it, so it changes within
    // a line too.
    return uint8_t((inRetrace ? kStatusRetrace : 0) | (shown ? 0 : kStatusBlank));
}

uint8_t Vga::readStatusPort() {
    Clock& clock = m_.clock();
    uint8_t s = status();
    int bit = (s & kStatusRetrace) ? 1 : 0;
    // Reading the port takes no emulated time by itself, so a loop waiting for the bit to change
    // would never end. The first read is just remembered; a second one at the same instant with
    // the same bit moves the clock.
    if (bit == lastRetraceBit_ && clock.now() == lastStatusRead_) {
        // A polling loop: let time run to the next change of the retrace bit.
        uint64_t n = frameAt(clock.now());
        // During a retrace the next change is its end, otherwise it is the start of the next one.
        // At either edge status() already gives the new bit.
        Nanoseconds edge = bit ? retraceStart(n) + kRetraceLength : retraceStart(n + 1);
        clock.advanceTo(edge);
        s = status();
        bit = (s & kStatusRetrace) ? 1 : 0;
    }
    lastRetraceBit_ = bit;
    // The time after any jump is stored, so the next poll at that instant can jump again.
    lastStatusRead_ = clock.now();
    return s;
}

uint8_t Vga::readDacPort(uint16_t port) {
    if (port == port::kDacReadIndex) return dacState_;
    if (port == port::kDacWriteIndex) return dacAddress_;
    uint8_t v = dacLatch_[dacComponent_];
    // The third component brings in the next entry, so a program can read a run of colours after
    // setting the index once.
    if (++dacComponent_ == 3) fetchDacEntry();
    return v;
}

void Vga::writeDacPort(uint16_t port, uint8_t v) {
    if (port == port::kDacReadIndex) {
        // Read mode: the entry comes into the latch and the address moves past it.
        dacAddress_ = v;
        dacState_ = kDacReading;
        fetchDacEntry();
    } else if (port == port::kDacWriteIndex) {
        dacAddress_ = v;
        // Setting the index drops a colour of which only one or two components have arrived.
        dacComponent_ = 0;
        dacState_ = kDacWriting;
    } else {
        // A colour reaches the DAC only with its third component.
        dacLatch_[dacComponent_] = v & 0x3F;
        if (++dacComponent_ == 3) {
            setDacEntry(dacAddress_, dacLatch_[0], dacLatch_[1], dacLatch_[2]);
            ++dacAddress_;
            dacComponent_ = 0;
        }
    }
}

// Leaves the address one past the latched entry: after 5 is written to the read index, the latch
// holds entry 5 and the address is 6.
void Vga::fetchDacEntry() {
    for (int c = 0; c < 3; ++c) dacLatch_[c] = dac_[dacAddress_ * 3 + c];
    ++dacAddress_;
    dacComponent_ = 0;
}

void Vga::setDacEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    // Set even when the colour stays the same; the cost is a new serial for an unchanged picture.
    viewChanged_ = true;
    dac_[index * 3] = r & 0x3F;
    dac_[index * 3 + 1] = g & 0x3F;
    dac_[index * 3 + 2] = b & 0x3F;
}

void Vga::setMode(uint8_t modeWithFlags) {
    // The rows the beam has scanned in the old mode are of no use to the new one:
    // the frame shows the new mode's memory.
    struct BeamRestart {
        Vga& v;
        // Runs when setMode() returns, so rows() already describes the new mode. frameStart_ is
        // unchanged, so rows of the new mode whose time has passed count as scanned at once.
        ~BeamRestart() { v.restartBeam(); }
    } restart{*this};
    // Bit 7 of the mode number asks for screen memory to be kept. Any mode other than 13h ends up
    // as text.
    uint8_t mode = modeWithFlags & 0x7F;
    bool keep = modeWithFlags & 0x80;
    viewChanged_ = true;
    Memory& mem = m_.memory();
    if (mode == videoMode::kGraphics) {
        mode_ = videoMode::kGraphics;
        if (!keep) std::memset(mem.raw(layout::kVgaWindow), 0, 0x10000);
        dac_ = defaultPalette256();
    } else {
        mode_ = videoMode::kText;
        if (!keep) {
            uint8_t* t = mem.raw(layout::kTextBuffer);
            // Fills the whole 32 KB text window, not just the 4000 bytes shown, with spaces in
            // attribute 07h, light grey on black.
            for (int i = 0; i < 0x8000; i += 2) {
                t[i] = 0x20;
                t[i + 1] = 0x07;
            }
        }
        // The 64 EGA colours that text attributes reach through the attribute
        // controller.
        for (int i = 0; i < 64; ++i) {
            // A primary bit adds 42 and a secondary bit 21. Colour 20 (010100b) has red's primary
            // and green's secondary, giving 42, 21, 0: brown.
            auto comp = [&](int primary, int secondary) {
                return uint8_t(((i >> primary) & 1) * 42 + ((i >> secondary) & 1) * 21);
            };
            setDacEntry(uint8_t(i), comp(2, 5), comp(1, 4), comp(0, 3));
        }
    }
    uint8_t* bda = mem.raw(layout::kBiosData);
    bda[layout::kBdaVideoMode] = mode_;
    // The column count is a little-endian word, so its high byte is cleared as well.
    bda[layout::kBdaColumns] = mode_ == videoMode::kGraphics ? 40 : 80;
    bda[layout::kBdaColumns + 1] = 0;
    setCursor(0, 0);
    setCursorShape(13, 14);
}

void Vga::setCursor(uint8_t column, uint8_t row) {
    uint8_t* bda = m_.memory().raw(layout::kBiosData);
    bda[layout::kBdaCursorPos] = column;
    bda[layout::kBdaCursorPos + 1] = row;
}

// The position is kept nowhere but in the BIOS data area, so a program that writes there moves the
// cursor. Such a write does not set viewChanged_, which is why onRetrace() compares the position
// itself.
uint8_t Vga::cursorColumn() const { return m_.memory().raw(layout::kBiosData)[layout::kBdaCursorPos]; }
uint8_t Vga::cursorRow() const { return m_.memory().raw(layout::kBiosData)[layout::kBdaCursorPos + 1]; }

void Vga::setCursorShape(uint8_t start, uint8_t end) {
    viewChanged_ = true;
    cursorStart_ = start;
    cursorEnd_ = end;
    uint8_t* bda = m_.memory().raw(layout::kBiosData);
    // The shape is a word with the start line in its high byte, so the end line comes first in
    // memory.
    bda[layout::kBdaCursorShape] = end;
    bda[layout::kBdaCursorShape + 1] = start;
}

// A negative `attr` leaves the cell's attribute as it is; `colour` counts only in graphics mode.
void Vga::putCharacter(uint8_t ch, uint8_t column, uint8_t row, int attr, uint8_t colour) {
    Memory& mem = m_.memory();
    if (mode_ == videoMode::kGraphics) {
        const uint8_t* glyph = biosGlyph8x8(ch);
        uint8_t line[8];
        for (int y = 0; y < kBiosGlyphRows; ++y) {
            // Bit 7 is the leftmost pixel. Clear bits are written as colour 0, so the character
            // replaces what was under it.
            for (int x = 0; x < 8; ++x) line[x] = (glyph[y] & (0x80 >> x)) ? colour : 0;
            mem.writeBlock(layout::kVgaWindow + (row * 8u + uint32_t(y)) * 320 + column * 8u, line, 8);
        }
        return;
    }
    uint32_t cell = layout::kTextBuffer + (row * 80u + column) * 2;
    mem.write8(cell, ch);
    if (attr >= 0) mem.write8(cell + 1, uint8_t(attr));
}

void Vga::scrollUpOneRow() {
    Memory& mem = m_.memory();
    if (mode_ == videoMode::kGraphics) {
        // Source and destination overlap with the destination lower, so the copy must run upwards
        // or it would overwrite rows not yet moved.
        mem.moveAscending(layout::kVgaWindow, layout::kVgaWindow + 320 * 8, 320 * 192, 1);
        mem.fill(layout::kVgaWindow + 320 * 192, 0, 320 * 8);
        return;
    }
    // The new row takes the attribute of the cell at the cursor.
    uint8_t attr = mem.raw(layout::kTextBuffer)[(cursorRow() * 80 + cursorColumn()) * 2 + 1];
    mem.moveAscending(layout::kTextBuffer, layout::kTextBuffer + 160, 24 * 80, 2);
    for (int c = 0; c < 80; ++c) mem.write16(layout::kTextBuffer + (24 * 80 + c) * 2, uint16_t(0x20 | (attr << 8)));
}

void Vga::teletype(uint8_t ch, uint8_t colour) {
    constexpr uint8_t kRows = 25;
    uint8_t column = cursorColumn(), row = cursorRow();
    // Moves down without touching the column; on the last row the text scrolls and the cursor row
    // stays.
    auto lineFeed = [&] {
        if (row + 1 < kRows) {
            ++row;
        } else {
            scrollUpOneRow();
        }
    };
    switch (ch) {
        case 7: break;  // the speaker's beep
        case 8:
            if (column > 0) --column;
            break;
        case 10: lineFeed(); break;
        case 13: column = 0; break;
        default:
            putCharacter(ch, column, row, -1, colour);
            // The wrap happens as soon as the last column is filled, so a character in the bottom
            // right corner scrolls the screen at once.
            if (++column >= textColumns()) {
                column = 0;
                lineFeed();
            }
            break;
    }
    setCursor(column, row);
}

void Vga::int10(Registers& r) {
    Memory& mem = m_.memory();
    // What this BIOS does not have it ignores, as an older one does; the trace
    // says so.
    auto ignored = [&](const char* what) {
        if (m_.trace().on(traceCategory::kInterrupts))
            m_.trace().say(traceCategory::kInterrupts, "INT 10h AX=%04Xh: %s (ignored)", r.ax, what);
    };
    switch (r.ah()) {
        case 0x00:
            if ((r.al() & 0x7F) != videoMode::kGraphics && (r.al() & 0x7F) != videoMode::kText)
                ignored("a mode this VGA does not have; text mode set");
            setMode(r.al());
            break;
        case 0x01: setCursorShape(r.ch(), r.cl()); break;
        case 0x02: setCursor(r.dl(), r.dh()); break;
        case 0x03:
            r.dx = uint16_t(cursorColumn() | (cursorRow() << 8));
            // The start line goes back in CH and the end line in CL, as function 01h takes them.
            r.cx = uint16_t((cursorStart_ << 8) | cursorEnd_);
            break;
        case 0x09:
        case 0x0A: {
            // CX times from the cursor on, along the row; the cursor stays.
            uint8_t column = cursorColumn(), row = cursorRow();
            // Stops at the end of the row: from column 78 of 80, a count of 5 writes two
            // characters.
            for (uint32_t i = 0; i < r.cx && column + i < uint32_t(textColumns()); ++i)
                putCharacter(r.al(), uint8_t(column + i), row, r.ah() == 0x09 ? r.bl() : -1, r.bl());
            break;
        }
        case 0x0E: teletype(r.al(), r.bl()); break;
        case 0x0F:
            r.setAl(mode_);
            // mode_ is stored without the keep-memory flag, so AL never shows bit 7.
            r.setAh(mode_ == videoMode::kGraphics ? 40 : 80);
            r.setBh(0);
            break;
        case 0x10:
            switch (r.al()) {
                case 0x10: setDacEntry(r.bl(), r.dh(), r.ch(), r.cl()); break;
                case 0x12: {
                    uint32_t src = FarPtr{r.es, r.dx}.linear();
                    for (uint32_t i = 0; i < r.cx; ++i) {
                        // The index wraps after 255: BX = 254 with CX = 4 sets entries 254, 255, 0
                        // and 1.
                        uint8_t idx = uint8_t(r.bx + i);
                        setDacEntry(idx, mem.read8(src + 3 * i), mem.read8(src + 3 * i + 1),
                                    mem.read8(src + 3 * i + 2));
                    }
                    break;
                }
                case 0x15:
                    r.setDh(dac_[r.bl() * 3]);
                    r.setCh(dac_[r.bl() * 3 + 1]);
                    r.setCl(dac_[r.bl() * 3 + 2]);
                    break;
                case 0x17: {
                    uint32_t dst = FarPtr{r.es, r.dx}.linear();
                    for (uint32_t i = 0; i < r.cx; ++i) {
                        // Wraps as in service 12h, and writes three bytes an entry in the order
                        // red, green, blue.
                        uint8_t idx = uint8_t(r.bx + i);
                        for (int c = 0; c < 3; ++c) mem.write8(dst + 3 * i + c, dac_[idx * 3 + c]);
                    }
                    break;
                }
                default: ignored("no such palette service"); break;
            }
            break;
        case 0x1A:
            if (r.al() != 0x00) ignored("no such display combination service");
            if (r.al() == 0x00) {
                // AL = 1Ah tells the caller that the service exists. BL is the active display's
                // code and BH = 0 means there is no second display.
                switch (display_) {
                    case Display::VgaColour: r.setAl(0x1A), r.bx = 0x0008; break;
                    case Display::VgaMono: r.setAl(0x1A), r.bx = 0x0007; break;
                    case Display::Mcga: r.setAl(0x1A), r.bx = 0x000C; break;
                    case Display::None: break;  // an older BIOS leaves the registers alone
                }
            }
            break;
        default: ignored("no such video service"); break;
    }
}

}  // namespace pc

// The VGA with its BIOS.
//
// Ports:
//   3C7h  write: the DAC address, read mode   read: DAC state (0 = write mode,
//         3 = read mode)
//   3C8h  write: the DAC address, write mode  read: the DAC address
//   3C9h  DAC data: three 6-bit components an entry, red, green, blue. The DAC
//         has one address register and one three-byte latch for both modes:
//         writing collects the components in the latch and stores the entry with
//         the third, then the address moves on (a new address before the third
//         leaves the entry as it was); setting a read address fetches that entry
//         into the latch and moves the address past it, and each third read
//         fetches the next. So 3C8h reads as the read address + 1 in read mode.
//   3DAh  input status 1: bit 3 set during the vertical retrace (2 lines of the
//         449-line, 70.086 Hz frame), bit 0 set while the display is blanked
//         (outside the 400 visible lines 37-436, and in the last 160 dots of
//         each 800-dot line)
// INT 10h services:
//   AH=00h set mode (03h text 80x25 at B8000h, 13h 320x200x256 at A0000h; bit 7 of
//          AL keeps screen memory, otherwise it is cleared), AH=01h cursor shape,
//   AH=02h/03h cursor position, AH=0Fh current mode,
//   AH=09h/0Ah write a character CX times at the cursor (text mode: 09h with
//          the attribute BL, 0Ah keeping the cells' own; mode 13h: colour BL),
//   AH=0Eh teletype output of AL: BEL, backspace, line feed and carriage return
//          move the cursor, other characters are written at it and it moves on,
//          wrapping at the end of the row and scrolling the screen up a row at
//          the bottom. In mode 13h the characters are drawn into the 40x25 cells
//          of 8x8 pixels with the BIOS's font in colour BL (the rest of the cell
//          0), and a scroll moves the picture up 8 lines; in text mode they go
//          into the cells with the attribute already there,
//   AX=1010h/1012h set DAC entries, AX=1015h/1017h read DAC entries,
//   AX=1A00h display combination (per setting: VGA colour 08h, VGA mono 07h,
//          MCGA 0Ch, or no answer at all)
// At the start of every vertical retrace the host is handed the frame the beam
// has just scanned: each row of screen memory (a 320-byte line of mode 13h, a
// 160-byte character row of text mode) as it stood when the beam began to scan
// it, at line 37 + 2 x row (mode 13h) or 37 + 16 x row (text) of the 449-line
// frame, so a copy that the beam overtakes shows whole in the next frame instead
// of torn. The DAC and the cursor are those at the retrace. With beam frames off
// the frame is screen memory as it stands at the retrace.
//
// Timing of the status port: a read made at the same emulated instant as the read
// before it, that would return the same retrace bit, lets emulated time run on to
// the next change of that bit. Nothing but waiting can happen between two such
// reads (reading the port costs no time), so the program is polling: it waits
// without spinning, and each poll loop ends exactly at the edge it waits for. A
// read after time has moved on (screen memory traffic, a delay, a key wait) shows
// the bit as it stands, so a wait that begins in the display period ends at the
// very next retrace and one that begins inside a retrace lets that one pass.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "pc/ports_and_modes.h"
#include "pc/far_ptr.h"
#include "pc/host_link.h"
#include "pc/io_bus.h"
#include "pc/memory.h"
#include "pc/traps.h"
#include "pc/vector_hook.h"

namespace pc {

class Machine;

enum class Display { VgaColour, VgaMono, Mcga, None };

class Vga final : private ScreenWatch {
public:
    // 25.175 MHz dot clock, 800 dots a line, 449 lines a frame.
    static constexpr int64_t kDotsPerFrame = 800 * 449;
    static constexpr int64_t kDotsPerRetrace = 800 * 2;
    // The frame rate, dot clock over dots a frame, as a fraction of whole
    // numbers: 125875/1796 Hz, about 70.086.
    static constexpr int64_t kFrameRateNum = 25175000 / 200, kFrameRateDen = kDotsPerFrame / 200;
    // Start of retrace n in nanoseconds: n * 359200 dots / 25.175 MHz.
    static constexpr Nanoseconds retraceStart(uint64_t n) { return Nanoseconds(n * 14368000000ull / 1007ull); }
    static constexpr Nanoseconds kRetraceLength = kDotsPerRetrace * 40000 / 1007;  // ns
    static constexpr int kFirstVisibleLine = 37, kVisibleLines = 400;              // after sync and back porch
    static constexpr uint8_t kStatusRetrace = 0x08;
    static constexpr uint8_t kStatusBlank = 0x01;
    // The blink counter runs off the vertical retrace: the text cursor is shown
    // for 8 frames and hidden for 8. (A VGA blinks characters with the blink
    // attribute at half that rate; frames give them the cursor's phase.)
    static constexpr bool textBlinkOn(uint64_t retrace) { return (retrace / 8) % 2 == 0; }

    // The number of the last retrace that began at or before `t` (0 at power-on).
    static uint64_t frameAt(Nanoseconds t);

    Vga(Machine& machine, Display display);
    ~Vga();
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    Display display() const { return display_; }
    uint8_t mode() const { return mode_; }
    void setMode(uint8_t modeWithFlags);

    const std::array<uint8_t, 768>& dac() const { return dac_; }
    void setDacEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b);

    // Cursor (0-based column and row) and shape.
    void setCursor(uint8_t column, uint8_t row);
    uint8_t cursorColumn() const;
    uint8_t cursorRow() const;
    void setCursorShape(uint8_t start, uint8_t end);
    bool cursorVisible() const { return (cursorStart_ & 0x60) != 0x20; }

    // The retrace the next frame belongs to, and the status register as it stands.
    uint64_t retraceCount() const { return retraces_; }
    // Where the count is kept, for the trace's lines.
    const uint64_t* retraceCounter() const { return &retraces_; }
    uint8_t status() const;
    // The frame as it would be handed to the host now.
    FrameView frameView() const;

    // Lines of a frame as time (ns from the frame's start, rounded up).
    static constexpr Nanoseconds lineStart(uint32_t line) { return Nanoseconds((line * 32000000ull + 1006) / 1007); }

    // The BIOS service, also callable directly.
    void int10(Registers& r);
    // INT 10h AH=0Eh: one character of teletype output.
    void teletype(uint8_t ch, uint8_t colour);

private:
    void onRetrace();
    uint8_t readStatusPort();
    // The beam.
    struct Rows {
        uint32_t base, rowBytes, rows, linesPerRow;
    };
    Rows rows() const;
    Nanoseconds rowStart(uint32_t row) const;
    void advanceBeam();
    void restartBeam();
    void screenWrite(uint32_t lin, uint32_t count) override;
    // The frame for the host: screen memory with the rows the beam saw otherwise.
    FrameView beamView();
    uint8_t readDacPort(uint16_t port);
    void writeDacPort(uint16_t port, uint8_t v);
    void fetchDacEntry();
    int textColumns() const { return mode_ == videoMode::kGraphics ? 40 : 80; }
    // Character ch at (column, row): drawn in mode 13h, a cell in text mode
    // (attr < 0: the cell's attribute is kept).
    void putCharacter(uint8_t ch, uint8_t column, uint8_t row, int attr, uint8_t colour);
    void scrollUpOneRow();

    Machine& m_;
    Display display_;
    uint8_t mode_ = videoMode::kText;
    std::array<uint8_t, 768> dac_{};
    static constexpr uint8_t kDacWriting = 0x00, kDacReading = 0x03;
    uint8_t dacAddress_ = 0;
    uint8_t dacComponent_ = 0;  // 0-2: the next component of the latch
    std::array<uint8_t, 3> dacLatch_{};
    uint8_t dacState_ = kDacWriting;
    uint8_t cursorStart_ = 13, cursorEnd_ = 14;
    int lastRetraceBit_ = -1;
    Nanoseconds lastStatusRead_ = -1;
    uint64_t retraces_ = 0;
    Clock::EventId retraceEvent_ = 0;
    VectorHook int10_;
    IoBus::PortRange dacPorts_, statusPort_;
    bool beam_ = true;
    Nanoseconds frameStart_ = 0;
    uint32_t scannedRows_ = 0;
    Nanoseconds beamDue_ = 0;                  // when the beam begins the next row
    std::vector<uint8_t> keptRows_, picture_;  // rows as the beam saw them; the frame made of them
    std::vector<uint8_t> kept_;                // per row: kept this frame
    std::vector<uint16_t> keptList_;
    // The frames' serials: what the last frame was made of, and whether the
    // DAC, mode or cursor shape changed since (screen memory written directly,
    // by setMode, counts as a change of mode).
    uint64_t frameSerial_ = 0, screenWritesAtFrame_ = 0;
    bool viewChanged_ = true, lastComposited_ = true;
    uint8_t lastCursorColumn_ = 0, lastCursorRow_ = 0;
};

}  // namespace pc

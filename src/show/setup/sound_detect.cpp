// Change Sounds: music off, or on with the card's base port and interrupt line
// taken from BLASTER or found by probing the DSP and asking the user.
//
// DSP ports used, from basePort: +06h reset, +0Ah read data, +0Ch write (read:
// bit 7 set while busy), +0Eh read status (bit 7 set when a byte waits).
#include <string>
#include <string_view>

#include "show/base/config.h"
#include "show/base/fatal.h"
#include "show/base/machine_access.h"
#include "show/setup/setup_screen.h"
#include "pc/ports_and_modes.h"

namespace show {

SoundDetect soundDetect;

void resetSoundDetect() { soundDetect = {}; }

namespace {

constexpr uint16_t kFirstProbePort = 0x210, kLastProbePort = 0x260, kProbePortStep = 0x10;
constexpr uint16_t kNoCardPort = kLastProbePort + kProbePortStep;  // where the probe ends empty-handed
constexpr int kResetAttempts = 10;
constexpr int kResetStatusReads = 50;
constexpr uint8_t kResetAnswer = 0xAA;
constexpr uint8_t kVersionCommand = 0xE1;
constexpr uint16_t kProbeIrq = 7;

constexpr uint16_t kResetPort = pc::port::kDspReset, kReadDataPort = pc::port::kDspReadData,
                   kWritePort = pc::port::kDspWrite, kReadStatusPort = pc::port::kDspReadStatus;
constexpr uint8_t kStatusBit = 0x80;

constexpr int kRow = 24;
constexpr const char* kDetecting = "Autodetecting SB ...";
constexpr const char* kNotFound = "No SoundBlaster found !!";
constexpr const char* kIrqQuestion = "SoundBlaster found. What is your IRQ for DMA ? (2,3,5,7,10) :          ";
constexpr int kIrqAnswerColumn = 63;
constexpr int kClearWidth = 78;

bool validIrq(uint16_t line) { return line == 2 || line == 3 || line == 5 || line == 7 || line == 10; }

// Asks for the interrupt line until the answer is one a Sound Blaster can use.
void askIrq() {
    pc::Crt& con = crt();
    do {
        con.textColor(7);
        con.textBackground(0);
        con.gotoXY(1, kRow);
        con.write(kIrqQuestion);
        con.textColor(14);
        con.gotoXY(kIrqAnswerColumn, kRow);
        config.irq = uint16_t(readNumber());
    } while (!validIrq(config.irq));
    con.gotoXY(1, kRow);
    con.writeLn(std::string(kClearWidth, ' '));
}

}  // namespace

// BLASTER in its published form, "A220 I5 D1 ...": the port is characters 2-4,
// the interrupt line characters 7-8 (only 7 when 8 is a space). The letters and
// separators are not looked at, nor anything after character 8.
void readBlaster(std::string_view value) {
    if (value.size() > 255) value = value.substr(0, 255);
    std::string_view portField = value.size() > 1 ? value.substr(1, 3) : std::string_view{};
    static constexpr struct {
        const char* text;
        uint16_t port;
    } kPorts[] = {{"210", 0x210}, {"220", 0x220}, {"230", 0x230}, {"240", 0x240}, {"250", 0x250}, {"260", 0x260}};
    bool portOk = false;
    for (auto& p : kPorts) {
        if (portField == p.text) {
            config.basePort = p.port;
            portOk = true;
        }
    }
    if (!portOk) fatalError(fatal::kBadBlaster);

    std::string_view irqField = value.size() > 6 ? value.substr(6, 2) : std::string_view{};
    if (irqField.size() == 2 && irqField[1] == ' ') irqField = irqField.substr(0, 1);
    static constexpr struct {
        const char* text;
        uint16_t line;
    } kIrqs[] = {{"2", 2}, {"3", 3}, {"5", 5}, {"7", 7}, {"10", 10}};
    bool irqOk = false;
    for (auto& i : kIrqs) {
        if (irqField == i.text) {
            config.irq = i.line;
            irqOk = true;
        }
    }
    if (!irqOk) fatalError(fatal::kBadBlaster);
}

void dspWrite(uint8_t value) {
    pc::IoBus& io = machine().io();
    for (int i = 0; i < kDspWaitReads; ++i) {
        if (!(io.in8(uint16_t(config.basePort + kWritePort)) & kStatusBit)) {
            io.out8(uint16_t(config.basePort + kWritePort), value);
            return;
        }
    }
    soundDetect.dspTimedOut = true;
}

uint8_t dspRead() {
    pc::IoBus& io = machine().io();
    for (int i = 0; i < kDspWaitReads; ++i)
        if (io.in8(uint16_t(config.basePort + kReadStatusPort)) & kStatusBit)
            return io.in8(uint16_t(config.basePort + kReadDataPort));
    soundDetect.dspTimedOut = true;
    return 0;
}

bool detectSoundBlaster() {
    pc::IoBus& io = machine().io();
    config.irq = kProbeIrq;
    config.basePort = kFirstProbePort;
    bool found = false;
    int attemptsLeft = kResetAttempts;
    while (config.basePort <= kLastProbePort && !found) {
        io.out8(uint16_t(config.basePort + kResetPort), 1);
        io.out8(uint16_t(config.basePort + kResetPort), 0);
        bool ready = false;
        for (int i = 0; i < kResetStatusReads && !ready; ++i)
            ready = io.in8(uint16_t(config.basePort + kReadStatusPort)) & kStatusBit;
        if (ready && io.in8(uint16_t(config.basePort + kReadDataPort)) == kResetAnswer) found = true;
        if (!found && --attemptsLeft == 0) {
            attemptsLeft = kResetAttempts;
            config.basePort = uint16_t(config.basePort + kProbePortStep);
        }
    }
    if (!found) return false;

    soundDetect.dspTimedOut = false;
    dspWrite(kVersionCommand);
    if (!soundDetect.dspTimedOut) soundDetect.dspVersion[0] = dspRead();
    if (!soundDetect.dspTimedOut) soundDetect.dspVersion[1] = dspRead();
    if (soundDetect.dspTimedOut) {
        // Something answered the reset but not the version command: no card.
        soundDetect.dspVersion[0] = soundDetect.dspVersion[1] = 0;
        config.basePort = kNoCardPort;
        return false;
    }
    return true;
}

void changeSounds() {
    if (config.musicOn) {
        config.musicOn = 0;
        config.musicByte = 0;
        return;
    }
    pc::Crt& con = crt();
    con.gotoXY(1, kRow);
    con.textColor(7);
    con.textBackground(0);
    con.write(kDetecting);

    std::string blaster = machine().dos().getEnv("BLASTER");
    if (!blaster.empty()) {
        readBlaster(blaster);
    } else if (!detectSoundBlaster()) {
        con.gotoXY(1, kRow);
        con.write(kNotFound);
        config.musicOn = 0;
        config.musicByte = 0;
        return;
    } else {
        askIrq();
    }
    config.musicOn = 1;
    config.musicByte = 1;
}

}  // namespace show

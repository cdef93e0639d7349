/*
 * Loads a sound driver from disk into heap memory and runs it by far calls, with the function
 * number in bx. The calls share the global voice, which holds the block, its entry and the
 * registers. prepareVoiceDriver comes first, since it sets the entry the calls go through, and
 * terminateVoiceDriver has to come before releaseVoiceDriver, which clears that entry.
 */
#include "show/sound/voice_interface.h"

#include <cstring>

#include "show/base/byte_file.h"
#include "show/base/config.h"
#include "show/base/fatal.h"
#include "show/base/machine_access.h"

namespace show {

Voice voice;

namespace {
constexpr char kSignature[8] = {'C', 'T', '-', 'V', 'O', 'I', 'C', 'E'};
}  // namespace

// Rounds up, so a block at 1234:0008 gives 1235:0000. At most 15 bytes are skipped, which the 16
// spare bytes of the block cover.
pc::FarPtr driverEntryFor(pc::FarPtr block) {
    uint16_t seg = uint16_t(block.seg + (block.off >> 4) + ((block.off & 0xF) ? 1 : 0));
    return pc::FarPtr{seg, 0};
}

uint8_t loadVoiceDriver() {
    if (!ByteFile::exists(kDriverName)) return loadResult::kCannotOpen;
    ByteFile f;
    f.reset(kDriverName);
    f.seek(2);
    char head[9];
    f.blockRead(head, 9);
    f.seek(0);
    // The 9 bytes start at file offset 2, so the signature is compared with offsets 3 to 10.
    if (std::memcmp(head + 1, kSignature, 8) != 0) {
        f.close();
        return loadResult::kNoSignature;
    }
    uint32_t fileBytes = f.fileSize();
    // A file too large for a block of 16-bit size is refused as if memory had run
    // out, rather than loaded into a block that wrapped around to a small size.
    if (fileBytes > kMaxDriverFileBytes) {
        f.close();
        return loadResult::kNoMemory;
    }
    // The limit checked above keeps this sum within 16 bits: 65519 + 16 = 65535.
    voice.voiceDriverSize = uint16_t(fileBytes + 16);
    if (machine().heap().largestFree() < voice.voiceDriverSize) {
        f.close();
        return loadResult::kNoMemory;
    }
    voice.voiceDriverBlock = machine().getMem(voice.voiceDriverSize);
    voice.voiceDriverEntry = driverEntryFor(voice.voiceDriverBlock);
    f.blockRead(voice.voiceDriverEntry, uint16_t(fileBytes));
    f.close();
    return loadResult::kLoaded;
}

uint8_t loadFailureCode(uint8_t result) {
    switch (result) {
        case loadResult::kCannotOpen: return fatal::kDriverNotFound;
        case loadResult::kNoSignature: return fatal::kInvalidDriver;
        default: return fatal::kNotEnoughRam;
    }
}

void prepareVoiceDriver() {
    if (!config.musicOn) return;
    if (uint8_t result = loadVoiceDriver()) fatalError(loadFailureCode(result));
    initVoiceDriver();
}

// Copies ax, es and di in both directions; cx and dx are only copied out.
void callVoiceDriver(uint16_t function, VoiceRegisters& regs) {
    pc::Registers r;
    r.bx = function;
    r.ax = regs.ax;
    r.es = regs.es;
    r.di = regs.di;
    r.ds = pc::layout::kProgramDataSeg;
    machine().farCall(voice.voiceDriverEntry, r);
    regs.ax = r.ax;
    regs.cx = r.cx;
    regs.dx = r.dx;
    regs.al = r.al();
    regs.ah = r.ah();
    regs.es = r.es;
    regs.di = r.di;
}

// Hands over the port and the interrupt before function 3, whose result in ax is fatal when it is
// 1, 2 or 3.
void initVoiceDriver() {
    voice.voiceRegisters.ax = config.basePort;
    callVoiceDriver(1, voice.voiceRegisters);
    voice.voiceRegisters.ax = config.irq;
    callVoiceDriver(2, voice.voiceRegisters);
    callVoiceDriver(3, voice.voiceRegisters);
    switch (voice.voiceRegisters.ax) {
        case 1: fatalError(fatal::kCardFailure);
        case 2: fatalError(fatal::kIoFailure);
        case 3: fatalError(fatal::kDmaIrqFailure);
        default: break;
    }
    // Function 5 gets the far address of voiceStatus in es:di.
    voice.voiceRegisters.es = voiceStatusPointer().seg;
    voice.voiceRegisters.di = voiceStatusPointer().off;
    callVoiceDriver(5, voice.voiceRegisters);
}

// Uses registers of its own, so voice.voiceRegisters keeps the result of the last callVoiceDriver.
void startVoiceOutput(pc::FarPtr sample) {
    pc::Registers r;
    r.bx = 6;
    r.es = sample.seg;
    r.di = sample.off;
    r.ds = pc::layout::kProgramDataSeg;
    machine().farCall(voice.voiceDriverEntry, r);
}

void stopVoiceOutput() { callVoiceDriver(8, voice.voiceRegisters); }

void terminateVoiceDriver() { callVoiceDriver(9, voice.voiceRegisters); }

void releaseVoiceDriver() {
    // Freed with the size it was allocated with, before the pointers are cleared.
    machine().freeMem(voice.voiceDriverBlock, voice.voiceDriverSize);
    voice.voiceDriverBlock = {};
    voice.voiceDriverEntry = {};
}

// Only forgets the block; releaseVoiceDriver is what frees it.
void resetVoice() {
    voice = {};
    mem().write16(voiceStatusAddress(), 0);
}

}  // namespace show

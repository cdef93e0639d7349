// The virtual PC: its devices, its BIOS and DOS services, and the ways a program
// ends.
//
// Ports owned here: 80h, the POST diagnostic port (the last byte written is kept;
// a warm restart reports it in its exit status).
// Ends of a program, each thrown as ProgramEnd to the host that runs it (DOS
// closes the files still open at an exit and drops them at every other end):
//   exit(code)                 exit status = code
//   runtimeError(n, where)     "Runtime error N at SSSS:OOOO." then status N
//   jump to FFFF:0000          warm restart: status 64 + the POST byte (1-191),
//                              64 when none was written
//   waiting for input that will never come: status 125
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/bios_keyboard.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/crt.h"
#include "pc/disk.h"
#include "pc/dos.h"
#include "pc/far_ptr.h"
#include "pc/heap.h"
#include "pc/host_link.h"
#include "pc/io_bus.h"
#include "pc/keyboard.h"
#include "pc/layout.h"
#include "pc/machine_control.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/sound_blaster.h"
#include "pc/trace.h"
#include "pc/traps.h"
#include "pc/vga.h"
#include "pc/voice_driver.h"
#include "pc/xms.h"

namespace pc {

struct Settings {
    CpuType cpu = CpuType::i386;
    // The processor's clock rate in MHz, which the time of its work follows
    // (decoding, DOS's own work, XMS moves); unset: the class's usual rate
    // (usualCpuMhz). 0 is the fast machine: neither the processor's work nor the
    // disk takes any time, so loading costs nothing but its screen traffic.
    std::optional<double> cpuMhz;
    // The hard disk's transfer rate in KB a second (0: the disk takes no time).
    uint32_t diskKBps = Disk::kDefaultKBps;
    uint32_t conventionalKb = 560;  // the free heap
    uint32_t xmsKb = 16384;         // 0: no extended memory manager
    uint16_t xmsHandles = 32;
    Display display = Display::VgaColour;
    SoundBlasterSettings soundBlaster;
    // Screen-memory bus speed in megabytes a second: every byte read or written in
    // A0000h-BFFFFh costs 1/speed, so a 37760-byte scroll inside screen memory
    // (read and written) takes about 9.4 ms, as on the ISA VGA card of a 486.
    double vgaBusMBps = 8.0;
    // Frames as the beam scanned them, row by row (false: screen memory as it
    // stands at the start of each retrace).
    bool beamFrames = true;
    uint32_t audioRateHz = 44100;  // rate of the audio handed to the host
    std::filesystem::path directory = ".";
    // A folder over `directory`: a name is looked for here first, and every file
    // the program makes is made here, so that `directory` is only read. Empty:
    // `directory` alone, read and written.
    std::filesystem::path writableDirectory;
    std::map<std::string, std::string> environment;

    static constexpr uint32_t kMaxConventionalKb = (layout::kHeapLimit - layout::kHeapStart) / 1024;

    // The clock rate in force: the one given, or the processor's usual one.
    double effectiveCpuMhz() const { return cpuMhz ? *cpuMhz : usualCpuMhz(cpu); }
    // The disk's rate in force: 0 on the fast machine.
    uint32_t effectiveDiskKBps() const { return effectiveCpuMhz() > 0 ? diskKBps : 0; }
};

// How a program ended.
struct ProgramEnd {
    int status = 0;
    std::string message;  // for the host's user, when the machine itself stopped it
};

namespace exitStatus {
inline constexpr int kRebootBase = 64;
inline constexpr int kNoInput = 125;
inline constexpr int kCtrlBreak = 255;
}  // namespace exitStatus

// A run-time error number of the program's runtime library.
namespace runtimeErrorCode {
inline constexpr uint16_t kDiskRead = 100, kDiskWrite = 101, kFileNotOpen = 103, kInvalidNumeric = 106,
                          kHeapOverflow = 203, kInvalidPointer = 204, kGeneralProtection = 216;
}

class Machine : public MachineControl {
public:
    static constexpr Nanoseconds kUnreadKeyLimit = kNsPerSecond;

    Machine(Settings settings, HostLink& host);
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Settings& settings() const { return settings_; }
    HostLink& host() { return host_; }
    Memory& memory() { return memory_; }
    Heap& heap() { return heap_; }
    Clock& clock() { return clock_; }
    IoBus& io() { return io_; }
    Cpu& cpu() { return cpu_; }
    Traps& traps() { return traps_; }
    Pic& pic() { return *pic_; }
    Vga& vga() { return *vga_; }
    Keyboard& keyboard() { return *keyboard_; }
    BiosKeyboard& biosKeyboard() { return *biosKeyboard_; }
    Xms& xms() { return *xms_; }
    SoundBlaster& soundBlaster() { return *soundBlaster_; }
    VoiceDriver& voiceDriver() { return *voiceDriver_; }
    Dos& dos() { return *dos_; }
    Crt& crt() { return *crt_; }
    Disk& disk() { return disk_; }
    // What the machine reports of itself as it runs (off until a mask is set).
    Trace& trace() { return trace_; }

    // Interrupt vectors.
    FarPtr getVector(uint8_t n) const;
    void setVector(uint8_t n, FarPtr p);

    // INT n with the given registers: the routine at vector n runs with the
    // interrupt flag as it stands (the BIOS services that wait enable interrupts
    // on a real machine too).
    void interrupt(uint8_t n, Registers& r);
    // A far call; code the machine cannot run ends the program (error 216).
    void farCall(FarPtr target, Registers& r);
    // A far jump. Only the reset address leads anywhere.
    [[noreturn]] void jump(FarPtr target);

    // The runtime heap: an allocation it cannot meet is run-time error 203, a
    // release of something it never gave is 204.
    FarPtr getMem(uint32_t size);
    void freeMem(FarPtr p, uint32_t size);

    // The program waits for input (a key). Returns once time has moved on to the
    // next event; ends the program (status 125) when no input can come: the host
    // has none left, or a byte has waited at the keyboard's port for longer than
    // kUnreadKeyLimit because nothing reads it (interrupts kept off, a handler
    // that never ends its interrupt or never reads port 60h).
    void waitForInput();

    // Routines run, last added first, whenever the program ends through exit or a
    // run-time error (not through a restart).
    void addExitProc(std::function<void()> proc);

    [[noreturn]] void exit(int status);
    [[noreturn]] void runtimeError(uint16_t code, FarPtr where);

    // MachineControl: what a host may do.
    void sendKeys(const std::vector<uint8_t>& bytes) override;
    bool keysDelivered() const override;
    bool idle(Nanoseconds until) override;
    void schedule(Nanoseconds at, std::function<void()> action, const char* name = "host") override;
    Nanoseconds now() const override { return clock_.now(); }
    FrameView frame() const override;
    const uint8_t* textCells() const override;
    void setTextMode() override;
    [[noreturn]] void stop(int status, std::string message) override;

    uint8_t postCode() const { return postCode_; }

private:
    void runExitProcs();

    Settings settings_;
    HostLink& host_;
    Memory memory_;
    Heap heap_;
    Clock clock_;
    Trace trace_;
    IoBus io_;
    Cpu cpu_;
    Disk disk_;
    Traps traps_;
    std::unique_ptr<Pic> pic_;
    std::unique_ptr<Vga> vga_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<BiosKeyboard> biosKeyboard_;
    std::unique_ptr<Xms> xms_;
    std::unique_ptr<SoundBlaster> soundBlaster_;
    std::unique_ptr<VoiceDriver> voiceDriver_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<Crt> crt_;
    Traps::Handle iretHandle_;
    IoBus::PortRange postPort_;
    std::vector<std::function<void()>> exitProcs_;
    uint8_t postCode_ = 0;
    bool postWritten_ = false;
};

}  // namespace pc

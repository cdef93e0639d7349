/*
 * Builds the virtual PC, connects its devices, and carries out the program's interrupts, far
 * calls, waits and endings. Interrupts go through the vector table in emulated memory to
 * farCall(), which has traps_ run the routine at that address. While the program waits,
 * waitForInput() and idle() step the clock from event to event. An ending settles the open files,
 * flushes the audio and throws ProgramEnd, so control does not come back to the caller.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstdio>

#include "pc/ports_and_modes.h"

namespace pc {

// The initialisers read settings_, not the parameter, which has been moved from by then. This
// relies on settings_ being declared first, and on clock_ being declared before trace_ and disk_,
// which take it.
Machine::Machine(Settings settings, HostLink& host)
    : settings_(std::move(settings)),
      host_(host),
      trace_(host, clock_),
      cpu_(settings_.cpu),
      disk_(clock_, settings_.effectiveDiskKBps()),
      traps_(memory_) {
    clock_.setEventTrace(&trace_);
    io_.setTrace(&trace_);
    if (host_.pacesTime()) clock_.setPacer([this](Nanoseconds t) { host_.pace(t); });
    cpu_.setTiming(&clock_, settings_.effectiveCpuMhz());
    // The floor keeps the division below finite. The cost per byte comes out in picoseconds: 8
    // MB/s gives 1e6 / 8 = 125000, or 125 ns.
    double mbps = std::max(settings_.vgaBusMBps, 0.001);
    memory_.setBusTiming(&clock_, int64_t(1e6 / mbps + 0.5));

    // Every vector starts at a routine that returns at once.
    iretHandle_ = traps_.installIn(layout::kBiosSeg, [](Registers&) {});
    // The counter is an int because a uint8_t would wrap after 255 and loop for ever.
    for (int i = 0; i < 256; ++i) setVector(uint8_t(i), iretHandle_.address());

    // The cap is (A0000h - 10000h) / 1024 = 576 KB, where screen memory begins; the default 560 KB
    // ends at 9C000h.
    uint32_t kb = std::min(settings_.conventionalKb, Settings::kMaxConventionalKb);
    heap_.reset(layout::kHeapStart, kb * 1024);

    pic_ = std::make_unique<Pic>(io_, cpu_, [this](uint8_t vector) {
        if (trace_.on(traceCategory::kInterrupts))
            trace_.say(traceCategory::kInterrupts, "IRQ %u: INT %02Xh", unsigned(vector & 7), vector);
        // A hardware interrupt has no caller to pass registers, so the handler gets a fresh set
        // and its results are dropped.
        Registers r;
        interrupt(vector, r);
    });
    cpu_.setOnInterruptsEnabled([this] { pic_->service(); });
    postPort_ = io_.map(
        0x80, 1, [this](uint16_t) { return postCode_; },
        [this](uint16_t, uint8_t v) {
            postCode_ = v;
            postWritten_ = true;
        });
    // Each device receives the whole machine, but its constructor can use only the devices made
    // before it: the pointers to later ones are still null.
    vga_ = std::make_unique<Vga>(*this, settings_.display);
    trace_.setRetraces(vga_->retraceCounter());
    keyboard_ = std::make_unique<Keyboard>(*this);
    biosKeyboard_ = std::make_unique<BiosKeyboard>(*this);
    xms_ = std::make_unique<Xms>(*this, settings_.xmsKb, settings_.xmsHandles);
    soundBlaster_ = std::make_unique<SoundBlaster>(*this, settings_.soundBlaster);
    voiceDriver_ = std::make_unique<VoiceDriver>(*this);
    dos_ = std::make_unique<Dos>(memory_, settings_.directory, settings_.environment, settings_.writableDirectory);
    dos_->setTiming(&cpu_, &disk_);
    dos_->setTrace(&trace_);
    dos_->watchOpens([this](std::string_view name) { host_.fileOpened(name); });
    dos_->watchOpening([this](std::string_view name) { host_.fileOpening(name); });
    crt_ = std::make_unique<Crt>(*this);
}

Machine::~Machine() {
    // Devices go before the clock and the bus they are attached to.
    crt_.reset();
    dos_.reset();
    voiceDriver_.reset();
    soundBlaster_.reset();
    xms_.reset();
    biosKeyboard_.reset();
    keyboard_.reset();
    // The trace reads the retrace count from the VGA: not after it has gone.
    trace_.setRetraces(nullptr);
    vga_.reset();
    postPort_.reset();
    pic_.reset();
}

FarPtr Machine::getVector(uint8_t n) const {
    // An entry is four bytes, offset word then segment word, low byte first: vector 09h lies at
    // 24h.
    const uint8_t* p = memory_.raw(layout::kVectorTable + n * 4u);
    return FarPtr{uint16_t(p[2] | (p[3] << 8)), uint16_t(p[0] | (p[1] << 8))};
}

void Machine::setVector(uint8_t n, FarPtr v) {
    uint8_t* p = memory_.raw(layout::kVectorTable + n * 4u);
    p[0] = uint8_t(v.off);
    p[1] = uint8_t(v.off >> 8);
    p[2] = uint8_t(v.seg);
    p[3] = uint8_t(v.seg >> 8);
}

void Machine::interrupt(uint8_t n, Registers& r) {
    if (trace_.on(traceCategory::kInterrupts))
        trace_.say(traceCategory::kInterrupts, "INT %02Xh AX=%04X BX=%04X CX=%04X DX=%04X", n, r.ax, r.bx, r.cx, r.dx);
    // The vector is read afresh at every call, so a handler the program has just installed takes
    // effect at once.
    farCall(getVector(n), r);
}

void Machine::farCall(FarPtr target, Registers& r) {
    // The reset address is compared in linear form, so F000:FFF0 counts as well as FFFF:0000.
    // jump() throws, so the trap lookup is not reached.
    if (target.linear() == layout::kResetVector) jump(target);
    if (!traps_.call(target, r)) runtimeError(runtimeErrorCode::kGeneralProtection, target);
}

void Machine::jump(FarPtr target) {
    if (target.linear() == layout::kResetVector) {
        int status = exitStatus::kRebootBase;
        // The bound 191 keeps the sum within one byte: 64 + 191 = 255. A POST byte of 5 gives 69,
        // while 0 or 200 leaves 64.
        if (postWritten_ && postCode_ >= 1 && postCode_ <= 191) status += postCode_;
        // 1234h in this word is the PC BIOS's mark for a warm start. It changes only the message,
        // not the status.
        bool warm = memory_.read16(layout::kBiosData + layout::kBdaWarmBoot) == 0x1234;
        dos_->dropAll();
        soundBlaster_->flushAudio();  // the audio up to the end of the run
        throw ProgramEnd{status, warm ? "warm restart" : "cold restart"};
    }
    runtimeError(runtimeErrorCode::kGeneralProtection, target);
}

FarPtr Machine::getMem(uint32_t size) {
    auto p = heap_.allocate(size);
    if (!p) runtimeError(runtimeErrorCode::kHeapOverflow, FarPtr{layout::kProgramCodeSeg, 0x0203});
    return *p;
}

void Machine::freeMem(FarPtr p, uint32_t size) {
    if (!heap_.release(p, size))
        runtimeError(runtimeErrorCode::kInvalidPointer, FarPtr{layout::kProgramCodeSeg, 0x0204});
}

void Machine::waitForInput() {
    if (keyboard_->unreadFor(clock_.now()) > kUnreadKeyLimit)
        stop(exitStatus::kNoInput, "waiting for a key, but nothing reads the keyboard");
    // The host is asked before time moves, as it may send keys or schedule events through this
    // reference, and those give the clock something to advance to.
    if (!host_.waitingForInput(static_cast<MachineControl&>(*this)))
        stop(exitStatus::kNoInput, "waiting for a key, none left in the key script");
    if (!clock_.advanceToNextEvent()) stop(exitStatus::kNoInput, "waiting for a key, none left in the key script");
}

void Machine::addExitProc(std::function<void()> proc) { exitProcs_.push_back(std::move(proc)); }

void Machine::runExitProcs() {
    while (!exitProcs_.empty()) {
        // Taken off the list before it runs, so a procedure that itself ends the program is not
        // run again: the nested ending carries on with those that remain. Procedures added
        // meanwhile run too.
        auto proc = std::move(exitProcs_.back());
        exitProcs_.pop_back();
        proc();
    }
}

void Machine::exit(int status) {
    runExitProcs();
    dos_->closeAll();
    soundBlaster_->flushAudio();
    // Only the low byte of the status survives, so 256 ends as 0.
    throw ProgramEnd{status & 0xFF, {}};
}

void Machine::runtimeError(uint16_t code, FarPtr where) {
    // These run before the message is written. If one of them ends the program, its ProgramEnd
    // replaces this one and the message does not appear.
    runExitProcs();
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %u at %04X:%04X.", unsigned(code), unsigned(where.seg),
                  unsigned(where.off));
    crt_->writeLnUnchecked(text);
    dos_->dropAll();
    soundBlaster_->flushAudio();
    throw ProgramEnd{code & 0xFF, {}};
}

void Machine::sendKeys(const std::vector<uint8_t>& bytes) { keyboard_->send(bytes); }

bool Machine::keysDelivered() const { return keyboard_->idle(); }

bool Machine::idle(Nanoseconds until) {
    Nanoseconds next = clock_.nextEventTime();
    // A negative time means that no event is pending. At 5 ms with the next event at 20 ms, until
    // = 10 ms moves time to 10 ms and returns false, while until = 20 ms runs the event. An until
    // already past leaves the clock alone.
    if (next < 0 || next > until) {
        if (until > clock_.now()) clock_.advanceTo(until);
        return false;
    }
    return clock_.advanceToNextEvent();
}

void Machine::schedule(Nanoseconds at, std::function<void()> action, const char* name) {
    clock_.schedule(at, std::move(action), name);
}

FrameView Machine::frame() const { return vga_->frameView(); }

// Points into the machine's own memory, so the cells change as the program writes to the screen.
const uint8_t* Machine::textCells() const { return memory_.raw(layout::kTextBuffer); }

void Machine::setTextMode() { vga_->setMode(videoMode::kText); }

void Machine::stop(int status, std::string message) {
    runExitProcs();
    dos_->dropAll();
    soundBlaster_->flushAudio();
    // The status is passed on unmasked, unlike in exit().
    throw ProgramEnd{status, std::move(message)};
}

}  // namespace pc

/*
 * Plays a stream of voice blocks from the program's memory in emulated time. A far call arrives
 * through the trap at call(), and serve() picks the function by BX. start() puts cursor_ on the
 * first block and enters walk(), which handles blocks that take no time on the spot and stops at
 * the first one that does. playSegment() or silentSegment() then sets segmentEnd_ and schedules an
 * event there, whose callback enters walk() again, so the stream drives itself until endOutput().
 * Function 3 must have succeeded before function 6 will start anything.
 */
#include "pc/voice_driver.h"

#include "pc/machine.h"
#include "pc/ports_and_modes.h"

namespace pc {

namespace {
using Wide = __int128;
// Voice data must lie in conventional memory.
constexpr uint32_t kDataEnd = layout::kHeapLimit;

// Compares num/den with the limits by cross multiplication, so fractional rates are judged without
// rounding: time constant 131 gives 1000000/125, and 1000 x 125 <= 1000000 <= 100000 x 125 accepts
// it as 8000 Hz. A zero rate fails too, which keeps the division in playSegment() from dividing by
// zero.
bool rateAllowed(uint64_t num, uint64_t den) {
    return den != 0 && num >= VoiceDriver::kMinRateHz * den && num <= VoiceDriver::kMaxRateHz * den;
}
}  // namespace

VoiceDriver::VoiceDriver(Machine& machine) : m_(machine) {
    trap_ = m_.traps().install(kVoiceDriverTrap, [this](Registers& r) { call(r); });
}

// The pending event's callback holds this, so it must not outlive the driver.
VoiceDriver::~VoiceDriver() { m_.clock().cancel(endEvent_); }

void VoiceDriver::call(Registers& r) {
    // serve() overwrites AX with its answer, so the trace needs the request from a copy.
    const Registers in = r;
    serve(r);
    if (m_.trace().on(traceCategory::kDriver))
        m_.trace().say(traceCategory::kDriver, "function %u AX=%04X ES:DI=%04X:%04X: AX=%04X", in.bx, in.ax, in.es,
                       in.di, r.ax);
}

void VoiceDriver::serve(Registers& r) {
    ++calls_;
    switch (r.bx) {
        case 0: r.ax = kVersion; break;
        case 1: basePort_ = r.ax; break;
        case 2: irq_ = r.ax; break;
        case 3: r.ax = initialise(); break;
        case 4:
            if (initialised_) dspWrite(r.al() ? 0xD1 : 0xD3);
            break;
        case 5:
            // Nothing is stored at the new address yet; the program sees a value there at the next
            // writeStatus().
            statusLinear_ = FarPtr{r.es, r.di}.linear();
            haveStatusAddress_ = true;
            break;
        case 6:
            if (!initialised_) {
                r.ax = 1;
                break;
            }
            start(FarPtr{r.es, r.di}.linear());
            r.ax = 0;
            break;
        case 8: stop(); break;
        case 9:
            stop();
            if (initialised_) dspWrite(0xD3);
            initialised_ = false;
            break;
        case 10: pause(); break;
        case 11: resume(); break;
        case 12:
            // A paused loop can be broken too. The request is only noted here and takes effect
            // when walk() reaches the type 7 block.
            r.ax = loopActive_ && state_ != State::Idle ? 0 : 1;
            if (r.ax == 0) loopBreak_ = true;
            break;
        default: break;
    }
}

// ---- the card ----

uint16_t VoiceDriver::initialise() {
    if (state_ != State::Idle) stop();
    // Cleared before the checks, so after a failed attempt function 6 refuses to start.
    initialised_ = false;
    SoundBlaster& card = m_.soundBlaster();
    if (!card.present()) return 1;
    if (!resetDsp()) return 2;
    // The card's interrupt test: the line it raises must be the one given.
    if (card.settings().irq != irq_) return 3;
    dspWrite(0xD1);
    initialised_ = true;
    return 0;
}

bool VoiceDriver::resetDsp() {
    IoBus& io = m_.io();
    io.out8(uint16_t(basePort_ + port::kDspReset), 1);
    io.out8(uint16_t(basePort_ + port::kDspReset), 0);
    // The first byte offered decides: anything but AAh fails at once, and 64 polls without bit 7
    // set fail as well.
    for (int i = 0; i < 64; ++i) {
        if (io.in8(uint16_t(basePort_ + port::kDspReadStatus)) & 0x80)
            return io.in8(uint16_t(basePort_ + port::kDspReadData)) == 0xAA;
    }
    return false;
}

void VoiceDriver::dspWrite(uint8_t value) { m_.io().out8(uint16_t(basePort_ + port::kDspWrite), value); }

// ---- output ----

void VoiceDriver::writeStatus(uint16_t value) {
    status_ = value;
    if (!haveStatusAddress_) return;
    uint8_t* mem = m_.memory().raw(0);
    // Each byte's address is masked separately, so the high byte cannot run past the end of the
    // address space.
    mem[statusLinear_ & kAddressMask] = uint8_t(value);
    mem[(statusLinear_ + 1) & kAddressMask] = uint8_t(value >> 8);
}

// Replaces any running output without going through stop(), which would show the program a status
// of 0 in between. Loop and format state is reset so that nothing carries over from the earlier
// stream. The state is set before walk() because an empty or malformed stream ends right there,
// with the status back at 0 before the call returns.
void VoiceDriver::start(uint32_t linear) {
    m_.clock().cancel(endEvent_);
    m_.soundBlaster().stopRun();
    state_ = State::Playing;
    cursor_ = linear;
    loopActive_ = loopBreak_ = false;
    haveExtended_ = haveLast_ = false;
    writeStatus(0xFFFF);
    walk();
}

void VoiceDriver::stop() {
    m_.clock().cancel(endEvent_);
    m_.soundBlaster().stopRun();
    state_ = State::Idle;
    loopActive_ = false;
    writeStatus(0);
}

void VoiceDriver::endOutput() { stop(); }

void VoiceDriver::pause() {
    // A second pause must not overwrite pausedAt_, or resume() would shift the segment by too
    // little.
    if (state_ != State::Playing) return;
    m_.clock().cancel(endEvent_);
    pausedAt_ = m_.clock().now();
    if (segmentIsSound_) m_.soundBlaster().stopRun();
    state_ = State::Paused;
}

void VoiceDriver::resume() {
    if (state_ != State::Paused) return;
    // Moves the segment by the length of the pause. One that ran from 0 to 100 ms, paused at 40
    // and resumed at 70, now runs from 30 to 130: 40 ms lie behind it and 60 ms remain.
    Nanoseconds shift = m_.clock().now() - pausedAt_;
    segmentEnd_ += shift;
    state_ = State::Playing;
    if (segmentIsSound_) {
        run_.start += shift;
        m_.soundBlaster().play(run_);
    }
    scheduleEnd();
}

void VoiceDriver::scheduleEnd() {
    endEvent_ = m_.clock().schedule(
        segmentEnd_,
        [this] {
            // Cleared before walk(), which may store the id of the next event here.
            endEvent_ = 0;
            walk();
        },
        "voice segment end");
}

void VoiceDriver::playSegment(uint32_t dataLinear, uint32_t frames, const Format& f) {
    Nanoseconds now = m_.clock().now();
    run_ = PcmRun{dataLinear, frames, f.bits, f.channels, f.rateNum, f.rateDen, now};
    segmentIsSound_ = true;
    // frames / rate seconds, to the nearest nanosecond.
    Wide twice = Wide(frames) * f.rateDen * 2 * kNsPerSecond;
    segmentEnd_ = now + Nanoseconds((twice + f.rateNum) / (Wide(2) * f.rateNum));
    m_.soundBlaster().play(run_);
    scheduleEnd();
}

void VoiceDriver::silentSegment(Nanoseconds length) {
    m_.soundBlaster().stopRun();
    segmentIsSound_ = false;
    segmentEnd_ = m_.clock().now() + length;
    scheduleEnd();
}

void VoiceDriver::walk() {
    const uint8_t* mem = m_.memory().raw(0);
    auto word = [&](uint32_t a) { return uint16_t(mem[a] | (mem[a + 1] << 8)); };
    // The limit ends streams that would never let time pass, such as an endless repeat around
    // markers only.
    for (int untimed = 0; untimed < kMaxUntimedBlocks; ++untimed) {
        uint32_t at = cursor_;
        if (at >= kDataEnd) break;
        uint8_t type = mem[at];
        // Type 0 is tested before the header size because an end block may be a single byte
        // without a length.
        if (type == 0 || at + 4 > kDataEnd) break;
        uint32_t length = uint32_t(mem[at + 1] | (mem[at + 2] << 8) | (mem[at + 3] << 16));
        uint32_t body = at + 4;
        if (uint64_t(body) + length > kDataEnd) break;
        // Moved on before the block is handled, so that the event at its end, or a repeat that
        // starts here, continues with the block after it.
        cursor_ = body + length;
        switch (type) {
            case 1: {
                if (length < 2) return endOutput();
                Format f;
                uint8_t pack = mem[body + 1];
                // A waiting type 8 block replaces both the time constant and the packing of this
                // block, once.
                if (haveExtended_) {
                    f = extended_;
                    pack = extendedPack_;
                    haveExtended_ = false;
                } else {
                    f.rateNum = 1000000;
                    f.rateDen = 256u - mem[body];
                }
                if (pack != 0 || !rateAllowed(f.rateNum, f.rateDen)) return endOutput();
                last_ = f;
                haveLast_ = true;
                uint32_t frames = (length - 2) / f.channels;
                // An empty block plays nothing, but its parameters stay available to a type 2
                // block.
                if (frames == 0) continue;
                return playSegment(body + 2, frames, f);
            }
            case 2: {
                if (!haveLast_) return endOutput();
                uint32_t frames = length / (uint32_t(last_.channels) * (last_.bits / 8u));
                if (frames == 0) continue;
                return playSegment(body, frames, last_);
            }
            case 3: {
                if (length < 3) return endOutput();
                // A word of 7999 with time constant 131 is 8000 samples of 125 us, one second. The
                // result is at least 1 us, so a silence always takes time.
                Nanoseconds samples = Nanoseconds(word(body)) + 1;
                Nanoseconds periodNs = Nanoseconds(256 - mem[body + 2]) * kNsPerUs;
                return silentSegment(samples * periodNs);
            }
            case 4:
                if (length < 2) return endOutput();
                writeStatus(word(body));
                continue;
            case 5: continue;
            case 6:
                if (length < 2) return endOutput();
                // There is a single loop level: a repeat inside another one replaces its start and
                // count.
                loopActive_ = true;
                loopBreak_ = false;
                loopLeft_ = word(body);
                loopStart_ = cursor_;
                continue;
            case 7:
                if (!loopActive_) continue;
                if (loopBreak_) {
                    loopActive_ = loopBreak_ = false;
                } else if (loopLeft_ == 0xFFFF) {
                    cursor_ = loopStart_;
                } else if (loopLeft_ > 0) {
                    --loopLeft_;
                    cursor_ = loopStart_;
                } else {
                    loopActive_ = false;
                }
                continue;
            case 8: {
                if (length < 4) return endOutput();
                uint8_t mode = mem[body + 3];
                if (mode > 1) return endOutput();
                // Time constant 59731 in stereo gives 256000000 / (2 x 5805), about 22050 Hz. The
                // packing is only judged when the type 1 block uses it.
                extended_ = Format{8, uint8_t(mode + 1), 256000000, uint64_t(mode + 1) * (65536u - word(body))};
                extendedPack_ = mem[body + 2];
                haveExtended_ = true;
                continue;
            }
            case 9: {
                if (length < 12) return endOutput();
                uint64_t rate = uint64_t(word(body)) | (uint64_t(word(body + 2)) << 16);
                uint8_t bits = mem[body + 4], channels = mem[body + 5];
                uint16_t format = word(body + 6);
                bool pcm8 = format == 0 && bits == 8, pcm16 = format == 4 && bits == 16;
                if (!(pcm8 || pcm16) || (channels != 1 && channels != 2) || !rateAllowed(rate, 1)) return endOutput();
                Format f{bits, channels, rate, 1};
                last_ = f;
                haveLast_ = true;
                uint32_t frames = (length - 12) / (uint32_t(channels) * (bits / 8u));
                if (frames == 0) continue;
                return playSegment(body + 12, frames, f);
            }
            default: return endOutput();
        }
    }
    endOutput();
}

}  // namespace pc

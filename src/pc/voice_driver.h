// The built-in voice driver: what runs when a program far-calls a loaded
// "CT-VOICE.DRV" image of this machine.
//
// The image: a short jump at byte 0 (EBh, displacement), byte 2 free, "CT-VOICE"
// at bytes 3-10, and where the jump lands the entry trap FEh 38h followed by
// kVoiceDriverTrap (little-endian). The machine installs the driver under that
// routine number at power-on; a far call to an image without a known trap is
// run-time error 216, as for any code the machine cannot run.
//
// Functions, number in BX (the others are ignored):
//    0 version: AX = kVersion (AH major, AL minor)
//    1 base I/O port := AX           2 interrupt line := AX
//    3 initialise: resets the DSP at the base port and turns the speaker on.
//      AX = 0 when a card answers there on that interrupt line; 1 when the
//      machine has no card; 2 when no card answers at the base port; 3 when the
//      card answers but on another interrupt line
//    4 speaker: AL = 0 off, otherwise on
//    5 status word address := ES:DI
//    6 start output of the Creative Voice blocks at ES:DI; sets the status word
//      to FFFFh and returns at once (AX = 0; 1 when not initialised)
//    8 stop output: the status word is 0 at once
//    9 terminate: stops output, turns the speaker off; initialise again to use it
//   10 pause output, 11 continue it (the status word keeps its value)
//   12 break the repeat loop that plays at the end of its current pass
//      (AX = 0; 1 when no loop plays)
//
// Output plays the block stream that follows a .VOC file's header, each block
// read from the program's memory when its turn comes in emulated time, samples
// as they play (the program must stop output before it frees them). Blocks:
//   0 end; 1 sound data (time constant, pack 0 = 8-bit unsigned PCM); 2 more
//   samples with the previous block's parameters; 3 silence (word samples - 1,
//   time constant); 4 marker (the status word takes its value); 5 text
//   (skipped); 6 repeat (word count: count + 1 passes, FFFFh endless) and 7 end
//   of repeat; 8 extended parameters for the next type 1 block (word time
//   constant 65536 - 256000000 / (channels x rate), pack, mode 0 mono/1 stereo);
//   9 sound data with dword rate, bits, channels, word format (0 8-bit
//   unsigned, 4 16-bit signed), mono or stereo.
// Output ends cleanly (status word 0, at the instant the stream says) at a type 0
// block, an unknown type, a packing or format other than those, a rate outside
// kMinRateHz..kMaxRateHz, a block that is too short for its fields or runs past
// conventional memory (A0000h), a type 2 block with no sound block before it,
// and after kMaxUntimedBlocks blocks in a row that take no time. The status
// word's low byte is nonzero from the start until the data ends in emulated
// time, then 0, written into the program's memory as the driver's interrupt
// handler would write it.
#pragma once
#include <cstdint>

#include "pc/clock.h"
#include "pc/far_ptr.h"
#include "pc/sound_blaster.h"
#include "pc/traps.h"

namespace pc {

class Machine;

// The routine number behind the entry trap of the driver image.
inline constexpr uint16_t kVoiceDriverTrap = 0x0C56;

class VoiceDriver {
public:
    static constexpr uint16_t kVersion = 0x0100;
    static constexpr uint64_t kMinRateHz = 1000, kMaxRateHz = 100000;
    static constexpr int kMaxUntimedBlocks = 1024;
    static constexpr uint16_t kDefaultBasePort = 0x220, kDefaultIrq = 7;

    explicit VoiceDriver(Machine& machine);
    ~VoiceDriver();
    VoiceDriver(const VoiceDriver&) = delete;
    VoiceDriver& operator=(const VoiceDriver&) = delete;

    // One far call into the image.
    void call(Registers& r);

    bool initialised() const { return initialised_; }
    bool outputRunning() const { return state_ != State::Idle; }
    bool paused() const { return state_ == State::Paused; }
    uint16_t status() const { return status_; }
    uint64_t calls() const { return calls_; }

private:
    // The call itself (call() adds its line to the trace).
    void serve(Registers& r);
    enum class State { Idle, Playing, Paused };
    struct Format {
        uint8_t bits = 8, channels = 1;
        uint64_t rateNum = 0, rateDen = 1;
    };

    uint16_t initialise();
    bool resetDsp();
    void dspWrite(uint8_t value);
    void start(uint32_t linear);
    void stop();
    void pause();
    void resume();

    // Reads blocks from the cursor until one takes time (or the output ends).
    void walk();
    void endOutput();
    void playSegment(uint32_t dataLinear, uint32_t frames, const Format& f);
    void silentSegment(Nanoseconds length);
    void scheduleEnd();
    void writeStatus(uint16_t value);

    Machine& m_;
    Traps::Handle trap_;
    uint16_t basePort_ = kDefaultBasePort;
    uint16_t irq_ = kDefaultIrq;
    bool initialised_ = false;
    bool haveStatusAddress_ = false;
    uint32_t statusLinear_ = 0;
    uint16_t status_ = 0;
    uint64_t calls_ = 0;

    State state_ = State::Idle;
    uint32_t cursor_ = 0;  // linear address of the next block
    bool loopActive_ = false, loopBreak_ = false;
    uint32_t loopStart_ = 0;
    uint16_t loopLeft_ = 0;
    bool haveExtended_ = false;  // a type 8 block waits for its type 1 block
    Format extended_;
    uint8_t extendedPack_ = 0;
    bool haveLast_ = false;  // parameters for a type 2 block
    Format last_;

    // The segment that plays (a sound or a silence) and when it ends.
    bool segmentIsSound_ = false;
    PcmRun run_;
    Nanoseconds segmentEnd_ = 0;
    Nanoseconds pausedAt_ = 0;
    Clock::EventId endEvent_ = 0;
};

}  // namespace pc

// The setup screen and sound card detection.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace show {

// The menu's highlight: the item chosen now and the one before.
struct SetupScreen {
    uint8_t selectedItem = 1;
    uint8_t previousItem = 1;
};
extern SetupScreen setupScreen;

// dspWrite and dspRead wait for the DSP at most this many status reads each. When
// one gives up it sets dspTimedOut (cleared by the probe before it asks for the
// version); a card that answers the reset but not the version command then counts
// as no card.
inline constexpr int kDspWaitReads = 10000;

struct SoundDetect {
    uint8_t dspVersion[2] = {0, 0};  // major, minor, after a successful probe
    bool dspTimedOut = false;
};
extern SoundDetect soundDetect;

// The title line of the header (32 characters).
extern const char* const kTitleLine;

std::string hexWord(uint16_t value);
void hideCursor();
void runSetupScreen();

void changeSounds();
// The card's port and interrupt line from a BLASTER value ("A220 I5 D1 ...");
// a value that names none the show knows is fatal error 8.
void readBlaster(std::string_view value);
bool detectSoundBlaster();
void dspWrite(uint8_t value);
uint8_t dspRead();
int32_t readNumber();
// The number of a line of number entry that is not blank: its first word
// (run-time error 106 when that is not a number).
int32_t numberInLine(std::string_view line);

void resetSetupScreen();
void resetSoundDetect();

}  // namespace show

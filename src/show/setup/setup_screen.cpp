// The text-mode setup screen: a header, the current configuration, a note on the
// animation speed and a menu of four items, run until "Run Demo" is chosen.
//
// Layout (columns and rows from 1):
//   rows 1-4    header: red lines, "Lumorix" and the title line in white
//   row 6       "Current Configuration"
//   rows 8-11   the settings (the port and IRQ lines only while the music byte is
//               not 0); the note at column 40 of rows 8-12
//   rows 14-17  the menu items at column 30
//   row 24      prompts and messages
#include <string>
#include <string_view>

#include "show/base/config.h"
#include "show/base/machine_access.h"
#include "show/setup/config_file.h"
#include "show/setup/setup_screen.h"

namespace show {

SetupScreen setupScreen;

const char* const kTitleLine = "A raytraced show by Corvanthelix";

namespace {

namespace colour {
constexpr uint8_t kBlack = 0, kBlue = 1, kRed = 4, kLightGrey = 7, kLightBlue = 9, kYellow = 14, kWhite = 15;
}

constexpr char kLineChar = '\xC4';
constexpr int kHeaderLineWidth = 79;
constexpr int kWipeLines = 20;
constexpr uint32_t kWipeStepMs = 20;
constexpr int kFirstBodyRow = 5;
constexpr int kPromptRow = 24;
constexpr int kClearWidth = 78;
constexpr int kMenuColumn = 30;
constexpr int kNoteColumn = 40;
constexpr uint16_t kMaxAnimSpeed = 20;

constexpr char kKeyEnter = 13;
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50;

enum Item : uint8_t { kRunDemo = 1, kChangeSpeed = 2, kChangeSounds = 3, kSaveConfig = 4 };
constexpr const char* kItems[] = {"      Run  Demo      ", "  Change Anim Speed  ", "    Change Sounds    ",
                                  "     Save Config     "};
constexpr const char* kNote[] = {"Note on the Anim Speed :", "The faster your computer/vga card, the",
                                 "higer you should make this number.", "On my 486 DX with a Trident VGA card, I",
                                 "found 10 to be a nice delay."};
// 0xF3 is the code page 437 "less than or equal" sign.
constexpr std::string_view kSpeedPrompt = "New anim speed  ( 0 \xF3 speed \xF3 20 ) : ";
constexpr std::string_view kSpeedTooHigh =
    "Speed must by 20 or less ! The faster your compiter/VGA, the higher the no. !!";
static_assert(kSpeedPrompt.size() == 37);
static_assert(kSpeedTooHigh.size() == 78);

void drawHeader() {
    pc::Crt& con = crt();
    hideCursor();
    // Chosen here rather than inherited from the DOS prompt, so the screen always
    // clears to black.
    con.textColor(colour::kLightGrey);
    con.textBackground(colour::kBlack);
    con.clrScr();
    const std::string line(kHeaderLineWidth, kLineChar);
    con.textColor(colour::kRed);
    con.gotoXY(1, 1);
    con.write(line);
    con.textColor(colour::kWhite);
    con.gotoXY(37, 2);
    con.write("Lumorix");
    con.gotoXY(24, 3);
    con.write(kTitleLine);
    con.textColor(colour::kRed);
    con.gotoXY(1, 4);
    con.write(line);
}

void drawItem(uint8_t item, uint8_t text, uint8_t background) {
    pc::Crt& con = crt();
    con.textColor(text);
    con.textBackground(background);
    con.gotoXY(kMenuColumn, 13 + item);
    con.write(kItems[item - 1]);
}

void label(int row, std::string_view text) {
    pc::Crt& con = crt();
    con.gotoXY(1, row);
    con.textColor(colour::kYellow);
    con.write(text);
    con.textColor(colour::kWhite);
}

void menuPass() {
    pc::Crt& con = crt();
    // Wipe everything below the header downward, a line at a time.
    con.gotoXY(1, kFirstBodyRow);
    con.textBackground(colour::kBlack);
    for (int i = 0; i < kWipeLines; ++i) {
        con.delay(kWipeStepMs);
        con.insLine();
    }

    con.textColor(colour::kLightGrey);
    con.gotoXY(30, 6);
    con.write("Current Configuration");

    label(8, "Anim Speed  : ");
    con.writeNumber(config.animSpeed);
    label(9, "Music       : ");
    if (config.musicByte == 0) {
        con.write("Off");
    } else {
        con.write("On");
        label(10, "BasePort    : ");
        con.write(hexWord(config.basePort) + "h");
        label(11, "IRQ for DMA : ");
        con.writeNumber(config.irq);
    }

    con.textColor(colour::kWhite);
    for (int i = 0; i < 5; ++i) {
        con.gotoXY(kNoteColumn, 8 + i);
        con.write(kNote[i]);
    }
    for (uint8_t item = 1; item <= 4; ++item) drawItem(item, colour::kWhite, colour::kBlack);
    setupScreen.selectedItem = 1;
    setupScreen.previousItem = 1;
}

// Moves the highlight with Up and Down until Enter chooses the item.
void menuLoop() {
    pc::Crt& con = crt();
    for (;;) {
        drawItem(setupScreen.previousItem, colour::kWhite, colour::kBlack);
        drawItem(setupScreen.selectedItem, colour::kLightBlue, colour::kBlue);
        char key = con.readKey();
        if (key == kKeyEnter) return;
        if (key != 0 || !con.keyPressed()) continue;
        uint8_t scan = uint8_t(con.readKey());
        if (scan == kScanUp && setupScreen.selectedItem > 1) {
            setupScreen.previousItem = setupScreen.selectedItem;
            --setupScreen.selectedItem;
        } else if (scan == kScanDown && setupScreen.selectedItem < 4) {
            setupScreen.previousItem = setupScreen.selectedItem;
            ++setupScreen.selectedItem;
        }
    }
}

void clearPromptRow() {
    pc::Crt& con = crt();
    con.gotoXY(1, kPromptRow);
    con.writeLn(std::string(kClearWidth, ' '));
}

void changeAnimSpeed() {
    pc::Crt& con = crt();
    for (;;) {
        con.gotoXY(1, kPromptRow);
        con.textColor(colour::kLightGrey);
        con.textBackground(colour::kBlack);
        con.write(kSpeedPrompt);
        con.textColor(colour::kYellow);
        config.animSpeed = uint16_t(readNumber());
        clearPromptRow();
        // Unsigned, so every negative entry is too high as well.
        if (config.animSpeed <= kMaxAnimSpeed) return;
        con.gotoXY(1, 1);
        con.writeChar(7);
        con.gotoXY(1, kPromptRow);
        con.textColor(colour::kRed);
        con.writeLn(kSpeedTooHigh);
        // Any key, discarded whole: an extended key's scan code must not end up in
        // the next entry.
        if (con.readKey() == 0 && con.keyPressed()) con.readKey();
        clearPromptRow();
    }
}

}  // namespace

std::string hexWord(uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i) {
        text[size_t(i)] = kDigits[value & 0xF];
        value = uint16_t(value >> 4);
    }
    return text;
}

void hideCursor() {
    pc::Registers r;
    r.setAh(0x01);
    r.cx = 0x2020;  // start and end line 20h: no cursor
    machine().interrupt(0x10, r);
}

void runSetupScreen() {
    drawHeader();
    for (;;) {
        menuPass();
        menuLoop();
        switch (setupScreen.selectedItem) {
            case kRunDemo: return;
            case kChangeSpeed: changeAnimSpeed(); break;
            case kChangeSounds: changeSounds(); break;
            case kSaveConfig: saveConfig(); break;
            default: break;
        }
    }
}

void resetSetupScreen() { setupScreen = {}; }

}  // namespace show

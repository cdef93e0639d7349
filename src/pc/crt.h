// The program's text console on the 80x25 colour text screen.
//
// Functions: clear the screen, text colour (0-15, 16 and above blink) and
// background (0-7), cursor placement (column and row from 1), write text, a
// character or an unsigned number, end a line, insert a line at the cursor,
// delay in milliseconds, read a key (an extended key reads as 0, then its scan
// code), tell whether a key waits, read a line with echo and Backspace editing,
// and the bell (character 7). In text mode output goes straight into the text
// buffer at B8000h and scrolls at the bottom row; in a graphics mode it goes
// through the video BIOS's teletype output (INT 10h AH=0Eh), which draws it, in
// the text colour (the run-time error message, written as DOS writes it, in
// colour 7). Clearing and inserting lines work on the text buffer only. Ctrl-Break sets a flag through INT 1Bh;
// the next key read or screen write then empties the keyboard buffer, writes
// "^C", ends the line and ends the program with exit code 255.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/traps.h"
#include "pc/vector_hook.h"

namespace pc {

class Machine;

class Crt {
public:
    static constexpr int kColumns = 80, kRows = 25;
    static constexpr size_t kMaxLine = 127;

    explicit Crt(Machine& machine);
    ~Crt();
    Crt(const Crt&) = delete;
    Crt& operator=(const Crt&) = delete;

    void clrScr();
    void textColor(uint8_t colour);
    void textBackground(uint8_t colour);
    uint8_t textAttr() const { return attr_; }
    void setTextAttr(uint8_t attr) { attr_ = attr; }
    void gotoXY(int column, int row);
    int whereX() const;
    int whereY() const;
    void write(std::string_view text);
    void writeChar(char c);
    void writeNumber(uint32_t value);
    void writeLn(std::string_view text = {});
    // A line written as DOS writes it, at the cursor but without the Ctrl-Break
    // check (the run-time error message).
    void writeLnUnchecked(std::string_view text);
    void insLine();
    void delay(uint32_t ms);
    char readKey();
    bool keyPressed();
    std::string readLn();

    uint64_t bellCount() const { return bells_; }
    // Ctrl-Break seen but not yet acted on.
    bool breakPending() const { return break_; }

private:
    void checkBreak();
    static constexpr uint8_t kDosColour = 0x07;
    void put(char c);
    void put(char c, uint8_t attr);
    void scrollUp();
    void lineFeed();
    void syncCursor();
    void loadCursor();

    Machine& m_;
    uint8_t attr_ = 0x07;
    int col_ = 0, row_ = 0;  // 0-based
    int pendingScan_ = -1;
    bool break_ = false;
    uint64_t bells_ = 0;
    VectorHook int1b_;
};

}  // namespace pc

/*
 * Ends the run with a numbered message in text mode, a wait for one key and a warm restart of the
 * machine. The caller passes only the code; the text comes from the message table, and the number
 * behind an XMS error from the state the XMS client keeps. The keyboard vector has to go back
 * before the key is read, and the restart marks have to be written before the jump.
 */
#include "show/base/fatal.h"

#include "show/base/machine_access.h"
#include "show/base/skip_keys.h"
#include "show/base/vga_access.h"
#include "show/base/xms_client.h"
#include "pc/ports_and_modes.h"

namespace show {

const char* fatalMessage(uint8_t code) {
    switch (code) {
        case 1: return "Not enough RAM. (try removing some TSR programs) ";
        case 2: return "Bad or missing data file";
        case 3: return "CT-VOICE driver not found";
        case 4: return "Invalid CT-VOICE driver";
        case 5: return "SB card failure";
        case 6: return "I/O read/write failure (wrong base port ?)";
        case 7: return "interrupt for DMA failure (wrong IRQ line ?)";
        case 9: return "No VGA found";
        case 10: return "Unexpected error";
        case 11: return "Not enough extended (XMS) memory. (1 meg free XMS required)";
        case 12: return "No extended memory manager found. (try HIMEM.SYS, or QEMM386 [NOT EMM386 !!!])";
        case 13: return "XMS Error : ";
        case 14: return "Free extended memory block not large enough.";
        case 15: return "Lumorix needs at least a 286 to run.";
        case 16: return "BLASTER environment string not found.";
        case 17: return "Illegal field in BLASTER environment string.";
        default: return nullptr;
    }
}

void fatalError(uint8_t code) {
    pc::Machine& m = machine();
    pc::Crt& con = m.crt();
    setVideoMode(pc::videoMode::kText);
    con.writeChar(7);
    con.write("Error (");
    con.writeNumber(code);
    con.write("): ");
    if (const char* msg = fatalMessage(code)) {
        con.write(msg);
        // The number is the one left by the last XMS operation, and the next operation clears it,
        // so an XMS error must be reported before the driver is used again.
        if (code == fatal::kXmsError) con.writeNumber(xmsClient.xmsLastError);
        con.writeLn();
    }
    con.writeLn("Unable to free all allocated memory and/or drivers.");
    con.writeLn("Press any key to (automatically) reboot your computer ...");
    // With the show's keyboard handler in place no key would reach the console:
    // give the keyboard back to the BIOS for this one key.
    releaseKeyboardForConsole();
    con.readKey();
    con.writeLn("Rebooting... bye !");
    // With 1234h in this word the BIOS takes the restart as a warm one and skips its memory test.
    m.memory().write16(pc::FarPtr{pc::layout::kBiosDataSeg, pc::layout::kBdaWarmBoot}, 0x1234);
    // The code goes to the diagnostic port, where the restart can report it.
    m.io().out8(pc::port::kDiagnostic, code);
    // FFFF:0000 is the processor's reset entry in the BIOS, so control does not come back to the
    // caller.
    m.jump(pc::FarPtr{0xFFFF, 0x0000});
}

}  // namespace show

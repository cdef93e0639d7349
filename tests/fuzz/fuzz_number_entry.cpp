// Number entry: the input is a line typed at the setup screen's prompt. The
// first word is the number: decimal or $ and hexadecimal, with a sign, inside
// the signed 32-bit range, or the run-time error stop 106. A number taken must
// read back the same when written in decimal.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_machine.h"
#include "show/setup/setup_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256) return 0;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    fuzz::nextInput();
    bool taken = false;
    int32_t value = 0;
    fuzz::runGuarded([&] {
        value = show::numberInLine(line);
        taken = true;
    });
    if (!taken) return 0;
    // The same number in decimal is taken too, and gives the same value.
    std::string decimal = std::to_string(value);
    int32_t again = 0;
    bool retaken = false;
    fuzz::runGuarded([&] {
        again = show::numberInLine(decimal);
        retaken = true;
    });
    if (!retaken || again != value) fuzz::disagree();
    return 0;
}

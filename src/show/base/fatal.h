// The fatal error screen: a numbered message, one key press, a warm restart.
#pragma once
#include <cstdint>

namespace show {

namespace fatal {
inline constexpr uint8_t kNotEnoughRam = 1, kBadDatafile = 2, kDriverNotFound = 3, kInvalidDriver = 4, kCardFailure = 5,
                         kIoFailure = 6, kDmaIrqFailure = 7, kNoVga = 9, kUnexpected = 10, kNotEnoughXms = 11,
                         kNoXmsManager = 12, kXmsError = 13, kXmsBlockTooSmall = 14, kNeeds286 = 15, kNoBlaster = 16,
                         kBadBlaster = 17;
}

// The message of a code, or nullptr for a code without one (8, and anything
// outside 1..17). Code 13's message is followed by the XMS error number.
const char* fatalMessage(uint8_t code);

[[noreturn]] void fatalError(uint8_t code);

}  // namespace show

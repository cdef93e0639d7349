// Number entry from the keyboard, as the runtime's integer read does it: blanks
// (codes up to 32) are skipped, across as many lines as it takes; the next
// characters up to a blank, at most 32 of them, are the number; the rest of the
// line is dropped, a longer word's characters after its 32nd included. A number
// is an optional sign and either decimal digits or "$" and hexadecimal digits
// (either case), inside the signed 32-bit range. Anything else ends the program
// with run-time error 106.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "show/base/machine_access.h"
#include "show/setup/setup_screen.h"

namespace show {

namespace {

constexpr size_t kMaxNumberChars = 32;
constexpr uint16_t kNumberSite = 0x1300;  // code location the error stop reports

[[noreturn]] void invalidNumber() {
    machine().runtimeError(pc::runtimeErrorCode::kInvalidNumeric, pc::FarPtr{pc::layout::kProgramCodeSeg, kNumberSite});
}

bool isBlank(char c) { return uint8_t(c) <= 32; }

int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v;
}

int32_t parseNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) invalidNumber();
    // The magnitude may reach 2^31 only for a negative number.
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int d = digitValue(text[i], base);
        if (d < 0) invalidNumber();
        magnitude = magnitude * uint64_t(base) + uint64_t(d);
        if (magnitude > limit) invalidNumber();
    }
    int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return int32_t(value);
}

}  // namespace

int32_t readNumber() {
    pc::Crt& con = crt();
    for (;;) {
        std::string line = con.readLn();
        if (!std::all_of(line.begin(), line.end(), isBlank)) return numberInLine(line);
    }
}

int32_t numberInLine(std::string_view line) {
    size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !isBlank(line[end]) && end - start < kMaxNumberChars) ++end;
    return parseNumber(line.substr(start, end - start));
}

}  // namespace show

// The datafile container, as the show reads it and the studio writes it: a
// 40-byte signature, a one-byte chunk count, a table of 16-bit chunk sizes
// (little-endian) and the chunks end to end. Headers only, so that the show and
// the studio share the format without either linking the other.
#pragma once
#include <cstdint>

namespace formats {

// "Corvanthelix Datafile V1.0" and 14 spaces.
inline constexpr char kDatafileSignature[] = "Corvanthelix Datafile V1.0              ";
inline constexpr uint16_t kSignatureBytes = 40;
static_assert(sizeof kDatafileSignature == kSignatureBytes + 1);

// The room of the show's size table: a datafile holds at most 200 chunks.
inline constexpr uint16_t kMaxChunks = 200;

}  // namespace formats

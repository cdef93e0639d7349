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
// The most of a datafile the show can read: the signature, the count, a full
// size table and 200 chunks of 65535 bytes (13,107,441 bytes); bytes after the
// last chunk are never read. The page refuses a larger file before fetching it.
inline constexpr uint32_t kMaxChunkBytes = 65535;
inline constexpr uint32_t kMaxDatafileBytes = kSignatureBytes + 1 + 2 * kMaxChunks + kMaxChunks * kMaxChunkBytes;
static_assert(kMaxDatafileBytes == 13107441);

}  // namespace formats

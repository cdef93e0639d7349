// Files a program reads as a source or a setting (a score, a MIDI file, the
// font settings, a PNG, lumorix.conf ...): each must be a regular file (or a
// link to one) of at most the size its reader allows. A FIFO, a device or a
// folder is refused before a byte is read, so that nothing waits for a writer
// that never comes and nothing reads without end (/dev/zero); the file is opened
// without blocking and looked at through the descriptor that reads it. Messages
// name the file as it was given:
//   "music/x.score is a FIFO, not a file"
//   "music/x.score is larger than 1 MB"
//   "cannot read music/x.score: No such file or directory"
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace util {

// Why a file of these modes (st_mode) is not a regular file: "a folder", "a
// device", "a FIFO", "a socket"; nothing for a regular file.
const char* notARegularFile(unsigned mode);

// "64 KB", "1 MB", "16 MB": a limit as messages and documents give it.
std::string sizeText(uint64_t bytes);

// What a reader takes: a regular file only, or also a stream (a pipe, a FIFO,
// a terminal: read to its end or to the limit, as a key script may be; a
// folder is still refused).
enum class Accept { kFile, kStreamToo };

// The whole file, if it is a regular file of at most `maxBytes`.
bool readSourceFile(const std::string& path, uint64_t maxBytes, std::string& text, std::string& error,
                    Accept accept = Accept::kFile);
bool readSourceFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error,
                    Accept accept = Accept::kFile);

// For a file that a library opens by its name: the same checks, without the
// read (the library's own reads may still fail).
bool checkSourceFile(const std::string& path, uint64_t maxBytes, std::string& error);

}  // namespace util

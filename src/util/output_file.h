// Files written whole, for every program of the project: an output appears
// complete or not at all, and never replaces what is not a file.
//
// What an output's path may name:
//   nothing yet           a new file, made with the modes any new file gets
//   a regular file        replaced whole, keeping its modes; refused when it is
//                         read-only
//   a link                followed to the file it names, which is replaced (the
//                         link stays, as cp does it); a link to nothing or a
//                         loop of links is refused
//   anything else         refused before a byte is written: a folder, a device,
//                         a FIFO, a socket
// The bytes go to a part file beside the target (.NAME.part-PID-XXXXXX, see
// part_files.h: registered, so that a signal's end removes it, and swept away
// by a later run when a killed one left it); commit()
// flushes and syncs it, renames it over the target and syncs the folder (or,
// for many files at once, leaves the syncing to one syncFolder() at the end). Every
// message names the file as it was given, with the reason ("cannot write
// out.wav: No space left on device", "out.wav is a FIFO, not a file").
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "util/part_files.h"

namespace util {

class OutputFile {
public:
    // A caller's own refusal: given the file that would be written (the path as
    // given, or where its links lead), the reason to refuse it ("PATH: REASON"),
    // or nothing.
    using Guard = std::function<std::string(const std::string& target)>;

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // When the bytes are made to last: at commit(), or by the caller's
    // syncFolder() once all its files are in place (captures: thousands of
    // files, where a sync each would cost more than writing them).
    enum class Sync { kAtCommit, kByCaller };

    // Starts the file; false, with the message in `error`, when the path may not
    // be written or its folder takes no new file.
    bool open(const std::string& path, std::string& error, const Guard& guard = {}, Sync sync = Sync::kAtCommit);
    bool isOpen() const { return fp_ != nullptr; }
    // The path as given to open().
    const std::string& path() const { return path_; }
    // The part file the bytes go to until commit(): for a writer of its own
    // (the recorder's library) that writes the file by its name instead of
    // through write(); commit() then syncs and places what it wrote.
    const std::string& partFile() const { return temporary_; }

    // Writes are buffered; the first that fails is kept, and the file then takes
    // no more.
    void write(const void* data, size_t size);
    void print(const char* text) { write(text, std::char_traits<char>::length(text)); }
    // Back to a byte offset, to fill in a header written before its sizes.
    void seek(long offset);
    // A write (or seek) has failed; failure() says what, and commit() will.
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }

    // Flushes, syncs and closes the file and puts it in place. False when
    // anything could not be written; `error` then says what, and the target is
    // as it was.
    bool commit(std::string& error);
    // Closes the file and removes it; the target is as it was.
    void discard();

private:
    void fail(const char* what = nullptr);

    // Bytes written, and how many of them have been sent to the disk early.
    static constexpr uint64_t kWriteBehindBytes = uint64_t(1) << 20;
    uint64_t written_ = 0, behind_ = 0;
    std::FILE* fp_ = nullptr;
    std::string path_, target_, temporary_, failure_;
    RegisteredPart part_;
    Sync sync_ = Sync::kAtCommit;
};

// Makes what was written to a folder's files last: the folder's file system is
// synced, then the folder itself. False, with the message, when that fails.
bool syncFolder(const std::string& folder, std::string& error);

// A whole file at once, through OutputFile.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace util

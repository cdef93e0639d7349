// Part files: what a program writes beside a file until the file is whole
// (util::OutputFile, the recorder, the DOS layer's saves), and the folders a
// build works in for a while. Their names say whose they are:
//
//   .STEM.part-PID-UNIQUE
//
// STEM is the target's name, cut (at a character's boundary) where the part's
// name would be longer than a folder entry may be, so that every target name up
// to 255 bytes has its part; PID is the process that writes it; UNIQUE is letters
// and digits that make the name its own.
//
// A writer removes its part file when the file is put in place or dropped, and
// when the program stops for a signal (stop_signals.h: the parts registered
// here are removed even at the last moment). A part that nobody removed (its
// program was killed) is stale once the process its name gives no longer runs,
// or once it has not changed for a day (a process of that number may be another
// one by now): sweepStaleParts removes those of a folder.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// The longest name a folder entry may have.
inline constexpr size_t kMaxNameBytes = 255;
// A stale part of a running process is one this old.
inline constexpr long kStalePartSeconds = 24 * 60 * 60;

// The folder a path's file is in, where its part goes: "." for a bare name,
// "/" for a name at the root.
std::string folderOf(const std::string& path);
// The name of a part for the file named `targetName` (one name, no folder), of
// this process, ending in `unique` (for mkstemp and mkdtemp: "XXXXXX").
std::string partName(std::string_view targetName, std::string_view unique = "XXXXXX");
// A part for the file at `target` (a path): in the same folder.
std::string partPath(const std::string& target, std::string_view unique = "XXXXXX");
// The process a part's name gives, or nothing when the name is not a part's.
std::optional<long> partProcess(std::string_view name);

// Removes the stale parts (files and folders) of `folder`, the first time a
// process asks for that folder; later calls for it do nothing. Never follows a
// link, never fails (what cannot be removed stays).
void sweepStaleParts(const std::string& folder);

// Parts to remove when a signal ends the program (see stop_signals.h): a
// registration holds the path from the part's making until it is put in place
// or dropped. Up to kRegisteredParts at once; a part beyond that is still
// removed by its writer and by a later sweep.
inline constexpr size_t kRegisteredParts = 64;
class RegisteredPart {
public:
    RegisteredPart() = default;
    explicit RegisteredPart(const std::string& path) { hold(path); }
    ~RegisteredPart() { release(); }
    RegisteredPart(const RegisteredPart&) = delete;
    RegisteredPart& operator=(const RegisteredPart&) = delete;
    void hold(const std::string& path);
    // The part is no longer this program's to remove (it is in place, or gone).
    void release();

private:
    int slot_ = -1;
};

// Removes every registered part. Safe in a signal handler.
void removeRegisteredParts();

}  // namespace util

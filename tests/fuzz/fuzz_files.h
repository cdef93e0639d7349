// What every fuzz target may use: a folder of its own for the files an input is
// written to (in memory where the system has /dev/shm), and a finding that no
// sanitizer would report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// The target's own folder, removed when the process ends.
const std::filesystem::path& workDir();
// Writes an input (or part of one) as a file of the work folder.
void writeWorkFile(const std::string& name, const uint8_t* data, size_t size);

// A finding that a sanitizer would not report: stop here.
[[noreturn]] inline void disagree() { __builtin_trap(); }

}  // namespace fuzz

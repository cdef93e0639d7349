// Running part of a test in a child process: under a file-size limit, or with a
// small filesystem of its own, so that writes fail as they do on a full disk.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace support {

struct ChildReport {
    bool skipped = false;  // this system cannot make the child's setting; `text` says why
    std::string text;      // what the body gave back
};

// Runs `body` in a child process whose files may grow to at most `bytes` (RLIMIT_FSIZE,
// with SIGXFSZ ignored, so that a write past the limit fails with EFBIG and
// programs the child starts inherit the limit). Pipes are not limited.
ChildReport withFileSizeLimit(uint64_t bytes, const std::function<std::string()>& body);

// Runs `body` in a child process that has `folder` as a tmpfs of its own
// (`options` as mount(8) takes them: "size=16k", ...), `readOnly` or not. No
// root is needed: the child enters a user and mount namespace of its own; where
// the system allows neither, the report is skipped with the reason. Programs the
// child starts see the same filesystem; the parent never does.
ChildReport onSmallFilesystem(const std::filesystem::path& folder, const std::string& options, bool readOnly,
                              const std::function<std::string(const std::filesystem::path&)>& body);

// Fills the filesystem of `folder` until a write fails (a file `name` there).
void fillFilesystem(const std::filesystem::path& folder, const std::string& name = "filler");

// Runs a program (no shell) with standard input from /dev/null; gives its exit
// status (-1 when it did not exit) and what it wrote to standard output and
// standard error.
struct ProgramResult {
    int status = -1;
    std::string out, err;
};
ProgramResult runProgram(const std::vector<std::string>& argv);

}  // namespace support

// Running part of a test in a child process: under a file-size limit, or with a
// small filesystem of its own, so that writes fail as they do on a full disk.
#pragma once
#include <sys/types.h>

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

// Runs `body` in a child process whose files may grow to at most `bytes`
// (RLIMIT_FSIZE; programs the child starts inherit the limit). With SIGXFSZ
// ignored (the default here) a write past the limit fails with EFBIG; left as
// a shell leaves it, the signal kills a program that does not ignore it
// itself, as under prlimit(1). Pipes are not limited.
enum class SizeSignal { kIgnored, kDefault };
ChildReport withFileSizeLimit(uint64_t bytes, const std::function<std::string()>& body,
                              SizeSignal sizeSignal = SizeSignal::kIgnored);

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
// status (-1 when it did not exit; a program a signal ended has 128 + the
// signal, as a shell reports it) and what it wrote to standard output and
// standard error. A program still running after `timeoutSeconds` is killed
// (status -1, `timedOut`), so that a program that hangs fails its test.
struct ProgramResult {
    int status = -1;
    bool timedOut = false;
    std::string out, err;
    long maxRssKb = 0;  // the program's peak resident memory
};
ProgramResult runProgram(const std::vector<std::string>& argv, double timeoutSeconds = 600);

// A program running beside the test, to be signalled while it runs.
class RunningProgram {
public:
    // Started as runProgram starts it. With `errBytes`, its standard error is
    // read up to that many bytes and then closed, as `2>&1 | head -c N` does.
    explicit RunningProgram(const std::vector<std::string>& argv, size_t errBytes = SIZE_MAX);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    pid_t pid() const { return pid_; }
    // Waits for the end, as runProgram does.
    ProgramResult wait(double timeoutSeconds = 600);

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    size_t errBytes_;
    bool waited_ = false;
};

// Waits (at most `seconds`) until `ready` answers true, looking every few
// milliseconds; its last answer.
bool waitFor(const std::function<bool()>& ready, double seconds = 60);

}  // namespace support

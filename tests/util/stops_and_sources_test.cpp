// What the programs share for stopping cleanly and reading their sources: the
// names of part files and what counts as one, the stop signals, the reading
// of a source with its limit, and how bad input is quoted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "util/parse.h"
#include "util/part_files.h"
#include "util/source_file.h"
#include "util/stop_signals.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Scratch;

// A part's name: ".STEM.part-PID-XXXXXX".
std::string partOf(const std::string& stem) {
    std::string name = ".";
    name.append(stem).append(".part-").append(std::to_string(::getpid())).append("-XXXXXX");
    return name;
}

TEST(PartFiles, EveryTargetNameHasAPartWithinTheNameLimit) {
    struct Case {
        std::string target;
        std::string part;
    };
    const std::string e = "\xC3\xA9";  // two bytes, one letter
    const std::string n232(232, 'n'), n233(233, 'n');
    const Case cases[] = {
        {"a.wav", partOf("a.wav")},
        {std::string(200, 'n'), partOf(std::string(200, 'n'))},
        // Cut to 234 bytes (255, less the dot and ".part-", seven digits for the
        // process, "-" and six letters), at a letter's boundary.
        {std::string(255, 'n'), partOf(std::string(234, 'n'))},
        {n233 + e + "x", partOf(n233)},
        {n232 + e + "x", partOf(n232 + e)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.size());
        std::string part = util::partName(c.target);
        EXPECT_EQ(part, c.part);
        EXPECT_LE(part.size(), util::kMaxNameBytes);
        EXPECT_EQ(util::partProcess(part), ::getpid());
    }
    EXPECT_EQ(util::partPath("/out/a.wav"), "/out/" + partOf("a.wav"));
    EXPECT_EQ(util::partPath("a.wav"), partOf("a.wav"));
}

TEST(PartFiles, OnlyThePartsOfTheProgramsNamingCount) {
    const std::pair<const char*, long> parts[] = {
        {".a.wav.part-123-Ab3xYz", 123},
        {".LUMORIX.CFG.part-4194304-17", 4194304},  // the DOS layer's saves
        {".x.part-1.part-77-q", 77},                // the last mark counts
    };
    for (auto [name, pid] : parts) EXPECT_EQ(util::partProcess(name), pid) << name;
    const char* others[] = {
        "a.wav.part-123-Ab3xYz",   // not hidden
        ".a.wav.part-123",         // no unique letters
        ".a.wav.part--Ab3x",       // no process
        ".a.wav.part-12345678-a",  // more digits than a process has
        ".a.wav.part-12a-b",      ".a.wav.part-1-a.b", ".part-1-a", "notes.txt", ".", "",
    };
    for (const char* name : others) EXPECT_FALSE(util::partProcess(name)) << name;
}

TEST(Excerpt, QuotesShortAndNeverPassesAnEscapeToTheTerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\x1b[2J", "\\x1B[2J"},
        {"tab\there", "tab\\x09here"},
        {"back\\slash", "back\\x5Cslash"},
        {"del\x7f", "del\\x7F"},
        {"caf\xC3\xA9 \xE2\x80\x9C\xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x80\x9C\xF0\x9F\x8E\xB5"},  // UTF-8 as itself
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},                    // a C1 control (CSI), even as UTF-8
        {"\xFF\xFE", "\\xFF\\xFE"},           // not UTF-8
        {"\xC0\xAF", "\\xC0\\xAF"},           // an overlong slash
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"\xE2\x80", "\\xE2\\x80"},           // cut short
        // 40 characters, the letters of two bytes counted once.
        {std::string(50, 'x'), std::string(40, 'x') + "... (50 bytes)"},
        {[] {
             std::string s;
             for (int i = 0; i < 45; ++i) s += "\xC3\xA9";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\xC3\xA9";
             return s + "... (90 bytes)";
         }()},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(util::excerpt(text), shown) << util::excerpt(text);
}

TEST(SourceFile, OnlyARegularFileWithinItsLimitIsRead) {
    Scratch dir;
    std::ofstream(dir / "small") << "twelve bytes";
    fs::create_directories(dir / "folder");
    ::mkfifo((dir / "fifo").c_str(), 0644);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink("small", dir / "link");
    struct Case {
        const char* name;
        util::Accept accept;
        const char* says;  // nothing: read
    };
    const Case cases[] = {
        {"small", util::Accept::kFile, nullptr},
        {"link", util::Accept::kFile, nullptr},
        {"folder", util::Accept::kFile, "is a folder, not a file"},
        {"folder", util::Accept::kStreamToo, "is a folder, not a file"},
        {"fifo", util::Accept::kFile, "is a FIFO, not a file"},  // without waiting for a writer
        {"zero", util::Accept::kFile, "is a device, not a file"},
        {"zero", util::Accept::kStreamToo, "is larger than 64 bytes"},  // read to the limit, no further
        {"missing", util::Accept::kFile, "cannot read "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.accept == util::Accept::kFile ? "" : ", streams too"));
        std::string text, error;
        bool read = util::readSourceFile((dir / c.name).string(), 64, text, error, c.accept);
        EXPECT_EQ(read, c.says == nullptr) << error;
        if (c.says) EXPECT_NE(error.find(c.says), std::string::npos) << error;
        else EXPECT_EQ(text, "twelve bytes");
    }
    std::string text, error;
    EXPECT_FALSE(util::readSourceFile((dir / "small").string(), 11, text, error));
    EXPECT_EQ(error, (dir / "small").string() + " is larger than 11 bytes");
    EXPECT_EQ(util::sizeText(64 << 10), "64 KB");
    EXPECT_EQ(util::sizeText(16 << 20), "16 MB");
}

// What a signal does to a program holding a StopSignals, in a child process:
// the child writes what it saw to a pipe and its end tells the rest.
struct SignalledChild {
    int status = 0;      // as waitpid gives it
    std::string report;  // what the child wrote
    bool partLeft = false;
};

SignalledChild signalled(util::StopSignals::Mode mode, const std::vector<int>& signals) {
    Scratch dir;
    const fs::path part = dir / ".out.part-1-x";
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        util::StopSignals stop(mode);
        std::ofstream(part) << "half";
        util::RegisteredPart registered(part.string());
        for (int s : signals) {
            ::raise(s);
            std::string seen = std::to_string(util::StopSignals::received()) + " ";
            (void)!::write(fds[1], seen.data(), seen.size());
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    SignalledChild out;
    char text[256];
    for (ssize_t n; (n = ::read(fds[0], text, sizeof text)) > 0;) out.report.append(text, size_t(n));
    ::close(fds[0]);
    ::waitpid(child, &out.status, 0);
    out.partLeft = fs::exists(part);
    return out;
}

TEST(StopSignals, TheFirstIsNotedAndASecondEndsTheProgramLeavingNoPart) {
    using Mode = util::StopSignals::Mode;
    // Noted: the program goes on and ends its own way.
    SignalledChild noted = signalled(Mode::kNote, {SIGTERM});
    EXPECT_TRUE(WIFEXITED(noted.status));
    EXPECT_EQ(noted.report, std::to_string(SIGTERM) + " ");
    // Every write to a broken pipe raises SIGPIPE again: it never insists.
    SignalledChild pipes = signalled(Mode::kNote, {SIGPIPE, SIGPIPE, SIGPIPE});
    EXPECT_TRUE(WIFEXITED(pipes.status));
    EXPECT_EQ(pipes.report, "13 13 13 ");
    // A second signal insists: the registered part goes, and the signal ends it.
    SignalledChild twice = signalled(Mode::kNote, {SIGINT, SIGHUP});
    ASSERT_TRUE(WIFSIGNALED(twice.status));
    EXPECT_EQ(WTERMSIG(twice.status), SIGHUP);
    EXPECT_EQ(twice.report, std::to_string(SIGINT) + " ");
    EXPECT_FALSE(twice.partLeft);
    // Leaving: at once.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SignalledChild left = signalled(Mode::kLeave, {s});
        ASSERT_TRUE(WIFSIGNALED(left.status)) << s;
        EXPECT_EQ(WTERMSIG(left.status), s);
        EXPECT_EQ(left.report, "");
        EXPECT_FALSE(left.partLeft) << s;
    }
    // What the program was started with ignored (nohup) stays ignored.
    {
        struct sigaction ignore {
        }, before{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGHUP, &ignore, &before);
        SignalledChild nohup = signalled(Mode::kLeave, {SIGHUP});
        ::sigaction(SIGHUP, &before, nullptr);
        EXPECT_TRUE(WIFEXITED(nohup.status));
        EXPECT_EQ(nohup.report, "0 ");
        EXPECT_TRUE(nohup.partLeft);
    }
    EXPECT_EQ(util::StopSignals::status(SIGTERM), 143);
    EXPECT_EQ(util::StopSignals::name(SIGHUP), "SIGHUP");
}

}  // namespace

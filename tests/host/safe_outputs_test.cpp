// Nothing lost, nothing outside, as a user meets it: `lumorix` runs on files
// that are not files, on full and read-only disks and under a file-size limit,
// in a show folder with links that lead out of it, and with bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using support::le32;
using support::ProgramResult;
using support::slurp;

// The path comes from the build tree, so the tests start the real program as a child and judge it
// by exit status, output and the files it leaves.
const std::string kLumorix = std::string(LUMORIX_BINARY_DIR) + "/src/host/lumorix";

// Counts newline characters, so a message without a final newline comes out as 0 lines. The tests
// for "one line" therefore also require that the line is ended.
size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Gives a test its own folder tree, with the show's files in one part and a mount point in
// another, so that runs cannot meet files of another test.
class SafeOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and the counter keeps tests within
        // one process apart.
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("lumorix-safe-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A process id can come round again, so a tree left by an earlier process of the same
        // number is cleared before the folders are made.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "show");
        fs::create_directories(dir_ / "disk");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form does not throw on a filesystem error, so a tree that cannot be
        // removed does not turn into a test failure here.
        fs::remove_all(dir_, ec);
    }
    fs::path show() const { return dir_ / "show"; }
    // A mount point for a small filesystem of the test's own.
    fs::path disk() const { return dir_ / "disk"; }

    // lumorix --headless --dir SHOW ARGS...
    static ProgramResult lumorix(const fs::path& showDir, const std::vector<std::string>& args) {
        // The fixed arguments go first and the test's own follow, so a case can add options but
        // still runs headless on the given folder.
        std::vector<std::string> argv = {kLumorix, "--headless", "--dir", showDir.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return support::runProgram(argv);
    }
    ProgramResult lumorix(const std::vector<std::string>& args) const { return lumorix(show(), args); }

    fs::path dir_;
};

// A run that shows the fatal error screen (no XMS) and waits 10 s for its key:
// frames, and sound (silence) all along.
const std::vector<std::string> kTenSeconds = {"--xms-kb", "0", "--keys", "@10:Enter"};
// Status of a run that got as far as the error screen and left it by its key. It differs from 2,
// the status expected for refused arguments, so it also proves that the arguments were taken.
constexpr int kTenSecondsStatus = 64 + 12;

// The first list is taken by value, so the shared kTenSeconds is extended in a copy and stays as
// it is for the next run.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- outputs: what they may be written over ---------------------------------

TEST_F(SafeOutputs, OutputsAreRefusedOverWhatIsNotAFileAndOverTheShowsOwnFiles) {
    // The two texts serve as markers: they are read back after all the runs to show that no output
    // went over them.
    std::ofstream(show() / "lumorix.dat") << "datafile";
    std::ofstream(show() / "Lumorix5.DAT") << "scene";
    struct Case {
        const char* what;
        // The path given to the option, made in a fresh folder (or in the show's).
        std::function<fs::path(const fs::path& fresh, const fs::path& show)> make;
        const char* says;
    };
    const Case cases[] = {
        {"a FIFO",
         [](const fs::path& d, const fs::path&) {
             ::mkfifo((d / "fifo").c_str(), 0644);
             return d / "fifo";
         },
         "is a FIFO, not a file"},
        {"a read-only file",
         [](const fs::path& d, const fs::path&) {
             std::ofstream(d / "ro") << "old";
             // The permission is taken away only after the content is written, since the file has
             // to be opened for writing first.
             fs::permissions(d / "ro", fs::perms(0444));
             return d / "ro";
         },
         "is read-only"},
        {"a link to nothing",
         [](const fs::path& d, const fs::path&) {
             // The target is relative to the link's own folder, which is emptied before the case,
             // so nothing of that name exists there.
             fs::create_symlink("nothing", d / "dangling");
             return d / "dangling";
         },
         "is a link to nothing"},
        {"the show's datafile", [](const fs::path&, const fs::path& s) { return s / "lumorix.dat"; },
         "one of the show's own files"},
        {"a scene's datafile in another case", [](const fs::path&, const fs::path& s) { return s / "LUMORIX5.dat"; },
         "one of the show's own files"},
        {"a link to the show's datafile",
         [](const fs::path& d, const fs::path& s) {
             // Neither the link's name nor its folder points to the show. The refusal can only
             // come from finding out which file the link leads to.
             fs::create_symlink(s / "lumorix.dat", d / "innocent.wav");
             return d / "innocent.wav";
         },
         "one of the show's own files"},
        {"a new LUMORIX.CFG in the show's folder", [](const fs::path&, const fs::path& s) { return s / "lumorix.cfg"; },
         "one of the show's own files"},
    };
    for (const char* option : {"--wav", "--frame-log"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(option) + " onto " + c.what);
            // The same cases run once per option. Without a fresh folder the second round would
            // find the links of the first, and create_symlink would throw.
            fs::remove_all(dir_ / "case");
            fs::create_directories(dir_ / "case");
            fs::path target = c.make(dir_ / "case", show());
            std::error_code ec;
            // symlink_status looks at the link itself, not its target. A dangling link thus counts
            // as a link, and a missing file as not found, so the comparison after the run notices
            // a target that was replaced, removed or newly created.
            auto before = fs::symlink_status(target, ec).type();
            ProgramResult r = lumorix(with(kTenSeconds, {option, target.string()}));
            // Status 2 means the option was refused before the run; a write that fails during the
            // run gives 1, as the tests further down expect.
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(fs::symlink_status(target, ec).type(), before);
        }
    }
    EXPECT_EQ(slurp(show() / "lumorix.dat"), "datafile");
    EXPECT_EQ(slurp(show() / "Lumorix5.DAT"), "scene");
    // On a filesystem that tells case apart, these names are not the files made above, so their
    // absence shows that the refused outputs were not created under their own spelling either.
    EXPECT_FALSE(fs::exists(show() / "lumorix.cfg"));
    EXPECT_FALSE(fs::exists(show() / "LUMORIX5.dat"));
    // A capture folder that is a file is no folder.
    std::ofstream(dir_ / "file") << "x";
    ProgramResult r = lumorix(with(kTenSeconds, {"--capture", (dir_ / "file").string()}));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not a folder"), std::string::npos) << r.err;
}

// --- outputs: a write that fails during the run -----------------------------

struct FailingOutput {
    const char* what;
    std::string option;   // the output that fails, on the small disk
    std::string witness;  // another output, on the big disk, that shows how long the run went on
    // Given the content of the witness file, tells whether the run ended soon after the failure. A
    // run that ignored the failure would go on for the ten seconds and leave a much longer
    // witness.
    std::function<bool(const std::string& witness)> stoppedEarly;
};

TEST_F(SafeOutputs, AFailedWriteStopsTheRunWithOneLineAndStatusOne) {
    const FailingOutput cases[] = {
        // A frame log line is about 30 bytes: the first buffer goes out after
        // about 2 s; the WAV alongside is kept, with a header for what it holds.
        {"the frame log", "--frame-log", "--wav",
         [](const std::string& wav) {
             // The size test comes first because it guards the header reads and keeps the unsigned
             // subtraction from wrapping. The sizes at offsets 40 and 4 must match the file. The
             // bound is 44100 * 2 * 3 = 264600 bytes, three seconds of 16-bit mono sound; the full
             // ten seconds would be 882000.
             return wav.size() > 44 && le32(wav, 40) == wav.size() - 44 && le32(wav, 4) == wav.size() - 8 &&
                    wav.size() - 44 < 44100 * 2 * 3;
         }},
        {"the WAV file", "--wav", "--frame-log", [](const std::string& log) { return lines(log) < 10; }},
        {"the captures", "--capture", "--frame-log", [](const std::string& log) { return lines(log) < 3; }},
    };
    for (const FailingOutput& c : cases) {
        SCOPED_TRACE(c.what);
        // The witness lies outside the mount point, so the full disk does not affect it and it can
        // be read after the small filesystem is done with.
        const fs::path out = disk() / "out", witness = dir_ / "witness";
        fs::remove_all(witness);
        support::ChildReport report = support::onSmallFilesystem(disk(), "size=64k", false, [&](const fs::path& d) {
            support::fillFilesystem(d);
            ProgramResult r = lumorix(show(), with(kTenSeconds, {c.option, out.string(), c.witness, witness.string()}));
            std::error_code ec;
            // For captures the output is a folder, which may stay behind if it is empty; a frame
            // in it, or a leftover file of the other outputs, counts as left.
            bool left = fs::exists(out, ec) && !(c.option == "--capture" && fs::is_empty(out, ec));
            // Status, leftovers and error text are joined into one string, because the report
            // hands back text; a single comparison then checks all three.
            return std::to_string(r.status) + "\n" + (left ? "left" : "nothing left") + "\n" + r.err;
        });
        if (report.skipped) GTEST_SKIP() << report.text;
        // For captures the message must name the first frame's file, not the folder, as that is
        // the write that failed.
        EXPECT_EQ(report.text, "1\nnothing left\nlumorix: cannot write " + out.string() +
                                   (c.option == "--capture" ? "/frame-00000001.png" : "") +
                                   ": No space left on device\n");
        EXPECT_TRUE(c.stoppedEarly(slurp(witness))) << slurp(witness).size() << " bytes";
    }
}

TEST_F(SafeOutputs, FileSizeLimitAndReadOnlyDiskAreReportedToo) {
    const fs::path wav = dir_ / "out.wav";
    // At 88200 bytes of sound a second, 100000 bytes are used up after about 1.1 seconds, well
    // within the ten-second run.
    support::ChildReport limited = support::withFileSizeLimit(100000, [&] {
        ProgramResult r = lumorix(with(kTenSeconds, {"--wav", wav.string()}));
        return std::to_string(r.status) + " " + r.err;
    });
    ASSERT_FALSE(limited.skipped) << limited.text;
    EXPECT_EQ(limited.text, "1 lumorix: cannot write " + wav.string() + ": File too large\n");
    // The part written before the limit was reached must be gone too.
    EXPECT_FALSE(fs::exists(wav));

    // A read-only folder takes no captures: said before the run.
    support::ChildReport ro = support::onSmallFilesystem(disk(), "size=64k", true, [&](const fs::path& d) {
        ProgramResult r = lumorix(with(kTenSeconds, {"--capture", d.string()}));
        return std::to_string(r.status) + " " + r.err;
    });
    if (ro.skipped) GTEST_SKIP() << ro.text;
    // Status 2, not 1: the folder is tried before the run starts, so no frame has to fail first.
    EXPECT_EQ(ro.text, "2 lumorix: cannot write captures to " + disk().string() + ": Read-only file system\n");
}

// --- the configuration file on a disk that takes no more --------------------

TEST_F(SafeOutputs, AFailedSaveKeepsTheOldConfigurationFile) {
    // Built from a list of bytes because it contains zeros; a string literal would be cut at the
    // first one. The comparison covers all 7 bytes.
    const std::string oldConfig = {5, 0, 1, 0x20, 2, 7, 0};
    struct Case {
        const char* what;
        bool full;      // a full disk; else a file-size limit of 3 bytes
        bool existing;  // LUMORIX.CFG is there: Save Config rewrites it
    };
    const Case cases[] = {
        {"first run, full disk", true, false},
        {"Save Config, full disk", true, true},
        {"first run, file-size limit", false, false},
        {"Save Config, file-size limit", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shared by both kinds of failure. It makes two runs in the folder and returns their
        // results and what is left there as one text.
        auto body = [&](const fs::path& folder) {
            std::string out;
            // The old file must be written before the disk is filled, and from in here, since the
            // small filesystem is only there while the body runs.
            if (c.full && c.existing) std::ofstream(folder / "LUMORIX.CFG", std::ios::binary) << oldConfig;
            if (c.full) support::fillFilesystem(folder);
            // Twice: a failed run must not leave a file that fails the next one
            // another way.
            for (int run = 0; run < 2; ++run) {
                // With a configuration file there, the keys move down three entries to Save
                // Config; without one, Enter alone leads to the first save.
                ProgramResult r = lumorix(folder, {"--keys", c.existing ? "Down,Down,Down,Enter" : "Enter"});
                bool said = r.out.find("Runtime error 101 at ") != std::string::npos;
                out += std::to_string(r.status) + (said ? " said" : " silent") + "; ";
            }
            std::error_code ec;
            out += fs::exists(folder / "LUMORIX.CFG", ec) ? "LUMORIX.CFG: " + slurp(folder / "LUMORIX.CFG") : "none";
            // Other names are added to the text, so a temporary file left by a failed save makes
            // the comparison fail. The filler that uses up the disk is passed over.
            for (auto& e : fs::directory_iterator(folder, ec))
                if (e.path().filename() != "LUMORIX.CFG" && e.path().filename() != "filler")
                    out += " +" + e.path().filename().string();
            return out;
        };
        // Written before the limit is set: the 7 bytes would not fit under a limit of 3.
        if (!c.full && c.existing) std::ofstream(show() / "LUMORIX.CFG", std::ios::binary) << oldConfig;
        support::ChildReport report = c.full ? support::onSmallFilesystem(disk(), "size=64k", false, body)
                                             : support::withFileSizeLimit(3, [&] { return body(show()); });
        if (report.skipped) GTEST_SKIP() << report.text;
        EXPECT_EQ(report.text,
                  "101 said; 101 said; " + (c.existing ? "LUMORIX.CFG: " + oldConfig : std::string("none")));
        // The limit cases share the show folder, so the file must not reach the next case. Where
        // there is none, remove just returns false.
        fs::remove(show() / "LUMORIX.CFG");
    }
}

// --- the show's folder: links that lead out of it ---------------------------

TEST_F(SafeOutputs, TheShowCreatesNothingOutsideItsFolder) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& show, const fs::path& outside)> make;
    };
    // The relative link is resolved from the show folder, so "../outside/new-file" ends up in the
    // same outside folder as the absolute one.
    const Case cases[] = {
        {"an absolute link to nothing",
         [](const fs::path& s, const fs::path& o) { fs::create_symlink(o / "new-file", s / "LUMORIX.CFG"); }},
        {"a relative link to nothing",
         [](const fs::path& s, const fs::path&) { fs::create_symlink("../outside/new-file", s / "LUMORIX.CFG"); }},
        {"a chain of links to nothing",
         [](const fs::path& s, const fs::path& o) {
             // The first link leads to a name inside the show folder and only the second leads
             // out, so looking one step ahead is not enough to notice it.
             fs::create_symlink("step", s / "LUMORIX.CFG");
             fs::create_symlink(o / "new-file", s / "step");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(show());
        fs::remove_all(dir_ / "outside");
        fs::create_directories(show());
        fs::create_directories(dir_ / "outside");
        c.make(show(), dir_ / "outside");
        ProgramResult r = lumorix({"--keys", "Enter"});
        EXPECT_EQ(r.status, 5);
        EXPECT_NE(r.out.find("Runtime error 5 at "), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
        // The link must survive as a link: replacing it with a regular file would also leave the
        // outside folder empty.
        EXPECT_TRUE(fs::is_symlink(show() / "LUMORIX.CFG"));
    }
    // A FIFO of that name is refused, not written.
    fs::remove(show() / "LUMORIX.CFG");
    ::mkfifo((show() / "LUMORIX.CFG").c_str(), 0644);
    // Nobody reads from this FIFO, so a plain open for writing would block; the run has to end
    // with an error instead.
    ProgramResult r = lumorix({"--keys", "Enter"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(fs::symlink_status(show() / "LUMORIX.CFG").type(), fs::file_type::fifo);
}

// --- input limits and the number syntax ------------------------------------

TEST_F(SafeOutputs, BadInputIsRefusedBrieflyWithTheRange) {
    const std::string huge(100000, 'x');
    {
        // The inner block closes the stream, so all 150000 * 6 = 900000 bytes are in the file
        // before the program reads it.
        std::ofstream big(dir_ / "big.keys");
        for (int i = 0; i < 150000; ++i) big << "Enter\n";  // 900 KB: taken
    }
    // The first line is a valid key, so the refusal comes from the second, whose 100000 characters
    // must not be repeated in full.
    std::ofstream(dir_ / "bad.keys") << "Enter\n" << huge << "\n";
    fs::create_directories(dir_ / "folder.keys");
    struct Case {
        std::vector<std::string> args;
        const char* says;  // in the one line
    };
    // /dev/zero has no end, so the limit has to act while reading. Forms such as 0x10, 1e3, inf
    // and a leading space are ones the C library's strtod would accept, which is why they are
    // tried here.
    const Case cases[] = {
        {{"--keys-file", "/dev/zero"}, "is larger than 1 MB"},
        {{"--keys-file", (dir_ / "folder.keys").string()}, "a folder, not a file"},
        {{"--keys-file", (dir_ / "bad.keys").string()}, "key script: unknown key 'xxxxxxxxxx"},
        {{"--keys", huge}, "... (100000 bytes)"},
        {{"--cpu", huge}, "... (100000 bytes)"},
        {{std::string(2, '-').append(huge)}, "... (100002 bytes)"},
        // One number syntax: decimal digits, a fraction for seconds and speeds.
        {{"--max-seconds", "0x10"}, "bad value for --max-seconds: 0x10 (more than 0, at most 1000000)"},
        {{"--max-seconds", "1e3"}, "(more than 0, at most 1000000)"},
        {{"--max-seconds", "inf"}, "(more than 0, at most 1000000)"},
        {{"--max-seconds", " 5"}, "(more than 0, at most 1000000)"},
        {{"--xms-kb", "0x10"}, "bad value for --xms-kb: 0x10 (0 to 65535)"},
        {{"--xms-handles", "70000"}, "bad value for --xms-handles: 70000 (0 to 65535)"},
        {{"--conventional-kb", "+5"}, "(0 to "},
        {{"--vga-bus-mbps", "0x10"}, "bad value for --vga-bus-mbps: 0x10 (0.01 to 100000)"},
        {{"--scale", "17"}, "(1 to 16)"},
        {{"--sb", "220,99"}, "the IRQ 0 to 15"},
        {{"--keys", "@0x10:Enter"}, "(0 to 1000000 seconds)"},
        {{"--keys", "@1e2:Enter"}, "(0 to 1000000 seconds)"},
        // Empty names.
        {{"--record", ""}, "--record needs a name"},
        {{"--wav", ""}, "--wav needs a name"},
        {{"--capture="}, "--capture needs a name"},
        {{"--keys-file", ""}, "--keys-file needs a name"},
    };
    for (const Case& c : cases) {
        std::string shown = c.args[0].substr(0, 40);
        // Some cases are a single argument, such as "--capture=", so the second is looked at only
        // if there is one.
        if (c.args.size() > 1) shown.append(" ").append(c.args[1].substr(0, 40));
        SCOPED_TRACE(shown);
        ProgramResult r = lumorix(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lines(r.err), 1u);
        // Keeps the message short even for the 100000-byte arguments: it may quote their beginning
        // and length, but not the whole.
        EXPECT_LT(r.err.size(), 200u);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 300);
    }
    // Just under the limit is a key script like any other; a FIFO is read as a stream.
    ProgramResult r = lumorix({"--xms-kb", "0", "--keys-file", (dir_ / "big.keys").string()});
    EXPECT_EQ(r.status, kTenSecondsStatus) << r.err;
    ::mkfifo((dir_ / "keys.fifo").c_str(), 0644);
    // Opening a FIFO for writing waits for a reader, so the writer needs a process of its own
    // while this one starts the program that reads.
    pid_t writer = ::fork();
    // The temporary stream is flushed and closed at the end of its statement, before _exit, which
    // would not do it. _exit also keeps the child from running the test program's exit handlers.
    if (writer == 0) {
        std::ofstream(dir_ / "keys.fifo") << "Enter\n";
        ::_exit(0);
    }
    r = lumorix({"--xms-kb", "0", "--keys-file", (dir_ / "keys.fifo").string()});
    EXPECT_EQ(r.status, kTenSecondsStatus) << r.err;
    // The status is not needed; the wait is there to collect the child, so that it does not stay
    // behind as a zombie.
    int ignored = 0;
    ::waitpid(writer, &ignored, 0);
}

}  // namespace

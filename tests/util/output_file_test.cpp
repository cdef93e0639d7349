// Output files appear whole or not at all, never replace what is not a file, and
// say which file failed and why.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/child_process.h"
#include "support/scratch_folder.h"
#include "util/output_file.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Scratch;

// The tests here drive util::OutputFile through open, print or write, and commit, or the one-call
// util::writeFileAtomically, inside a Scratch folder made for the case. They judge the outcome by
// the error text, by the bytes slurp reads back and by the number of entries in the folder, which
// would give away a leftover temporary. The kTargets table describes what may stand at the path
// beforehand, and one test runs through it; the others cover dropping, guards and write errors.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    // For a missing or empty file nothing is inserted, which sets the stream's failbit and throws
    // nothing, so the result is "".
    s << in.rdbuf();
    return s.str();
}

TEST(OutputFile, ReplacesTheOldFileOnlyWhenCommitted) {
    Scratch dir;
    const fs::path target = dir / "out.log";
    // The unnamed stream closes at the end of the statement, so "old" is on disk before open()
    // looks at the target.
    std::ofstream(target) << "old";
    // Under the usual umask of 022 a new file would get 0644, so 0640 shows whether the modes were
    // carried over.
    fs::permissions(target, fs::perms(0640));
    util::OutputFile f;
    std::string error;
    ASSERT_TRUE(f.open(target.string(), error)) << error;
    f.print("new ");
    f.write("bytes", 5);
    EXPECT_EQ(slurp(target), "old");  // a reader sees the old file until the end
    ASSERT_TRUE(f.commit(error)) << error;
    EXPECT_EQ(slurp(target), "new bytes");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));  // a replaced file keeps its modes
    EXPECT_EQ(dir.entries(), 1u);                                  // no temporary left behind
}

TEST(OutputFile, LeavesNothingWhenNotCommittedOrWhenItFails) {
    Scratch dir;
    std::string error;
    {
        // The inner block matters: f is destroyed at its end without a commit, and the entries are
        // counted after that.
        util::OutputFile f;
        ASSERT_TRUE(f.open((dir / "dropped.log").string(), error)) << error;
        f.print("half a run");
    }
    EXPECT_EQ(dir.entries(), 0u);

    // The folder goes while the file is written: the commit says so.
    const fs::path gone = dir / "gone";
    fs::create_directories(gone);
    util::OutputFile f;
    ASSERT_TRUE(f.open((gone / "x.wav").string(), error)) << error;
    f.print("samples");
    // POSIX lets a folder's files be removed while they are open, so this succeeds although f has
    // not finished.
    fs::remove_all(gone);
    EXPECT_FALSE(f.commit(error));
    EXPECT_NE(error.find((gone / "x.wav").string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(gone / "x.wav"));

    util::OutputFile nowhere;
    EXPECT_FALSE(nowhere.open((dir / "no" / "such" / "folder.log").string(), error));
    EXPECT_EQ(error, "cannot write " + (dir / "no" / "such" / "folder.log").string() + ": No such file or directory");
}

// What the path names before the write, and what becomes of it.
struct TargetCase {
    const char* what;
    // Gets a fresh folder and must leave the thing under test at "out"; a regular file behind a
    // link must be called "real", because the test reads it by that name.
    std::function<bool(const Scratch&)> make;  // false: this system cannot make it (the case is skipped)
    // A message that isn't empty needs one %: the test replaces the first it finds, and without
    // any the replace would throw.
    const char* message;                       // with % for the path; empty: written
};

// Sets the modes after writing, so that 0444 doesn't block the write and the umask has no say.
// Returns true so that a table entry can return the call itself.
bool makeFile(const fs::path& p, const std::string& text, fs::perms modes = fs::perms(0644)) {
    std::ofstream(p) << text;
    fs::permissions(p, modes);
    return true;
}

const TargetCase kTargets[] = {
    {"nothing", [](const Scratch&) { return true; }, ""},
    {"a regular file", [](const Scratch& d) { return makeFile(d / "out", "old"); }, ""},
    {"a link to a file: written through, the link stays",
     [](const Scratch& d) {
         makeFile(d / "real", "old");
         // A relative link is resolved from the folder that holds it, so "real" means the file
         // beside "out", whatever the working directory.
         fs::create_symlink("real", d / "out");
         return true;
     },
     ""},
    {"a chain of links",
     [](const Scratch& d) {
         makeFile(d / "real", "old");
         fs::create_symlink("real", d / "middle");
         fs::create_symlink(d / "middle", d / "out");
         return true;
     },
     ""},
    {"a folder", [](const Scratch& d) { return fs::create_directory(d / "out"); }, "% is a folder, not a file"},
    {"a FIFO", [](const Scratch& d) { return ::mkfifo((d / "out").c_str(), 0644) == 0; }, "% is a FIFO, not a file"},
    {"a socket",
     [](const Scratch& d) {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::string p = (d / "out").string();
         if (s < 0 || p.size() >= sizeof a.sun_path) return false;
         // copy() adds no terminating zero; the zeroed struct supplies it, and the length check
         // above kept a byte free.
         p.copy(a.sun_path, p.size());
         // bind() creates the socket's node in the folder, and the node outlives the close below.
         bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
         ::close(s);
         return ok;
     },
     "% is a socket, not a file"},
    // A node of its own, like /dev/null (1,3); only where this user may make one.
    {"a device", [](const Scratch& d) { return ::mknod((d / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     "% is a device, not a file"},
    {"a link to a FIFO",
     [](const Scratch& d) {
         // A link may be made before what it names. The expected message has the path of the link,
         // not that of the FIFO.
         fs::create_symlink("fifo", d / "out");
         return ::mkfifo((d / "fifo").c_str(), 0644) == 0;
     },
     "% is a FIFO, not a file"},
    {"a link to nothing", [](const Scratch& d) { return fs::create_symlink("missing", d / "out"), true; },
     "% is a link to nothing"},
    {"a loop of links",
     [](const Scratch& d) {
         // Each link names the other, so resolving either one ends in ELOOP, whose system text
         // closes the expected message.
         fs::create_symlink("out", d / "other");
         fs::create_symlink("other", d / "out");
         return true;
     },
     "cannot write %: Too many levels of symbolic links"},
    {"a read-only file", [](const Scratch& d) { return makeFile(d / "out", "old", fs::perms(0444)); },
     "% is read-only"},
};

TEST(OutputFile, WritesOnlyOverNothingAFileOrALinkToOne) {
    for (const TargetCase& c : kTargets) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        if (!c.make(dir)) {
            std::cout << "[ SKIPPED  ] " << c.what << ": this user cannot make one here\n";
            continue;
        }
        const std::string out = (dir / "out").string();
        std::error_code ec;
        // symlink_status doesn't follow links, so a link counts as a link here even when it leads
        // to a file or to nothing.
        auto before = fs::symlink_status(out, ec).type();
        // Counted after make, since the cases leave different numbers of entries: none for
        // "nothing", three for the chain of links.
        size_t entries = dir.entries();
        std::string error;
        bool written = util::writeFileAtomically(out, std::vector<uint8_t>{'n', 'e', 'w'}, error);
        if (std::string(c.message).empty()) {
            // A failed ASSERT leaves the whole test, so the remaining cases don't run.
            ASSERT_TRUE(written) << error;
            EXPECT_EQ(slurp(out), "new");
            // A link stays a link; the file at its end has the bytes.
            if (before == fs::file_type::symlink) {
                EXPECT_TRUE(fs::is_symlink(out));
                // Renaming a new file onto "out" itself would replace the link and leave "old" in
                // "real".
                EXPECT_EQ(slurp(dir / "real"), "new");
            }
            // With nothing there before, 0 entries become 1; the chain's 3 stay 3. One more would
            // be a stray temporary.
            EXPECT_EQ(dir.entries(), entries + (before == fs::file_type::not_found ? 1 : 0));
        } else {
            EXPECT_FALSE(written);
            std::string want = c.message;
            want.replace(want.find('%'), 1, out);
            EXPECT_EQ(error, want);
            EXPECT_EQ(fs::symlink_status(out, ec).type(), before);  // left as it was
            EXPECT_EQ(dir.entries(), entries);
        }
    }
}

TEST(OutputFile, AGuardRefusesByTheFileTheLinksLeadTo) {
    Scratch dir;
    makeFile(dir / "precious", "keep");
    fs::create_symlink("precious", dir / "innocent");
    util::OutputFile f;
    std::string error, seen;
    // A text that isn't empty refuses the target and becomes the reason in the error; an empty one
    // lets the open go on.
    auto guard = [&seen](const std::string& target) -> std::string {
        seen = target;
        return fs::path(target).filename() == "precious" ? "not this one" : "";
    };
    EXPECT_FALSE(f.open((dir / "innocent").string(), error, guard));
    EXPECT_EQ(error, (dir / "innocent").string() + ": not this one");
    // canonical() also resolves links in the temporary folder's own path, which the guard's target
    // has already had resolved.
    EXPECT_EQ(fs::path(seen), fs::canonical(dir / "precious"));
    EXPECT_EQ(slurp(dir / "precious"), "keep");
    // The same object can be opened again after a refusal. This call may overwrite `seen`, so it
    // comes after the check of it.
    EXPECT_TRUE(f.open((dir / "other").string(), error, guard)) << error;
}

// A file-size limit in a child process (SIGXFSZ ignored, so a write past it
// fails with EFBIG): the write error names the file and the reason, and the old
// file stays.
TEST(OutputFile, AWriteErrorIsReportedWithTheFileAndKeepsTheOldOne) {
    Scratch dir;
    const fs::path target = dir / "big.bin";
    makeFile(target, "old");
    support::ChildReport r = support::withFileSizeLimit(4096, [&] {
        util::OutputFile f;
        std::string error;
        if (!f.open(target.string(), error)) return "open: " + error;
        std::vector<char> block(1000, 'x');
        // Ten blocks make 10000 bytes against a limit of 4096. The loop ignores the writes'
        // outcome, because the error is expected from commit.
        for (int i = 0; i < 10; ++i) f.write(block.data(), block.size());
        return f.commit(error) ? std::string("committed") : error;
    });
    ASSERT_FALSE(r.skipped) << r.text;
    const std::string& report = r.text;
    EXPECT_EQ(report, "cannot write " + target.string() + ": File too large");
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(dir.entries(), 1u);
}

}  // namespace

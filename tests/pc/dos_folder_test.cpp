// The program's folder: names resolve beneath it whatever its links say, by
// either way of resolving; files written are replaced only when closed whole;
// a writable folder over a read-only one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "pc/dos_folder.h"
#include "pc_test_host.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace pc::dosError;

// A file that is missing or can't be opened gives an empty string too, so comparing with "" does
// not prove that the file exists.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream is closed at the end of the statement, so the bytes are in the file before
// the next line runs. An existing file is emptied first.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Every entry beneath a folder, links as links (names relative to it).
std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> out;
    // By default this iterator does not descend into linked folders, so such a link counts as one
    // entry and what lies behind it is not listed. The names are made relative by text alone;
    // resolving them would replace a link by its target.
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        out.insert(it->path().lexically_relative(dir).string());
    return out;
}

// What a folder holds before each case: real.cfg, sub/, and outside it a
// folder with a file "secret".
struct LinkCase {
    const char* what;
    // Makes LUMORIX.CFG (and what it needs) in `dir`; `outside` is the other folder.
    std::function<void(const fs::path& dir, const fs::path& outside)> make;
    // Expected results of opening for reading and of creating. They can differ: a link to a
    // missing file inside gives file not found to the open but access denied to the create, which
    // does not make the target.
    uint16_t openError, createError;
    const char* read;  // what an open reads when it succeeds
};

// Each `make` runs in a fresh folder that already holds real.cfg and sub, and leaves an entry
// named LUMORIX.CFG for the test to open and create. A relative target counts from the folder the
// link lies in, not from the top one.
const LinkCase kLinks[] = {
    {"an absolute link to nothing outside",
     [](const fs::path& d, const fs::path& o) { fs::create_symlink(o / "new-file", d / "LUMORIX.CFG"); }, kAccessDenied,
     kAccessDenied, ""},
    {"a relative link to nothing outside",
     [](const fs::path& d, const fs::path& o) {
         // Names the outside folder as a sibling, so both temporary folders must share a parent
         // for the link to lead there.
         fs::create_symlink("../" + o.filename().string() + "/new-file", d / "LUMORIX.CFG");
     },
     kAccessDenied, kAccessDenied, ""},
    {"a link to a file outside",
     [](const fs::path& d, const fs::path& o) { fs::create_symlink(o / "secret", d / "LUMORIX.CFG"); }, kAccessDenied,
     kAccessDenied, ""},
    {"a chain of links that ends outside",
     [](const fs::path& d, const fs::path& o) {
         fs::create_symlink("sub/next", d / "LUMORIX.CFG");
         // This link lies in sub, so the first .. only gets back to the folder and the second one
         // leaves it. Looking at the first link's text alone would not show the way out.
         fs::create_symlink("../../" + o.filename().string() + "/secret", d / "sub" / "next");
     },
     kAccessDenied, kAccessDenied, ""},
    {"a link through a linked folder outside",
     [](const fs::path& d, const fs::path& o) {
         // The second link's own text stays inside; it is the folder it passes through that leads
         // away. Each part of a path has to be checked, not just the last.
         fs::create_directory_symlink(o, d / "elsewhere");
         fs::create_symlink("elsewhere/new-file", d / "LUMORIX.CFG");
     },
     kAccessDenied, kAccessDenied, ""},
    {"a link out and back in",
     [](const fs::path& d, const fs::path&) {
         // The path ends at a file of the folder, but goes above it on the way. It is refused all
         // the same: what counts is each step, not where the path ends.
         fs::create_symlink("../" + d.filename().string() + "/real.cfg", d / "LUMORIX.CFG");
     },
     kAccessDenied, kAccessDenied, ""},
    {"an absolute link to a file of the folder itself",
     [](const fs::path& d, const fs::path&) { fs::create_symlink(d / "real.cfg", d / "LUMORIX.CFG"); }, kAccessDenied,
     kAccessDenied, ""},
    {"a loop of two links",
     [](const fs::path& d, const fs::path&) {
         // Following these two would never end, so resolving has to give up with an error rather
         // than hang.
         fs::create_symlink("other", d / "LUMORIX.CFG");
         fs::create_symlink("LUMORIX.CFG", d / "other");
     },
     kAccessDenied, kAccessDenied, ""},
    {"a link to itself",
     [](const fs::path& d, const fs::path&) { fs::create_symlink("LUMORIX.CFG", d / "LUMORIX.CFG"); }, kAccessDenied,
     kAccessDenied, ""},
    {"a link to a folder", [](const fs::path& d, const fs::path&) { fs::create_symlink("sub", d / "LUMORIX.CFG"); },
     kAccessDenied, kAccessDenied, ""},
    {"a link to nothing inside",
     [](const fs::path& d, const fs::path&) { fs::create_symlink("missing.cfg", d / "LUMORIX.CFG"); }, kFileNotFound,
     kAccessDenied, ""},
    {"a FIFO", [](const fs::path& d, const fs::path&) { ::mkfifo((d / "LUMORIX.CFG").c_str(), 0644); }, kAccessDenied,
     kAccessDenied, ""},
    // Links that stay beneath the folder lead to their file: reads read it,
    // creates replace it and the links stay.
    {"a chain of links inside, through a subfolder and ..",
     [](const fs::path& d, const fs::path&) {
         fs::create_symlink("sub/next", d / "LUMORIX.CFG");
         // The .. here starts from sub and gets back to the folder without leaving it, so it is
         // allowed: LUMORIX.CFG leads to sub/next and on to real.cfg.
         fs::create_symlink("../real.cfg", d / "sub" / "next");
     },
     kNone, kNone, "real"},
    {"a link through a linked subfolder",
     [](const fs::path& d, const fs::path&) {
         fs::create_directory_symlink("sub", d / "alias");
         // The .. applies to where alias leads, not to its text: alias is sub, and the parent of
         // sub is the folder, where real.cfg lies.
         fs::create_symlink("alias/../real.cfg", d / "LUMORIX.CFG");
     },
     kNone, kNone, "real"},
};

// Runs each case once for either way of resolving names, with the same expectations, so the two
// must agree down to the error codes.
class DosFolderTest : public ::testing::TestWithParam<pc::BeneathResolution> {
protected:
    void SetUp() override {
        // Without this the openat2 run would fail, or test something else, on a kernel that lacks
        // the call. The walk is never skipped.
        if (GetParam() == pc::BeneathResolution::kOpenat2 && !pc::DosFolder::haveOpenat2())
            GTEST_SKIP() << "this kernel has no openat2; the walk is tested";
        pc::DosFolder::setResolution(GetParam());
    }
    // The choice is static and outlives the test, so a walk run would otherwise pass its setting
    // on to whatever test comes next in the process.
    void TearDown() override { pc::DosFolder::setResolution(pc::BeneathResolution::kOpenat2); }
};

TEST_P(DosFolderTest, NamesResolveBeneathTheFolderWhateverTheLinksSay) {
    for (const LinkCase& c : kLinks) {
        SCOPED_TRACE(c.what);
        pctest::TempDir outside;
        put(outside.path() / "secret", "keep");
        pctest::Rig rig;
        put(rig.dir() / "real.cfg", "real");
        fs::create_directory(rig.dir() / "sub");
        c.make(rig.dir(), outside.path());
        // Taken after `make`, so that the case's own links belong to the expected state. The same
        // set must come back after the create: an extra name would be a leftover temporary file, a
        // missing one a lost link.
        const auto before = tree(rig.dir());
        // Records the text of each link, which `read_symlink` returns without following it. The
        // set of names alone would not reveal a link that was replaced by a file or made to point
        // elsewhere.
        const auto links = [&] {
            std::map<std::string, fs::path> out;
            for (auto& name : before)
                if (fs::is_symlink(rig.dir() / name)) out[name] = fs::read_symlink(rig.dir() / name);
            return out;
        }();
        pc::Dos& dos = rig.m().dos();

        uint16_t h = 0, done = 0;
        // Asked for in small letters while the entry is in capitals, so the link is found by the
        // search that ignores case and then has to pass the same checks.
        EXPECT_EQ(dos.open("lumorix.cfg", 0, h), c.openError);
        if (c.openError == kNone) {
            char text[16] = {};
            dos.readHost(h, text, sizeof text, done);
            EXPECT_EQ(std::string(text, done), c.read);
            dos.close(h);
        }
        uint16_t created = dos.create("LUMORIX.CFG", h);
        EXPECT_EQ(created, c.createError);
        if (created == kNone) {
            dos.writeHost(h, "new", 3, done);
            EXPECT_EQ(dos.close(h), kNone);
            // The create went through the link: its target has the new bytes, and LUMORIX.CFG
            // itself is still a link.
            EXPECT_EQ(contents(rig.dir() / "real.cfg"), "new");
        }
        // Covers the refused calls as well: a failed open or create must not keep a handle.
        EXPECT_EQ(dos.openCount(), 0);
        // Nothing outside was made or changed; inside, links stay links and no
        // temporary file is left.
        EXPECT_EQ(tree(outside.path()), std::set<std::string>{"secret"});
        EXPECT_EQ(contents(outside.path() / "secret"), "keep");
        EXPECT_EQ(tree(rig.dir()), before);
        for (auto& [name, target] : links) EXPECT_EQ(fs::read_symlink(rig.dir() / name), target) << name;
    }
}

TEST_P(DosFolderTest, AFileWrittenIsReplacedOnlyWhenClosedWhole) {
    pctest::Rig rig;
    put(rig.dir() / "LUMORIX.CFG", "old contents");
    ::chmod((rig.dir() / "LUMORIX.CFG").c_str(), 0640);
    pc::Dos& dos = rig.m().dos();
    uint16_t h = 0, reader = 0, done = 0;
    ASSERT_EQ(dos.create("LUMORIX.CFG", h), kNone);
    EXPECT_EQ(dos.writeHost(h, "NEW", 3, done), kNone);
    EXPECT_EQ(done, 3);
    // Until the close, the name is the old file.
    ASSERT_EQ(dos.open("LUMORIX.CFG", 0, reader), kNone);
    char text[32] = {};
    dos.readHost(reader, text, sizeof text, done);
    EXPECT_EQ(std::string(text, done), "old contents");
    dos.close(reader);
    EXPECT_EQ(dos.close(h), kNone);
    EXPECT_EQ(contents(rig.dir() / "LUMORIX.CFG"), "NEW");
    EXPECT_EQ(fs::status(rig.dir() / "LUMORIX.CFG").permissions(), fs::perms(0640));  // its modes kept

    // Opened to write: the old bytes, with what was written over them, at the close.
    ASSERT_EQ(dos.open("LUMORIX.CFG", 2, h), kNone);
    dos.seek(h, 1);
    dos.writeHost(h, "ow", 2, done);
    uint32_t size = 0;
    dos.size(h, size);
    // Two bytes written from offset 1 cover the E and W of NEW, so the size stays 3 and the result
    // is "Now". The size comes from the open handle; the file under the name is still the old one.
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(contents(rig.dir() / "LUMORIX.CFG"), "NEW");
    EXPECT_EQ(dos.close(h), kNone);
    EXPECT_EQ(contents(rig.dir() / "LUMORIX.CFG"), "Now");

    // A read-only file keeps DOS's attribute: it is neither rewritten nor opened to write.
    put(rig.dir() / "KEEP.DAT", "kept");
    ::chmod((rig.dir() / "KEEP.DAT").c_str(), 0444);
    EXPECT_EQ(dos.create("KEEP.DAT", h), kAccessDenied);
    EXPECT_EQ(dos.open("KEEP.DAT", 1, h), kAccessDenied);
    EXPECT_EQ(dos.open("KEEP.DAT", 0, h), kNone);
    dos.close(h);
    // After the refused create of KEEP.DAT and the two replacements, no temporary file remains.
    EXPECT_EQ(tree(rig.dir()), (std::set<std::string>{"KEEP.DAT", "LUMORIX.CFG"}));
}

TEST_P(DosFolderTest, FilesLeftOpenAreClosedAtTheExitAndDroppedAtAnyOtherEnd) {
    struct End {
        const char* what;
        std::function<void(pc::Machine&)> end;
        const char* after;
    };
    // Only the orderly exit completes a file that was left open. After the other ends it may be
    // half written, so the old contents stay.
    const End ends[] = {
        {"exit", [](pc::Machine& m) { m.exit(0); }, "written"},
        {"run-time error",
         [](pc::Machine& m) {
             m.runtimeError(106, pc::FarPtr{0x1000, 0});
         },
         "old"},
        {"stopped by the host", [](pc::Machine& m) { m.stop(124, "stopped"); }, "old"},
        {"warm restart",
         [](pc::Machine& m) {
             // The flag must be in memory before the jump, because the jump to the reset address
             // is what ends the run and nothing after it is executed.
             m.memory().write16(pc::layout::kBiosData + pc::layout::kBdaWarmBoot, 0x1234);
             m.jump(pc::FarPtr{0xFFFF, 0});
         },
         "old"},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.what);
        pctest::Rig rig;
        put(rig.dir() / "LUMORIX.CFG", "old");
        // The handle is not closed here, so the end alone decides about the file. The checks below
        // run while the rig still exists, which shows that the end did the work and not the
        // machine's destructor.
        rig.run([&] {
            uint16_t h = 0, done = 0;
            rig.m().dos().create("LUMORIX.CFG", h);
            rig.m().dos().writeHost(h, "written", 7, done);
            e.end(rig.m());
        });
        EXPECT_EQ(contents(rig.dir() / "LUMORIX.CFG"), e.after);
        EXPECT_EQ(tree(rig.dir()), std::set<std::string>{"LUMORIX.CFG"});
    }
}

TEST_P(DosFolderTest, AWriteThatFallsShortKeepsTheOldFile) {
    // A file-size limit of 4 bytes: 3 of the 7 bytes past the old file's size fit.
    pctest::TempDir scratch;
    put(scratch.path() / "LUMORIX.CFG", "old");
    auto resolution = GetParam();
    support::ChildReport r = support::withFileSizeLimit(4, [&] {
        // Set again inside the limited run, so that the machine made there resolves names the way
        // this test run asks for.
        pc::DosFolder::setResolution(resolution);
        pctest::TestHost host;
        pc::Settings s;
        s.directory = scratch.path();
        pc::Machine m(s, host);
        uint16_t h = 0, done = 0;
        std::string out;
        out += "create " + std::to_string(m.dos().create("LUMORIX.CFG", h));
        m.dos().writeHost(h, "1234567", 7, done);
        out += " wrote " + std::to_string(done);
        out += " close " + std::to_string(m.dos().close(h));
        // The results travel back as one string, and the test compares them after the limited run
        // is over.
        return out;
    });
    ASSERT_FALSE(r.skipped) << r.text;
    // Four of the seven bytes fit, and the write reports that number. The close then fails with 5,
    // access denied, and must not put the short file in the place of the old one.
    EXPECT_EQ(r.text, "create 0 wrote 4 close 5");
    EXPECT_EQ(contents(scratch.path() / "LUMORIX.CFG"), "old");
    EXPECT_EQ(tree(scratch.path()), std::set<std::string>{"LUMORIX.CFG"});
}

INSTANTIATE_TEST_SUITE_P(Resolutions, DosFolderTest,
                         ::testing::Values(pc::BeneathResolution::kOpenat2, pc::BeneathResolution::kWalk),
                         [](const auto& info) {
                             return info.param == pc::BeneathResolution::kOpenat2 ? "openat2" : "walk";
                         });

// The show's folder read only, the user's over it.
TEST(DosWritableFolder, ReadsTheUserFolderFirstAndWritesOnlyThere) {
    pctest::TempDir data, user;
    put(data.path() / "lumorix.dat", "datafile");
    put(data.path() / "LUMORIX.CFG", "shipped");
    put(data.path() / "CT-VOICE.DRV", "driver");
    put(user.path() / "lumorix.cfg", "mine");
    // The target lies in the other folder the machine uses, but still outside the user's, and each
    // folder is a boundary of its own.
    fs::create_symlink(data.path() / "lumorix.dat", user.path() / "CT-VOICE.DRV");  // leads out of its folder
    pctest::TestHost host;
    pc::Settings s;
    s.directory = data.path();
    s.writableDirectory = user.path();
    pc::Machine m(s, host);
    pc::Dos& dos = m.dos();
    uint16_t h = 0, done = 0;
    char text[16] = {};
    // Gives at most 16 bytes, enough for the short texts used here. It shares `h`, `text` and
    // `done` with the rest of the test, so no handle still needed may be in `h` when it is called.
    auto readAll = [&](const char* name) {
        EXPECT_EQ(dos.open(name, 0, h), kNone) << name;
        dos.readHost(h, text, sizeof text, done);
        dos.close(h);
        return std::string(text, done);
    };
    EXPECT_EQ(readAll("LUMORIX.CFG"), "mine");                 // the user's own, under its own spelling
    EXPECT_EQ(readAll("LUMORIX.DAT"), "datafile");             // only in the show's folder
    EXPECT_EQ(dos.open("CT-VOICE.DRV", 0, h), kAccessDenied);  // the user's bad entry is not passed over

    // A file of the show's folder is only read; one made anew goes to the user's.
    EXPECT_EQ(dos.open("lumorix.dat", 2, h), kAccessDenied);
    EXPECT_EQ(dos.open("lumorix.dat", 1, h), kAccessDenied);
    ASSERT_EQ(dos.create("Lumorix.dat", h), kNone);
    dos.writeHost(h, "D", 1, done);
    EXPECT_EQ(dos.close(h), kNone);
    // Read only after the close, since the new file appears under its name at that point. It has
    // the spelling given to `create`, not that of the file in the other folder.
    EXPECT_EQ(contents(user.path() / "Lumorix.dat"), "D");
    // The other folder has this exact spelling and the user's only one that differs in case. The
    // user's folder still wins: the order of folders comes before the match of letters.
    EXPECT_EQ(readAll("lumorix.dat"), "D");

    ASSERT_EQ(dos.create("NEW.TXT", h), kNone);
    dos.writeHost(h, "n", 1, done);
    EXPECT_EQ(dos.close(h), kNone);
    EXPECT_EQ(contents(user.path() / "NEW.TXT"), "n");
    EXPECT_EQ(tree(data.path()), (std::set<std::string>{"CT-VOICE.DRV", "LUMORIX.CFG", "lumorix.dat"}));
    EXPECT_EQ(contents(data.path() / "lumorix.dat"), "datafile");
    EXPECT_EQ(contents(data.path() / "LUMORIX.CFG"), "shipped");
}

}  // namespace

// The studio on what it was never meant to read and in company it was never
// meant to keep: sources that are not files or are far too large, MIDI files
// and PNGs that lie about their lengths, two builds at once, a damaged render
// cache, and a scene that writes where it should not.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "content/povray.h"
#include "content_support.h"
#include "support/child_process.h"

#if __has_include(<linux/landlock.h>)
#include <linux/landlock.h>
#endif

namespace studio {
namespace {

namespace fs = std::filesystem;
using content_test::scratch;
using content_test::StandInPovray;
using support::ProgramResult;

// LUMORIX_BINARY_DIR must be a string literal defined by the build. The tests skip themselves when
// the program they need is not at its path.
const std::string kStudio = std::string(LUMORIX_BINARY_DIR) + "/tools/studio/lumorix-studio";
const std::string kLumorix = std::string(LUMORIX_BINARY_DIR) + "/src/host/lumorix";

// Takes the arguments without the program's name. Code that uses RunningProgram directly has to
// put kStudio first itself.
ProgramResult studioRun(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kStudio};
    argv.insert(argv.end(), args.begin(), args.end());
    // A reader that waits for a writer would hang the test: it fails instead.
    return support::runProgram(argv, 60);
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anything reads it. Binary mode and the string's own length keep zero bytes inside it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// No work folder, staging folder or lock of a build left in `folders` of `dir`.
void expectNothingOfABuild(const fs::path& dir, std::initializer_list<const char*> folders) {
    for (const char* folder : folders) {
        // With an error code, a folder that does not exist gives an empty loop instead of an
        // exception. TwoBuildsAtOnceKeepApart relies on this: its folder b is not made when both
        // builds share a.
        std::error_code ec;
        for (auto& e : fs::directory_iterator(dir / folder, ec)) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name.find(".part-") == std::string::npos && name != ".lumorix-build.lock") << name;
        }
    }
}

// What a bad source is: made at `path` by `make`, and what the message says.
struct BadSource {
    const char* what;
    std::function<void(const fs::path&, uint64_t limit)> make;
    const char* says;
};

// Each entry needs its path to be free and its parent folder to exist. Opening a FIFO to read
// would wait for a writer, and /dev/zero never ends, so a program has to look at the kind of file
// before reading it.
std::vector<BadSource> badSources() {
    return {
        {"a FIFO", [](const fs::path& p, uint64_t) { ::mkfifo(p.c_str(), 0644); }, "is a FIFO, not a file"},
        {"a link to /dev/zero", [](const fs::path& p, uint64_t) { fs::create_symlink("/dev/zero", p); },
         "is a device, not a file"},
        {"a folder", [](const fs::path& p, uint64_t) { fs::create_directories(p); }, "is a folder, not a file"},
        {"a file over its limit",
         [](const fs::path& p, uint64_t limit) {
             // resize_file works only on a file that exists, so an empty one is made first.
             writeBytes(p, "");
             // One byte over the limit is the smallest size that must be refused. Growing the file
             // this way avoids writing up to 128 MB of data.
             fs::resize_file(p, limit + 1);
         },
         "is larger than"},
    };
}

// --- bad sources x commands ----------------------------------------------------

TEST(HardInputs, ASourceThatIsNoFileOrTooLargeIsRefusedByEveryCommand) {
    if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
    struct Command {
        const char* what;
        std::string source;  // the file made bad, in the scratch folder
        // Used only by the oversized source. It must equal the command's own limit: if the command
        // accepted more, a file of limit + 1 bytes would get past the size check and the expected
        // message would not come.
        uint64_t limit;
        std::function<std::vector<std::string>(const fs::path& dir)> args;
    };
    // The first five commands read a file given on the command line. The build commands read
    // theirs from a copied content folder, and --scenes picks a part of the show that needs the
    // damaged file.
    const Command commands[] = {
        {"listen to a score", "tune.score", 1 << 20,
         [](const fs::path& d) {
             return std::vector<std::string>{"listen", (d / "tune.score").string(), (d / "o.wav").string()};
         }},
        {"listen to a MIDI file", "tune.mid", 1 << 20,
         [](const fs::path& d) {
             return std::vector<std::string>{"listen", (d / "tune.mid").string(), (d / "o.wav").string()};
         }},
        {"a picture from a PNG", "in.png", 64 << 20,
         [](const fs::path& d) {
             return std::vector<std::string>{"picture", (d / "in.png").string(), (d / "o.chunk").string()};
         }},
        {"a voice chunk from a WAV file", "in.wav", 128 << 20,
         [](const fs::path& d) {
             return std::vector<std::string>{"voice", (d / "in.wav").string(), (d / "o.chunk").string()};
         }},
        {"a check of a datafile", "in.dat", 16 << 20,
         [](const fs::path& d) {
             return std::vector<std::string>{"check", (d / "in.dat").string()};
         }},
        {"a build's score", "content/music/scene1.score", 1 << 20,
         [](const fs::path& d) {
             return std::vector<std::string>{"build", "--quick", "--scenes=1", "--content=" + (d / "content").string(),
                                             (d / "out").string()};
         }},
        {"a build's font settings", "content/font/font.txt", 64 << 10,
         [](const fs::path& d) {
             return std::vector<std::string>{"build", "--quick", "--scenes=main",
                                             "--content=" + (d / "content").string(), (d / "out").string()};
         }},
        {"a build's texts", "content/texts.txt", 64 << 10,
         [](const fs::path& d) {
             return std::vector<std::string>{"build", "--quick", "--scenes=main",
                                             "--content=" + (d / "content").string(), (d / "out").string()};
         }},
        {"a build's scene", "content/scenes/scene1.pov", 16 << 20,
         [](const fs::path& d) {
             return std::vector<std::string>{"build", "--quick", "--scenes=1", "--content=" + (d / "content").string(),
                                             (d / "out").string()};
         }},
    };
    StandInPovray povray;
    for (const Command& c : commands) {
        // Nine commands with four bad sources each, less the one pair skipped below, make 35 runs.
        for (const BadSource& bad : badSources()) {
            // check takes a folder as a show to measure (its datafiles by name).
            if (c.source == "in.dat" && std::string(bad.what) == "a folder") continue;
            SCOPED_TRACE(std::string(c.what) + ": " + bad.what);
            fs::path dir = scratch("bad-source");
            // A copy, because the next steps replace files in it. Without an overwrite option the
            // copy throws if a file is already there, so scratch has to give an empty folder each
            // round.
            fs::copy(content_test::kContent, dir / "content", fs::copy_options::recursive);
            // Frees the path for the bad source: mkfifo and create_symlink both fail on a name
            // that is taken. For sources outside content there is nothing to remove, which is no
            // error.
            fs::remove(dir / c.source);
            bad.make(dir / c.source, c.limit);
            ProgramResult r = studioRun(c.args(dir));
            // Tested apart from the status, so that a program stuck on its source shows up as a
            // hang and not just as a wrong status.
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.status, 1) << r.err;
            // The message must give the full path of the source, followed directly by what is
            // wrong with it.
            EXPECT_NE(r.err.find((dir / c.source).string() + " " + bad.says), std::string::npos) << r.err;
        }
    }
}

TEST(HardInputs, ASettingsFileThatIsNoFileStopsLumorixAtOnce) {
    if (::access(kLumorix.c_str(), X_OK) != 0) GTEST_SKIP() << kLumorix << " is not built";
    for (const BadSource& bad : badSources()) {
        SCOPED_TRACE(bad.what);
        fs::path dir = scratch("bad-settings");
        // Only the parent folders are made here, since lumorix.conf itself has to be the bad
        // source and mkfifo makes no folders.
        fs::create_directories(dir / "config/lumorix");
        bad.make(dir / "config/lumorix/lumorix.conf", 64 << 10);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // The variable is set just around this call, so that the program looks for its settings in
        // the scratch folder. --max-seconds keeps the run short should it start in spite of them.
        ProgramResult r = support::runProgram({kLumorix, "--headless", "--keys", "Enter", "--max-seconds", "1"}, 60);
        ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_FALSE(r.timedOut);
        // Lumorix reports bad settings with status 2, where the studio's refusals use 1.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("lumorix.conf " + std::string(bad.says)), std::string::npos) << r.err;
    }
}

// --- MIDI files and PNGs that lie ----------------------------------------------

TEST(HardInputs, AMidiFileThatLiesAboutItsLengthsIsRefusedWithWhere) {
    if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
    // The explicit lengths are needed because the bytes contain zeros, at which a plain literal
    // would end. In the first file the header takes 14 bytes and the empty track's header 8, so
    // the stray byte is at offset 22. In the second the track's length is 0x40, or 64, with three
    // bytes behind it.
    const std::pair<std::string, const char*> files[] = {
        // An empty track and a stray byte: libsmf asserted (status 134).
        {std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\0\x64", 23), "ends inside a chunk's header (offset 22)"},
        // A track that claims 64 bytes and holds 3: libsmf read past its buffer.
        {std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x40\0\x90\x3c", 25), "claims 64 bytes"},
    };
    StandInPovray povray;
    for (const auto& [bytes, says] : files) {
        SCOPED_TRACE(says);
        fs::path dir = scratch("lying-midi");
        fs::copy(content_test::kContent, dir / "content", fs::copy_options::recursive);
        // The score goes so that the MIDI file takes its place as scene 1's music.
        fs::remove(dir / "content/music/scene1.score");
        writeBytes(dir / "content/music/scene1.mid", bytes);
        const fs::path midi = dir / "content/music/scene1.mid";
        // The same file goes in once directly and once through a build, and both must refuse it
        // with the same words.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"listen", midi.string(), (dir / "o.wav").string()},
              std::vector<std::string>{"build", "--quick", "--scenes=1", "--content=" + (dir / "content").string(),
                                       (dir / "out").string()}}) {
            SCOPED_TRACE(args[0]);
            ProgramResult r = studioRun(args);
            EXPECT_EQ(r.status, 1) << r.err;
            // The path and the reason are searched for separately, so other text may stand between
            // them.
            EXPECT_NE(r.err.find(midi.string() + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        }
    }
}

TEST(HardInputs, APngIsReadWithinItsLimits) {
    if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
    // 74 bytes whose sPLT chunk claims 1.9 GB: libpng allocated all of it.
    const std::string bomb = std::string(
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x04\0\0\0\x02\x08\x03\0\0\0\x48\x76\x8d\x51\0\0\0\x0csssssssssssssss"
        "ssssssssssPLTE\0\x01\x02\x03\x60\0\x0d\x82",
        74);
    fs::path dir = scratch("png-bomb");
    writeBytes(dir / "bomb.png", bomb);
    for (const char* command : {"picture", "icon"}) {
        SCOPED_TRACE(command);
        support::RunningProgram run({kStudio, command, (dir / "bomb.png").string(), (dir / "out").string()});
        ProgramResult r = run.wait(60);
        EXPECT_EQ(r.status, 1) << r.err;
        // The signature takes 8 bytes, IHDR 25 and the chunk of type ssss 24, which puts the next
        // chunk at 57. Its length field is four letters s, 0x73737373, or 1936946035.
        EXPECT_NE(r.err.find("bomb.png: a chunk at offset 57 claims 1936946035 bytes"), std::string::npos) << r.err;
        // The status alone would not show memory claimed before the refusal. The bound is 300 MB,
        // far below the 1.9 GB the chunk asks for.
        EXPECT_LT(r.maxRssKb, 300 * 1024) << "KB at the peak";
    }
}

// --- builds side by side ----------------------------------------------------------

TEST(HardInputs, TwoBuildsAtOnceKeepApart) {
    if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
    StandInPovray povray;
    // Slows each render so that the first build is still at work when the second one starts.
    setenv("FAKE_POVRAY_SECONDS", "0.2", 1);
    struct Case {
        const char* what;
        // When true, both builds write to folder a, and the second has to wait for the first.
        // Otherwise they share only the cache.
        bool sameOutput;
    };
    for (const Case c : {Case{"one cache, two output folders", false}, Case{"one output folder", true}}) {
        SCOPED_TRACE(c.what);
        fs::path dir = scratch("side-by-side");
        auto build = [&](const std::string& out, const std::string& scenes) {
            return std::vector<std::string>{kStudio,
                                            "build",
                                            "--quick",
                                            "--jobs=2",
                                            "--scenes=" + scenes,
                                            "--content=" + content_test::kContent,
                                            "--cache=" + (dir / "cache").string(),
                                            (dir / out).string()};
        };
        // The two builds overlap in scene 2, so both want the same renders from one cache.
        support::RunningProgram first(build("a", "1,2"));
        // The second starts while the first renders.
        ASSERT_TRUE(support::waitFor([&] {
            // A log.txt anywhere under the cache shows that a render has begun. The cache may not
            // exist yet, and the error code turns that into another try.
            std::error_code ec;
            for (auto& e : fs::recursive_directory_iterator(dir / "cache", ec))
                if (e.path().filename() == "log.txt") return true;
            return false;
        }));
        support::RunningProgram second(build(c.sameOutput ? "a" : "b", "2,3"));
        ProgramResult one = first.wait(120), two = second.wait(120);
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(two.status, 0) << two.err;
        if (c.sameOutput) {
            // The process number ties the message to the first build, so a wait for anything else
            // does not pass.
            EXPECT_NE(two.err.find((dir / "a").string() + " is being built by process " + std::to_string(first.pid()) +
                                   "; waiting for it to finish"),
                      std::string::npos)
                << two.err;
        }
        // With one output folder the second build must add scene 3 and leave scene 1's datafile in
        // place, though it did not build that scene.
        for (const char* f :
             c.sameOutput
                 ? std::vector<const char*>{"a/lumorix1.dat", "a/lumorix2.dat", "a/lumorix3.dat"}
                 : std::vector<const char*>{"a/lumorix1.dat", "a/lumorix2.dat", "b/lumorix2.dat", "b/lumorix3.dat"})
            EXPECT_TRUE(fs::exists(dir / f)) << f;
        // Nothing of either build is left: work folders, staging, the lock.
        expectNothingOfABuild(dir, {"cache", "a", "b"});
    }
}

// A stop signal during a build: the renders end, the build's folders and its
// lock go, the datafiles there stay as they were, and the status is the
// signal's.
TEST(HardInputs, AStopSignalLeavesNothingOfABuild) {
    if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
    StandInPovray povray;
    // Two seconds a render leave time for the signal to arrive while one is running.
    setenv("FAKE_POVRAY_SECONDS", "2", 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::path dir = scratch("signalled-build");
        // Put there before the build starts, so that a datafile replaced too early would show.
        writeBytes(dir / "out/lumorix1.dat", "the old one");
        support::RunningProgram build({kStudio, "build", "--quick", "--jobs=2", "--scenes=1",
                                       "--content=" + content_test::kContent, "--cache=" + (dir / "cache").string(),
                                       (dir / "out").string()});
        ASSERT_TRUE(support::waitFor([&] {
            std::error_code ec;
            for (auto& e : fs::recursive_directory_iterator(dir / "cache", ec))
                if (e.path().filename() == "log.txt") return true;  // a render has started
            return false;
        }));
        ::kill(build.pid(), signal);
        ProgramResult r = build.wait(60);
        // The shell's convention for a process ended by a signal: 130 for SIGINT, 143 for SIGTERM
        // and 129 for SIGHUP.
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        EXPECT_NE(r.err.find("stopped by SIG"), std::string::npos) << r.err;
        EXPECT_EQ(content_test::fileText(dir / "out/lumorix1.dat"), "the old one");
        expectNothingOfABuild(dir, {"cache", "out"});
    }
}

TEST(HardInputs, ACachedRenderThatDoesNotDecodeIsRenderedAgain) {
    if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
    StandInPovray povray;
    fs::path dir = scratch("damaged-cache");
    auto build = [&](const fs::path& cache, const fs::path& out) {
        return studioRun({"build", "--quick", "--scenes=1", "--content=" + content_test::kContent,
                          "--cache=" + cache.string(), out.string()});
    };
    ProgramResult first = build(dir / "cache", dir / "show");
    ASSERT_EQ(first.status, 0) << first.err;
    std::vector<fs::path> cached;
    for (auto& e : fs::directory_iterator(dir / "cache")) cached.push_back(e.path());
    // Scene 1 needs 30 images, one cache file each. The count matters below, where 3 damaged and
    // 27 good ones are expected.
    ASSERT_EQ(cached.size(), 30u);
    // Read now, because the later build writes to the same show folder.
    const auto before = content_test::slurp(dir / "show/lumorix1.dat");
    // A full disk cut one short; another is empty; a third holds another size.
    fs::resize_file(cached[0], fs::file_size(cached[0]) / 2);
    fs::resize_file(cached[1], 0);
    // Makes the renders of scene 1 come out as 1x1 images. They go to a cache of their own, so the
    // good one keeps its other files.
    setenv("FAKE_POVRAY_ODD", "scene1", 1);
    ASSERT_EQ(build(dir / "odd-cache", dir / "odd-show").status, 1);  // its images are 1x1: made, then refused
    unsetenv("FAKE_POVRAY_ODD");
    for (auto& e : fs::directory_iterator(dir / "odd-cache")) {
        // One odd image is enough, hence the break. It replaces a file that exists, which
        // copy_file refuses without the overwrite option.
        fs::copy_file(e.path(), cached[2], fs::copy_options::overwrite_existing);
        break;
    }
    ProgramResult again = build(dir / "cache", dir / "show");
    ASSERT_EQ(again.status, 0) << again.err;
    // Each damaged file must be named by its path. The text ends at the bracket because the reason
    // inside differs with the damage.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(again.err.find("warning: the render cache's " + cached[size_t(i)].string() + " does not decode ("),
                  std::string::npos)
            << again.err;
    EXPECT_NE(again.err.find("rendering 3 images (27 cached)"), std::string::npos) << again.err;
    // The images rendered again must lead to the same datafile, byte for byte.
    EXPECT_EQ(content_test::slurp(dir / "show/lumorix1.dat"), before);
}

// --- what a render may write ------------------------------------------------------

bool kernelConfinesWrites() {
#if defined(SYS_landlock_create_ruleset) && defined(LANDLOCK_CREATE_RULESET_VERSION)
    // With no attributes, size 0 and this flag, the call makes no ruleset but returns the version
    // of Landlock the kernel supports, or -1 if it has none or has it switched off.
    return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
#else
    // Built without the Landlock headers there is nothing to ask the kernel with, so the test that
    // depends on it is skipped.
    return false;
#endif
}

TEST(HardInputs, ASceneWritesNothingOutsideItsRender) {
    if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
    std::string error;
    // This test needs the real POV-Ray, since the scene's own file commands have to be parsed and
    // run.
    if (!findPovray(error)) GTEST_SKIP() << error;
    if (!kernelConfinesWrites()) GTEST_SKIP() << "the kernel has no Landlock to confine POV-Ray's writes";
    fs::path dir = scratch("escaping-scene");
    fs::copy(content_test::kContent, dir / "content", fs::copy_options::recursive);
    // One target lies outside the content folder, the other right next to the scene being
    // rendered.
    const fs::path escaped = dir / "escaped.txt", beside = dir / "content/scenes/beside.txt";
    {
        // The scene is read in full before the next statement opens the same file for writing,
        // which empties it.
        const std::string scene = content_test::fileText(dir / "content/scenes/scene3.pov");
        // The file commands go in front of the scene's text, so POV-Ray meets them before anything
        // else.
        std::ofstream(dir / "content/scenes/scene3.pov")
            << "#fopen Out \"" << escaped.string() << "\" write\n#write (Out, \"x\")\n#fclose Out\n"
            << "#fopen Near \"" << beside.string() << "\" write\n#write (Near, \"x\")\n#fclose Near\n"
            << scene;
    }
    ProgramResult r = studioRun({"build", "--quick", "--scenes=3", "--content=" + (dir / "content").string(),
                                 "--cache=" + (dir / "cache").string(), (dir / "show").string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("POV-Ray failed on scene3"), std::string::npos) << r.err;
    // POV-Ray's own words for a file it could not open. They show that the write was refused and
    // that the build did not fail for some other reason.
    EXPECT_NE(r.err.find("Parse Error: Cannot open user"), std::string::npos) << r.err;
    // Looked at on disk as well, because an error message alone does not prove that no file was
    // made.
    EXPECT_FALSE(fs::exists(escaped));
    EXPECT_FALSE(fs::exists(beside));
}

}  // namespace
}  // namespace studio

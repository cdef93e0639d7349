// Nothing lost when a run is stopped hard: `lumorix` signalled while it writes
// its outputs, killed and run again, under a file-size limit or on a full
// disk, and with output names as long as a folder entry may be.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/show_fixture.h"

namespace {

namespace fs = std::filesystem;
using support::le32;
using support::ProgramResult;
using support::slurp;

const std::string kLumorix = std::string(LUMORIX_BINARY_DIR) + "/src/host/lumorix";
// Looked up once, before the tests run; those that need a recording pass over it or skip when this
// build has no executable lumorix-record.
const bool kHaveRecorder = ::access((std::string(LUMORIX_BINARY_DIR) + "/src/host/lumorix-record").c_str(), X_OK) == 0;

// The part files (and folders) a folder holds: names with ".part-".
std::vector<std::string> partsIn(const fs::path& folder) {
    std::vector<std::string> out;
    // A folder that is missing or cannot be opened makes the iterator start at its end instead of
    // throwing, so the list comes back empty.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().find(".part-") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

// Zero when the folder holds no part, so waiting for a result above 0 waits both for the part to
// appear and for its first bytes.
uintmax_t largestPart(const fs::path& folder) {
    uintmax_t most = 0;
    std::error_code ec;
    for (auto& name : partsIn(folder)) most = std::max(most, fs::file_size(folder / name, ec));
    return most;
}

// A process number that no process has now: a child's that has ended.
pid_t deadProcess() {
    pid_t child = ::fork();
    // _exit ends the child at once, without the test program's exit handlers and without writing
    // out stdio buffers it copied from its parent.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been waited for by now. Until then it would be a zombie, and its number would
    // still count as a process that exists.
    return child;
}

// Whole outputs, each as its reader sees it.
bool wholeWav(const std::string& w) {
    // Both length fields must match the real size: the one at byte 4 leaves out the first 8 bytes,
    // the one at 40 the whole 44-byte header. A file of 1044 bytes needs 1036 and 1000. The size
    // is tested first so that the reads stay inside the string, and a header without sound does
    // not count.
    return w.size() > 44 && w.compare(0, 4, "RIFF") == 0 && le32(w, 4) == w.size() - 8 && le32(w, 40) == w.size() - 44;
}
bool wholeFrameLog(const std::string& log) {
    // getline hands out a last line that was cut short just like a full one, so the missing
    // newline has to be caught here. The test for empty comes first because back() needs a
    // character.
    if (log.empty() || log.back() != '\n') return false;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string retrace, time, mode, hash, more;
        // A line is exactly four words, the last of 16 characters; a fifth word that can be read
        // makes it a bad one.
        if (!(words >> retrace >> time >> mode >> hash) || (words >> more) || hash.size() != 16) return false;
    }
    return true;
}
// Looks only for a last line that was finished; what the lines say is not checked.
bool wholeTrace(const std::string& trace) { return !trace.empty() && trace.back() == '\n'; }
// Each entry must be a finished picture, so a part file left in the folder fails the check by its
// name. A folder that is empty or missing fails too, through the count.
bool wholeCaptures(const fs::path& folder) {
    size_t pngs = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) {
        std::string png = slurp(e.path());
        // A PNG ends with the IEND chunk, whose last 8 bytes are its type and its checksum: in a
        // file of 100 bytes the word must stand at 92. The least size of 20 keeps size() - 8 from
        // wrapping around.
        if (e.path().filename().string().rfind("frame-", 0) != 0 || png.size() < 20 || png.compare(1, 3, "PNG") != 0 ||
            png.find("IEND") != png.size() - 8)
            return false;
        ++pngs;
    }
    return pngs > 0;
}
// ffprobe reads the recording and finds it lasts.
bool playable(const fs::path& file) {
    std::string cmd = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return false;
    // Zeroed, and read with one byte to spare, so that atof finds an end to the text.
    char text[256] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, p);
    int status = ::pclose(p);
    // atof gives 0 for text that is not a number, so an error message or an unknown duration
    // counts as not playable.
    return status == 0 && n > 0 && std::atof(text) > 0.5;
}

// Gives each test a fresh folder with three places in it: show() for --dir, out() for outputs, and
// disk(), which is handed to onSmallFilesystem. The process number and a counter keep the folders
// of different tests apart, also when several test programs run at once.
class StoppedRuns : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("lumorix-stopped-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // An earlier process with the same number may have left a folder of this name.
        fs::remove_all(dir_);
        fs::create_directories(show());
        fs::create_directories(out());
        fs::create_directories(disk());
    }
    void TearDown() override {
        // With an error code a failed removal is passed over instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path show() const { return dir_ / "show"; }
    fs::path out() const { return dir_ / "out"; }
    fs::path disk() const { return dir_ / "disk"; }
    // The given arguments go last, so a caller can end them with an option and the path it takes.
    std::vector<std::string> lumorix(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {kLumorix, "--headless", "--dir", show().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    fs::path dir_;
};

// An output of a run and how to tell that it is whole.
struct Output {
    const char* what;
    std::string name;  // the file, or the folder of the captures
    // The option that takes the path stands last, because the tests append the target right after
    // these.
    std::vector<std::string> options;
    std::function<bool(const fs::path&)> whole;
    // Set for the output that needs the recorder; it also makes longRun() leave out --realtime and
    // the tests wait for a larger part.
    bool recording = false;
    // The limit holds for each file by itself. The captures are many small files, so they get a
    // lower one than the outputs that grow in a single file.
    uint64_t sizeLimit = 20000;  // a file-size limit that a run of 20 s passes
};

// The recording has to stay last, since one test takes it with back(). The name "frames" is also
// what the tests go by to treat an output as a folder.
std::vector<Output> outputs() {
    return {
        {"the WAV file", "a.wav", {"--wav"}, [](const fs::path& p) { return wholeWav(slurp(p)); }},
        {"the frame log", "a.log", {"--frame-log"}, [](const fs::path& p) { return wholeFrameLog(slurp(p)); }},
        {"the trace", "t.log", {"--trace", "all"}, [](const fs::path& p) { return wholeTrace(slurp(p)); }},
        {"the captures", "frames", {"--capture"}, wholeCaptures, false, 1000},
        {"a recording", "r.mp4", {"--record-quality", "fast", "--record-size", "960x720", "--record"}, playable, true},
    };
}

// The fatal error screen (no XMS) waiting ten minutes for its key: frames and
// sound all along. Headless it is run in real time, so that it is still
// running when it is signalled; a recording runs as fast as it can, and ten
// minutes take it some twenty seconds.
std::vector<std::string> longRun(const Output& o) {
    std::vector<std::string> args = {"--xms-kb", "0", "--keys", "@600:Enter"};
    if (!o.recording) args.push_back("--realtime");
    return args;
}

// --- signals x outputs ------------------------------------------------------

TEST_F(StoppedRuns, AStopSignalEndsTheRunWithItsStatusAndWholeOutputs) {
    const std::pair<int, const char*> signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}};
    for (const Output& o : outputs()) {
        if (o.recording && !kHaveRecorder) continue;
        for (auto [signal, name] : signals) {
            SCOPED_TRACE(std::string(o.what) + ", " + name);
            // Starts every round with an empty folder, so any part seen below belongs to this run.
            fs::remove_all(out());
            fs::create_directories(out());
            const fs::path target = out() / o.name;
            // The outputs that are a single file start with an old one in place. Its text passes
            // none of the whole checks, so a pass at the end shows that it was replaced.
            if (o.name.find('.') != std::string::npos) std::ofstream(target) << "the old one";
            std::vector<std::string> args = longRun(o);
            args.insert(args.end(), o.options.begin(), o.options.end());
            args.push_back(target.string());
            support::RunningProgram run(lumorix(args));
            // Signalled once its output has something in it.
            ASSERT_TRUE(support::waitFor([&] {
                std::error_code ec;
                return o.name == "frames" ? !fs::is_empty(target, ec) : largestPart(out()) > (o.recording ? 20000 : 0);
            }));
            // A run in real time gets 0.2 s more to write past its first bytes; a recording
            // already has over 20000 of them.
            if (!o.recording) ::usleep(200000);
            ::kill(run.pid(), signal);
            ProgramResult r = run.wait(120);
            // As a shell counts it: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
            EXPECT_EQ(r.status, 128 + signal) << r.err;
            EXPECT_NE(r.err.find(std::string("stopped by ") + name), std::string::npos) << r.err;
            if (!o.recording) {
                EXPECT_NE(r.err.find("the outputs hold the run up to here"), std::string::npos) << r.err;
            }
            // The [0] is evaluated only when the check fails, which is when there is a part to
            // name.
            EXPECT_TRUE(partsIn(out()).empty()) << partsIn(out())[0];
            if (o.name == "frames") {
                // Captures are written inside their own folder, so parts of single pictures would
                // lie there and not in out().
                EXPECT_TRUE(partsIn(target).empty());
            }
            EXPECT_TRUE(o.whole(target)) << target;
        }
    }
}

TEST_F(StoppedRuns, ABrokenStandardErrorEndsARecordingAsCtrlCDoes) {
    if (!kHaveRecorder) GTEST_SKIP() << "this build has no recorder";
    // lumorix --record p.mp4 ... 2>&1 | head -c 100
    const Output o = outputs().back();
    std::vector<std::string> args = longRun(o);
    args.insert(args.end(), o.options.begin(), o.options.end());
    args.push_back((out() / "p.mp4").string());
    support::RunningProgram run(lumorix(args), 100);
    ProgramResult r = run.wait(120);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_TRUE(partsIn(out()).empty());
    EXPECT_TRUE(playable(out() / "p.mp4"));
}

// --- killed, then run again --------------------------------------------------

TEST_F(StoppedRuns, AKilledRunLeavesTheOldFileAndTheNextRunSweepsItsPart) {
    for (const Output& o : outputs()) {
        // The captures are left out: they are a folder of pictures, with no single old file to
        // compare afterwards.
        if ((o.recording && !kHaveRecorder) || o.name == "frames") continue;
        SCOPED_TRACE(o.what);
        const fs::path target = out() / o.name;
        std::ofstream(target) << "the old one";
        std::vector<std::string> args = longRun(o);
        args.insert(args.end(), o.options.begin(), o.options.end());
        args.push_back(target.string());
        {
            support::RunningProgram run(lumorix(args));
            ASSERT_TRUE(support::waitFor([&] { return largestPart(out()) > (o.recording ? 20000 : 0); }));
            ::kill(run.pid(), SIGKILL);
            // SIGKILL cannot be caught, so 128 + 9 = 137 is how the helper reports a death by
            // signal. The wait must also come before the second run: until the process is reaped
            // its number still exists, and its part would not look abandoned.
            EXPECT_EQ(run.wait(60).status, 128 + SIGKILL);
        }
        // The run writes to a part beside the target, so a kill midway leaves the old bytes
        // untouched.
        EXPECT_EQ(slurp(target), "the old one");
        // The killed run had no chance to clean up. This one part is what gives the empty list
        // after the second run its meaning.
        EXPECT_EQ(partsIn(out()).size(), 1u);
        // The next run into that folder finds the part of a process that is gone.
        std::vector<std::string> again = {"--xms-kb", "0", "--keys", "@3:Enter"};
        again.insert(again.end(), o.options.begin(), o.options.end());
        again.push_back(target.string());
        ProgramResult r = support::runProgram(lumorix(again));
        // 76 is the expected end here: the status of a run whose error screen is closed by its
        // key, this time at 3 s.
        EXPECT_EQ(r.status, 64 + 12) << r.err;
        EXPECT_TRUE(partsIn(out()).empty()) << partsIn(out())[0];
        EXPECT_TRUE(o.whole(target));
    }
}

// --- stale parts x folders ---------------------------------------------------

TEST_F(StoppedRuns, OnlyStalePartsOfTheProgramsOwnNamingAreSwept) {
    struct Folder {
        const char* what;
        fs::path path;
        std::vector<std::string> args;  // a run that writes there
        bool takesLiveParts;            // a folder of captures refuses any other file
    };
    const Folder folders[] = {
        {"the show's folder (LUMORIX.CFG)", show(), {"--keys", "Enter", "--max-seconds", "1"}, true},
        {"an output's folder",
         out(),
         {"--xms-kb", "0", "--keys", "@1:Enter", "--wav", (out() / "a.wav").string()},
         true},
        {"the captures' folder",
         out() / "frames",
         {"--xms-kb", "0", "--keys", "@1:Enter", "--capture", (out() / "frames").string()},
         false},
    };
    // The test's own number serves as the live one, since this process is sure to be running while
    // the program sweeps.
    const std::string dead = std::to_string(deadProcess()), alive = std::to_string(::getpid());
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.what);
        fs::create_directories(f.path);
        struct Part {
            std::string name;
            // old sets the file's time back two days; stays is whether it must still be there
            // after the run.
            bool old, stays;
        };
        // A part goes when its name has the leading dot and a process number after ".part-", and
        // either that process is gone or the file is old. The last two names miss one of these
        // marks each and must stay.
        std::vector<Part> parts = {
            {".LUMORIX.CFG.part-" + dead + "-0", false, false},  // the show's own save, its process gone
            {".a.wav.part-" + dead + "-Xy12Ab", false, false},   // an output's
            {".a.wav.part-" + alive + "-Zz99Qq", true, false},   // a running process's, untouched for two days
            {"a.wav.part-" + dead + "-Xy12Ab", false, true},     // not of the programs' naming
            {".notes.part-one", false, true},
        };
        if (f.takesLiveParts) parts.push_back({".a.wav.part-" + alive + "-Aa11Bb", false, true});  // being written
        for (const Part& p : parts) {
            std::ofstream(f.path / p.name) << "part";
            // Set only after the stream above has closed, as a later write would make the file new
            // again.
            if (p.old) fs::last_write_time(f.path / p.name, twoDaysAgo);
        }
        // A part can be a folder with files in it, so sweeping it takes a removal with all its
        // contents.
        fs::create_directories(f.path / (".build.part-" + dead + "-Qw34Er"));  // a build's work folder
        std::ofstream(f.path / (".build.part-" + dead + "-Qw34Er") / "f.png") << "png";
        ProgramResult r = support::runProgram(lumorix(f.args));
        if (f.takesLiveParts) {
            for (const Part& p : parts) EXPECT_EQ(fs::exists(f.path / p.name), p.stays) << p.name;
            EXPECT_FALSE(fs::exists(f.path / (".build.part-" + dead + "-Qw34Er")));
        } else {
            // The stale ones go; the names that are not this program's keep the
            // folder from taking captures.
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find("which is not a capture"), std::string::npos) << r.err;
            for (const Part& p : parts) EXPECT_EQ(fs::exists(f.path / p.name), p.stays) << p.name;
        }
    }
}

// --- limits x outputs --------------------------------------------------------

TEST_F(StoppedRuns, AFullDiskOrAFileSizeLimitKeepsTheOldFile) {
    const std::vector<std::string> run = {"--xms-kb", "0", "--keys", "@20:Enter"};
    for (const Output& o : outputs()) {
        if (o.recording && !kHaveRecorder) continue;
        for (bool fullDisk : {false, true}) {
            SCOPED_TRACE(std::string(o.what) + (fullDisk ? ", full disk" : ", file-size limit"));
            const fs::path folder = fullDisk ? disk() : out();
            const fs::path target = folder / o.name;
            // Runs under the helper's limit and returns what it found as text, to be checked
            // outside: status, content of the target and number of parts on the first line, the
            // program's error output after it.
            auto body = [&]() {
                if (o.name == "frames") {
                    fs::create_directories(target);
                    std::ofstream(target / "frame-00000001.png") << "the old one";
                } else {
                    std::ofstream(target) << "the old one";
                }
                // Filled only after the old file is written, so that file is complete and the
                // run's own writes are the ones that fail.
                if (fullDisk) support::fillFilesystem(folder);
                std::vector<std::string> args = run;
                args.insert(args.end(), o.options.begin(), o.options.end());
                args.push_back(target.string());
                ProgramResult r = support::runProgram(lumorix(args));
                size_t parts = partsIn(folder).size() + (o.name == "frames" ? partsIn(target).size() : 0);
                std::string left = o.name == "frames" ? "(captures)" : slurp(target);
                return std::to_string(r.status) + ", " + left + ", parts " + std::to_string(parts) + "\n" + r.err;
            };
            // Under prlimit(1), SIGXFSZ is as a shell leaves it: the program
            // itself must make the limit a failed write.
            support::ChildReport report =
                fullDisk
                    ? support::onSmallFilesystem(disk(), "size=64k", false, [&](const fs::path&) { return body(); })
                    : support::withFileSizeLimit(o.sizeLimit, body, support::SizeSignal::kDefault);
            if (report.skipped) {
                std::cerr << "skipped: " << report.text << "\n";
                continue;
            }
            std::string left = o.name == "frames" ? "(captures)" : "the old one";
            // For the WAV file the first line must read "1, the old one, parts 0": the run failed,
            // the old content is there and no part was left behind.
            EXPECT_EQ(report.text.substr(0, report.text.find('\n')), "1, " + left + ", parts 0") << report.text;
            // The system's own words for ENOSPC and EFBIG, so the user learns the real cause of
            // the failed write.
            EXPECT_NE(report.text.find(fullDisk ? "No space left on device" : "File too large"), std::string::npos)
                << report.text;
            fs::remove_all(out());
            fs::create_directories(out());
        }
    }
}

// --- names ---------------------------------------------------------------------

TEST_F(StoppedRuns, OutputNamesUpTo255BytesAreWritten) {
    for (const Output& o : outputs()) {
        if (o.name == "frames" || (o.recording && !kHaveRecorder)) continue;
        // A part's name adds a dot, ".part-", the process number, a dash and six characters. At
        // 200 bytes that still fits into 255, but 244 + 1 + 6 + 1 + 1 + 6 is 259 even with a
        // one-digit number, so from there on the name must be cut.
        for (size_t length : {200u, 244u, 250u, 255u}) {
            SCOPED_TRACE(std::string(o.what) + ", a name of " + std::to_string(length) + " bytes");
            std::string ext = o.name.substr(o.name.find('.'));
            // Non-ASCII letters too: the part's name is cut at a character.
            std::string stem = "\xC3\xA9t\xC3\xA9-";
            // Counted in bytes: the start is 6 bytes for 4 characters, so a name of 255 with
            // ".wav" takes 255 - 4 - 6 = 245 more.
            stem += std::string(length - ext.size() - stem.size(), 'n');
            const fs::path target = out() / (stem + ext);
            ASSERT_EQ(target.filename().string().size(), length);
            std::vector<std::string> args = {"--xms-kb", "0", "--keys", "@2:Enter"};
            args.insert(args.end(), o.options.begin(), o.options.end());
            args.push_back(target.string());
            ProgramResult r = support::runProgram(lumorix(args));
            EXPECT_EQ(r.status, 64 + 12) << r.err;
            EXPECT_TRUE(o.whole(target));
            EXPECT_TRUE(partsIn(out()).empty());
            fs::remove(target);
        }
    }
}

// --- the captures' folder ------------------------------------------------------

TEST_F(StoppedRuns, CapturesGoOnlyIntoAFolderOfTheirOwn) {
    const fs::path frames = out() / "frames", tiny = dir_ / "tiny";
    show_fixture::writeShow(tiny, false);
    auto capture = [&](const std::string& endAt) {
        return support::runProgram({kLumorix, "--headless", "--dir", tiny.string(), "--keys", "Enter", "--end-at",
                                    endAt, "--capture", frames.string()});
    };
    auto count = [&] {
        size_t n = 0;
        // Counts every entry and not only captures, so a stray file would show in the comparisons
        // below.
        for ([[maybe_unused]] auto& e : fs::directory_iterator(frames)) ++n;
        return n;
    };
    // A longer run's captures, then a shorter one's: only the shorter's stay.
    ASSERT_EQ(capture("6").status, 0);
    const size_t longer = count();
    // Both lengths are first measured in a folder of their own; only then do the two runs follow
    // each other into the same one.
    fs::remove_all(frames);
    ASSERT_EQ(capture("2").status, 0);
    const size_t shorter = count();
    // Without a real difference the last comparison would also pass if the longer run's pictures
    // had stayed.
    ASSERT_LT(shorter, longer);
    fs::remove_all(frames);
    ASSERT_EQ(capture("6").status, 0);
    ASSERT_EQ(capture("2").status, 0);
    EXPECT_EQ(count(), shorter);

    // Anything else there, and the folder is refused before the run, as it is.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* named;
    };
    // The folder and the link carry proper capture names, so the name alone is not enough: the
    // entry must be a regular file. The link points to nothing, so it has to be judged as a link
    // and not by its target.
    const Case cases[] = {
        {"a file of the user's", [](const fs::path& f) { std::ofstream(f / "notes.txt") << "mine"; }, "notes.txt"},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "frame-00000009.png"); }, "frame-00000009.png"},
        {"a name like a capture's", [](const fs::path& f) { std::ofstream(f / "frame-1.png") << "x"; }, "frame-1.png"},
        {"a link to a capture",
         [](const fs::path& f) { fs::create_symlink("elsewhere.png", f / "frame-00000002.png"); },
         "frame-00000002.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(frames);
        fs::create_directories(frames);
        // A valid capture lies beside the stranger, to show that a refused run does not clear the
        // earlier pictures first.
        std::ofstream(frames / "frame-00000001.png") << "an earlier capture";
        c.make(frames);
        ProgramResult r = capture("2");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(slurp(frames / "frame-00000001.png"), "an earlier capture");
        // The earlier capture and the stranger: nothing was added and nothing taken away.
        EXPECT_EQ(count(), 2u);
    }
}

}  // namespace

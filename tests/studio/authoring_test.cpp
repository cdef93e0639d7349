// An author's show of their own, through lumorix-studio as an author runs it:
// "new" starts the folder, "build" in it makes the datafiles, "build --watch"
// makes them again on every saved change. POV-Ray is the tests' stand-in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "content/captions.h"
#include "content_support.h"
#include "lib/datafile_reader.h"

// Passed to posix_spawn, so that the background studio gets the cache folder that SetUp puts into
// the environment. It is declared outside the namespaces to name the C library's variable.
extern char** environ;

namespace studio {
namespace {

using namespace content_test;

const std::string kStudio = std::string(LUMORIX_BINARY_DIR) + "/tools/studio/lumorix-studio";

// Single quotes keep spaces and dollar signs from the shell. The path must not hold a single quote
// itself.
std::string shellQuoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The studio run by a shell in `dir`.
ShellRun studioIn(const fs::path& dir, const std::string& args) {
    // The arguments stay unquoted, so the shell splits them into words. With && the studio does
    // not run when the folder cannot be entered.
    return runShell("cd " + shellQuoted(dir) + " && " + shellQuoted(kStudio) + " " + args);
}

// Saves as an editor does: the new text under another name, then renamed over.
void save(const fs::path& p, const std::string& text) {
    // In the same folder, so the rename stays within one file system and replaces the old text in
    // one step. A watch can see this extra name for a moment.
    fs::path tmp = p.parent_path() / (p.filename().string() + ".new");
    // The unnamed stream closes at the end of the statement, so the text is written out before the
    // rename.
    std::ofstream(tmp, std::ios::binary) << text;
    fs::rename(tmp, p);
}

// Skips newlines at the end, then takes what follows the newline before: "a\nb\n" gives "b". Empty
// text, or text of newlines alone, gives an empty string.
std::string lastLine(const std::string& s) {
    size_t end = s.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    size_t start = s.rfind('\n', end);
    return s.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The words chunk 12 of a main datafile carries.
std::optional<ShowTexts> datafileTexts(const fs::path& file) {
    std::vector<uint8_t> bytes = slurp(file);
    DatafileLayout d = readDatafileLayout(bytes);
    // Chunks are numbered from 1, so chunk 12 is at index 11 and needs at least 12 entries.
    if (d.chunks.size() < 12) return std::nullopt;
    std::string fault;
    size_t at = 0, rest = 0;
    return readTextsChunk(chunkBytes(bytes, d.chunks[11]), d.chunks[11].size, fault, at, rest);
}

// Gives each test a scratch folder named after it and a render cache inside that folder, so a test
// neither uses nor fills the user's own cache.
class Authoring : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test's body from running, so a build without the studio
        // reports skipped tests and not failed ones.
        if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
        dir_ = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The renders go to the user's cache: here, the test's own.
        setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable would otherwise reach tests
    // outside this fixture.
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
    fs::path dir_;
};

TEST_F(Authoring, NewStartsAFolderFromTheShowsSources) {
    ShellRun r = studioIn(dir_, "new show");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "lumorix-studio new: made show from " + kContent +
                            "; in it, \"lumorix-studio build\" makes the datafiles\n");
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(kContent)) {
        fs::path rel = fs::relative(e.path(), kContent);
        // The build's own CMakeLists.txt is not part of a show; its absence from the copy is
        // checked below.
        if (!e.is_regular_file() || rel == "CMakeLists.txt") continue;
        ++files;
        EXPECT_EQ(fileText(dir_ / "show" / "content" / rel), fileText(e.path())) << rel;
    }
    // Guards the loop above, which would pass without comparing anything if the source folder were
    // empty.
    EXPECT_GT(files, 20u);
    EXPECT_FALSE(fs::exists(dir_ / "show" / "content" / "CMakeLists.txt"));
    std::string readme = fileText(dir_ / "show" / "README");
    EXPECT_NE(readme.find("lumorix-studio build --watch"), std::string::npos) << readme;
    EXPECT_NE(readme.find("lumorix --dir datafiles --start-at scene:8 --loop\n"), std::string::npos) << readme;
    const std::string tutorial = std::string(LUMORIX_SOURCE_DIR) + "/docs/authoring.md";
    EXPECT_NE(readme.find("The tutorial: " + tutorial + "\n"), std::string::npos) << readme;
    // Only the folder itself is left beside it.
    std::vector<std::string> beside;
    for (auto& e : fs::directory_iterator(dir_)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"show"});
}

struct NewRefusal {
    const char* name;
    // Prepares the scratch folder; may be empty when the case needs nothing there.
    std::function<void(const fs::path&)> setUp;
    std::string args;
    // 1 when the studio refuses what it finds, 2 when the command line lacks the folder.
    int status;
    std::string message;  // the first line
};

class NewRefuses : public ::testing::TestWithParam<NewRefusal> {};

TEST_P(NewRefuses, LeavingWhatIsThere) {
    const NewRefusal& c = GetParam();
    fs::path dir = scratch(std::string("new-") + c.name);
    if (c.setUp) c.setUp(dir);
    // Lists the paths below the folder, not what the files hold, so the comparison finds files and
    // folders added, removed or renamed.
    auto before = [&] {
        std::string all;
        for (auto& e : fs::recursive_directory_iterator(dir)) all += e.path().string() + "\n";
        return all;
    };
    std::string was = before();
    ShellRun r = studioIn(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    // Just the first line is compared, so more output may follow the message.
    EXPECT_EQ(r.output.substr(0, r.output.find('\n')), c.message);
    EXPECT_EQ(before(), was);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewRefuses,
    ::testing::Values(NewRefusal{"AFolderWithFiles",
                                 [](const fs::path& d) {
                                     fs::create_directories(d / "show");
                                     std::ofstream(d / "show" / "mine") << "x";
                                 },
                                 "new show", 1,
                                 "lumorix-studio new: show is there already and not empty; name a new folder"},
                      NewRefusal{"AFile", [](const fs::path& d) { std::ofstream(d / "show") << "x"; }, "new show", 1,
                                 "lumorix-studio new: show is there already and is not a folder"},
                      NewRefusal{"SourcesWithoutTexts", [](const fs::path& d) { fs::create_directories(d / "src"); },
                                 "new --content=src show", 1,
                                 "lumorix-studio new: src is not a content folder (it has no texts.txt)"},
                      NewRefusal{"NoFolder", nullptr, "new", 2, "lumorix-studio new: give the folder to make"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refusal for a folder with files: a folder that exists but is empty is
// accepted.
TEST_F(Authoring, NewTakesAnEmptyFolder) {
    fs::create_directories(dir_ / "show");
    ShellRun r = studioIn(dir_, "new show");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "show" / "content" / "texts.txt"));
}

// In a folder that "new" made, "build" needs no arguments; a bad text names
// content/texts.txt and its line, and nothing is written.
TEST_F(Authoring, BuildInTheNewFolder) {
    ASSERT_EQ(studioIn(dir_, "new show").status, 0);
    fs::path show = dir_ / "show";
    // In place before the first build, which is what needs a renderer.
    StandInPovray povray;
    ShellRun r = studioIn(show, "build --quick --jobs=4");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("wrote 10 files into datafiles"), std::string::npos) << r.output;
    // The renders are in the user's cache, not among the datafiles.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir_ / "cache" / "lumorix-studio" / "renders"), fs::directory_iterator{}),
        246);
    EXPECT_FALSE(fs::exists(show / "datafiles" / ".render-cache"));
    std::string error;
    auto texts = readShowTexts((show / "content" / "texts.txt").string(), "texts.txt", error);
    ASSERT_TRUE(texts) << error;
    auto made = datafileTexts(show / "datafiles" / "lumorix.dat");
    ASSERT_TRUE(made);
    // Both sides are encoded by the same function, so equal bytes mean that the built file carries
    // the texts of the source.
    EXPECT_EQ(textsChunk(*made), textsChunk(*texts));

    std::string source = fileText(show / "content" / "texts.txt");
    // 14 is the length of the searched text with its bars. If the caption is not in the source,
    // find gives npos and replace throws, so the test cannot go on with an unchanged text.
    source.replace(source.find("row 5 |ADIEU!|"), 14, "row 5 |ADIEU, MY FRIENDS!|");
    save(show / "content" / "texts.txt", source);
    // Taken after the bad text is saved but before the build, so it holds the result of the last
    // good build.
    std::vector<uint8_t> was = slurp(show / "datafiles" / "lumorix.dat");
    r = studioIn(show, "build --quick");
    EXPECT_EQ(r.status, 1);
    // The line number is one more than the count of newlines before the caption, so the test holds
    // when lines are added above it. "ADIEU, MY FRIENDS!" has 18 characters, as the message says.
    int line = 1 + int(std::count(source.begin(), source.begin() + long(source.find("ADIEU, MY")), '\n'));
    EXPECT_EQ(lastLine(r.output), "lumorix-studio build: content/texts.txt:" + std::to_string(line) +
                                      ": scene 8, caption line 3 has 18 characters; a row holds 15");
    EXPECT_EQ(slurp(show / "datafiles" / "lumorix.dat"), was);

    fs::create_directories(dir_ / "empty");
    r = studioIn(dir_ / "empty", "build");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output,
              "lumorix-studio build: no content folder content; \"lumorix-studio new DIR\" starts a show with one, "
              "--content=SRC names another\n");
}

// The studio running in the background, its output going to a file.
class Background {
public:
    // The file actions run in the child in the order they are added. Error output is joined to
    // descriptor 1 only after that is opened on the log, so both streams end up there.
    Background(const fs::path& dir, const std::vector<std::string>& args, const fs::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> all = {kStudio};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of all, so the list must be complete before this loop
        // and live until the spawn.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn gives an error number on failure, and pid_ may then hold anything, so it is
        // set back to -1 for started() and the destructor.
        if (posix_spawn(&pid_, kStudio.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Ends a studio that is still running when a failed assertion leaves the test early, and
    // collects it so that no zombie stays.
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // Sends `signal` and gives the exit status.
    int interrupt(int signal = SIGINT) {
        ::kill(pid_, signal);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        // The process is collected and its number may be used again, so the destructor must not
        // signal it.
        pid_ = -1;
        // A process killed by the signal gives -1, so an expected 130 also shows that the studio
        // handled the signal and exited by itself.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    pid_t pid_ = -1;
};

size_t countOf(const std::string& s, const std::string& what) {
    size_t n = 0;
    // Moves on by one character after a match, so overlapping matches count too: "aa" is in "aaa"
    // twice.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Waits (at most 60 s) until the log holds `what` `times` times.
bool waitFor(const fs::path& log, const std::string& what, size_t times = 1) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        // Reads the whole log each time, earlier steps included, so a caller needs words that its
        // own step writes first, or a higher count.
        if (countOf(fileText(log), what) >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(Authoring, WatchBuildsAgainOnEverySavedChange) {
    ASSERT_EQ(studioIn(dir_, "new show").status, 0);
    fs::path show = dir_ / "show", log = dir_ / "watch.log", texts = show / "content" / "texts.txt";
    StandInPovray povray;
    Background watch(show, {"build", "--watch", "--quick", "--jobs=4"}, log);
    ASSERT_TRUE(watch.started());
    // The first save has to wait for this line, since a change made before the watch begins might
    // not count as one.
    ASSERT_TRUE(waitFor(log, "watching content for changes; Ctrl-C stops")) << fileText(log);

    // A caption changed: one rebuild, and the datafile has it.
    std::string source = fileText(texts);
    source.replace(source.find("row 5 |ADIEU!|"), 14, "row 5 |GOODBYE!|");
    save(texts, source);
    ASSERT_TRUE(waitFor(log, " changed: rebuilt in ")) << fileText(log);
    auto made = datafileTexts(show / "datafiles" / "lumorix.dat");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->captions[7].lines[2].text, "GOODBYE!");

    // A bad one: its error, and the datafiles stay.
    std::vector<uint8_t> was = slurp(show / "datafiles" / "lumorix.dat");
    // The small letters make the text bad, while its length stays within the row.
    source.replace(source.find("GOODBYE!"), 8, "goodbye!");
    save(texts, source);
    ASSERT_TRUE(waitFor(log, "(nothing written)")) << fileText(log);
    EXPECT_EQ(slurp(show / "datafiles" / "lumorix.dat"), was);

    // A score: a line again, naming it.
    std::ofstream(show / "content" / "music" / "scene3.score", std::ios::app) << "# a comment\n";
    // This file is appended to in place, so the watch is tried with a direct write as well as with
    // the renaming of save().
    ASSERT_TRUE(waitFor(log, "content/music/scene3.score changed: ")) << fileText(log);

    // 128 plus the number of SIGINT, 2.
    EXPECT_EQ(watch.interrupt(), 130);
    // Read after the studio has exited, so the log is complete, its last line included.
    std::string out = fileText(log);
    EXPECT_EQ(lastLine(out), "lumorix-studio build: stopped watching");
    // One line for each of the three saves; an editor's own files are no change.
    EXPECT_EQ(countOf(out, " changed: "), 3u) << out;
    EXPECT_EQ(countOf(out, "texts.txt.new"), 0u) << out;
    EXPECT_NE(out.find(" content/texts.txt changed: content/texts.txt:"), std::string::npos) << out;
}

TEST_F(Authoring, WatchEndsWithTheStatusOfTheSignalThatStoppedIt) {
    ASSERT_EQ(studioIn(dir_, "new show").status, 0);
    fs::path show = dir_ / "show", log = dir_ / "watch.log";
    StandInPovray povray;
    Background watch(show, {"build", "--watch", "--quick", "--jobs=4"}, log);
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(waitFor(log, "watching content for changes; Ctrl-C stops")) << fileText(log);
    // A second signal shows that the status follows the signal and is not a fixed 130; SIGTERM is
    // 15, which gives 143.
    EXPECT_EQ(watch.interrupt(SIGTERM), 128 + SIGTERM);
    EXPECT_EQ(lastLine(fileText(log)), "lumorix-studio build: stopped watching");
}

TEST_F(Authoring, WatchRefusesAnOutputFolderAmongTheSources) {
    ASSERT_EQ(studioIn(dir_, "new show").status, 0);
    // Run in the foreground, as the refusal must come before any watching starts; a watch that did
    // start would keep this call from returning.
    ShellRun r = studioIn(dir_ / "show", "build --watch content/datafiles");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.substr(0, r.output.find('\n')),
              "lumorix-studio build: the output folder content/datafiles lies in the content folder content; a "
              "watch would see its own writes");
}

}  // namespace
}  // namespace studio

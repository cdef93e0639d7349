// What a run takes from the user's side: the settings file under the command
// line, the user's folders from the environment, and where the show is found.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "host/common/options.h"
#include "host/common/settings_file.h"
#include "host/common/show_location.h"
#include "host/common/user_folders.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("lumorix-user-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path write(const std::string& name, const std::string& text) const {
        fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return p;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// HOME set to a folder while it lives, and as it was again after, however the
// test ends.
class HomeAt {
public:
    explicit HomeAt(const fs::path& home) {
        if (const char* h = std::getenv("HOME")) saved_ = h;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~HomeAt() {
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
    }
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(SettingsFile, SetsTheViewersOptionsAndTheCommandLineWins) {
    Scratch dir;
    fs::path file = dir.write("lumorix.conf",
                              "# the viewer's own\n"
                              "\n"
                              "fullscreen = yes\n"
                              "  scale=3  \n"
                              "volume = 40\n"
                              "integer-scaling = yes\n"
                              "pause-inactive = no\n");
    host::Options start;
    std::string error;
    ASSERT_TRUE(host::readSettingsFile(file, start, error)) << error;
    EXPECT_TRUE(start.fullscreen);
    EXPECT_EQ(start.scale, 3);
    EXPECT_EQ(start.volumePercent, 40);
    EXPECT_TRUE(start.integerScaling);
    EXPECT_TRUE(start.noPauseInactive);

    auto o = host::parseOptions({"--no-fullscreen", "--volume=70", "--pause-inactive"}, error, start);
    ASSERT_TRUE(o) << error;
    EXPECT_FALSE(o->fullscreen);
    EXPECT_EQ(o->volumePercent, 70);
    EXPECT_FALSE(o->noPauseInactive);
    EXPECT_EQ(o->scale, 3);  // not given: the file's
    EXPECT_TRUE(o->integerScaling);

    // No file: nothing set, no error.
    host::Options none;
    EXPECT_TRUE(host::readSettingsFile(dir.path() / "absent.conf", none, error));
    EXPECT_FALSE(none.fullscreen);
}

// Every lasting setting of the window, recordings and the machine, a switch
// in any of the words DOSBox's and mpv's files take.
TEST(SettingsFile, TakesTheWindowsTheRecordingsAndTheMachinesSettings) {
    Scratch dir;
    HomeAt home(dir.path() / "home");
    struct Case {
        const char* line;
        std::function<bool(const host::Options&)> holds;
    };
    const Case cases[] = {
        {"fullscreen = true", [](const host::Options& o) { return o.fullscreen; }},
        {"fullscreen = On", [](const host::Options& o) { return o.fullscreen; }},
        {"fullscreen = 1", [](const host::Options& o) { return o.fullscreen; }},
        {"integer-scaling = YES", [](const host::Options& o) { return o.integerScaling; }},
        {"pause-inactive = false", [](const host::Options& o) { return o.noPauseInactive; }},
        {"pause-inactive = 0", [](const host::Options& o) { return o.noPauseInactive; }},
        {"raw-screenshots = on", [](const host::Options& o) { return o.rawScreenshots; }},
        {"screenshot-dir = /srv/shots", [](const host::Options& o) { return o.screenshotDir == "/srv/shots"; }},
        {"screenshot-dir = ~/Shots",
         [&](const host::Options& o) { return o.screenshotDir == (dir.path() / "home/Shots").string(); }},
        {"fps = 30", [](const host::Options& o) { return o.fpsNum == 30 && o.fpsDen == 1; }},
        {"record-size = 1920x1080", [](const host::Options& o) { return o.recordWidth == 1920; }},
        {"record-quality = fast", [](const host::Options& o) { return o.recordQuality == host::RecordQuality::Fast; }},
        {"loudness = -16", [](const host::Options& o) { return o.loudnessGiven && o.loudnessLufs == -16; }},
        {"loudness = off", [](const host::Options& o) { return o.loudnessGiven && !o.loudnessLufs; }},
        {"cpu = 286", [](const host::Options& o) { return o.machine.cpu == pc::CpuType::i286; }},
        {"xms-kb = 2048", [](const host::Options& o) { return o.machine.xmsKb == 2048; }},
        {"sb = 240,5", [](const host::Options& o) { return o.machine.soundBlaster.basePort == 0x240; }},
        {"display = mono", [](const host::Options& o) { return o.machine.display == pc::Display::VgaMono; }},
        {"retrace-snapshots = yes", [](const host::Options& o) { return !o.machine.beamFrames; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fs::path file = dir.write("lumorix.conf", std::string(c.line) + "\n");
        host::Options o;
        std::string error;
        ASSERT_TRUE(host::readSettingsFile(file, o, error)) << error;
        EXPECT_TRUE(c.holds(o));
    }
    // A switch the file turned on, the command line turns off.
    fs::path file = dir.write("lumorix.conf", "retrace-snapshots = yes\nraw-screenshots = true\n");
    host::Options start;
    std::string error;
    ASSERT_TRUE(host::readSettingsFile(file, start, error)) << error;
    auto o = host::parseOptions({"--no-retrace-snapshots", "--no-raw-screenshots"}, error, start);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->machine.beamFrames);
    EXPECT_FALSE(o->rawScreenshots);
}

// A bad line: the file and the line, and what is wrong with it.
TEST(SettingsFile, ABadLineNamesTheFileAndTheLine) {
    struct Case {
        std::string text;
        const char* error;  // after "FILE:"
    };
    const Case cases[] = {
        {"scale = 2\nfullscren = yes\n",
         "2: unknown setting fullscren (the settings are recording: fps, record-size, record-quality, loudness; "
         "machine: cpu, cpu-mhz, disk-kbps, conventional-kb, xms-kb, xms-handles, display, sb, vga-bus-mbps, "
         "retrace-snapshots; window: scale, integer-scaling, fullscreen, pause-inactive, volume, screenshot-dir, "
         "raw-screenshots)"},
        {"fullscreen\n", "1: not a setting: fullscreen (a line is NAME = VALUE)"},
        {"fullscreen = maybe\n", "1: bad value for fullscreen: maybe (yes or no, true or false, on or off, 1 or 0)"},
        // A folder in a file: a full path, or one in the home folder.
        {"screenshot-dir = shots\n", "1: bad value for screenshot-dir: shots (a full path, or ~/ and a path"},
        {"scale = 99\n", "1: bad value for --scale: 99 (1 to 16)"},
        {"volume =\n", "1: bad value for --volume:  (0 to 100)"},
        // Only the viewer's options: nothing that names a file or runs the show.
        {"dir = /etc\n", "1: unknown setting dir"},
        {"headless = yes\n", "1: unknown setting headless"},
        {"record = show.mp4\n", "1: unknown setting record"},
        {"wav = /tmp/x.wav\n", "1: unknown setting wav"},
        {"poster = p.png\n", "1: unknown setting poster"},
        {"keys = Enter\n", "1: unknown setting keys"},
        {"--scale = 2\n", "1: unknown setting --scale"},
        {"no-fullscreen = yes\n", "1: unknown setting no-fullscreen"},
        // What the terminal shows of a bad line: control bytes escaped, letters
        // as they are, a long word cut.
        {"\x1b[2Jscale = 2\n", "1: unknown setting \\x1B[2Jscale (the settings are"},
        {"sc\xC3\xA4le = 2\n", "1: unknown setting sc\xC3\xA4le (the settings are"},
        {"sc\xFFle = 2\n", "1: unknown setting sc\\xFFle"},
        {"fullscreen = \x07\x07\n",
         "1: bad value for fullscreen: \\x07\\x07 (yes or no, true or false, on or off, 1 or 0)"},
        {"\x1b]0;title\x07\n", "1: not a setting: \\x1B]0;title\\x07 (a line is NAME = VALUE)"},
        {std::string(100, 'x') + " = 1\n",
         "1: unknown setting xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (100 bytes)"},
        // A byte order mark is passed over at the start only.
        {"scale = 2\n\xEF\xBB\xBFvolume = 3\n", "2: unknown setting \xEF\xBB\xBFvolume"},
    };
    Scratch dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fs::path file = dir.write("lumorix.conf", c.text);
        host::Options o;
        std::string error;
        EXPECT_FALSE(host::readSettingsFile(file, o, error));
        EXPECT_EQ(error.rfind(file.string() + ":" + c.error, 0), 0u) << error;
    }
}

// A settings file that is not a file, or too large for one, stops the run
// before anything waits or reads without end; one that starts with a byte
// order mark is read.
TEST(SettingsFile, OnlyARegularFileOfAFewLinesIsRead) {
    Scratch dir;
    fs::create_directories(dir.path() / "folder.conf");
    ::mkfifo((dir.path() / "fifo.conf").c_str(), 0644);
    fs::create_symlink("/dev/zero", dir.path() / "zero.conf");
    fs::path large = dir.write("large.conf", "# a comment\n");
    fs::resize_file(large, host::kMaxSettingsFileBytes + 1);
    struct Case {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"folder.conf", "is a folder, not a file"},
        {"fifo.conf", "is a FIFO, not a file"},
        {"zero.conf", "is a device, not a file"},
        {"large.conf", "is larger than 64 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Options o;
        std::string error;
        EXPECT_FALSE(host::readSettingsFile(dir.path() / c.name, o, error));
        EXPECT_EQ(error, "cannot use the settings file: " + (dir.path() / c.name).string() + " " + c.says);
    }
    host::Options o;
    std::string error;
    EXPECT_TRUE(host::readSettingsFile(dir.write("bom.conf", "\xEF\xBB\xBFscale = 2\n"), o, error)) << error;
    EXPECT_EQ(o.scale, 2);
}

// A user's folder that cannot be made says why: the folder it could not make
// and the system's reason (the reason used to be the one of a later look,
// "No such file or directory").
TEST(UserFolders, AFolderThatCannotBeMadeNamesTheCause) {
    Scratch dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    struct Case {
        const char* what;
        fs::path folder, cannot;  // the user's folder, the one that could not be made
        const char* reason;
    };
    dir.write("file", "x");
    const Case cases[] = {
        {"a file where a folder should be", dir.path() / "file/.config/lumorix", dir.path() / "file/.config",
         "Not a directory"},
        {"a read-only file system", disk / "home/.config/lumorix", disk / "home", "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::ChildReport report = support::onSmallFilesystem(disk, "size=64k", true, [&](const fs::path&) {
            std::string why;
            host::makeUserFolder(c.folder, why);
            return why;
        });
        if (report.skipped) GTEST_SKIP() << report.text;
        EXPECT_EQ(report.text, "cannot make the user's folder " + c.folder.string() + ": cannot make " +
                                   c.cannot.string() + " (" + c.reason + ")");
    }
}

// The settings folder and the pictures folder from the environment; a
// variable that names a relative folder does not count.
TEST(UserFolders, FromTheEnvironmentAsTheXdgRulesSay) {
    Scratch dir;
    std::string home = (dir.path() / "home").string();
    dir.write("home/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    dir.write("other/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/shared \\\"pictures\\\"\"\n");
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string settings, pictures;
    };
    const Case cases[] = {
        {"a home alone", {{"HOME", "/nohome"}}, "/nohome/.config/lumorix", "/nohome/Pictures/Lumorix"},
        {"user-dirs.dirs", {{"HOME", home}}, home + "/.config/lumorix", home + "/Bilder/Lumorix"},
        {"XDG_CONFIG_HOME",
         {{"HOME", home}, {"XDG_CONFIG_HOME", dir.path().string() + "/other"}},
         dir.path().string() + "/other/lumorix",
         "/srv/shared \"pictures\"/Lumorix"},
        {"XDG_PICTURES_DIR", {{"HOME", home}, {"XDG_PICTURES_DIR", "/p"}}, home + "/.config/lumorix", "/p/Lumorix"},
        {"relative folders are ignored",
         {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_PICTURES_DIR", "../pics"}},
         "/h/.config/lumorix",
         "/h/Pictures/Lumorix"},
        {"no home", {}, "", ""},
        {"a relative home", {{"HOME", "."}}, "", ""},
        {"no home but XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/c"}}, "/c/lumorix", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::UserFolders f = host::userFolders([&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(f.settings.string(), c.settings);
        EXPECT_EQ(f.pictures.string(), c.pictures);
    }
}

// The user's folder is made where missing, for its owner alone.
TEST(UserFolders, TheUsersFolderIsMadeForItsOwnerAlone) {
    Scratch dir;
    fs::path own = dir.path() / "config/lumorix";
    std::string why;
    ASSERT_TRUE(host::makeUserFolder(own, why)) << why;
    for (const fs::path& p : {dir.path() / "config", own})
        EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
    EXPECT_EQ(fs::status(dir.path()).permissions() & fs::perms::owner_all, fs::perms::owner_all);
    EXPECT_TRUE(host::makeUserFolder(own, why));  // there already

    dir.write("file", "");
    EXPECT_FALSE(host::makeUserFolder(dir.path() / "file/lumorix", why));
    EXPECT_EQ(why.rfind("cannot make the user's folder " + (dir.path() / "file/lumorix").string(), 0), 0u) << why;
    EXPECT_FALSE(host::makeUserFolder({}, why));
    EXPECT_NE(why.find("neither XDG_CONFIG_HOME nor HOME"), std::string::npos) << why;
}

// The installed show beside the executable (a prefix anywhere), else the show
// of the build tree the executable was built in.
TEST(ShowLocation, InstalledBesideTheExecutableOrTheBuildTreesOwn) {
    Scratch dir;
    fs::path prefix = dir.path() / "opt/lumorix", build = dir.path() / "build";
    fs::create_directories(prefix / "bin");
    dir.write("opt/lumorix/share/lumorix/show/lumorix.dat", "x");
    dir.write("build/CMakeCache.txt", "");
    dir.write("build/content/show/lumorix.dat", "x");
    fs::create_directories(build / "src/host");
    fs::create_directories(dir.path() / "bare/bin");

    host::ShowSearch installed = host::findShow(prefix / "bin");
    EXPECT_EQ(installed.found, prefix / "share/lumorix/show");

    host::ShowSearch built = host::findShow(build / "src/host");
    EXPECT_EQ(built.found, build / "content/show");
    EXPECT_EQ(built.looked.size(), 2u);

    host::ShowSearch none = host::findShow(dir.path() / "bare/bin");
    EXPECT_TRUE(none.found.empty());
    ASSERT_EQ(none.looked.size(), 1u);  // not a build tree: only the installed place
    EXPECT_EQ(host::noShowMessage(none),
              "no show to play: none in " + (dir.path() / "bare/share/lumorix/show").string() +
                  "; make one with \"lumorix-studio build DIR\" and play it with \"lumorix --dir DIR\"");

    // A build tree without its show yet: both places named.
    fs::remove_all(build / "content");
    host::ShowSearch unbuilt = host::findShow(build / "src/host");
    EXPECT_TRUE(unbuilt.found.empty());
    EXPECT_NE(host::noShowMessage(unbuilt).find(" nor in " + (build / "content/show").string()), std::string::npos);
}

}  // namespace

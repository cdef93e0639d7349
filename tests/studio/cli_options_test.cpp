// Every command's options as a user meets them: --help and -h, an unknown
// option, a missing or unwanted value, a bad value, "--name value" read as
// "--name=value", and a section of lumorix-studio(1) for every command with
// the options its --help lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/datafile_reader.h"
#include "lib/datafile_writer.h"
#include "lib/png_io.h"
#include "support/child_process.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<std::string>;

const std::string kStudio = std::string(LUMORIX_BINARY_DIR) + "/tools/studio/lumorix-studio";
const std::string kManPageMaker = std::string(LUMORIX_BINARY_DIR) + "/tools/studio/studio_man_page";

support::ProgramResult studio(const Words& args) {
    Words argv = {kStudio};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::runProgram(argv);
}

// A command line: the command, its options, the other words.
Words line(const std::string& command, const Words& options, const Words& rest) {
    Words out = {command};
    out.insert(out.end(), options.begin(), options.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The first word of each line of the section `heading` ("Commands:") of a help
// text, up to the next blank line.
Words sectionWords(const std::string& help, const std::string& heading) {
    Words out;
    std::istringstream in(help);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == heading) {
            inside = true;
        } else if (inside && line.empty()) {
            break;
        } else if (inside && line.rfind("  ", 0) == 0 && line[2] != ' ') {
            out.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return out;
}

// An option as a command's --help lists it.
struct ListedOption {
    std::string name;  // "--delay"
    bool takesValue;   // "--delay MS"
};
std::vector<ListedOption> listedOptions(const std::string& help) {
    std::vector<ListedOption> out;
    std::istringstream in(help);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Options:") inside = true;
        else if (inside && line.empty()) break;
        else if (inside && line.rfind("  --", 0) == 0) {
            size_t end = line.find(' ', 2);
            std::string name = line.substr(2, end - 2);
            bool value = end != std::string::npos && end + 1 < line.size() && line[end + 1] != ' ';
            out.push_back({name, value});
        }
    }
    return out;
}

// The usage lines at the head of a help text.
std::string usageOf(const std::string& help) {
    std::string out;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line) && (line.rfind("Usage:", 0) == 0 || line.rfind(" ", 0) == 0);)
        out += line + "\n";
    return out;
}

size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class StudioOptions : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
        static int n = 0;
        dir = fs::temp_directory_path() / ("lumorix-options-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    Bytes read(const std::string& name) const {
        Bytes b;
        std::string error;
        EXPECT_TRUE(studio::readFile(at(name), b, error)) << error;
        return b;
    }
    // The commands lumorix-studio --help lists.
    Words commands() const {
        support::ProgramResult top = studio({"--help"});
        EXPECT_EQ(top.status, 0);
        return sectionWords(top.out, "Commands:");
    }
};

TEST_F(StudioOptions, TheListOfCommandsHasEveryCommand) {
    Words listed = commands();
    for (const char* c : {"list", "check", "extract", "pack", "picture", "preview", "driver", "new", "build", "frames",
                          "voice", "font", "listen", "animate", "icon"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), c), listed.end()) << c;
    // Without a command: the same list, as a usage error.
    support::ProgramResult bare = studio({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(sectionWords(bare.out, "Commands:"), listed);
    support::ProgramResult unknown = studio({"--frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "lumorix-studio: unknown option --frobnicate (see lumorix-studio --help)\n");
    support::ProgramResult twoLines = studio({"frob\nnicate"});
    EXPECT_EQ(twoLines.status, 2);
    EXPECT_EQ(twoLines.err, "lumorix-studio: unknown command 'frob\\x0Anicate' (see lumorix-studio --help)\n");
}

// For every command the top-level help lists, and every option its own help
// lists: the plumbing that each command's table makes.
TEST_F(StudioOptions, EveryCommandAnswersHelpAndRefusesWhatItDoesNotTake) {
    for (const std::string& c : commands()) {
        SCOPED_TRACE(c);
        support::ProgramResult help = studio({c, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Usage: lumorix-studio " + c + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("\nExit status: "), std::string::npos) << help.out;
        // -h is --help, and either is answered wherever it stands before "--".
        EXPECT_EQ(studio({c, "-h"}).out, help.out);
        EXPECT_EQ(studio({c, "a", "--help", "b"}).out, help.out);
        // After "--" it is a name like any other: here one of too many, or of
        // a missing chunk file (pack), so that nothing is written.
        support::ProgramResult named = studio({c, "--", "--help", at("a"), at("b"), at("c"), at("d")});
        EXPECT_NE(named.status, 0);
        EXPECT_EQ(named.out, "");

        for (const std::string& unknown : {std::string("--no-such-option"), std::string("--no-such-option=1")}) {
            support::ProgramResult r = studio({c, unknown, "a", "b", "c"});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "lumorix-studio " + c + ": unknown option " + unknown + " (see lumorix-studio " + c +
                                 " --help)\n");
        }

        std::vector<ListedOption> options = listedOptions(help.out);
        ASSERT_FALSE(options.empty()) << help.out;
        EXPECT_EQ(options.back().name, "--help");
        for (const ListedOption& o : options) {
            if (o.name == "--help") continue;
            SCOPED_TRACE(o.name);
            // Every option the help lists is one the parser knows, with or
            // without its value as the help says.
            support::ProgramResult r = o.takesValue ? studio({c, "a", o.name}) : studio({c, o.name + "=1", "a"});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "lumorix-studio " + c + ": option " + o.name +
                                 (o.takesValue ? " needs a value\n" : " takes no value\n"));
            // The usage names it.
            EXPECT_NE(usageOf(help.out).find(o.name), std::string::npos) << usageOf(help.out);
        }
    }
}

// A bad value ends the command in one line that names the command, the option
// and the value, status 2, whether the value came after "=" or as the next word.
TEST_F(StudioOptions, BadValuesEndInOneLineNamingTheOption) {
    struct Case {
        const char* command;
        const char* option;
        std::string value;
    };
    const Case cases[] = {
        {"check", "--role", "sideways"},
        {"check", "--role", "main\nanimation"},  // one line all the same
        {"animate", "--delay", "10001"},
        {"animate", "--scale", "0"},
        {"animate", "--scale", "9"},
        {"animate", "--scale", "-1"},
        {"animate", "--loops", "1001"},
        {"build", "--jobs", "0"},
        {"build", "--jobs", "257"},
        {"build", "--jobs", "4x"},
        {"build", "--render-time-limit", "86401"},
        {"build", "--scenes", "9"},
        {"build", "--scenes", "1,,2"},
        {"build", "--scenes", ""},
        {"build", "--content", ""},
        {"build", "--cache", ""},
        {"listen", "--parts", "17"},
        {"listen", "--loops", "0"},
        {"voice", "--rate", "3999"},
        {"voice", "--rate", "44101"},
        {"voice", "--rate", "1e4"},
        {"voice", "--rate", "10000.5"},
        {"voice", "--gain", "0"},
        {"voice", "--gain", "100.5"},
        {"font", "--capheight", "7"},
        {"font", "--capheight", "25"},
        {"font", "--capheight", "12abc"},
        {"font", "--colours", ""},
        {"icon", "--size", "15"},
        {"icon", "--size", "1025"},
        {"icon", "--crop", "300,0,40,200"},
        {"icon", "--crop", "0,0,240"},
        // A width whose sum with X overflows once let the crop reach outside the picture.
        {"icon", "--crop", "1,0,2147483647,200"},
        {"frames", "--music", ""},
        {"new", "--content", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.command) + " " + k.option + " '" + k.value + "'");
        support::ProgramResult joined = studio({k.command, std::string(k.option) + "=" + k.value, "a", "b", "c"});
        support::ProgramResult apart = studio({k.command, k.option, k.value, "a", "b", "c"});
        EXPECT_EQ(joined.status, 2);
        EXPECT_EQ(joined.out, "");
        EXPECT_EQ(lineCount(joined.err), 1u) << joined.err;
        EXPECT_EQ(joined.err.rfind("lumorix-studio " + std::string(k.command) + ": ", 0), 0u) << joined.err;
        EXPECT_NE(joined.err.find(k.option), std::string::npos) << joined.err;
        EXPECT_EQ(apart.status, joined.status);
        EXPECT_EQ(apart.err, joined.err);
    }
    // Options that exclude each other, and one given too often.
    for (const Words& args : {Words{"preview", "--picture", "--frame", "a", "1", "b"},
                              Words{"frames", "d", "o", "--music", "a", "--music", "b", "--music", "c"}}) {
        support::ProgramResult r = studio(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("lumorix-studio " + args[0] + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(args[0] == "preview" ? "--frame" : "--music"), std::string::npos) << r.err;
    }
}

// The value reaches the command, the same whichever way it was written, and
// the record's default holds when it is not.
TEST_F(StudioOptions, ValuesReachTheCommandInEitherForm) {
    // icon --size: the icon's side.
    studio::IndexedImage picture{320, 200, Bytes(64000, 3)};
    studio::Palette8 palette{};
    std::string error;
    ASSERT_TRUE(studio::writePngIndexed(at("in.png"), picture, palette, error)) << error;
    const std::pair<Words, int> icons[] = {
        {{}, 256}, {{"--size", "16"}, 16}, {{"--size=16"}, 16}, {{"--crop", "0,0,120,100", "--size", "32"}, 32}};
    for (const auto& [options, side] : icons) {
        support::ProgramResult r = studio(line("icon", options, {at("in.png"), at("icon.png")}));
        ASSERT_EQ(r.status, 0) << r.err;
        auto icon = studio::readPngRgb(at("icon.png"), error);
        ASSERT_TRUE(icon) << error;
        EXPECT_EQ(icon->width, side);
        EXPECT_EQ(icon->height, side);
    }

    // voice --rate: the time constant of the first block (256 - 1000000 / rate).
    Bytes wav = {'R', 'I', 'F', 'F', 136, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                 ' ', 16,  0,   0,   0,   1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F,
                 0,   0,   1,   0,   8,   0, 'd', 'a', 't', 'a',  100,  0,   0,   0};
    for (int i = 0; i < 100; ++i) wav.push_back(uint8_t(128 + (i % 20) - 10));
    ASSERT_TRUE(studio::writeFileAtomically(at("in.wav"), wav, error)) << error;
    const std::pair<Words, int> voices[] = {{{}, 156}, {{"--rate", "8000"}, 131}, {{"--rate=8000"}, 131}};
    Bytes at8000;
    for (const auto& [options, timeConstant] : voices) {
        support::ProgramResult r = studio(line("voice", options, {at("in.wav"), at("voice.chunk")}));
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes chunk = read("voice.chunk");
        ASSERT_GT(chunk.size(), 5u);
        EXPECT_EQ(chunk[0], 1);  // a sound block
        EXPECT_EQ(chunk[4], timeConstant);
        if (timeConstant == 131) {
            if (at8000.empty()) at8000 = chunk;
            EXPECT_EQ(chunk, at8000);
        }
    }

    // frames --music: one sample is chunk 31, two are 31 and 32, whether the
    // second follows the first or has --music of its own.
    fs::create_directory(dir / "frames");
    studio::IndexedImage frame{150, 150, Bytes(22500, 9)};
    for (int i = 1; i <= 30; ++i)
        ASSERT_TRUE(studio::writePngIndexed(at("frames/f" + std::to_string(100 + i) + ".png"), frame, palette, error));
    ASSERT_TRUE(studio::writeFileAtomically(at("a.chunk"), Bytes{1, 5, 0, 0, 156, 0, 128, 129, 130, 0}, error));
    ASSERT_TRUE(studio::writeFileAtomically(at("b.chunk"), Bytes{1, 4, 0, 0, 156, 0, 120, 136, 0}, error));
    const std::string a = at("a.chunk"), b = at("b.chunk"), frames = at("frames"), out = at("x.dat");
    const std::pair<Words, size_t> musics[] = {
        {{"frames", frames, out, "--music", a}, 31},
        {{"frames", frames, out, "--music", a, b}, 32},
        {{"frames", "--music", a, b, frames, out}, 32},
        {{"frames", frames, out, "--music=" + a, "--music=" + b}, 32},
        {{"frames", frames, "--music", a, "--music", b, out}, 32},
    };
    Bytes two;
    for (const auto& [args, chunks] : musics) {
        SCOPED_TRACE(args[3] + " " + args[4]);
        support::ProgramResult r = studio(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes file = read("x.dat");
        studio::DatafileLayout layout = studio::readDatafileLayout(file);
        ASSERT_TRUE(layout.opens());
        EXPECT_EQ(layout.count, chunks);
        if (chunks == 32) {
            if (two.empty()) two = file;
            EXPECT_EQ(file, two);
        }
    }
    EXPECT_EQ(studio({"frames", frames, out}).status, 2);  // no music
}

// lumorix-studio(1) has a section for every command, with its synopsis and
// every option its --help lists, and names the installed sources and tutorial.
TEST_F(StudioOptions, TheManualHasEveryCommandWithItsOptions) {
    if (::access(kManPageMaker.c_str(), X_OK) != 0) GTEST_SKIP() << kManPageMaker << " is not built";
    support::ProgramResult made =
        support::runProgram({kManPageMaker, at("studio.1"), "/opt/studio/content", "/opt/doc/authoring.md"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::ifstream in(at("studio.1"));
    std::stringstream page;
    page << in.rdbuf();
    const std::string roff = page.str();
    // Where the sources and the tutorial are installed, as the build tells it.
    EXPECT_NE(roff.find("/opt/studio/content"), std::string::npos);
    EXPECT_NE(roff.find("/opt/doc/authoring.md"), std::string::npos);
    auto roffed = [](std::string s) {
        for (size_t i = s.find('-'); i != std::string::npos; i = s.find('-', i + 2)) s.replace(i, 1, "\\-");
        return s;
    };
    for (const std::string& c : commands()) {
        SCOPED_TRACE(c);
        size_t start = roff.find(".SS " + c + "\n");
        ASSERT_NE(start, std::string::npos);
        size_t end = roff.find("\n.S", start + 1);
        const std::string section = roff.substr(start, end - start);
        EXPECT_NE(section.find(".B " + roffed("lumorix-studio " + c) + "\n"), std::string::npos) << section;
        EXPECT_NE(section.find("Exit status: "), std::string::npos) << section;
        for (const ListedOption& o : listedOptions(studio({c, "--help"}).out))
            EXPECT_NE(section.find("\\fB" + roffed(o.name) + "\\fR"), std::string::npos) << o.name << "\n" << section;
    }
}

}  // namespace

// The inspector's commands as a user runs them: exit status and what they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "content_support.h"
#include "lib/datafile_writer.h"
#include "lib/png_io.h"
#include "lib/rle.h"
#include "lib/rle_decode.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kStudio = std::string(LUMORIX_BINARY_DIR) + "/tools/studio/lumorix-studio";

using Result = content_test::ShellRun;

Result studio(const std::string& args) { return content_test::runShell(kStudio + " " + args); }

class Cli : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        if (::access(kStudio.c_str(), X_OK) != 0) GTEST_SKIP() << kStudio << " is not built";
        static int n = 0;
        dir =
            fs::temp_directory_path() / ("lumorix-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) {
        std::string quoted = "'";
        quoted += (dir / name).string();
        quoted += "'";
        return quoted;
    }
    void write(const std::string& name, const Bytes& b) {
        std::string error;
        ASSERT_TRUE(studio::writeFileAtomically((dir / name).string(), b, error)) << error;
    }
    Bytes read(const std::string& name) {
        Bytes b;
        std::string error;
        EXPECT_TRUE(studio::readFile((dir / name).string(), b, error)) << error;
        return b;
    }
};

TEST_F(Cli, UsageErrorsExitWith2AndHelpWith0) {
    EXPECT_EQ(studio("").status, 2);
    EXPECT_EQ(studio("frobnicate").status, 2);
    for (const char* cmd : {"list", "check", "extract", "pack", "picture", "preview", "listen", "animate"}) {
        Result help = studio(std::string(cmd) + " --help");
        EXPECT_EQ(help.status, 0) << cmd;
        // Looking for the command's own name in the usage line shows that the help is the right
        // one, not a general text.
        EXPECT_NE(help.output.find(std::string("Usage: lumorix-studio ") + cmd), std::string::npos) << cmd;
    }
    EXPECT_EQ(studio("list").status, 2);
    EXPECT_EQ(studio("check --bogus x").status, 2);
    EXPECT_EQ(studio("check --role=sideways x").status, 2);
    // Chunks are numbered from 1, so 0 is as wrong as a word and both count as usage errors.
    EXPECT_EQ(studio("extract a zero b").status, 2);
    EXPECT_EQ(studio("extract a 0 b").status, 2);
    EXPECT_EQ(studio("picture only-one.png").status, 2);
    // The command line is correct here and the file is missing, which is a failure of the work,
    // status 1, and not of usage.
    EXPECT_EQ(studio("list " + path("missing.dat")).status, 1);
    // The input named in these lines is not created by the test. Getting 2 and not 1 shows that
    // options, numbers and the output's extension are checked before the input is opened.
    EXPECT_EQ(studio("animate a.dat out.avi").status, 2);
    EXPECT_EQ(studio("animate --scale=9 a.dat out.gif").status, 2);
    EXPECT_EQ(studio("listen --loops=0 a.score out.wav").status, 2);
    EXPECT_EQ(studio("listen a.dat zero out.wav").status, 2);
}

// What an author hears and sees without running the show: a score as a WAV
// file, a datafile's sample, an animation's loop.
TEST_F(Cli, ListenAndAnimate) {
    std::ofstream(dir / "tune.score") << "tempo 150\ninstrument a program 1\ntrack a\n| C4 - E4 - G4 - C5 . |\n";
    Result tune = studio("listen --loops=3 " + path("tune.score") + " " + path("tune.wav"));
    ASSERT_EQ(tune.status, 0) << tune.output;
    EXPECT_NE(tune.output.find("part 1: 8000 samples (0.80 s), -16.0 LUFS"), std::string::npos) << tune.output;
    Bytes wav = read("tune.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    EXPECT_EQ(wav[34], 8);                   // 8 bits a sample
    EXPECT_EQ(wav.size(), 44u + 3 * 8000u);  // three times round the loop
    std::ofstream(dir / "bad.score") << "tempo 150\ninstrument a program 1\ntrack a\n| C4 - Q4 |\n";
    Result bad = studio("listen " + path("bad.score") + " " + path("bad.wav"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("bad.score:4: 'Q4' is not a note"), std::string::npos) << bad.output;
    EXPECT_FALSE(fs::exists(dir / "bad.wav"));

    // An animation of 30 frames whose colour moves, and a sample.
    studio::Palette8 pal{};
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t(i);
    std::vector<studio::Chunk> chunks;
    for (int k = 0; k < 30; ++k)
        chunks.push_back(studio::encodeFrameChunk({150, 150, Bytes(22500, uint8_t(40 + k))}, pal));
    chunks.push_back(Bytes{1, 5, 0, 0, 156, 0, 120, 136, 128, 0});
    std::string error;
    auto file = studio::buildDatafile(chunks, error);
    ASSERT_TRUE(file) << error;
    write("lumorix8.dat", *file);
    Result sample = studio("listen " + path("lumorix8.dat") + " 31 " + path("sample.wav"));
    ASSERT_EQ(sample.status, 0) << sample.output;
    EXPECT_EQ(read("sample.wav").size(), 44u + 4u);  // 3 samples, padded to an even length
    EXPECT_EQ(studio("listen " + path("lumorix8.dat") + " 32 " + path("none.wav")).status, 1);

    // Scene 8 plays at 20 ms a frame: two retraces.
    Result sheet = studio("animate --scale=1 " + path("lumorix8.dat") + " " + path("sheet.png"));
    ASSERT_EQ(sheet.status, 0) << sheet.output;
    EXPECT_NE(sheet.output.find("2 retraces each (35.04 frames a second"), std::string::npos) << sheet.output;
    auto png = studio::readPngRgb((dir / "sheet.png").string(), error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->width, 6 * 150);
    EXPECT_EQ(png->height, 5 * 180);  // each pixel 1.2 times as tall
    // Frame 7 (entry 46) under frame 1's palette: red 3 x 46, in 6 bits and back.
    EXPECT_EQ(png->rgb[3 * (size_t(png->width) * 200 + 10)], uint8_t((3 * 46 >> 2) * 255 / 63));
    Result gif = studio("animate --delay=0 " + path("lumorix8.dat") + " " + path("loop.gif"));
    ASSERT_EQ(gif.status, 0) << gif.output;
    Bytes g = read("loop.gif");
    ASSERT_GT(g.size(), 6u);
    EXPECT_EQ(std::string(g.begin(), g.begin() + 6), "GIF89a");
}

TEST_F(Cli, PackThenCheckListExtractPreview) {
    // A picture from a palette PNG, a frame, a voice chunk.
    studio::IndexedImage im{320, 200, Bytes(64000)};
    // Gives runs of 40 equal pixels, with the value going up by one from run to run and from row
    // to row. The largest value is 199 + 7 = 206.
    for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t((i / 320 + i % 320 / 40) % 256);
    im.pixels[63999] = im.pixels[63998];
    studio::Palette8 pal{};
    // The values are chosen to lose something in 6 bits: byte 3 is 9, which becomes 9 >> 2 = 2 and
    // comes back as 8.
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t(i * 3);
    std::string error;
    ASSERT_TRUE(studio::writePngIndexed((dir / "in.png").string(), im, pal, error)) << error;
    Result pic = studio("picture " + path("in.png") + " " + path("pic.chunk"));
    ASSERT_EQ(pic.status, 0) << pic.output;
    // The command must give the same bytes as the library's encoder, palette included.
    EXPECT_EQ(read("pic.chunk"), studio::encodePictureChunk(im, pal));

    studio::IndexedImage fr{150, 150, Bytes(22500, 0x44)};
    write("frame.chunk", studio::encodeFrameChunk(fr, pal));
    write("voice.chunk", Bytes{1, 5, 0, 0, 156, 0, 128, 129, 130, 0});

    // The order of the arguments fixes the chunk numbers used below: 1 is the picture, 2 the
    // frame, 3 the voice data.
    Result pack = studio("pack " + path("x.dat") + " " + path("pic.chunk") + " " + path("frame.chunk") + " " +
                         path("voice.chunk"));
    ASSERT_EQ(pack.status, 0) << pack.output;

    Result check = studio("check " + path("x.dat"));
    EXPECT_EQ(check.status, 0) << check.output;
    // An option's value comes after "=" or as the next word.
    for (const char* role : {"--role=any ", "--role any "}) {
        Result r = studio(std::string("check ") + role + path("x.dat"));
        EXPECT_EQ(r.status, 0) << role << r.output;
    }
    // The option is the last word and has no value after it, which is a usage error.
    EXPECT_EQ(studio("check " + path("x.dat") + " --role").status, 2);

    Result list = studio("list " + path("x.dat"));
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("picture 320x200"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("frame 150x150"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("voice data"), std::string::npos) << list.output;

    ASSERT_EQ(studio("extract " + path("x.dat") + " 2 " + path("back.chunk")).status, 0);
    // Extracting gives the chunk back byte for byte, so packing and extracting lose nothing.
    EXPECT_EQ(read("back.chunk"), read("frame.chunk"));
    EXPECT_EQ(studio("extract " + path("x.dat") + " 4 " + path("none.chunk")).status, 1);
    EXPECT_FALSE(fs::exists(dir / "none.chunk"));

    Result preview = studio("preview " + path("x.dat") + " 1 " + path("out.png"));
    ASSERT_EQ(preview.status, 0) << preview.output;
    studio::Palette8 back{};
    auto shown = studio::readPngIndexed((dir / "out.png").string(), back, error);
    ASSERT_TRUE(shown) << error;
    EXPECT_EQ(shown->pixels, im.pixels);
    // The palette as the show has it (6 bits, blue of 255 = 0), widened again.
    EXPECT_EQ(back[3], uint8_t(((pal[3] >> 2) << 2) | (pal[3] >> 6)));
    // This is the blue of entry 255. It went in as 767 x 3 cut to a byte, 253, so the zero comes
    // from the conversion and not from the input.
    EXPECT_EQ(back[767], 0);
    // Chunk 3 exists but holds sound, so there is no picture to show.
    EXPECT_EQ(studio("preview " + path("x.dat") + " 3 " + path("v.png")).status, 1);
}

TEST_F(Cli, CheckNamesChunkAndOffsetOfDamage) {
    studio::IndexedImage fr{150, 150, Bytes(22500, 0x44)};
    Bytes frame = studio::encodeFrameChunk(fr, {});
    // Thirty identical frames make the offset of a chunk easy to work out: whole frames times one
    // size.
    std::vector<studio::Chunk> chunks(30, frame);
    chunks.push_back(Bytes{1, 5, 0, 0, 156, 0, 128, 129, 130, 0});
    // Frame 4's stream is cut to 100 bytes of runs.
    chunks[3].erase(chunks[3].begin() + 100, chunks[3].end() - 767);
    std::string error;
    auto file = studio::buildDatafile(chunks, error);
    ASSERT_TRUE(file);
    // The file is also cut inside the sample.
    file->resize(file->size() - 2);
    write("lumorix3.dat", *file);
    Result r = studio("check " + path("lumorix3.dat"));
    EXPECT_EQ(r.status, 1) << r.output;
    // Where frame 4 starts: 41 fixed bytes, two bytes for each of the 31 chunks, then three
    // undamaged frames. Its runs end 100 bytes further on, and that is the offset the message must
    // name.
    uint64_t frame4 = 41 + 2 * 31 + 3 * frame.size();
    EXPECT_NE(r.output.find("chunk 4, offset " + std::to_string(frame4 + 100) + ":"), std::string::npos) << r.output;
    // The second damage is reported at the end of the shortened file. Finding both messages shows
    // that the check goes on after the first bad chunk.
    EXPECT_NE(r.output.find("chunk 31, offset " + std::to_string(file->size()) + ":"), std::string::npos) << r.output;
}

// Every command that writes a file, onto what an output path may name: a FIFO,
// a folder, a read-only file and a link to nothing are refused with status 1
// and left as they were; a link to a file is written through, and stays a link.
// A true-colour PNG is quantised to entries 0-254: a chunk keeps no blue for
// entry 255, so no pixel may land there (colour 7 made light moves no entry
// onto it either).
TEST_F(Cli, PictureFromTrueColourKeepsOffEntry255) {
    studio::RgbImage im;
    im.width = 320, im.height = 200;
    im.rgb.resize(size_t(320) * 200 * 3);
    for (size_t i = 0; i < im.rgb.size() / 3; ++i) {
        size_t x = i % 320, y = i / 320;
        im.rgb[3 * i] = uint8_t(x * 255 / 319), im.rgb[3 * i + 1] = uint8_t(y * 255 / 199), im.rgb[3 * i + 2] = 90;
    }
    std::string error;
    ASSERT_TRUE(studio::writePngRgb((dir / "rgb.png").string(), im, error)) << error;
    Result pic = studio("picture " + path("rgb.png") + " " + path("rgb.chunk"));
    ASSERT_EQ(pic.status, 0) << pic.output;
    Bytes chunk = read("rgb.chunk");
    studio::DecodedChunk d = studio::decodePictureChunk(chunk.data(), chunk.size());
    ASSERT_TRUE(d.complete());
    EXPECT_EQ(std::count(d.image.pixels.begin(), d.image.pixels.end(), uint8_t(255)), 0);
    EXPECT_GT(std::set<uint8_t>(d.image.pixels.begin(), d.image.pixels.end()).size(), 200u);
}

// check FOLDER measures a whole show and holds the figures against their
// goals: a show that misses some is reported, with a status of 1; a folder
// without the show's datafiles is an error that names the file.
TEST_F(Cli, CheckOfAFolderMeasuresTheShowAgainstItsGoals) {
    Result empty = studio("check " + path(""));
    EXPECT_EQ(empty.status, 1) << empty.output;
    EXPECT_NE(empty.output.find("lumorix.dat"), std::string::npos) << empty.output;
    Result option = studio("check --quiet " + path(""));
    EXPECT_EQ(option.status, 2) << option.output;
    EXPECT_NE(option.output.find("a folder takes no options"), std::string::npos) << option.output;

    // The tests' quick build of content/ (renders a fifth of the size, scaled
    // up): complete datafiles whose motion and detail the goals do not expect.
    Result built = studio("build " + path("show") +
                          " --content='" LUMORIX_SOURCE_DIR "/content' --quick --cache=" + path("cache"));
    ASSERT_EQ(built.status, 0) << built.output;
    Result r = studio("check " + path("show"));
    EXPECT_EQ(r.status, 1) << r.output;
    for (const char* part : {"animation  seam", "scene 8 ", "picture    chunk", "title1", "music      LUFS", "loading",
                             " at most, 2.50-4.00 s", "closing", "goals: "})
        EXPECT_NE(r.output.find(part), std::string::npos) << part << " in\n" << r.output;
    EXPECT_NE(r.output.find("missed: scene "), std::string::npos) << r.output;
}

TEST_F(Cli, EveryWritingCommandRefusesWhatIsNotAFile) {
    // The inputs of the commands.
    studio::IndexedImage im{320, 200, Bytes(64000, 7)};
    studio::Palette8 pal{};
    std::string error;
    ASSERT_TRUE(studio::writePngIndexed((dir / "in.png").string(), im, pal, error)) << error;
    fs::create_directory(dir / "frames");
    studio::IndexedImage fr{150, 150, Bytes(22500, 9)};
    for (int i = 1; i <= 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/f%02d.png", i);
        ASSERT_TRUE(studio::writePngIndexed((dir / name).string(), fr, pal, error)) << error;
    }
    const Bytes voice{1, 5, 0, 0, 156, 0, 128, 129, 130, 0};
    write("voice.chunk", voice);
    ASSERT_EQ(studio("picture " + path("in.png") + " " + path("pic.chunk")).status, 0);
    ASSERT_EQ(studio("pack " + path("x.dat") + " " + path("pic.chunk")).status, 0);
    // A WAV file of 100 samples of 8-bit sound at 8000 Hz.
    Bytes wav = {'R', 'I', 'F', 'F', 136, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                 ' ', 16,  0,   0,   0,   1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F,
                 0,   0,   1,   0,   8,   0, 'd', 'a', 't', 'a',  100,  0,   0,   0};
    for (int i = 0; i < 100; ++i) wav.push_back(uint8_t(128 + (i % 20) - 10));
    write("in.wav", wav);
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    struct Command {
        const char* name;
        std::string args;  // with OUT for the output
    };
    const Command commands[] = {
        {"extract", "extract " + path("x.dat") + " 1 OUT"},
        {"pack", "pack OUT " + path("voice.chunk")},
        {"picture", "picture " + path("in.png") + " OUT"},
        {"preview", "preview " + path("x.dat") + " 1 OUT"},
        {"driver", "driver OUT"},
        {"frames", "frames " + path("frames") + " OUT --music " + path("voice.chunk")},
        {"voice", "voice " + path("in.wav") + " OUT"},
        {"font", "font " + font + " OUT"},
    };
    struct Target {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* says;  // in the message; empty: written
    };
    const Target targets[] = {
        {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, "is a FIFO, not a file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is a folder, not a file"},
        {"a read-only file",
         [](const fs::path& p) {
             std::ofstream(p) << "old";
             fs::permissions(p, fs::perms(0444));
         },
         "is read-only"},
        {"a link to nothing", [](const fs::path& p) { fs::create_symlink("nothing-here", p); }, "is a link to nothing"},
        {"a link to a file",
         [](const fs::path& p) {
             std::ofstream(p.string() + ".real") << "old";
             fs::create_symlink(p.filename().string() + ".real", p);
         },
         ""},
    };
    for (const Command& c : commands) {
        if (c.name == std::string("font") && !fs::exists(font)) continue;
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(c.name) + " onto " + t.what);
            const fs::path out = dir / (std::string(c.name) + "-" + std::to_string(&t - targets) + ".out");
            t.make(out);
            std::error_code ec;
            auto before = fs::symlink_status(out, ec).type();
            std::string args = c.args;
            args.replace(args.find("OUT"), 3, "'" + out.string() + "'");
            Result r = studio(args);
            if (std::string(t.says).empty()) {
                EXPECT_EQ(r.status, 0) << r.output;
                EXPECT_TRUE(fs::is_symlink(out));
                EXPECT_GT(fs::file_size(out.string() + ".real"), 3u);
            } else {
                EXPECT_EQ(r.status, 1) << r.output;
                EXPECT_NE(r.output.find(out.string() + " " + t.says), std::string::npos) << r.output;
                EXPECT_EQ(fs::symlink_status(out, ec).type(), before);
                if (before == fs::file_type::regular) {
                    EXPECT_EQ(fs::file_size(out), 3u);
                }
            }
        }
    }
    // Nothing but the outputs and their inputs: no temporary file left.
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find(".part-"), std::string::npos) << e.path();
}

// A name the system cannot take (a component longer than 255 bytes) ends every
// command in one line and status 1; the build once aborted on it.
TEST_F(Cli, ANameTooLongIsAnErrorNotAnAbort) {
    const std::string longName(300, 'a');
    const std::string inside = (dir / longName).string();
    for (const std::string& args :
         {"build --content='" + inside + "' " + path("out"),
          "build --content=" + path("none") + " '" + inside + "/out'", "list '" + inside + "'",
          "extract '" + inside + "' 1 " + path("o.bin"), "picture '" + inside + ".png' " + path("o.dat")}) {
        Result r = studio(args);
        EXPECT_EQ(r.status, 1) << args << "\n" << r.output;
        EXPECT_EQ(r.output.find("terminate"), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

}  // namespace

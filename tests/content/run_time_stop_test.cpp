// A run-time stop while an animation loads, on the datafiles the build makes:
// the BIOS draws "Runtime error 100 at ..." in colour 7 over the loading
// background, and the studio made that colour light, so the message can be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "lib/datafile_reader.h"
#include "lib/text_colour.h"
#include "show/program/program.h"
#include "show_support/test_machine.h"
#include "support/bios_text.h"

namespace fs = std::filesystem;

namespace {

double dacLuminance(const uint8_t* dac, int entry) {
    return studio::relativeLuminance6(dac[3 * entry], dac[3 * entry + 1], dac[3 * entry + 2]);
}

TEST(RunTimeStop, MessageOverTheLoadingBackgroundIsLightOnDark) {
    const fs::path show = fs::path(LUMORIX_BINARY_DIR) / "content" / "show";
    if (!fs::exists(show / "lumorix.dat")) GTEST_SKIP() << "this build made no datafiles";
    struct Cut {
        const char* file;
        int chunk;  // the datafile ends in the middle of it
    };
    for (auto [file, chunk] : {Cut{"lumorix3.dat", 3}, Cut{"lumorix1.dat", 31}}) {
        SCOPED_TRACE(std::string(file) + " cut inside chunk " + std::to_string(chunk));
        testing_support::TestMachine t;
        std::vector<std::string> names{"lumorix.dat", "CT-VOICE.DRV"};
        for (int s = 1; s <= 8; ++s) names.push_back("lumorix" + std::to_string(s) + ".dat");
        for (auto& n : names) fs::copy_file(show / n, t.dir() / n, fs::copy_options::overwrite_existing);
        std::vector<uint8_t> bytes = t.readFile(file);
        studio::DatafileLayout layout = studio::readDatafileLayout(bytes);
        ASSERT_GE(layout.count, unsigned(chunk));
        const studio::ChunkEntry& cut = layout.chunks[size_t(chunk - 1)];
        bytes.resize(size_t(cut.offset + cut.size / 2));
        t.writeFile(file, bytes);
        t.type({"Enter"});  // "Run Demo" on the setup screen
        pc::ProgramEnd end = t.run([] { show::programMain(); });
        EXPECT_EQ(end.status, 100);

        pc::FrameView last = t.m().frame();
        ASSERT_EQ(last.mode, 0x13);
        EXPECT_EQ(testing_support::biosTextRow(last.pixels, 0).substr(0, 20), "Runtime error 100 at");
        const double text = dacLuminance(last.dac, 7), cells = dacLuminance(last.dac, 0);
        // The picture around the message: the 16 lines under its row.
        double around = 0;
        for (int i = 320 * 8; i < 320 * 24; ++i) around = std::max(around, dacLuminance(last.dac, last.pixels[i]));
        std::cout << file << ": colour 7 at luminance " << text << ", " << studio::contrastRatio(text, cells)
                  << ":1 against its cells, the lightest colour under it " << around << "\n";
        EXPECT_GE(text, 0.6);
        EXPECT_GE(studio::contrastRatio(text, cells), 4.5);
        EXPECT_GE(text, around);
    }
}

}  // namespace

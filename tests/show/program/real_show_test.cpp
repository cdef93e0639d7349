// The show on the datafiles the build makes: it runs to its end, with music, and
// its peak use of conventional memory leaves at least a tenth of the default
// heap free.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "show/program/program.h"
#include "show_support/test_machine.h"

namespace fs = std::filesystem;

namespace {

TEST(RealShow, RunsToItsEndWithATenthOfTheHeapToSpare) {
    const fs::path show = fs::path(LUMORIX_BINARY_DIR) / "content" / "show";
    if (!fs::exists(show / "lumorix.dat")) GTEST_SKIP() << "this build made no datafiles (" << show << ")";
    testing_support::TestMachine t;  // the default machine: 560 KB heap, a Sound Blaster at 220h
    std::vector<std::string> names{"lumorix.dat", "CT-VOICE.DRV"};
    for (int s = 1; s <= 8; ++s) names.push_back("lumorix" + std::to_string(s) + ".dat");
    for (auto& n : names) fs::copy_file(show / n, t.dir() / n, fs::copy_options::overwrite_existing);
    t.type({"Enter"});  // "Run Demo" on the setup screen

    pc::ProgramEnd end = t.run([] { show::programMain(); });
    ASSERT_EQ(end.status, 0) << end.message;
    const uint32_t heap = t.m().heap().size(), peak = t.m().heap().peakUsed();
    std::cout << "heap peak " << peak << " of " << heap << " bytes (" << 100.0 * peak / heap << " %)\n";
    EXPECT_LE(peak, heap - heap / 10);
    EXPECT_EQ(t.m().heap().used(), 0u);
    EXPECT_GT(t.m().voiceDriver().calls(), 0u);  // the music played
}

}  // namespace

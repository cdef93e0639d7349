// Output files appear whole or not at all, and a failure is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/common/output_file.h"
#include "window_record_support.h"

namespace {

namespace fs = std::filesystem;
using window_record_support::ScratchDir;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t entries(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(OutputFile, ReplacesTheOldFileOnlyWhenCommitted) {
    ScratchDir dir;
    const fs::path target = dir / "out.log";
    std::ofstream(target) << "old";
    host::OutputFile f;
    std::string error;
    ASSERT_TRUE(f.open(target.string(), error)) << error;
    f.print("new ");
    f.write("bytes", 5);
    EXPECT_EQ(slurp(target), "old");  // a reader sees the old file until the end
    ASSERT_TRUE(f.commit(error)) << error;
    EXPECT_EQ(slurp(target), "new bytes");
    EXPECT_EQ(entries(dir.path()), 1u);  // no temporary left behind
}

TEST(OutputFile, LeavesNothingWhenNotCommittedOrWhenItFails) {
    ScratchDir dir;
    std::string error;
    {
        host::OutputFile f;
        ASSERT_TRUE(f.open((dir / "dropped.log").string(), error)) << error;
        f.print("half a run");
    }
    EXPECT_EQ(entries(dir.path()), 0u);

    // The folder goes while the file is written: the commit says so.
    const fs::path gone = dir / "gone";
    fs::create_directories(gone);
    host::OutputFile f;
    ASSERT_TRUE(f.open((gone / "x.wav").string(), error)) << error;
    f.print("samples");
    fs::remove_all(gone);
    EXPECT_FALSE(f.commit(error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(gone / "x.wav"));

    host::OutputFile nowhere;
    EXPECT_FALSE(nowhere.open((dir / "no" / "such" / "folder.log").string(), error));
}

}  // namespace

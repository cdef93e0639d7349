// A build an author can trust, run on a stand-in for POV-Ray: every source is
// checked before the first render, nothing lands in the output folder unless
// the whole build succeeds, stray files are named, renders have a time limit and
// leave no work folders, the cache works from any path, and the number of
// POV-Ray processes follows the job count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "content_support.h"

namespace studio {
namespace {

using namespace content_test;

// A copy of content/ to spoil.
fs::path contentCopy(const std::string& name) {
    fs::path copy = scratch(name);
    fs::copy(kContent, copy, fs::copy_options::recursive);
    return copy;
}

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

std::vector<std::string> lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The most runs of the stand-in that were going at once, from its log.
int mostAtOnce(const fs::path& log) {
    std::vector<std::pair<double, int>> edges;
    for (auto& l : lines(log)) {
        std::istringstream in(l);
        std::string what;
        double t = 0;
        in >> what >> t;
        edges.push_back({t, what == "start" ? 1 : -1});
    }
    std::sort(edges.begin(), edges.end());
    int now = 0, most = 0;
    for (auto& e : edges) most = std::max(most, now += e.second);
    return most;
}

struct TrustCase {
    const char* name;
    const char* povray;  // what the stand-in does
    std::function<void(BuildOptions&, const fs::path& dir)> setUp;
    bool succeeds;
    const char* message;  // in the log or the error
    std::function<void(const BuildOptions&, const fs::path& dir, const std::string& log)> check;
};

class ContentTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(ContentTrust, Build) {
    const TrustCase& c = GetParam();
    StandInPovray povray(c.povray);
    fs::path dir = scratch(c.name);
    // The stand-in's log is open before the build, so that the renders can
    // write it from their confinement.
    int logFd = ::open((dir / "povray.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    setenv("FAKE_POVRAY_LOG_FD", std::to_string(logFd).c_str(), 1);
    BuildOptions o;
    o.outDir = (dir / "show").string();
    o.cacheDir = (dir / "cache").string();
    o.scenes = {1};
    o.mainDatafile = false;
    o.parallel = 2;
    if (c.setUp) c.setUp(o, dir);
    std::string log;
    auto started = std::chrono::steady_clock::now();
    bool ok = quickBuild(o, log);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(ok, c.succeeds) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_LT(seconds, 30.0);
    ::close(logFd);
    // Whatever happened, the build's work folders are gone, and its lock.
    std::error_code ec;
    for (const fs::path& folder : {fs::path(o.cacheDir), fs::path(o.outDir)})
        for (auto& e : fs::directory_iterator(folder, ec))
            if (std::string name = e.path().filename().string();
                name.find(".part-") != std::string::npos || name == ".lumorix-build.lock")
                ADD_FAILURE() << e.path() << " is left\n" << log;
    if (c.check) c.check(o, dir, log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTrust,
    ::testing::Values(
        TrustCase{"RelativeCacheAndOutput", "",
                  [](BuildOptions& o, const fs::path& dir) {
                      // From another folder, both paths relative to it.
                      ASSERT_EQ(chdir(dir.c_str()), 0);
                      o.outDir = "show";
                      o.cacheDir = "show/.render-cache";
                  },
                  true, "wrote 1 files into show",
                  [](const BuildOptions&, const fs::path& dir, const std::string&) {
                      EXPECT_TRUE(fs::exists(dir / "show" / "lumorix1.dat"));
                      size_t images = 0;
                      for (auto& e : fs::directory_iterator(dir / "show" / ".render-cache"))
                          images += e.path().extension() == ".png";
                      EXPECT_EQ(images, 30u);
                      ASSERT_EQ(chdir("/"), 0);
                  }},
        TrustCase{"CacheIsAFile", "", [](BuildOptions& o, const fs::path&) { writeText(o.cacheDir, "not a folder"); },
                  false, "the render cache",
                  [](const BuildOptions& o, const fs::path&, const std::string& log) {
                      EXPECT_NE(log.find(o.cacheDir + " is a file, not a folder"), std::string::npos) << log;
                  }},
        TrustCase{"HangingRenderIsStoppedAndNamed", "hang",
                  [](BuildOptions& o, const fs::path&) { o.renderTimeLimitSeconds = 1; }, false,
                  "POV-Ray took more than 1 s on scene1 frames 1-",
                  [](const BuildOptions&, const fs::path&, const std::string& log) {
                      EXPECT_NE(log.find("scenes/scene1.pov) and was stopped"), std::string::npos) << log;
                  }},
        TrustCase{"FailedRenderSaysPovraysMessage", "fail", nullptr, false, "Parse Error: the stand-in fails",
                  [](const BuildOptions& o, const fs::path&, const std::string&) {
                      EXPECT_FALSE(fs::exists(fs::path(o.outDir) / "lumorix1.dat"));
                  }},
        // A bad score stops the build before POV-Ray runs at all, and the
        // datafiles already there stay as they were.
        TrustCase{"BadScoreBeforeAnyRender", "",
                  [](BuildOptions& o, const fs::path& dir) {
                      fs::path content = contentCopy("bad-score-content");
                      writeText(content / "music" / "scene1.score", "tempo 150\ninstrument a program 200\n");
                      o.contentDir = content.string();
                      fs::create_directories(o.outDir);
                      writeText(fs::path(o.outDir) / "lumorix1.dat", "the old one");
                      (void)dir;
                  },
                  false, "music/scene1.score:2: a General MIDI program is 1 to 128, not 200",
                  [](const BuildOptions& o, const fs::path& dir, const std::string&) {
                      EXPECT_EQ(fs::file_size(dir / "povray.log"), 0u) << "POV-Ray ran";
                      EXPECT_EQ(lines(fs::path(o.outDir) / "lumorix1.dat"), std::vector<std::string>{"the old one"});
                  }},
        // Scene 3's images turn out wrong after scene 1's datafile was made:
        // that one is not written either, and the one already there stays.
        TrustCase{"NothingWrittenUnlessAllSucceed", "",
                  [](BuildOptions& o, const fs::path&) {
                      setenv("FAKE_POVRAY_ODD", "scene3", 1);
                      o.scenes = {1, 3};
                      fs::create_directories(o.outDir);
                      writeText(fs::path(o.outDir) / "lumorix1.dat", "the old one");
                  },
                  false, "is not the size rendered",
                  [](const BuildOptions& o, const fs::path&, const std::string& log) {
                      unsetenv("FAKE_POVRAY_ODD");
                      EXPECT_NE(log.find("made lumorix1.dat"), std::string::npos) << log;
                      EXPECT_EQ(lines(fs::path(o.outDir) / "lumorix1.dat"), std::vector<std::string>{"the old one"});
                      EXPECT_FALSE(fs::exists(fs::path(o.outDir) / "lumorix3.dat"));
                      for (auto& e : fs::directory_iterator(o.outDir))
                          EXPECT_EQ(e.path().filename().string().rfind(".lumorix-build", 0), std::string::npos)
                              << "a staging folder is left: " << e.path();
                  }},
        TrustCase{"UnknownFilesAreNamed", "",
                  [](BuildOptions& o, const fs::path&) {
                      fs::path content = contentCopy("stray-content");
                      writeText(content / "scenes" / "scene9.pov", "// a ninth scene\n");
                      writeText(content / "music" / "scene1.scor", "# misspelt\n");
                      o.contentDir = content.string();
                  },
                  true, "scenes/scene9.pov is not a source of the show; it is not used",
                  [](const BuildOptions&, const fs::path&, const std::string& log) {
                      EXPECT_NE(log.find("music/scene1.scor is not a source of the show"), std::string::npos) << log;
                      EXPECT_EQ(log.find("scene1.score is not"), std::string::npos) << log;
                  }},
        TrustCase{"JobsBoundThePovrayProcesses", "",
                  [](BuildOptions& o, const fs::path&) {
                      setenv("FAKE_POVRAY_SECONDS", "0.3", 1);
                      o.parallel = 3;
                      o.scenes = {1, 2};
                  },
                  true, "POV-Ray runs, 3 at once",
                  [](const BuildOptions&, const fs::path& dir, const std::string&) {
                      EXPECT_EQ(mostAtOnce(dir / "povray.log"), 3);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A render that fails after others have finished leaves their images in the
// cache, so that the next build starts from them.
TEST(ContentBuild, RendersThatFinishedStayInTheCacheAfterAFailure) {
    fs::path dir = scratch("partial");
    BuildOptions o;
    o.outDir = (dir / "show").string();
    o.cacheDir = (dir / "cache").string();
    o.scenes = {1};
    o.mainDatafile = false;
    o.parallel = 1;
    std::string log;
    {
        StandInPovray povray;
        ASSERT_TRUE(quickBuild(o, log)) << log;
    }
    o.scenes = {1, 2};
    {
        StandInPovray povray("fail");
        EXPECT_FALSE(quickBuild(o, log));
    }
    EXPECT_NE(log.find("30 cached"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(fs::path(o.outDir) / "lumorix2.dat"));
}

}  // namespace
}  // namespace studio

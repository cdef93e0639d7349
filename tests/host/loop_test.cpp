// The loop (--loop) on the tiny show: each pass shows what a plain run shows
// from the same start to the same end, frame for frame and sample for sample,
// with the datafiles as they are when the pass begins; a pass that fails says
// so and the next one tries again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "host/common/options.h"
#include "host/session/run_session.h"
#include "pc/frame_hash.h"
#include "pc/vga.h"
#include "open_session.h"
#include "stretch.h"
#include "support/show_fixture.h"

namespace {

namespace fs = std::filesystem;

// What a presenter was handed in one pass.
struct Pass : Stretch {
    std::string failure;          // what the display was to say while it failed
    pc::Nanoseconds heldNs = -1;  // how long the presenter was asked to hold its end
};

// Keeps what it is handed, pass by pass, and does what the test says when a
// pass begins; answers the first key wait with Enter, as a viewer would.
class PassWatcher : public host::Presenter {
public:
    explicit PassWatcher(host::RunSession& s) : session_(s) {}
    void start(pc::MachineControl& c) override {
        control_ = &c;
        const host::LoopPass* loop = session_.loopPass();
        const unsigned n = loop ? loop->number : 1;
        if (passes.size() < n) passes.resize(n);
        pass_ = n - 1;
        passes[pass_] = Pass{{session_.firstPresentedSample(), {}, {}}, {}, -1};
        if (auto it = atStart.find(n); it != atStart.end()) it->second();
    }
    void frame(const pc::FrameView& f) override {
        Pass& p = passes[pass_];
        p.hashes[f.retrace] = pc::hashFrame(f);
        if (const host::LoopPass* loop = session_.loopPass(); loop && !loop->failure.empty()) p.failure = loop->failure;
        if (auto it = keysAt.find({pass_ + 1, f.retrace}); it != keysAt.end()) control_->sendKeys(it->second);
        if (auto it = seeksAt.find({pass_ + 1, f.retrace}); it != seeksAt.end()) {
            session_.seekTo(it->second);
            seeksAt.erase(it);  // once
        }
    }
    void audio(const int16_t* samples, size_t count) override {
        passes[pass_].audio.insert(passes[pass_].audio.end(), samples, samples + count);
    }
    bool waitingForInput(pc::MachineControl& c) override {
        if (typeEnter && (!enterTyped || typeEnterAgain)) {
            enterTyped = true;
            c.sendKeys({0x1C, 0x9C});
        }
        return false;
    }
    bool passEnded(pc::Nanoseconds holdNs) override {
        passes[pass_].heldNs = holdNs;
        if (const host::LoopPass* loop = session_.loopPass(); loop && !loop->failure.empty())
            passes[pass_].failure = loop->failure;
        return true;
    }

    std::map<unsigned, std::function<void()>> atStart;                     // by pass, from 1
    std::map<std::pair<unsigned, uint64_t>, std::vector<uint8_t>> keysAt;  // by pass and retrace
    std::map<std::pair<unsigned, uint64_t>, uint64_t> seeksAt;             // the same, to a retrace
    std::vector<Pass> passes;
    bool typeEnter = false, enterTyped = false, typeEnterAgain = false;

private:
    host::RunSession& session_;
    pc::MachineControl* control_ = nullptr;
    size_t pass_ = 0;
};

// Standard error while it lives.
class ErrorLines {
public:
    ErrorLines() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~ErrorLines() { std::cerr.rdbuf(old_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

void writeAtomically(const fs::path& file, const show_fixture::Bytes& bytes) {
    fs::path part = file;
    part += ".part";
    show_fixture::writeFile(part, bytes);
    fs::rename(part, file);
}

// An animation datafile whose frames take long to read: no runs, a pixel a byte.
show_fixture::Bytes slowAnimation(int scene) {
    std::vector<show_fixture::Bytes> chunks;
    for (int k = 1; k <= 30; ++k) {
        show_fixture::Bytes c;
        for (int i = 0; i < 160 * 150; ++i) c.push_back(uint8_t((i * 7 + k) % 0xC0));
        show_fixture::appendPalette(c, show_fixture::gradientPalette(k));
        chunks.push_back(c);
    }
    chunks.push_back(show_fixture::voiceSample(4000, 0xD0));
    if (scene == 2) chunks.push_back(show_fixture::voiceSample(4000, 0xE0));
    return show_fixture::datafile(chunks);
}

class Loop : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("lumorix-loop-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir_);
        show_fixture::writeShow(dir_, true);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::unique_ptr<host::RunSession> session(const std::vector<std::string>& extra, bool keys = true) {
        std::vector<std::string> args{"--dir", dir_.string()};
        if (keys) args.insert(args.end(), {"--keys", "Enter"});
        args.insert(args.end(), extra.begin(), extra.end());
        return openSession(args);
    }

    // The passes of a run, and its status.
    std::vector<Pass> watch(const std::vector<std::string>& args, int& status,
                            const std::function<void(PassWatcher&)>& setUp = {}, bool keys = true) {
        auto s = session(args, keys);
        if (!s) return {};
        PassWatcher w(*s);
        if (setUp) setUp(w);
        s->setPresenter(&w);
        status = s->run().status;
        return w.passes;
    }

    // What a plain run shows.
    Pass plain(const std::vector<std::string>& args) {
        int status = -1;
        auto passes = watch(args, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(passes.size(), 1u);
        return passes.empty() ? Pass{} : passes[0];
    }

    fs::path dir_;
};

// The same frames at the same retraces, the same first sample and the same sound.
void expectSame(const Pass& got, const Pass& want, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(got.hashes.empty());
    ASSERT_FALSE(want.hashes.empty());
    EXPECT_EQ(got.hashes.begin()->first, want.hashes.begin()->first) << "the first retrace";
    EXPECT_EQ(got.hashes.begin()->second, want.hashes.begin()->second) << "the first frame";
    EXPECT_EQ(got.hashes.rbegin()->first, want.hashes.rbegin()->first) << "the last retrace";
    EXPECT_TRUE(got.hashes == want.hashes) << "the frames";
    EXPECT_EQ(got.firstSample, want.firstSample);
    EXPECT_EQ(got.audio.size(), want.audio.size());
    EXPECT_TRUE(got.audio == want.audio) << "the sound";
}

TEST_F(Loop, EachPassShowsWhatAPlainRunShowsFromTheSameStartToTheSameEnd) {
    struct Case {
        const char* what;
        std::vector<std::string> loop, plain;
    };
    const Case cases[] = {
        {"a scene, to where the next begins",
         {"--start-at", "scene:3"},
         {"--start-at", "scene:3", "--end-at", "scene:4"}},
        {"a scene, to a time",
         {"--start-at", "scene:3", "--end-at", "1:30"},
         {"--start-at", "scene:3", "--end-at", "1:30"}},
        {"a time, to the end of its chapter", {"--start-at", "1:30"}, {"--start-at", "1:30", "--end-at", "scene:4"}},
        {"two chapters",
         {"--start-at", "scene:7", "--end-at", "credits"},
         {"--start-at", "scene:7", "--end-at", "credits"}},
        {"the credits, to the end of the show", {"--start-at", "credits"}, {"--start-at", "credits"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pass want = plain(c.plain);
        std::vector<std::string> args = c.loop;
        args.insert(args.end(), {"--loop", "--passes", "3"});
        int status = -1;
        auto passes = watch(args, status);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(passes.size(), 3u);
        for (size_t i = 0; i < passes.size(); ++i) {
            expectSame(passes[i], want, "pass " + std::to_string(i + 1));
            EXPECT_EQ(passes[i].failure, "");
            // Asked whether to go on, with nothing to hold; the last pass ends the run.
            EXPECT_EQ(passes[i].heldNs, i < 2 ? 0 : -1) << "pass " << i + 1;
        }
    }

    // The whole show: the first pass from power-on, the others from the opening.
    int status = -1;
    auto passes = watch({"--loop", "--passes", "2"}, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(passes.size(), 2u);
    expectSame(passes[0], plain({}), "the first pass");
    expectSame(passes[1], plain({"--start-at", "opening"}), "the second pass");
}

TEST_F(Loop, ThePassForgetsTheViewersKeysAndKeepsThoseBeforeItsStart) {
    // No key script: the viewer's Enter at the setup screen comes before the
    // loop's start (the opening) and is replayed for every pass; Space in the
    // first title picture skips it in the first pass only.
    int status = -1;
    auto plainPasses = watch(
        {"--end-at", "scene:1"}, status, [](PassWatcher& w) { w.typeEnter = true; }, false);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(plainPasses.size(), 1u);
    const Pass want = plainPasses[0];
    const uint64_t titleWait = 140;  // the wait after the first title picture
    auto passes = watch(
        {"--loop", "--passes", "2", "--end-at", "scene:1"}, status,
        [titleWait](PassWatcher& w) {
            w.typeEnter = true;
            w.keysAt[{1, titleWait}] = {0x39, 0xB9};
        },
        false);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_FALSE(passes[0].hashes == want.hashes) << "the space key made no difference";
    // The second pass is the plain run from the opening on.
    ASSERT_FALSE(passes[1].hashes.empty());
    const uint64_t from = passes[1].hashes.begin()->first;
    EXPECT_LT(from, titleWait);
    std::map<uint64_t, uint64_t> fromOpening(want.hashes.lower_bound(from), want.hashes.end());
    EXPECT_TRUE(passes[1].hashes == fromOpening);
}

// The viewer seeks within a pass: back to power-on, where the setup screen
// waits for the viewer's key again, which is no failure of the pass; the next
// pass replays that key.
TEST_F(Loop, TheViewersSeeksWithinAPassAreNoFailures) {
    int status = -1;
    ErrorLines errors;
    // No key script: the viewer types Enter whenever the setup screen waits.
    auto passes = watch(
        {"--loop", "--passes", "2", "--end-at", "scene:1"}, status,
        [](PassWatcher& w) {
            w.typeEnter = w.typeEnterAgain = true;
            w.seeksAt[{1, 400}] = 0;  // from the opening
        },
        false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors.text(), "");
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].failure, "");
    // The first pass from where the seek brought it, the second from the
    // opening: the same frames.
    ASSERT_FALSE(passes[0].hashes.empty());
    ASSERT_FALSE(passes[1].hashes.empty());
    EXPECT_LT(passes[0].hashes.begin()->first, 5u);
    const uint64_t opening = passes[1].hashes.begin()->first;
    const std::map<uint64_t, uint64_t> fromOpening(passes[0].hashes.lower_bound(opening), passes[0].hashes.end());
    EXPECT_TRUE(passes[1].hashes == fromOpening);
}

TEST_F(Loop, ARebuiltDatafileIsReadOnTheNextPassAndItsChapterFoundAgain) {
    const Pass before = plain({"--start-at", "scene:3", "--end-at", "scene:4"});
    int status = -1;
    auto passes = watch({"--start-at", "scene:3", "--loop", "--passes", "2"}, status, [this](PassWatcher& w) {
        w.atStart[1] = [this] {
            // Scene 2 takes longer to load, scene 3 shows other frames.
            writeAtomically(dir_ / "lumorix2.dat", slowAnimation(2));
            writeAtomically(dir_ / "lumorix3.dat", show_fixture::animationDatafile(6));
        };
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(passes.size(), 2u);
    expectSame(passes[0], before, "the pass before the rebuild");
    const Pass after = plain({"--start-at", "scene:3", "--end-at", "scene:4"});
    expectSame(passes[1], after, "the pass after it");
    EXPECT_GT(after.hashes.begin()->first, before.hashes.begin()->first + 20) << "scene 3 did not move";
}

TEST_F(Loop, APassThatFailsSaysSoInALineAndOnTheDisplayAndTheNextTriesAgain) {
    const uint64_t retryRetraces = pc::Vga::frameAt(host::RunSession::kPassRetryNs);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> breakShow;
        std::string line;     // the start of its line on standard error
        std::string screen;   // and of what follows it there
        std::string display;  // what the display says
        bool held;            // the presenter was asked to hold the end (the program ended)
        const char* end;      // the loop's end point
    };
    const Case cases[] = {
        {"the scene's datafile gone: the run has no such chapter",
         [](const fs::path& d) { fs::remove(d / "lumorix3.dat"); },
         "lumorix: pass 2: the run has no scene 3 this time: the program waits for a key at 1:",
         ": \"Error (2): Bad or missing data file\"; again in 3 s\n", "No scene 3 - again in 3 s", false, "1:30"},
        {"the scene's datafile cut short: it stops early",
         [](const fs::path& d) {
             show_fixture::Bytes b = show_fixture::animationDatafile(3);
             b.resize(b.size() / 2);
             writeAtomically(d / "lumorix3.dat", b);
         },
         "lumorix: pass 2: scene 3 stopped short: the program ended at 1:", " with status 100; again in 3 s\n",
         "Scene 3 stopped - again in 3 s", true, "1:30"},
        {"the scene moved past the end point: nothing to show",
         [](const fs::path& d) { writeAtomically(d / "lumorix2.dat", slowAnimation(2)); },
         "lumorix: pass 2: scene 3 begins at 1:", ", not before --end-at 1:23.3; again in 3 s\n",
         "Nothing before the end point - again in 3 s", true, "1:23.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show_fixture::writeShow(dir_, true);
        const Pass want = plain({"--start-at", "scene:3", "--end-at", c.end});
        int status = -1;
        ErrorLines errors;
        auto passes = watch({"--start-at", "scene:3", "--end-at", c.end, "--loop", "--passes", "3"}, status,
                            [this, &c](PassWatcher& w) {
                                w.atStart[1] = [this, &c] { c.breakShow(dir_); };
                                // Mended as the studio writes: whole files put in place.
                                w.atStart[2] = [this] {
                                    for (int scene : {2, 3})
                                        writeAtomically(dir_ / show_fixture::animationName(scene),
                                                        show_fixture::animationDatafile(scene));
                                };
                            });
        const std::string err = errors.text();
        EXPECT_EQ(status, 0);
        ASSERT_EQ(passes.size(), 3u);
        expectSame(passes[0], want, "the pass before");
        expectSame(passes[2], want, "the pass after");
        // One line for the pass that failed.
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
        EXPECT_NE(err.find(c.screen), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(passes[1].failure, c.display);
        EXPECT_EQ(passes[1].heldNs, c.held ? host::RunSession::kPassRetryNs : 0);
        EXPECT_EQ(passes[2].failure, "");
        // A key wait is shown while the next pass is waited for.
        if (!c.held) {
            ASSERT_FALSE(passes[1].hashes.empty());
            EXPECT_GE(passes[1].hashes.rbegin()->first - passes[1].hashes.begin()->first, retryRetraces - 1);
        }
    }
}

}  // namespace

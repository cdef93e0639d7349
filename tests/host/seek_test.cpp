// Seeking by replay and the chapters of a run, on the tiny show: what a
// presenter is handed after a seek is what a straight run shows and plays from
// that retrace on, with the viewer's keys replayed, and chapters begin where the
// program switches to the graphics mode and opens its datafiles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>

#include "host/common/options.h"
#include "host/session/run_session.h"
#include "pc/frame_hash.h"
#include "pc/ports_and_modes.h"
#include "pc/vga.h"
#include "open_session.h"
#include "stretch.h"
#include "support/show_fixture.h"

namespace {

namespace fs = std::filesystem;

// Keeps what it is handed, a stretch per start(), and does what the test says
// at a given retrace of the first stretch (a key, a seek).
class Watcher : public host::Presenter {
public:
    explicit Watcher(host::RunSession& s) : session_(s) {}
    void start(pc::MachineControl& c) override {
        control_ = &c;
        stretches.push_back(Stretch{session_.firstPresentedSample(), {}, {}});
    }
    void frame(const pc::FrameView& f) override {
        stretches.back().hashes[f.retrace] = pc::hashFrame(f);
        auto it = actions.find(f.retrace);
        if (stretches.size() == 1 && it != actions.end()) it->second(session_, *control_);
        // Enough of what follows a seek has been seen.
        if (stretches.size() > 1 && stretches.back().hashes.size() >= framesAfterSeek) control_->stop(0, {});
    }
    void audio(const int16_t* samples, size_t count) override {
        stretches.back().audio.insert(stretches.back().audio.end(), samples, samples + count);
    }
    // Whether input may still come from here at a key wait (as from a window).
    bool waitingForInput(pc::MachineControl&) override { return input; }
    std::map<uint64_t, std::function<void(host::RunSession&, pc::MachineControl&)>> actions;
    std::vector<Stretch> stretches;
    size_t framesAfterSeek = 400;
    bool input = false;

private:
    host::RunSession& session_;
    pc::MachineControl* control_ = nullptr;
};

class Seeking : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fs::temp_directory_path() / ("lumorix-seek-" + std::to_string(::getpid())));
        show_fixture::writeShow(*dir_, true);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
    }

    std::unique_ptr<host::RunSession> session(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--dir", dir_->string(), "--keys", "Enter"};
        args.insert(args.end(), extra.begin(), extra.end());
        return openSession(args);
    }

    // A run with the given actions, the first 40 s of it unless `whole`; what the
    // presenter was handed.
    std::vector<Stretch> watch(std::map<uint64_t, std::function<void(host::RunSession&, pc::MachineControl&)>> actions,
                               int* status = nullptr, bool whole = false) {
        auto s = whole ? session() : session({"--end-at", "40"});
        Watcher w(*s);
        w.actions = std::move(actions);
        s->setPresenter(&w);
        pc::ProgramEnd end = s->run();
        if (status) *status = end.status;
        return w.stretches;
    }

    static fs::path* dir_;
};

fs::path* Seeking::dir_ = nullptr;

// The stretch after a seek to `target` is the straight run from there on: the
// same frames, and the sound from the sample that plays at the target's start.
void expectContinuesAt(const Stretch& straight, const Stretch& after, uint64_t target) {
    ASSERT_FALSE(after.hashes.empty());
    EXPECT_EQ(after.hashes.begin()->first, target);
    EXPECT_EQ(after.hashes.begin()->second, straight.hashes.at(target));
    for (const auto& [retrace, hash] : after.hashes) {
        auto it = straight.hashes.find(retrace);
        if (it == straight.hashes.end()) {
            ADD_FAILURE() << "retrace " << retrace << " is not in the straight run";
            break;
        }
        if (it->second != hash) {
            ADD_FAILURE() << "retrace " << retrace << " differs";
            break;
        }
    }
    uint64_t first = (uint64_t(pc::Vga::retraceStart(target)) * 44100 + 999999999) / 1000000000;
    EXPECT_EQ(after.firstSample, first);
    ASSERT_LE(first + after.audio.size(), straight.audio.size());
    EXPECT_TRUE(std::equal(after.audio.begin(), after.audio.end(), straight.audio.begin() + std::ptrdiff_t(first)));
}

TEST_F(Seeking, ASeekLandsOnTheFrameAndSampleOfAStraightRun) {
    int status = -1;
    auto straight = watch({}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(straight.size(), 1u);
    // Backwards and forwards, to the first retrace, into the middle of a
    // sample's playing, to the next retrace.
    const std::pair<uint64_t, uint64_t> cases[] = {{700, 100}, {100, 700}, {2000, 1}, {1500, 1501}};
    for (auto [from, to] : cases) {
        SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(to));
        auto seen = watch({{from, [to = to](host::RunSession& s, pc::MachineControl&) { s.seekTo(to); }}}, &status);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].hashes.rbegin()->first, from);  // nothing shown past the seek
        expectContinuesAt(straight[0], seen[1], to);
    }
    // Close to the end of the whole show (the seek's run goes on to the end).
    auto whole = watch({}, &status, true);
    ASSERT_EQ(status, 0);
    const uint64_t last = whole[0].hashes.rbegin()->first;
    ASSERT_GT(last, 3000u);
    auto seen = watch({{50, [last](host::RunSession& s, pc::MachineControl&) { s.seekTo(last - 40); }}}, &status, true);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(seen.size(), 2u);
    expectContinuesAt(whole[0], seen[1], last - 40);
}

// A host that could not have the survey before the run asks for it while the
// run is shown: the survey is the one a run made beforehand has, and the run
// goes on from the retrace after the one shown, as a straight run does.
TEST_F(Seeking, ASurveyMadeWhileTheRunIsShownIsTheOneMadeBefore) {
    auto before = session({"--end-at", "40"});
    const host::Survey want = before->survey();
    auto straight = watch({});
    const host::Survey* got = nullptr;
    auto s = session({"--end-at", "40"});
    Watcher w(*s);
    w.actions = {{700, [&](host::RunSession& run, pc::MachineControl&) {
                      EXPECT_EQ(run.lastSurvey(), nullptr);
                      run.surveyNow();
                  }}};
    s->setPresenter(&w);
    EXPECT_EQ(s->run().status, 0);
    got = s->lastSurvey();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->endRetrace, want.endRetrace);
    EXPECT_EQ(got->endTime, want.endTime);
    ASSERT_EQ(got->chapters.size(), want.chapters.size());
    for (size_t i = 0; i < want.chapters.size(); ++i) EXPECT_EQ(got->chapters[i].retrace, want.chapters[i].retrace);
    ASSERT_EQ(w.stretches.size(), 2u);
    EXPECT_EQ(w.stretches[0].hashes.rbegin()->first, 700u);
    expectContinuesAt(straight[0], w.stretches[1], 701);
}

TEST_F(Seeking, TheViewersKeysAreReplayedUpToTheTarget) {
    // Space at retrace 140 cuts the wait after the first title picture short: the
    // rest of the run comes earlier than without it.
    auto space = [](host::RunSession&, pc::MachineControl& c) { c.sendKeys({0x39, 0xB9}); };
    auto plain = watch({});
    auto skipped = watch({{140, space}});
    ASSERT_EQ(skipped.size(), 1u);
    ASSERT_NE(plain[0].hashes, skipped[0].hashes);

    struct Case {
        const char* name;
        uint64_t from, to;
        const std::vector<Stretch>* like;
    };
    const Case cases[] = {
        {"back to after the key: it is replayed", 1200, 600, &skipped},
        {"back to before the key: it is forgotten", 1200, 100, &plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto seen =
            watch({{140, space}, {c.from, [to = c.to](host::RunSession& s, pc::MachineControl&) { s.seekTo(to); }}});
        ASSERT_EQ(seen.size(), 2u);
        expectContinuesAt((*c.like)[0], seen[1], c.to);
    }
}

// A restart goes to the opening with the keys that got the run there: Enter,
// typed by the viewer on the setup screen at retrace 60, is replayed, and the
// opening begins where it began.
TEST_F(Seeking, ARestartAtTheOpeningReplaysTheSetupScreensKeys) {
    auto enter = [](host::RunSession&, pc::MachineControl& c) { c.sendKeys({0x1C, 0x9C}); };
    auto viewer = [&](std::map<uint64_t, std::function<void(host::RunSession&, pc::MachineControl&)>> actions) {
        auto s = openSession({"--dir", dir_->string(), "--end-at", "40"});
        Watcher w(*s);
        w.input = true;
        w.actions = std::move(actions);
        s->setPresenter(&w);
        s->run();
        return std::pair{w.stretches, s->chapters()};
    };
    auto [straight, chapters] = viewer({{60, enter}});
    ASSERT_EQ(straight.size(), 1u);
    ASSERT_FALSE(chapters.empty());
    const uint64_t opening = chapters[0].retrace;
    ASSERT_GT(opening, 60u);
    auto [seen, after] =
        viewer({{60, enter}, {opening + 300, [](host::RunSession& s, pc::MachineControl&) { s.seekToChapter(0); }}});
    ASSERT_EQ(seen.size(), 2u);
    expectContinuesAt(straight[0], seen[1], opening);
}

TEST_F(Seeking, ChaptersBeginAtTheGraphicsModeAndAtEachDatafile) {
    auto s = session();
    const host::Survey& survey = s->survey();
    ASSERT_EQ(survey.end.status, 0);
    EXPECT_FALSE(survey.assumedKeys);
    ASSERT_EQ(survey.chapters.size(), 10u);  // the opening, eight scenes, the credits
    EXPECT_EQ(host::chapterName(0, 10), "opening");
    EXPECT_EQ(host::chapterName(3, 10), "scene 3");
    EXPECT_EQ(host::chapterName(9, 10), "credits");
    for (size_t i = 1; i < survey.chapters.size(); ++i)
        EXPECT_LT(survey.chapters[i - 1].retrace, survey.chapters[i].retrace);

    // The straight run finds the same chapters; the opening's first frame is the
    // first in mode 13h, and a chapter's first frame follows a frame of the last.
    struct Modes : host::Presenter {
        std::map<uint64_t, uint8_t> mode;
        void frame(const pc::FrameView& f) override { mode[f.retrace] = f.mode; }
    } modes;
    s->setPresenter(&modes);
    ASSERT_EQ(s->run().status, 0);
    ASSERT_EQ(s->chapters().size(), survey.chapters.size());
    for (size_t i = 0; i < survey.chapters.size(); ++i) {
        EXPECT_EQ(s->chapters()[i].retrace, survey.chapters[i].retrace) << i;
        EXPECT_EQ(s->chapters()[i].time, pc::Vga::retraceStart(survey.chapters[i].retrace)) << i;
    }
    uint64_t opening = survey.chapters[0].retrace;
    EXPECT_EQ(modes.mode.at(opening), pc::videoMode::kGraphics);
    EXPECT_EQ(modes.mode.at(opening - 1), pc::videoMode::kText);

    // A seek to a chapter lands where it begins.
    for (size_t index : {0u, 4u, 9u}) {
        SCOPED_TRACE("chapter " + std::to_string(index));
        auto seen = watch({{200, [index](host::RunSession& r, pc::MachineControl&) { r.seekToChapter(index); }}},
                          nullptr, true);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].hashes.begin()->first, survey.chapters[index].retrace);
    }
}

TEST_F(Seeking, StartAndEndPointsBoundWhatIsShown) {
    auto s = session();
    const host::Survey survey = s->survey();
    struct Case {
        std::vector<std::string> args;
        uint64_t first, last;
    };
    const Case cases[] = {
        {{"--start-at", "opening", "--end-at", "scene:1"}, survey.chapters[0].retrace, survey.chapters[1].retrace - 1},
        {{"--start-at", "10", "--end-at", "0:20.5"},
         pc::Vga::frameAt(10 * pc::kNsPerSecond),
         pc::Vga::frameAt(20500 * pc::kNsPerMs)},
        {{"--start-at", "credits"}, survey.chapters[9].retrace, survey.endRetrace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        auto r = session(c.args);
        Watcher w(*r);
        r->setPresenter(&w);
        EXPECT_EQ(r->run().status, 0);
        ASSERT_EQ(w.stretches.size(), 1u);
        EXPECT_EQ(w.stretches[0].hashes.begin()->first, c.first);
        EXPECT_EQ(w.stretches[0].hashes.rbegin()->first, c.last);
    }
}

}  // namespace

// The window host: the keyboard, pause and closing (in this
// process, on SDL's dummy video and audio drivers), and whole runs of `lumorix`
// in a window under Xvfb compared with headless runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "host/common/options.h"
#include "host/common/picture_rect.h"
#include "host/common/screen_image.h"
#include "host/session/run_session.h"
#include "host/window/window_events.h"
#include "host/window/window_host.h"
#include "pc/machine.h"
#include "pc/ports_and_modes.h"
#include "support/show_fixture.h"
#include "window_record_support.h"

namespace {

using namespace window_record_support;
namespace events = host::windowEvents;

// ---- A window in this process ----

// USB HID usages (SDL scancodes) of the keys used here.
constexpr int kA = 4, kF = 9, kM = 16, kN = 17, kQ = 20, kEnter = 40, kSpace = 44, kF1 = 58, kF11 = 68, kF12 = 69,
              kPause = 72, kPageDown = 78, kRight = 79, kDown = 81, kUp = 82, kKpEnter = 88, kLeftCtrl = 224,
              kLeftAlt = 226, kRightCtrl = 228, kRightAlt = 230;

// A machine driven by a window on SDL's dummy drivers, its keyboard bytes
// recorded by a handler of its own on vector 9.
class WindowInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        cwd_ = fs::current_path();
        fs::current_path(scratch_.path());  // screenshots land here
    }
    void TearDown() override {
        close();
        fs::current_path(cwd_);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }

    void close() {
        handler_.reset();
        machine_.reset();
        window_.reset();
    }

    void open(bool noPauseInactive = false) {
        host::Options o;
        o.noPauseInactive = noPauseInactive;
        open(o);
    }
    void open(const host::Options& o) {
        std::string error;
        window_ = host::WindowHost::open(o, error);
        ASSERT_TRUE(window_) << error;
        link_ = std::make_unique<window_record_support::PresenterLink>(*window_);
        machine_ = std::make_unique<pc::Machine>(o.machine, *link_);
        window_->start(*machine_);
        pc::Machine& m = *machine_;
        handler_ = m.traps().installIn(0xF000, [this, &m](pc::Registers&) {
            bytes_.push_back(m.io().in8(0x60));
            m.io().out8(0x20, 0x20);
        });
        m.setVector(9, handler_.address());
    }

    // Runs emulated time on (in real time); gives how the run ended, if it did.
    std::optional<pc::ProgramEnd> run(int ms) {
        try {
            for (int i = 0; i < ms; ++i) machine_->clock().advanceBy(pc::kNsPerMs);
        } catch (const pc::ProgramEnd& end) {
            return end;
        }
        return std::nullopt;
    }

    // Runs until `done` holds (or two seconds have passed): the window takes its
    // events when its pacing lets it, which a slow build does later.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            if (run(1)) return false;
        return done();
    }

    std::vector<uint8_t> take() {
        std::vector<uint8_t> b;
        b.swap(bytes_);
        return b;
    }

    // Runs until `count` keyboard bytes have come (or two seconds have passed)
    // and a few milliseconds more, and takes them.
    std::vector<uint8_t> take(size_t count) {
        for (int i = 0; i < 2000 && bytes_.size() < count; ++i)
            if (run(1)) break;
        run(5);
        return take();
    }

    ScratchDir scratch_;
    fs::path cwd_;
    std::unique_ptr<host::WindowHost> window_;
    std::unique_ptr<window_record_support::PresenterLink> link_;
    std::unique_ptr<pc::Machine> machine_;
    pc::Traps::Handle handler_;
    std::vector<uint8_t> bytes_;
};

TEST_F(WindowInProcess, KeysBecomeSetOneCodes) {
    open();
    struct Press {
        int usage;
        char letter;
        std::vector<uint8_t> down, up;
    };
    const Press presses[] = {
        {kA, 0, {0x1E}, {0x9E}},
        {kQ, 'a', {0x1E}, {0x9E}},  // a French keyboard's A key is where a US one has Q
        {kEnter, 0, {0x1C}, {0x9C}},
        {kF11, 0, {0x57}, {0xD7}},
        {kRight, 0, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {kKpEnter, 0, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {kRightCtrl, 0, {0xE0, 0x1D}, {0xE0, 0x9D}},
    };
    for (const auto& p : presses) {
        events::pushKey(p.usage, true, false, 0, p.letter);
        EXPECT_EQ(take(p.down.size()), p.down) << "usage " << p.usage;
        events::pushKey(p.usage, false, false, 0, p.letter);
        EXPECT_EQ(take(p.up.size()), p.up) << "usage " << p.usage;
    }
    // A held key repeats its make code; it comes up once.
    events::pushKey(kRight, true);
    events::pushKey(kRight, true, true);
    events::pushKey(kRight, true, true);
    events::pushKey(kRight, false);
    EXPECT_EQ(take(8), (std::vector<uint8_t>{0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0xCD}));
}

TEST_F(WindowInProcess, WindowKeysStayWithTheWindowAndCtrlPauseIsCtrlBreak) {
    open();
    ASSERT_FALSE(run(20));                               // a frame to take a screenshot of
    events::pushKey(kEnter, true, false, events::kAlt);  // fullscreen
    events::pushKey(kEnter, false, false, events::kAlt);
    events::pushKey(kF12, true);  // screenshot
    events::pushKey(kF12, false);
    for (int i = 0; i < 2000 && fs::is_empty(scratch_.path()); ++i) ASSERT_FALSE(run(1));
    ASSERT_FALSE(fs::is_empty(scratch_.path()));
    host::ScreenImage shot;  // 4:3, in the current folder when no folder is set
    ASSERT_TRUE(readPng(fs::directory_iterator(scratch_.path())->path(), shot));
    EXPECT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.height, 960);
    ASSERT_FALSE(run(20));
    EXPECT_TRUE(take().empty());

    events::pushKey(kLeftCtrl, true);
    events::pushKey(kPause, true, false, events::kCtrl);
    events::pushKey(kPause, false, false, events::kCtrl);
    events::pushKey(kLeftCtrl, false);
    // Ctrl down, Ctrl-Break, and Ctrl down again for the Ctrl key still held.
    EXPECT_EQ(take(9), (std::vector<uint8_t>{0x1D, 0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D, 0x1D, 0x9D}));
    EXPECT_EQ(window_->pauses(), 0u);
}

// Alt is the window's: neither Alt key nor a key pressed with it reaches the
// PC, bound or not; F1 shows the help. Volume, mute and fast-forward change the
// window's state (without a run session the seeking keys do nothing).
TEST_F(WindowInProcess, AltAndItsKeysStayWithTheWindow) {
    open();
    ASSERT_FALSE(run(20));
    auto altKey = [](int usage, bool release = true) {
        events::pushKey(usage, true, false, events::kAlt);
        if (release) events::pushKey(usage, false, false, events::kAlt);
    };
    events::pushKey(kLeftAlt, true, false, events::kAlt);
    for (int usage : {kUp, kUp, kDown, kM, kRight, kPageDown, kN, kA, kSpace}) altKey(usage);
    events::pushKey(kLeftAlt, false);
    events::pushKey(kRightAlt, true, false, events::kAlt);
    events::pushKey(kRightAlt, false);
    events::pushKey(kF1, true);
    events::pushKey(kF1, false);
    // Up, up (at most 100), down to 90, then muted.
    EXPECT_TRUE(runUntil([this] { return window_->helpShown() && window_->volume() == 0; }));
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(window_->volume(), 0);
    EXPECT_TRUE(window_->helpShown());
    EXPECT_NE(window_->title().find("muted"), std::string::npos) << window_->title();
    altKey(kM);
    EXPECT_TRUE(runUntil([this] { return window_->volume() == 90; })) << window_->volume();
    // Fast-forward while Alt+F is held, whichever comes up first.
    for (int first : {kF, kLeftAlt}) {
        events::pushKey(kLeftAlt, true, false, events::kAlt);
        altKey(kF, false);
        EXPECT_TRUE(runUntil([this] { return window_->fastForward(); }));
        EXPECT_NE(window_->title().find(" - 8x"), std::string::npos) << window_->title();
        events::pushKey(first, false, false, first == kF ? unsigned(events::kAlt) : 0u);
        events::pushKey(first == kF ? kLeftAlt : kF, false);
        EXPECT_TRUE(runUntil([this] { return !window_->fastForward(); }));
    }
    EXPECT_TRUE(take().empty());
    // Plain keys go on to the PC.
    events::pushKey(kA, true);
    events::pushKey(kA, false);
    EXPECT_EQ(take(2), (std::vector<uint8_t>{0x1E, 0x9E}));
}

// The window's chapter keys seek its run session: Alt+N on the setup screen
// goes to the opening, from there to scene 1.
TEST_F(WindowInProcess, AltNGoesToTheNextChapterOfTheRun) {
    show_fixture::writeShow(scratch_.path() / "show", true);
    std::string error;
    auto o = host::parseOptions({"--dir", (scratch_.path() / "show").string(), "--keys", "Enter"}, error);
    ASSERT_TRUE(o) << error;
    auto session = host::RunSession::open(*o, error);
    ASSERT_TRUE(session) << error;
    ASSERT_EQ(session->survey().chapters.size(), 10u);
    window_ = host::WindowHost::open(*o, error);
    ASSERT_TRUE(window_) << error;
    window_->navigate(*session);
    session->setPresenter(window_.get());
    std::thread viewer([] {
        for (int i = 0; i < 2; ++i) {
            events::pushKey(kLeftAlt, true, false, events::kAlt);
            events::pushKey(kN, true, false, events::kAlt);
            events::pushKey(kN, false, false, events::kAlt);
            events::pushKey(kLeftAlt, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        events::pushClose();
    });
    pc::ProgramEnd end = session->run();
    viewer.join();
    session->setPresenter(nullptr);
    EXPECT_EQ(end.status, host::WindowHost::kClosedStatus);
    ASSERT_EQ(session->chapters().size(), 2u);
    EXPECT_EQ(session->chapters()[1].retrace, session->survey().chapters[1].retrace);
    EXPECT_GE(session->retrace(), session->chapters()[1].retrace);
    // The time shown is where the run has got to, some way into scene 1; the
    // length is the survey's.
    const std::string& title = window_->title();
    EXPECT_EQ(title.rfind("Lumorix - scene 1 of 8 - ", 0), 0u) << title;
    std::string length = " / " + host::clockText(session->survey().endTime);
    EXPECT_EQ(title.substr(title.size() - std::min(title.size(), length.size())), length) << title;
}

TEST_F(WindowInProcess, LosingTheFocusReleasesHeldKeysAndPausesUnlessTold) {
    for (bool noPause : {false, true}) {
        SCOPED_TRACE(noPause ? "--no-pause-inactive" : "pausing");
        open(noPause);
        events::pushKey(kA, true);
        EXPECT_EQ(take(1), std::vector<uint8_t>{0x1E});
        std::thread user([this] {
            events::pushFocus(false);
            // Focus comes back once the window has seen it go (or after a while
            // when it does not pause).
            for (int i = 0; i < 200 && !window_->paused(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            events::pushFocus(true);
        });
        auto ended = run(50);
        user.join();
        ASSERT_FALSE(ended);
        EXPECT_EQ(take(1), std::vector<uint8_t>{0x9E});
        EXPECT_EQ(window_->pauses(), noPause ? 0u : 1u);
        close();
    }
}

TEST_F(WindowInProcess, PauseHoldsTheRunUntilAKeyWhichGoesNoFurther) {
    open();
    ASSERT_FALSE(run(20));
    std::thread user([this] {
        events::pushKey(kPause, true);
        events::pushKey(kPause, false);
        for (int i = 0; i < 2000 && !window_->paused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        events::pushKey(kSpace, true);  // any key goes on, and goes no further
        events::pushKey(kSpace, false);
    });
    // The run stands still inside the pause, in the middle of a step.
    for (int i = 0; i < 5000 && window_->pauses() == 0; ++i) ASSERT_FALSE(run(1));
    user.join();
    EXPECT_EQ(window_->pauses(), 1u);
    EXPECT_FALSE(window_->paused());
    ASSERT_FALSE(run(20));
    EXPECT_TRUE(take().empty());
}

TEST_F(WindowInProcess, ClosingInTextModeSendsCtrlBreakThenStops) {
    open();
    ASSERT_FALSE(run(20));
    events::pushClose();
    auto end = run(3000);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, host::WindowHost::kClosedStatus);
    EXPECT_EQ(end->message, "the window was closed");
    // The program was offered Ctrl-Break first and did nothing with it.
    EXPECT_EQ(take(), (std::vector<uint8_t>{0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}));
    EXPECT_GE(machine_->clock().now(), host::WindowHost::kCloseGrace);
}

TEST_F(WindowInProcess, ClosingDuringTheShowRestoresTextModeAndStops) {
    open();
    machine_->vga().setMode(pc::videoMode::kGraphics);
    ASSERT_FALSE(run(30));
    events::pushClose();
    auto end = run(3000);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, host::WindowHost::kClosedStatus);
    EXPECT_EQ(machine_->vga().mode(), pc::videoMode::kText);
    EXPECT_TRUE(take().empty());
    EXPECT_LT(machine_->clock().now(), host::WindowHost::kCloseGrace);
}

// A loop's pass that ended with the program: the window shows the end as the
// session hands it over while it holds it, and goes on to the next pass unless
// it was closed meanwhile; keys go nowhere in between.
TEST_F(WindowInProcess, HoldsTheEndOfAPassUntilTheNextUnlessClosed) {
    open();
    ASSERT_FALSE(run(20));
    window_->end(*machine_);
    machine_->vga().setMode(pc::videoMode::kGraphics);
    window_->frame(machine_->frame());
    const uint64_t presented = window_->presented();
    events::pushKey(kA, true);
    events::pushKey(kA, false);
    EXPECT_TRUE(window_->passEnded(300 * pc::kNsPerMs));
    EXPECT_GT(window_->presented(), presented);
    window_->start(*machine_);
    ASSERT_FALSE(run(20));
    EXPECT_TRUE(take().empty());
    window_->end(*machine_);
    EXPECT_TRUE(window_->passEnded(0));
    events::pushClose();
    EXPECT_FALSE(window_->passEnded(600 * pc::kNsPerSecond));  // at once, not in ten minutes
}

// What a viewer's key did is said over the window's picture, in its corner and
// larger in a larger window, and never reaches a screenshot.
TEST_F(WindowInProcess, SaysWhatAKeyDidOverThePictureButNotInTheScreenshot) {
    for (int scale : {1, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        host::Options o;
        o.scale = scale;
        o.rawScreenshots = true;
        open(o);
        pc::Machine& m = *machine_;
        m.vga().setMode(pc::videoMode::kGraphics);
        m.vga().setDacEntry(1, 32, 32, 32);
        std::fill_n(m.memory().raw(pc::layout::kVgaWindow), 64000, uint8_t(1));
        const uint8_t grey = host::expand6(32);
        // White pixels (the text), pixels darker than the picture (the box), and
        // anything else that is not the picture, in the window's four quarters.
        struct Count {
            int white = 0, dark = 0, other = 0;
        };
        auto quarters = [&] {
            std::array<Count, 4> q{};
            host::ScreenImage shown = window_->shown();
            for (int y = 0; y < shown.height; ++y)
                for (int x = 0; x < shown.width; ++x) {
                    const uint8_t* p = shown.rgb.data() + (size_t(y) * shown.width + x) * 3;
                    Count& c = q[(y >= shown.height / 2) * 2 + (x >= shown.width / 2)];
                    if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++c.white;
                    else if (p[0] == p[1] && p[1] == p[2] && p[0] < grey) ++c.dark;
                    else if (p[0] != grey || p[1] != grey || p[2] != grey) ++c.other;
                }
            return q;
        };
        ASSERT_TRUE(runUntil([&] { return quarters()[3].other == 0 && quarters()[3].dark == 0; }));
        events::pushKey(kLeftAlt, true, false, events::kAlt);
        events::pushKey(kUp, true, false, events::kAlt);
        events::pushKey(kUp, false, false, events::kAlt);
        events::pushKey(kLeftAlt, false);
        ASSERT_TRUE(runUntil([&] { return quarters()[0].white > 0; })) << window_->message();
        EXPECT_EQ(window_->message(), "Volume 100 %");
        std::array<Count, 4> q = quarters();
        EXPECT_GT(q[0].dark, q[0].white);
        for (int i = 1; i < 4; ++i) EXPECT_EQ(q[i].white + q[i].dark + q[i].other, 0) << "quarter " << i;
        // Text 16 pixels tall in the smallest window, 32 at three times its size.
        int rows = 0;
        host::ScreenImage shown = window_->shown();
        for (int y = 0; y < shown.height / 2; ++y) {
            bool white = false;
            for (int x = 0; x < shown.width / 2 && !white; ++x)
                white = shown.rgb[(size_t(y) * shown.width + x) * 3] == 255;
            rows += white;
        }
        EXPECT_GE(rows, scale == 1 ? 8 : 16);
        EXPECT_LE(rows, scale == 1 ? 16 : 32);
        // The screenshot is the emulated screen alone.
        std::string file = window_->screenshot();
        ASSERT_FALSE(file.empty());
        host::ScreenImage shot;
        ASSERT_TRUE(readPng(file, shot)) << file;
        EXPECT_TRUE(std::all_of(shot.rgb.begin(), shot.rgb.end(), [&](uint8_t v) { return v == grey; })) << file;
        close();
    }
}

// The window's pixels: the picture in its colours, scaled (nearest-neighbour
// when it is enlarged) into its place, black bars beside it.
TEST_F(WindowInProcess, ShowsThePictureScaledIntoItsPlaceWithBlackBars) {
    struct Case {
        const char* what;
        int scale;
        bool integer;
        uint8_t mode;
        host::PictureRect place;   // in the window of scale x 320x240
        host::PictureRect before;  // of the mode 13h picture shown first
    };
    const Case cases[] = {
        {"mode 13h, smooth", 1, false, pc::videoMode::kGraphics, {0, 0, 320, 240}, {0, 0, 320, 240}},
        {"mode 13h, whole factors", 1, true, pc::videoMode::kGraphics, {0, 20, 320, 200}, {0, 20, 320, 200}},
        {"mode 13h, three times", 3, false, pc::videoMode::kGraphics, {0, 0, 960, 720}, {0, 0, 960, 720}},
        {"text mode, three times", 3, false, pc::videoMode::kText, {0, 0, 960, 720}, {0, 0, 960, 720}},
        // After a picture that filled more of the window: the bars are black again.
        {"text mode, whole factors, after mode 13h",
         3,
         true,
         pc::videoMode::kText,
         {120, 160, 720, 400},
         {0, 60, 960, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Options o;
        o.scale = c.scale;
        o.integerScaling = c.integer;
        open(o);
        pc::Machine& m = *machine_;
        // The window's pixels against the picture scaled into its place: the
        // first few that differ, and how many do.
        auto mismatches = [&](const host::PictureRect& place, std::string& report) {
            host::ScreenImage shown = window_->shown();
            if (shown.width != 320 * c.scale || shown.height != 240 * c.scale) {
                report = "a window of " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
                return -1;
            }
            pc::FrameView f = m.frame();
            auto picture = enlarge(host::screenImage(f), place.w, place.h);
            int wrong = 0;
            for (int y = 0; y < shown.height; ++y) {
                for (int x = 0; x < shown.width; ++x) {
                    const uint8_t* got = shown.rgb.data() + (size_t(y) * shown.width + x) * 3;
                    int px = x - place.x, py = y - place.y;
                    bool inside = px >= 0 && py >= 0 && px < place.w && py < place.h;
                    const uint8_t black[3] = {0, 0, 0};
                    const uint8_t* want = inside ? picture.rgb.data() + (size_t(py) * place.w + px) * 3 : black;
                    if (!std::equal(got, got + 3, want) && ++wrong <= 3)
                        report += "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got[0]) +
                                  " " + std::to_string(got[1]) + " " + std::to_string(got[2]) + " instead of " +
                                  std::to_string(want[0]) + " " + std::to_string(want[1]) + " " +
                                  std::to_string(want[2]) + "\n";
                }
            }
            return wrong;
        };
        // The window presents at wall-time intervals: emulated time runs until it
        // shows the picture (or two seconds have passed).
        auto check = [&](const char* step, const host::PictureRect& place) {
            SCOPED_TRACE(step);
            std::string report;
            for (int i = 0; i < 400; ++i) {
                report.clear();
                if (mismatches(place, report) == 0) return;
                ASSERT_FALSE(run(5));
            }
            ADD_FAILURE() << report;
        };
        for (uint8_t mode : {uint8_t(pc::videoMode::kGraphics), c.mode}) {
            m.vga().setMode(mode);
            m.vga().setCursorShape(0x20, 0);  // no cursor, which blinks
            for (int i = 0; i < 256; ++i)
                m.vga().setDacEntry(uint8_t(i), uint8_t(i % 64), uint8_t(63 - i % 64), uint8_t(i / 4 + 1));
            for (uint32_t i = 0; i < 64000; ++i) m.memory().raw(pc::layout::kVgaWindow)[i] = uint8_t(i * 7 + i / 320);
            // Attributes without the blink bit.
            for (uint32_t i = 0; i < 4000; ++i)
                m.memory().raw(pc::layout::kTextBuffer)[i] = uint8_t(i * 13 + i / 160) & (i % 2 ? 0x7F : 0xFF);
            check(mode == c.mode ? "the picture" : "the picture before", mode == c.mode ? c.place : c.before);
        }
        // A part of the picture changes, and then its colours.
        for (uint32_t y = 57; y < 61; ++y)
            for (uint32_t x = 101; x < 131; ++x) m.memory().raw(pc::layout::kVgaWindow)[y * 320 + x] = uint8_t(x + y);
        for (uint32_t i = 1001; i < 1100; i += 2) m.memory().raw(pc::layout::kTextBuffer)[i] ^= 0x35;
        check("a part of it changed", c.place);
        m.vga().setDacEntry(uint8_t(101 + 57), 63, 0, 63);
        m.vga().setDacEntry(0x35 ^ 7, 63, 0, 63);
        check("its colours changed", c.place);
        close();
    }
}

// ---- Whole runs in a window under Xvfb ----

class WindowUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    }
    // Runs a shell script under Xvfb in the scratch folder.
    int underXvfb(const std::string& script) {
        std::ofstream(dir_ / "run.sh") << childEnvironment(dir_) << script;
        return shell("cd " + shellQuoted(dir_.path()) + " && " + xvfbRun() + " sh ./run.sh >out 2>err </dev/null");
    }
    std::string file(const std::string& name) {
        auto b = readBytes(dir_ / name);
        return std::string(b.begin(), b.end());
    }
    ScratchDir dir_;
};

TEST_F(WindowUnderXvfb, ShowsWhatHeadlessShowsAtTheSameRetraces) {
    const std::string machine = "--xms-kb 0";  // the fatal error screen, then a restart
    std::string lum = lumorixInScratch();
    int status = underXvfb("SDL_AUDIODRIVER=dummy " + lum + " " + machine +
                           " --keys @0.5:F12,@0.6:F12,@1.5:Enter --frame-log window.log\n");
    ASSERT_EQ(status, 76) << file("err");
    std::string windowOut = file("out");
    ASSERT_EQ(shell("cd " + shellQuoted(dir_.path()) + " && " + lum + " --headless " + machine +
                    " --keys @1.5:Enter --frame-log headless.log >hout 2>/dev/null"),
              76);
    EXPECT_EQ(windowOut, file("hout"));
    EXPECT_EQ(file("window.log"), file("headless.log"));

    // Screenshots at 0.5 s and 0.6 s: the retraces before them, the cursor on in
    // the first and blinked off in the second, 4:3 at 1280x960 in the user's
    // pictures folder.
    auto ref = referenceRun({"--xms-kb", "0"}, "@1.5:Enter");
    for (uint64_t retrace : {35u, 42u}) {
        char name[32];
        std::snprintf(name, sizeof name, "lumorix-%08llu.png", static_cast<unsigned long long>(retrace));
        host::ScreenImage shot;
        ASSERT_TRUE(readPng(dir_ / "home/Pictures/Lumorix" / name, shot)) << name;
        auto want = enlarge(pictureAt(ref, retrace), 1280, 960);
        EXPECT_EQ(shot.width, want.width);
        EXPECT_EQ(shot.height, want.height);
        EXPECT_TRUE(shot.rgb == want.rgb) << name;
    }
    EXPECT_FALSE(pictureAt(ref, 35).rgb == pictureAt(ref, 42).rgb);
}

TEST_F(WindowUnderXvfb, ClosingTheWindowOnTheErrorScreenIsCtrlBreak) {
    // A stop signal reaches the window as the close button does (SIGHUP, the
    // terminal gone, used to kill it). The screenshot tells that the window is
    // up and the program waits for its key.
    for (const char* signal : {"TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        std::string script =
            "rm -rf home/Pictures\n"
            "SDL_AUDIODRIVER=dummy " +
            lumorixInScratch() +
            " --xms-kb 0 --keys @0.2:F12 >out 2>err &\n"
            "pid=$!\n"
            "i=0\n"
            "while [ ! -e home/Pictures/Lumorix/lumorix-00000014.png ] && [ $i -lt 600 ]; do\n"
            "  sleep 0.05; i=$((i+1))\n"
            "done\n"
            "sleep 0.2\n"
            "kill -" +
            std::string(signal) +
            " $pid\n"
            "wait $pid\n"
            "echo $? >status\n";
        underXvfb(script);
        EXPECT_EQ(file("status"), "255\n") << file("err");
        EXPECT_NE(file("out").find("Press any key to (automatically) reboot your computer ...\n^C"), std::string::npos)
            << file("out");
    }
}

TEST_F(WindowUnderXvfb, NoSoundDeviceIsOneLineOfItsOwn) {
    // ALSA asked for a device it does not have: its own messages stay off the
    // terminal, the window says why the show is silent.
    int status = underXvfb("unset XDG_RUNTIME_DIR\nSDL_AUDIODRIVER=alsa AUDIODEV=lumorix_no_such_device " +
                           lumorixInScratch() + " --xms-kb 0 --keys @0.3:Enter\n");
    EXPECT_EQ(status, 76);
    std::string err = file("err");
    EXPECT_EQ(err.rfind("lumorix: the show runs without sound: no sound device (ALSA", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST(WindowWithoutDisplay, SaysSoInOneLineAndExitsWithStatusTwo) {
    ScratchDir dir;
    for (std::string driver : {"SDL_VIDEODRIVER=x11", ""}) {
        int status = shell("cd " + shellQuoted(dir.path()) + " && " + childEnvironment(dir) +
                           "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR " + driver + " " + lumorixInScratch() +
                           " --xms-kb 0 --max-seconds 2 >out 2>err </dev/null");
        EXPECT_EQ(status, 2) << driver;
        auto err = readBytes(dir / "err");
        std::string text(err.begin(), err.end());
        // One line: nothing of the libraries' that SDL tried.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
        std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_NE(last.find("no display"), std::string::npos) << text;
        EXPECT_NE(last.find("--headless"), std::string::npos) << text;
        EXPECT_NE(last.find("--record"), std::string::npos) << text;
        EXPECT_TRUE(readBytes(dir / "out").empty());
    }
}

}  // namespace

// The player that the real-time hosts share: its pacing, the picture-changed
// rule, the viewer's commands and their keys, and the on-screen display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/launch/usage.h"
#include "host/player/on_screen_display.h"
#include "host/player/pacer.h"
#include "host/player/picture_watch.h"
#include "host/player/player.h"
#include "host/player/viewer_commands.h"
#include "pc/frame_hash.h"
#include "pc/ports_and_modes.h"
#include "pc/vga.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr pc::Nanoseconds kSecond = pc::kNsPerSecond;

// ---- Pacing ----

// Each step: emulated time `target` asked at wall time `now`, and the wait the
// pacer gives; a step may first change the speed or pause.
struct PaceStep {
    enum Kind { Wait, Speed, Pause, Resume } kind;
    int64_t now;
    pc::Nanoseconds target;  // Wait: the target; Speed: emulated time now
    int64_t want;            // Wait: the wait; Speed: the factor
};

TEST(Pacer, FollowsWallTimeFromItsFirstTargetWithItsSpeedPausesAndLag) {
    struct Case {
        const char* what;
        std::vector<PaceStep> steps;
    };
    using S = PaceStep;
    const Case cases[] = {
        {"the first target is due at once, the next as much later as it lies ahead",
         {{S::Wait, 1000 * kMs, 5 * kSecond, 0},
          {S::Wait, 1000 * kMs, 5 * kSecond + 40 * kMs, 40 * kMs},
          {S::Wait, 1030 * kMs, 5 * kSecond + 40 * kMs, 10 * kMs},
          {S::Wait, 1050 * kMs, 5 * kSecond + 40 * kMs, 0}}},
        {"a little behind: no wait, and the start stays where it was",
         {{S::Wait, 0, 0, 0}, {S::Wait, 150 * kMs, 100 * kMs, 0}, {S::Wait, 150 * kMs, 200 * kMs, 50 * kMs}}},
        {"more than 100 ms behind: paced afresh from there",
         {{S::Wait, 0, 0, 0}, {S::Wait, 500 * kMs, 100 * kMs, 0}, {S::Wait, 500 * kMs, 200 * kMs, 100 * kMs}}},
        {"fast-forward: eight times as much emulated time in the same wall time, from the switch on",
         {{S::Wait, 0, 0, 0},
          {S::Speed, 100 * kMs, 100 * kMs, 8},
          {S::Wait, 100 * kMs, 900 * kMs, 100 * kMs},
          {S::Speed, 200 * kMs, 900 * kMs, 1},
          {S::Wait, 200 * kMs, 1000 * kMs, 100 * kMs}}},
        {"a pause holds emulated time: the wall time it lasted is added",
         {{S::Wait, 0, 0, 0},
          {S::Pause, 100 * kMs, 0, 0},
          {S::Resume, 5100 * kMs, 0, 0},
          {S::Wait, 5100 * kMs, 200 * kMs, 100 * kMs}}},
    };
    for (const Case& c : cases) {
        host::Pacer p;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const PaceStep& s = c.steps[i];
            switch (s.kind) {
                case S::Wait: EXPECT_EQ(p.waitNs(s.target, s.now), s.want) << c.what << ", step " << i; break;
                case S::Speed: p.setSpeed(int(s.want), s.target, s.now); break;
                case S::Pause: p.pause(s.now); break;
                case S::Resume: p.resume(s.now); break;
            }
        }
    }
}

TEST(Pacer, LooksAtTargetsHalfAMillisecondApartAndStartsAfreshAfterARestart) {
    host::Pacer p;
    EXPECT_TRUE(p.stepDue(0));
    EXPECT_FALSE(p.stepDue(host::Pacer::kStepNs - 1));
    EXPECT_TRUE(p.stepDue(host::Pacer::kStepNs));
    EXPECT_EQ(p.waitNs(0, 0), 0);
    EXPECT_EQ(p.waitNs(kSecond, 0), kSecond);
    p.restart();
    EXPECT_TRUE(p.stepDue(0));  // a new machine's time starts again
    EXPECT_EQ(p.waitNs(kSecond, 0), 0);
    EXPECT_EQ(p.waitNs(kSecond + 10 * kMs, 0), 10 * kMs);
}

// ---- Has the picture changed ----

TEST(PictureWatch, ChangesWithTheDisplayOrTheBlinkPhaseAndTrustsSerials) {
    std::vector<uint8_t> text(4000, 0x20), dac(768, 0);
    pc::FrameView f;
    f.mode = pc::videoMode::kText;
    f.text = text.data();
    f.dac = dac.data();
    f.serial = 7;
    host::PictureWatch w;
    EXPECT_TRUE(w.changed(f));   // the first
    EXPECT_FALSE(w.changed(f));  // the same frame
    f.blinkOn = false;
    EXPECT_TRUE(w.changed(f));  // the cursor's hidden half
    f.blinkOn = true;
    EXPECT_TRUE(w.changed(f));
    // Of the same serial: the same picture, whatever its bytes say (they are
    // not looked at).
    text[0] = 'A';
    EXPECT_FALSE(w.changed(f));
    f.serial = 0;  // not known to equal any other: hashed
    EXPECT_TRUE(w.changed(f));
    EXPECT_FALSE(w.changed(f));
    w.forget();
    EXPECT_TRUE(w.changed(f));
    // The key is the hash, with the mode and the blink phase mixed in.
    pc::FrameView off = f;
    off.blinkOn = false;
    EXPECT_NE(host::pictureKey(f, pc::hashFrame(f)), host::pictureKey(off, pc::hashFrame(off)));
    EXPECT_EQ(host::pictureKey(f, pc::hashFrame(f)), host::pictureKey(f, pc::hashFrame(f)));
}

// ---- The viewer's commands ----

// USB HID usages.
constexpr int kF = 9, kN = 17, kR = 21, kEnter = 40, kF1 = 58, kF11 = 68, kF12 = 69, kPause = 72, kHome = 74,
              kPageDown = 78, kUp = 82;

TEST(ViewerCommands, KeysFindTheirCommandWithTheirModifier) {
    using C = host::ViewerCommand;
    struct Case {
        int usage;
        bool alt, ctrl;
        std::optional<C> want;
    };
    const Case cases[] = {
        {kPageDown, true, false, C::NextChapter},
        {kN, true, false, C::NextChapter},
        {kN, false, false, std::nullopt},  // N alone is the PC's
        {kF, true, false, C::FastForward},
        {kUp, true, false, C::VolumeUp},
        {kF1, false, false, C::Help},
        {kF1, true, false, C::Help},
        {kF12, false, false, C::Screenshot},
        {kF12, false, true, C::Screenshot},  // Ctrl leaves it alone
        {kPause, false, false, C::Pause},
        {kPause, false, true, C::CtrlBreak},
        {kEnter, true, false, C::Fullscreen},
        {kEnter, false, false, std::nullopt},
        {kF11, false, false, C::Fullscreen},
        {kF11, true, false, std::nullopt},
        {kR, true, false, C::Restart},
        {kHome, true, false, C::PowerOn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::commandForKey(c.usage, c.alt, c.ctrl), c.want)
            << "usage " << c.usage << (c.alt ? " with Alt" : "") << (c.ctrl ? " with Ctrl" : "");
    // A double click on the picture, as video players have it.
    EXPECT_EQ(host::commandForDoubleClick(), C::Fullscreen);
    EXPECT_NE(host::viewerCommandsJson().find("\"doubleClick\":true,\"help\":\"fullscreen on and off"),
              std::string::npos);
}

TEST(ViewerCommands, EveryCommandWithKeysIsInTheHelpAndThePageGetsThemAll) {
    const std::string help = host::usage();
    const std::string json = host::viewerCommandsJson();
    std::vector<std::string> names;
    for (const host::ViewerCommandInfo& info : host::viewerCommands()) {
        EXPECT_EQ(std::find(names.begin(), names.end(), info.name), names.end()) << "two commands named " << info.name;
        names.push_back(info.name);
        EXPECT_NE(json.find("\"name\":\"" + std::string(info.name) + "\""), std::string::npos) << info.name;
        EXPECT_EQ(&host::commandInfo(info.command), &info);
        if (!*info.keys) continue;
        EXPECT_FALSE(info.bindings.empty()) << info.name;
        EXPECT_NE(help.find(info.keys), std::string::npos) << info.name;
        EXPECT_NE(help.find(info.help), std::string::npos) << info.name;
        // A line of the help over the picture: the keys, then the help, in 80
        // columns.
        EXPECT_LE(std::string(info.keys).size(), host::kHelpKeysColumns) << info.name;
        EXPECT_LE(std::string(info.help).size(), host::kHelpTextColumns) << info.name;
    }
}

// ---- The on-screen display ----

TEST(OnScreenDisplay, AMessageLastsItsTimeAndAHeldOneStaysBehindIt) {
    host::OnScreenDisplay d;
    EXPECT_EQ(d.text(0), "");
    d.say("Volume 70 %", 1000 * kMs);
    EXPECT_EQ(d.text(1000 * kMs), "Volume 70 %");
    EXPECT_EQ(d.text(1000 * kMs + host::OnScreenDisplay::kShownNs - 1), "Volume 70 %");
    EXPECT_EQ(d.text(1000 * kMs + host::OnScreenDisplay::kShownNs), "");
    d.hold("Paused - press a key");
    d.say("Muted", 3000 * kMs);
    EXPECT_EQ(d.text(3000 * kMs), "Muted");
    EXPECT_EQ(d.text(5000 * kMs), "Paused - press a key");
    d.letGo();
    EXPECT_EQ(d.text(5000 * kMs), "");
}

TEST(OnScreenDisplay, DrawnLargerForLargerPicturesInsideTheirTopLeftCorner) {
    struct Case {
        host::PictureRect picture;
        int scale;  // of the 8x16 font
    };
    const Case cases[] = {
        {{0, 0, 320, 240}, 1},     {{0, 0, 720, 540}, 1},  {{0, 0, 960, 720}, 2},
        {{240, 0, 1440, 1080}, 3}, {{0, 60, 640, 480}, 1},
    };
    const std::string text = "Scene 3 of 8 - 1:26 / 5:22";
    for (const Case& c : cases) {
        host::Overlay o = host::drawOverlay(text, c.picture);
        ASSERT_FALSE(o.empty());
        EXPECT_EQ(o.height, 16 * c.scale + 8 * c.scale) << c.picture.h;
        EXPECT_EQ(o.width, int(text.size()) * 8 * c.scale + 8 * c.scale) << c.picture.h;
        EXPECT_GE(o.x, c.picture.x);
        EXPECT_GE(o.y, c.picture.y);
        EXPECT_LE(o.x + o.width, c.picture.x + c.picture.w);
        EXPECT_LT(o.y + o.height, c.picture.y + c.picture.h / 4);
        // Opaque white text on a translucent box.
        size_t white = 0, box = 0;
        for (size_t i = 0; i < o.rgba.size(); i += 4) {
            white += o.rgba[i] == 255 && o.rgba[i + 3] == 255;
            box += o.rgba[i + 3] > 0 && o.rgba[i + 3] < 255;
        }
        EXPECT_GT(white, 0u);
        EXPECT_GT(box, white);
    }
    // Cut to the width of a narrow picture, nothing for no text or no room.
    host::Overlay narrow = host::drawOverlay(text, {0, 0, 100, 75});
    EXPECT_LE(narrow.x + narrow.width, 100);
    EXPECT_TRUE(host::drawOverlay("", {0, 0, 320, 240}).empty());
    EXPECT_TRUE(host::drawOverlay(text, {0, 0, 20, 15}).empty());
}

TEST(OnScreenDisplay, BlendsOverThePixelsItCoversOnly) {
    host::Overlay o = host::drawOverlay("X", {0, 0, 320, 240});
    const int w = 64, h = 48;
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 200);
    host::blendOverlay(o, pixels.data(), w, h, size_t(w) * 4, 2, 1, 0);
    // Outside the box the picture is as it was; inside it is darker, but where
    // the text is white.
    EXPECT_EQ(pixels[(size_t(h - 1) * w + (w - 1)) * 4], 200);
    EXPECT_LT(pixels[(size_t(o.y + 1) * w + o.x + 1) * 4], 200);
    bool whiteSeen = false;
    for (int y = o.y; y < o.y + o.height; ++y)
        for (int x = o.x; x < o.x + o.width; ++x) whiteSeen |= pixels[(size_t(y) * w + x) * 4] == 255;
    EXPECT_TRUE(whiteSeen);
}

// ---- The player ----

// A run that records the seeks asked of it: chapters at 10 s, 20 s, ... .
class FakeNavigation : public host::Navigation {
public:
    FakeNavigation() {
        for (int i = 0; i < 10; ++i) {
            pc::Nanoseconds t = (i + 1) * 10 * kSecond;
            survey_.chapters.push_back({pc::Vga::frameAt(t), t});
        }
        survey_.endTime = 322 * kSecond;
        chapters_ = survey_.chapters;
    }
    const host::Survey* lastSurvey() const override { return &survey_; }
    bool historyChanged() const override { return false; }
    const std::vector<host::Chapter>& chapters() const override { return chapters_; }
    std::optional<size_t> chapterAt(uint64_t retrace) const override { return host::chapterAt(chapters_, retrace); }
    uint64_t retrace() const override { return retrace_; }
    void seekTo(uint64_t retrace) override { seeks.push_back("retrace " + std::to_string(retrace)); }
    void seekToChapter(size_t index) override { seeks.push_back("chapter " + std::to_string(index)); }
    bool seekPending() const override { return false; }
    const host::LoopPass* loopPass() const override { return looping_ ? &loop_ : nullptr; }

    uint64_t retrace_ = 0;
    std::vector<std::string> seeks;
    bool looping_ = false;
    host::LoopPass loop_;

private:
    host::Survey survey_;
    std::vector<host::Chapter> chapters_;
};

// A machine that is only a clock.
class FakeControl : public pc::MachineControl {
public:
    void sendKeys(const std::vector<uint8_t>&) override {}
    bool keysDelivered() const override { return true; }
    bool idle(pc::Nanoseconds) override { return false; }
    void schedule(pc::Nanoseconds, std::function<void()>, const char*) override {}
    pc::Nanoseconds now() const override { return now_; }
    pc::FrameView frame() const override { return {}; }
    const uint8_t* textCells() const override { return nullptr; }
    void setTextMode() override {}
    [[noreturn]] void stop(int, std::string) override { throw 0; }
    pc::Nanoseconds now_ = 0;
};

class FakeHost : public host::PlayerHost {
public:
    void soundVolume(int percent) override { volume = percent; }
    void soundPaused(bool p) override { paused = p; }
    void soundRestart() override { ++restarts; }
    std::string saveScreenshot() override { return shot; }
    void releaseKeys() override { ++releases; }
    void toggleFullscreen() override { full = !full; }
    bool fullscreen() const override { return full; }
    void ctrlBreak() override { ++breaks; }
    int volume = -1, restarts = 0, releases = 0, breaks = 0;
    bool paused = false, full = false;
    std::string shot = "/home/viewer/Pictures/Lumorix/lumorix-00001234.png";
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        player_.navigate(&nav_);
        player_.start(machine_, 0);
    }
    // The run shown at emulated time `t`.
    void at(pc::Nanoseconds t) {
        machine_.now_ = t;
        nav_.retrace_ = pc::Vga::frameAt(t);
        pc::FrameView f;
        f.retrace = nav_.retrace_;
        f.time = t;
        player_.frame(f);
    }
    FakeNavigation nav_;
    FakeControl machine_;
    FakeHost host_;
    host::Player player_{host_, 70};
};

TEST_F(PlayerTest, SeekingCommandsAskTheRunForTheirTargets) {
    using C = host::ViewerCommand;
    struct Case {
        pc::Nanoseconds shown;
        C command;
        std::string want;  // "" when nothing is asked
    };
    const Case cases[] = {
        {5 * kSecond, C::NextChapter, "chapter 0"},  // before the first chapter: to the first
        {25 * kSecond, C::NextChapter, "chapter 2"},
        {105 * kSecond, C::NextChapter, ""},  // the credits are the last
        {25 * kSecond, C::PreviousChapter, "retrace " + std::to_string(pc::Vga::frameAt(20 * kSecond))},
        // Within 2 s of a chapter's start: the one before.
        {21 * kSecond, C::PreviousChapter, "retrace " + std::to_string(pc::Vga::frameAt(10 * kSecond))},
        {5 * kSecond, C::PreviousChapter, ""},
        {25 * kSecond, C::Forward, "retrace " + std::to_string(pc::Vga::frameAt(35 * kSecond))},
        {25 * kSecond, C::Back, "retrace " + std::to_string(pc::Vga::frameAt(15 * kSecond))},
        {5 * kSecond, C::Back, "retrace 1"},  // not before power-on
        // The show again from its opening, the setup screen's keys replayed;
        // on the setup screen, the start.
        {25 * kSecond, C::Restart, "chapter 0"},
        {5 * kSecond, C::Restart, "retrace 0"},
        {25 * kSecond, C::PowerOn, "retrace 0"},
    };
    for (const Case& c : cases) {
        nav_.seeks.clear();
        at(c.shown);
        int releases = host_.releases;
        player_.command(c.command, 0);
        std::vector<std::string> want;
        if (!c.want.empty()) want.push_back(c.want);
        EXPECT_EQ(nav_.seeks, want) << host::commandInfo(c.command).name << " at " << c.shown / kSecond << " s";
        // The viewer's keys come up for the PC before a seek.
        EXPECT_EQ(host_.releases, releases + (c.want.empty() ? 0 : 1));
    }
}

// A seek bar or a link names its target: the run is asked for it as it is,
// the keys held come up first, fast-forward ends, and where it lands is said.
TEST_F(PlayerTest, ASeekToANamedPlaceIsAskedAsItIsAndSaid) {
    at(25 * kSecond);
    player_.command(host::ViewerCommand::FastForward, 0);
    int releases = host_.releases;
    player_.seekTo(12345, 0);
    player_.seekToChapter(4, 0);
    EXPECT_EQ(nav_.seeks, (std::vector<std::string>{"retrace 12345", "chapter 4"}));
    EXPECT_EQ(host_.releases, releases + 2);
    EXPECT_EQ(player_.speed(), 1);
    machine_.now_ = 50 * kSecond;
    nav_.retrace_ = pc::Vga::frameAt(machine_.now_);
    player_.start(machine_, 1000 * kMs);
    EXPECT_EQ(player_.message(1000 * kMs), "Scene 4 of 8 - 0:40 / 5:12");  // from the opening at 10 s
    // Before a run is presented there is nothing to seek in.
    host::Player idle(host_, 70);
    idle.navigate(&nav_);
    nav_.seeks.clear();
    idle.seekTo(1, 0);
    EXPECT_TRUE(nav_.seeks.empty());
    // The host's own message, as long as every other.
    player_.say("Link copied", 2000 * kMs);
    EXPECT_EQ(player_.message(2000 * kMs), "Link copied");
    EXPECT_EQ(player_.message(2000 * kMs + host::OnScreenDisplay::kShownNs), "");
}

TEST_F(PlayerTest, WhereASeekLandsTheDisplaySaysTheChapterAndTheTime) {
    at(25 * kSecond);
    player_.command(host::ViewerCommand::NextChapter, 0);
    // The session brings the run to chapter 3's start and presents it again.
    machine_.now_ = 40 * kSecond + 600 * kMs;
    nav_.retrace_ = pc::Vga::frameAt(machine_.now_);
    player_.start(machine_, 1000 * kMs);
    // The time counts from the opening (at 10 s), the length too.
    EXPECT_EQ(player_.message(1000 * kMs), "Scene 3 of 8 - 0:30 / 5:12");
    EXPECT_EQ(player_.message(1000 * kMs + host::OnScreenDisplay::kShownNs), "");
    // A start that no seek of the player's asked for says nothing.
    player_.start(machine_, 5000 * kMs);
    EXPECT_EQ(player_.message(5000 * kMs), "");
    // A seek with nowhere to go says where the run is: in the credits, the
    // last chapter; before the opening, on the setup screen, with no time.
    at(105 * kSecond);
    player_.command(host::ViewerCommand::NextChapter, 6000 * kMs);
    EXPECT_EQ(player_.message(6000 * kMs), "Credits - 1:35 / 5:12");
    at(5 * kSecond);
    player_.command(host::ViewerCommand::PreviousChapter, 7000 * kMs);
    EXPECT_EQ(player_.message(7000 * kMs), "Setup");
}

TEST_F(PlayerTest, EachPassOfALoopAndEachPassThatFailedAreSaid) {
    nav_.looping_ = true;
    nav_.loop_.name = "scene 8";
    const int64_t shown = host::OnScreenDisplay::kShownNs;
    struct Step {
        const char* what;
        unsigned pass;  // the session's pass at a start (0: no start)
        std::string failure;
        unsigned failures;
        int64_t now;
        std::string message;
    };
    const Step steps[] = {
        {"the first pass begins", 1, "", 0, 0, ""},
        {"the second", 2, "", 0, 10 * kSecond, "Scene 8 again - pass 2"},
        {"and its message goes", 0, "", 0, 10 * kSecond + shown, ""},
        {"a start within the same pass (a seek of the session's own)", 2, "", 0, 12 * kSecond, ""},
        {"the pass fails", 0, "No scene 8 - again in 3 s", 1, 13 * kSecond, "No scene 8 - again in 3 s"},
        {"its word stays as long as any message", 0, "No scene 8 - again in 3 s", 1, 13 * kSecond + shown - 1,
         "No scene 8 - again in 3 s"},
        {"then the error's screen is seen", 0, "No scene 8 - again in 3 s", 1, 13 * kSecond + shown, ""},
        {"the next pass fails too", 3, "No scene 8 - again in 3 s", 2, 20 * kSecond, "No scene 8 - again in 3 s"},
        {"the one after plays", 4, "", 2, 30 * kSecond, "Scene 8 again - pass 4"},
    };
    for (const Step& s : steps) {
        nav_.loop_.failure = s.failure;
        nav_.loop_.failures = s.failures;
        if (s.pass) {
            nav_.loop_.number = s.pass;
            player_.start(machine_, s.now);
        }
        EXPECT_EQ(player_.message(s.now), s.message) << s.what;
    }
    // A seek of the viewer's within a loop says where it landed.
    at(25 * kSecond);
    player_.command(host::ViewerCommand::NextChapter, 40 * kSecond);
    machine_.now_ = 30 * kSecond;
    nav_.retrace_ = pc::Vga::frameAt(machine_.now_);
    nav_.loop_.number = 5;
    player_.start(machine_, 40 * kSecond);
    EXPECT_EQ(player_.message(40 * kSecond), "Scene 2 of 8 - 0:20 / 5:12");  // from the opening at 10 s
}

TEST_F(PlayerTest, VolumeMutePauseFastForwardAndScreenshotsAreSaid) {
    using C = host::ViewerCommand;
    struct Step {
        C command;
        std::string message;
        int volume;  // what the host's sound is set to (-1: not set)
    };
    const Step steps[] = {
        {C::VolumeUp, "Volume 80 %", 80},
        {C::VolumeDown, "Volume 70 %", 70},
        {C::Mute, "Muted", 0},
        {C::Mute, "Volume 70 %", 70},
        {C::Screenshot, "Screenshot lumorix-00001234.png", 70},
        {C::Help, "Help - F1 closes it", 70},
        {C::Help, "", 70},
        {C::Fullscreen, "Fullscreen", 70},
        {C::Fullscreen, "Window", 70},
        {C::CtrlBreak, "Ctrl-Break", 70},
        {C::FastForward, "Fast-forward 8x", 70},
        {C::Pause, "Paused - press a key", 70},
    };
    int64_t now = 0;
    for (const Step& s : steps) {
        now += 10 * kSecond;
        player_.command(s.command, now);
        EXPECT_EQ(player_.message(now), s.message) << host::commandInfo(s.command).name;
        EXPECT_EQ(host_.volume, s.volume) << host::commandInfo(s.command).name;
    }
    EXPECT_EQ(host_.breaks, 1);
    EXPECT_FALSE(player_.soundOn());  // fast-forward is silent
    EXPECT_EQ(player_.speed(), host::kFastForwardFactor);
    int restarts = host_.restarts;
    player_.release(C::FastForward, now);
    EXPECT_TRUE(player_.soundOn());
    EXPECT_EQ(host_.restarts, restarts + 1);  // from the sample that plays now
    EXPECT_TRUE(host_.paused);
    EXPECT_EQ(player_.message(now + 60 * kSecond), "Paused - press a key");  // as long as the pause
    player_.command(C::Pause, now);
    EXPECT_FALSE(host_.paused);
    EXPECT_EQ(player_.message(now + 60 * kSecond), "");
    host_.shot.clear();
    player_.command(C::Screenshot, now);
    EXPECT_EQ(player_.message(now), "Screenshot failed");
    // The volume stays within 0 and 100.
    for (int i = 0; i < 20; ++i) player_.command(C::VolumeUp, now);
    EXPECT_EQ(player_.volume(), 100);
}

TEST_F(PlayerTest, APcKeyEndsThePauseKeysPauseButAModifierGoesToThePc) {
    struct Case {
        const char* name;
        unsigned pauseBy;  // the reasons that hold the run before the key
        bool modifier, repeat;
        bool toPc;  // the key goes on to the PC
        unsigned pauseAfter;
    };
    using P = host::Player;
    const Case cases[] = {
        {"running", 0, false, false, true, 0},
        {"a letter ends the pause", P::kPauseKey, false, false, false, 0},
        {"a repeat neither ends it nor goes on", P::kPauseKey, false, true, false, P::kPauseKey},
        {"Shift or Ctrl goes on, the pause stays", P::kPauseKey, true, false, true, P::kPauseKey},
        {"the lost focus is no key's to end", P::kPauseFocus, false, false, true, P::kPauseFocus},
    };
    for (const Case& c : cases) {
        host::Player p(host_, 70);
        if (c.pauseBy) p.setPause(c.pauseBy, true, 0);
        EXPECT_EQ(p.pcKeyDown(c.modifier, c.repeat, kSecond), c.toPc) << c.name;
        EXPECT_EQ(p.pauseReasons(), c.pauseAfter) << c.name;
    }
}

}  // namespace

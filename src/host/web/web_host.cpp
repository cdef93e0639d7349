// The browser host: the show in a web page, built with Emscripten. It runs in a
// dedicated worker of the page (page/worker.js), which hands over the settings
// of the URL query, the datafiles as the page fetches them, the viewer's keys
// and commands, and calls lumorixRun; the functions marked EMSCRIPTEN_KEEPALIVE
// below are what it calls, Module.lumorixPage is what this host calls back.
//
// The host is a presenter on the run session, which does what every host does
// with a run (key script, --max-seconds, the frame log, the end and its report
// on standard output and error, which the page shows), and plays it through the
// player (host/player): its pacer, its picture-changed rule, the viewer's
// commands and the on-screen display. It drives the machine through
// pc::MachineControl only and seeks through the session's Navigation.
//
// The program keeps its blocking waits: ASYNCIFY lets the host hand the worker
// back to its event loop inside pace() and the program goes on where it
// stopped. In real time emulated time runs ahead of the wall clock by up to a
// retrace, then the host waits until the wall clock has caught up, draws the
// picture into the canvas the page gave the worker and posts the sound to the
// page's audio worklet: one wake a retrace. A seek replays the run unseen
// without a wait. In virtual time (`headless` in the query) nothing is paced
// or drawn and the run is the same as `lumorix --headless`, frame log and
// audio checksum and all.
//
// The datafiles come while the program runs: before the program opens one, the
// host asks the page for it and, when it has not arrived, waits for it with
// emulated time standing still (fileOpening), so that a run is the same however
// slowly the files come. Once all of them are in, the host asks the session for
// the show's survey (its chapters and its end, for the page's seek bar) at the
// first moment it cannot be seen: the setup screen, or the start of a chapter.
#include <emscripten.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/datafile_format.h"
#include "host/common/frame_copy.h"
#include "host/common/key_translator.h"
#include "host/common/options.h"
#include "host/common/picture_rect.h"
#include "host/common/scale_nearest.h"
#include "host/common/screen_image.h"
#include "host/player/on_screen_display.h"
#include "host/player/picture_watch.h"
#include "host/player/player.h"
#include "host/player/run_position.h"
#include "host/player/viewer_commands.h"
#include "host/session/frame_log.h"
#include "host/session/run_session.h"
#include "pc/frame_hash.h"
#include "pc/machine_control.h"
#include "pc/ports_and_modes.h"
#include "pc/vga.h"

// ---- What the page's worker provides (page/worker.js, Module.lumorixPage) ----

EM_JS(double, pageClockMs, (), { return performance.now(); });
// Gives the worker back to its event loop until wall time `ms` (performance.now)
// or until a message of the page's has come, whichever is first.
EM_ASYNC_JS(void, pageWait, (double ms), { await Module.lumorixPage.wait(ms); });
// Whether the page's file `name` (a DOS name, any case) is in the program's
// folder, or will never be (1); 0 while it is on its way.
EM_JS(int, pageFileSettled, (const char* name), { return Module.lumorixPage.fileSettled(UTF8ToString(name)); });
// Waits until it is settled; or until every file of the page's is.
EM_ASYNC_JS(void, pageFileWait, (const char* name), { await Module.lumorixPage.fileWait(UTF8ToString(name)); });
EM_ASYNC_JS(void, pageAllFilesWait, (), { await Module.lumorixPage.allFilesWait(); });
EM_JS(void, pageAudio, (const int16_t* samples, size_t count), { Module.lumorixPage.audio(samples, count); });
EM_JS(void, pageSound, (const char* what, int value), { Module.lumorixPage.sound(UTF8ToString(what), value); });
EM_JS(void, pageDraw, (const uint8_t* rgba, int width, int height), { Module.lumorixPage.draw(rgba, width, height); });
EM_JS(void, pageOverlay, (int x, int y, int width, int height, const uint8_t* rgba),
      { Module.lumorixPage.overlay(x, y, width, height, rgba); });
EM_JS(void, pageStatus, (const char* json), { Module.lumorixPage.status(UTF8ToString(json)); });
EM_JS(void, pageScreenshot, (const uint8_t* rgba, int width, int height, const char* name),
      { Module.lumorixPage.screenshot(rgba, width, height, UTF8ToString(name)); });
EM_JS(void, pageStarted, (uint32_t audioRateHz, int virtualTime, int integerScaling),
      { Module.lumorixPage.started(audioRateHz, !!virtualTime, !!integerScaling); });
EM_JS(void, pageEnded, (int status, const char* audioHash, double audioSamples),
      { Module.lumorixPage.ended(status, UTF8ToString(audioHash), audioSamples); });

namespace host {

namespace {

constexpr const char* kShowDir = "/show";
constexpr const char* kFrameLogPath = "/out/frame-log.txt";
// In real time emulated time runs this far ahead of the wall clock before the
// host waits: a retrace.
constexpr int64_t kAheadNs = pc::Vga::retraceStart(1);
// The page hears where the run is at most this often.
constexpr int64_t kStatusNs = 250000000;
// Screenshots are 4:3: mode 13h five times across and six times down, text mode's
// 9-pixel cells 20 pixels wide and three times as tall.
constexpr int kShotWidth = 1600, kShotHeight = 1200;
constexpr int kGraphicsWidth = 320, kGraphicsHeight = 200;

int64_t nowNs() { return int64_t(pageClockMs() * 1e6); }

// The page's audio checksum in virtual time: FNV-1a over the samples as
// little-endian 16-bit words (the bytes of a WAV file's data), started from
// 14650FB0739D0383h rather than FNV's usual offset basis. The page's test makes
// the same of a native run's WAV file (tests/web/audio-checksum.js).
class AudioChecksum {
public:
    void add(const int16_t* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const auto s = uint16_t(samples[i]);
            hash_ = (hash_ ^ (s & 0xFF)) * kPrime;
            hash_ = (hash_ ^ (s >> 8)) * kPrime;
        }
        samples_ += count;
    }
    std::string hex() const {
        char text[20];
        std::snprintf(text, sizeof text, "%" PRIx64, hash_);
        return text;
    }
    uint64_t samples() const { return samples_; }

private:
    static constexpr uint64_t kPrime = 0x100000001B3ull;
    uint64_t hash_ = 0x14650FB0739D0383ull;
    uint64_t samples_ = 0;
};

// An RGB image's pixels as RGBA, opaque.
void rgbToRgba(const ScreenImage& image, std::vector<uint8_t>& rgba) {
    const size_t n = size_t(image.width) * image.height;
    rgba.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
        rgba[i * 4] = image.rgb[i * 3];
        rgba[i * 4 + 1] = image.rgb[i * 3 + 1];
        rgba[i * 4 + 2] = image.rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
}

// RGBA pixels as a canvas takes them.
void toRgba(const pc::FrameView& v, std::vector<uint8_t>& rgba, int& width, int& height) {
    if (v.mode == pc::videoMode::kGraphics && v.pixels && v.dac) {
        // The 256 colours once, then one word a pixel.
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = uint32_t(expand6(v.dac[i * 3])) | uint32_t(expand6(v.dac[i * 3 + 1])) << 8 |
                         uint32_t(expand6(v.dac[i * 3 + 2])) << 16 | 0xFF000000u;
        width = kGraphicsWidth;
        height = kGraphicsHeight;
        rgba.resize(size_t(width) * height * 4);
        auto* out = reinterpret_cast<uint32_t*>(rgba.data());
        for (size_t i = 0, n = size_t(width) * height; i < n; ++i) out[i] = colours[v.pixels[i]];
        return;
    }
    ScreenImage image = screenImage(v, v.blinkOn);
    width = image.width;
    height = image.height;
    rgbToRgba(image, rgba);
}

class WebHost : public Presenter, public PlayerHost {
public:
    WebHost(bool virtualTime, int volumePercent, bool typeAtSetup)
        : virtualTime_(virtualTime), typeAtSetup_(typeAtSetup), player_(*this, volumePercent) {}

    // The run to seek in and to tell the page about.
    void navigate(Navigation* n) {
        navigation_ = n;
        player_.navigate(n);
    }
    // The run is gone, also when it ended by an exception before end(): the
    // host stays after it to show the last picture and take the page's calls,
    // and keeps nothing of it.
    void runGone() {
        navigate(nullptr);
        m_ = nullptr;
        player_.end();
    }

    // ---- The session's calls ----

    void start(pc::MachineControl& m) override {
        m_ = &m;
        latest_.valid = false;
        shown_.forget();
        firstFrame_ = true;
        pendingAudio_.clear();
        if (!virtualTime_) player_.start(m, nowNs());
    }

    void frame(const pc::FrameView& f) override {
        if (firstFrame_) {
            // Where the run is shown from: what the page's tests compare with a
            // native run's frame log.
            firstFrame_ = false;
            char line[80];
            firstLine_.assign(line, FrameLog::line(f, pc::hashFrame(f), line));
            statusDue_ = true;
        }
        if (f.mode == pc::videoMode::kGraphics) sawGraphics_ = true;
        // In virtual time nothing is drawn before the end, whose picture end()
        // keeps: no copy of each retrace's frame.
        if (virtualTime_) return;
        latest_.assign(f);
        player_.frame(f);
        if (navigation_ && allFiles_ && !navigation_->lastSurvey() && !surveyAsked_) {
            // Unseen: on the setup screen, or where a chapter begins (the
            // loading picture stands still there).
            size_t chapters = navigation_->chapters().size();
            if (f.mode != pc::videoMode::kGraphics || chapters != chaptersSeen_) {
                surveyAsked_ = true;
                navigation_->surveyNow();
            }
            chaptersSeen_ = chapters;
        }
    }

    void pace(pc::Nanoseconds target) override {
        if (!m_ || virtualTime_ || !player_.paceStepDue(target)) return;
        bool waited = false;
        for (;;) {
            if (player_.seekPending()) return;
            int64_t now = nowNs();
            if (player_.paused()) {
                present(now);
                flushAudio();
                pageWait(pageClockMs() + 250);
                waited = true;
                continue;
            }
            int64_t wait = player_.waitNs(target, now);
            if (wait < (waited ? 1000000 : kAheadNs)) break;
            flushAudio();
            pageWait(double(now + wait) / 1e6);
            waited = true;
        }
        if (waited) present(nowNs());
    }

    void audio(const int16_t* samples, size_t count) override {
        if (virtualTime_) {
            checksum_.add(samples, count);
            return;
        }
        if (!soundOn_ || !player_.soundOn()) return;
        pendingAudio_.insert(pendingAudio_.end(), samples, samples + count);
    }
    bool takesAudio() const override { return virtualTime_ || (soundOn_ && player_.soundOn()); }

    bool waitingForInput(pc::MachineControl& m) override {
        if (!virtualTime_ && !sawGraphics_) {
            // The setup screen waits: the page's play control may type there.
            if (typeAtSetup_) {
                typeAtSetup_ = false;
                m.sendKeys(keys_.press(kUsageEnter, false));
                m.sendKeys(keys_.release(kUsageEnter));
            }
            if (!atSetup_) {
                atSetup_ = true;
                postStatus(nowNs(), true);
            }
        }
        // In real time the page's keys may still come; time goes on meanwhile.
        // Virtual time has the key script only, as headless has.
        return !virtualTime_;
    }

    void fileOpening(std::string_view dosName) override {
        std::string name(dosName);
        if (!pageFileSettled(name.c_str())) pageFileWait(name.c_str());
    }

    // The program has ended: the page goes on showing the screen as the program
    // left it, also what it wrote after the last retrace ("Rebooting... bye !").
    void end(pc::MachineControl& m) override {
        latest_.assign(m.frame());
        latest_.view.blinkOn = true;
        m_ = nullptr;
        player_.end();
        flushAudio();
    }

    // After the run: the last picture drawn, the page told where it ended.
    void finish() {
        drawNow();
        if (!virtualTime_) postStatus(nowNs(), true);
    }

    // ---- What the page asks for ----

    void key(int usage, int pcUsage, bool down, bool repeat) {
        if (down && !player_.pcKeyDown(isModifierUsage(usage), repeat, nowNs())) return;
        send(down ? keys_.press(usage, pcUsage, repeat) : keys_.release(usage));
    }
    void releaseKeys() override { send(keys_.releaseAll()); }
    void ctrlBreak() override { send(keys_.ctrlBreak()); }

    void command(ViewerCommand c, bool down) {
        if (virtualTime_) return;
        if (down) player_.command(c, nowNs());
        else player_.release(c, nowNs());
        postStatus(nowNs(), true);
    }
    void seekTo(uint64_t retrace) {
        if (!virtualTime_) player_.seekTo(retrace, nowNs());
    }
    void seekToChapter(size_t index) {
        if (!virtualTime_) player_.seekToChapter(index, nowNs());
    }
    void say(const std::string& text) { player_.say(text, nowNs()); }
    void setHidden(bool hidden) {
        if (virtualTime_) return;
        if (hidden) releaseKeys();
        player_.setPause(Player::kPauseFocus, hidden, nowNs());
    }
    // The page's sound is there (or not): it plays at the player's volume.
    void setSound(bool on) {
        soundOn_ = on;
        if (on) soundVolume(player_.muted() ? 0 : player_.volume());
    }
    void setAllFiles() { allFiles_ = true; }
    // Where the page shows the picture, in its overlay's pixels.
    void layout(const PictureRect& r) {
        picture_ = r;
        overlayText_ = "\x01";  // drawn again
    }

    // The picture as it stands (also after the run), for the page's tests.
    void drawNow() {
        shown_.forget();
        present(nowNs());
    }
    const std::string& firstLine() const { return firstLine_; }

    // ---- What the player asks of the page ----

    void soundVolume(int percent) override { pageSound("volume", percent); }
    void soundPaused(bool paused) override { pageSound("paused", paused); }
    void soundRestart() override {
        pendingAudio_.clear();
        pageSound("restart", 0);
    }
    std::string saveScreenshot() override {
        if (!latest_.valid) return {};
        const pc::FrameView& v = latest_.view;
        ScreenImage image = screenImage(v, v.blinkOn);
        ScreenImage shot;
        shot.width = kShotWidth;
        shot.height = kShotHeight;
        shot.rgb.resize(size_t(kShotWidth) * kShotHeight * 3);
        scaleNearest(image, kShotWidth, kShotHeight, shot.rgb.data(), size_t(kShotWidth) * 3);
        std::vector<uint8_t> rgba;
        rgbToRgba(shot, rgba);
        char name[40];
        std::snprintf(name, sizeof name, "lumorix-%08" PRIu64 ".png", v.retrace);
        pageScreenshot(rgba.data(), kShotWidth, kShotHeight, name);
        return name;
    }

    std::string audioHash() const { return checksum_.hex(); }
    uint64_t audioSamples() const { return checksum_.samples(); }

private:
    static constexpr int kUsageEnter = 40;

    void send(const std::vector<uint8_t>& bytes) {
        // Virtual time takes only the key script, as headless does.
        if (m_ && !virtualTime_ && !bytes.empty()) {
            m_->sendKeys(bytes);
            if (!sawGraphics_) atSetup_ = false;
        }
    }

    void flushAudio() {
        if (pendingAudio_.empty()) return;
        pageAudio(pendingAudio_.data(), pendingAudio_.size());
        pendingAudio_.clear();
    }

    // The picture when it has changed, the message over it when that has, and
    // where the run is when the page shows something else for it.
    void present(int64_t now) {
        if (latest_.valid && shown_.changed(latest_.view)) {
            int w = 0, h = 0;
            toRgba(latest_.view, rgba_, w, h);
            pageDraw(rgba_.data(), w, h);
        }
        const std::string& text = player_.message(now);
        if (text != overlayText_) {
            overlayText_ = text;
            Overlay o = drawOverlay(text, picture_);
            pageOverlay(o.x, o.y, o.width, o.height, o.rgba.data());
        }
        if (!virtualTime_) postStatus(now, statusDue_);
        statusDue_ = false;
    }

    // Where the run is, as JSON, when it differs from what the page was told
    // last (looked at kStatusNs apart unless `now` is asked for).
    void postStatus(int64_t now, bool force) {
        if (!force && now - lastStatusNs_ < kStatusNs) return;
        lastStatusNs_ = now;
        // The seek bar and links count in the run's emulated time (the
        // text, from the opening).
        RunPosition p = player_.position();
        std::string json =
            "{\"time\":" + std::to_string(p.at / pc::kNsPerSecond) + ",\"timeMs\":" + std::to_string(p.at / 1000000) +
            ",\"chapter\":" + (p.chapter ? std::to_string(*p.chapter) : "null") +
            ",\"total\":" + (p.end ? std::to_string(*p.end / 1000000) : "null") + ",\"text\":\"" + positionText(p) +
            "\",\"paused\":" + (player_.paused() ? "true" : "false") +
            ",\"pausedByKey\":" + ((player_.pauseReasons() & Player::kPauseKey) ? "true" : "false") +
            ",\"volume\":" + std::to_string(player_.volume()) + ",\"muted\":" + (player_.muted() ? "true" : "false") +
            ",\"speed\":" + std::to_string(player_.speed()) + ",\"help\":" + (player_.helpShown() ? "true" : "false") +
            ",\"setup\":" + (atSetup_ ? "true" : "false") + ",\"graphics\":" + (sawGraphics_ ? "true" : "false") +
            ",\"first\":\"" + firstLine_.substr(0, firstLine_.size() ? firstLine_.size() - 1 : 0) + "\",\"chapters\":";
        // The chapters stay as the run left them once it is gone.
        if (const Survey* s = navigation_ ? navigation_->lastSurvey() : nullptr) {
            chaptersJson_ = "[";
            for (size_t i = 0; i < s->chapters.size(); ++i)
                chaptersJson_ += (i ? ",[" : "[") + std::to_string(s->chapters[i].retrace) + "," +
                                 std::to_string(s->chapters[i].time / 1000000) + ",\"" +
                                 chapterName(i, s->chapters.size()) + "\"]";
            chaptersJson_ += "],\"endMs\":" + std::to_string(s->endTime / 1000000);
        }
        json += chaptersJson_.empty() ? "null" : chaptersJson_;
        json += "}";
        if (json == statusSent_) return;
        statusSent_ = json;
        pageStatus(json.c_str());
    }

    bool virtualTime_;
    bool typeAtSetup_;
    Player player_;
    Navigation* navigation_ = nullptr;
    std::string chaptersJson_;  // as last sent; empty: none known
    pc::MachineControl* m_ = nullptr;
    KeyTranslator keys_;
    FrameCopy latest_;
    PictureWatch shown_;
    std::vector<uint8_t> rgba_;
    std::vector<int16_t> pendingAudio_;
    PictureRect picture_{0, 0, 0, 0};
    std::string overlayText_, statusSent_;
    int64_t lastStatusNs_ = INT64_MIN / 2;
    AudioChecksum checksum_;
    bool soundOn_ = false, allFiles_ = false, surveyAsked_ = false;
    bool sawGraphics_ = false, atSetup_ = false;
    size_t chaptersSeen_ = 0;
    bool firstFrame_ = true, statusDue_ = false;
    std::string firstLine_;
};

std::vector<std::pair<std::string, std::string>> querySettings;
// The host of the last run, kept after it for the page's last pictures.
std::unique_ptr<WebHost> webHost;
bool soundOn = false, allFiles = false;
PictureRect shownRect{0, 0, 0, 0};

int run(bool typeAtSetup) {
    // The file mask a process usually starts with; Emscripten's libc starts at
    // 0777, which leaves every file the run writes (the frame log) unreadable.
    ::umask(022);
    std::string error;
    auto options = parseQuery(querySettings, error);
    if (!options) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    // The page's files: the datafiles it fetched, the frame log it reads back.
    // Its DOS environment is empty.
    Options& o = *options;
    o.machine.directory = kShowDir;
    // A run that starts past the beginning gets past the setup screen as
    // lumorix's does.
    if (o.keyItems.empty() && wantsDefaultKeys(o)) o.keyItems = *parseKeyScript(kDefaultKeys, error);
    if (o.headless) {
        o.frameLog = kFrameLogPath;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(kFrameLogPath).parent_path(), ec);
    }
    webHost = std::make_unique<WebHost>(o.headless, o.volumePercent, typeAtSetup && o.keyItems.empty());
    webHost->setSound(soundOn);
    webHost->layout(shownRect);
    if (allFiles) webHost->setAllFiles();
    pageStarted(o.machine.audioRateHz, o.headless, o.integerScaling);
    // Where a chapter begins is known from the survey, which the session makes
    // as it opens: every datafile first.
    if (o.startAt.kind == RunPoint::Kind::Chapter || o.startAt.kind == RunPoint::Kind::Credits ||
        o.endAt.kind == RunPoint::Kind::Chapter || o.endAt.kind == RunPoint::Kind::Credits)
        pageAllFilesWait();
    auto session = RunSession::open(o, error);
    if (!session) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    session->setPresenter(webHost.get());
    webHost->navigate(session.get());
    // The session ends with this function, also by an exception; the host lets
    // go of it (its navigation and its machine) first.
    struct LetGo {
        ~LetGo() { webHost->runGone(); }
    } letGo;
    pc::ProgramEnd end = session->run();
    webHost->finish();
    return session->report(end);
}

}  // namespace

}  // namespace host

extern "C" {

// The largest datafile the program can read: the page fetches none larger.
EMSCRIPTEN_KEEPALIVE uint32_t lumorixMaxDatafileBytes() { return formats::kMaxDatafileBytes; }

// A setting of the URL query, before lumorixRun: `name` as the option of
// `lumorix` without its dashes, `value` empty for a switch.
EMSCRIPTEN_KEEPALIVE void lumorixAddSetting(const char* name, const char* value) {
    host::querySettings.emplace_back(name, value);
}

// Runs the program to its end; gives its exit status (2 for a bad setting).
// `typeAtSetup`: Enter is typed when the setup screen first waits for a key
// (the page's play and replay controls).
EMSCRIPTEN_KEEPALIVE int lumorixRun(int typeAtSetup) {
    int status = 1;
    try {
        status = host::run(typeAtSetup != 0);
    } catch (const std::exception& e) {
        std::cerr << "lumorix: " << e.what() << "\n";
    }
    std::cout << std::flush;
    std::cerr << std::flush;
    std::string hash = host::webHost ? host::webHost->audioHash() : "";
    pageEnded(status, hash.c_str(), host::webHost ? double(host::webHost->audioSamples()) : 0);
    return status;
}

// A key went down (or repeats) or came up: `usage` its USB HID usage, `pcUsage`
// the PC key it stands for (see KeyTranslator).
EMSCRIPTEN_KEEPALIVE void lumorixKey(int usage, int pcUsage, int down, int repeat) {
    if (host::webHost) host::webHost->key(usage, pcUsage, down != 0, repeat != 0);
}
EMSCRIPTEN_KEEPALIVE void lumorixReleaseKeys() {
    if (host::webHost) host::webHost->releaseKeys();
}

// A viewer command by its name in the table (see lumorixViewerCommands) went
// down or, for a held one, came up; false for a name the table does not have.
EMSCRIPTEN_KEEPALIVE int lumorixCommand(const char* name, int down) {
    for (const host::ViewerCommandInfo& info : host::viewerCommands()) {
        if (std::string(info.name) != name) continue;
        if (host::webHost) host::webHost->command(info.command, down != 0);
        return 1;
    }
    return 0;
}
// The seek bar's and a link's seeks: to a retrace, or to where a chapter begins.
EMSCRIPTEN_KEEPALIVE void lumorixSeek(double retrace) {
    if (host::webHost && retrace >= 0) host::webHost->seekTo(uint64_t(retrace));
}
EMSCRIPTEN_KEEPALIVE void lumorixSeekChapter(int index) {
    if (host::webHost && index >= 0) host::webHost->seekToChapter(size_t(index));
}
// A message of the page's own on the on-screen display ("Link copied").
EMSCRIPTEN_KEEPALIVE void lumorixSay(const char* text) {
    if (host::webHost) host::webHost->say(text);
}
// The page is hidden (another tab in front) or shown again.
EMSCRIPTEN_KEEPALIVE void lumorixHidden(int hidden) {
    if (host::webHost) host::webHost->setHidden(hidden != 0);
}
// The page can play sound now (its audio worklet is there).
EMSCRIPTEN_KEEPALIVE void lumorixSoundOn(int on) {
    host::soundOn = on != 0;
    if (host::webHost) host::webHost->setSound(host::soundOn);
}
// Every datafile is in (or will never be): the survey may be made.
EMSCRIPTEN_KEEPALIVE void lumorixAllFiles() {
    host::allFiles = true;
    if (host::webHost) host::webHost->setAllFiles();
}
// Where the picture is shown, in the pixels of the page's overlay.
EMSCRIPTEN_KEEPALIVE void lumorixLayout(int x, int y, int w, int h) {
    host::shownRect = host::PictureRect{x, y, w, h};
    if (host::webHost) host::webHost->layout(host::shownRect);
}
// The picture as it stands drawn again (the page's tests read it back).
EMSCRIPTEN_KEEPALIVE void lumorixDrawNow() {
    if (host::webHost) host::webHost->drawNow();
}
// The first frame shown since the run (or the last seek) went live, as its
// line of --frame-log.
EMSCRIPTEN_KEEPALIVE const char* lumorixFirstFrame() { return host::webHost ? host::webHost->firstLine().c_str() : ""; }
// The viewer's commands as JSON (see host/player/viewer_commands.h): the page's
// keys, buttons and help are made from them.
EMSCRIPTEN_KEEPALIVE const char* lumorixViewerCommands() {
    static const std::string json = host::viewerCommandsJson();
    return json.c_str();
}
// Four int32: x, y, width, height of the picture in an output of outW x outH.
EMSCRIPTEN_KEEPALIVE const int32_t* lumorixPictureRect(int outW, int outH, int srcW, int srcH, int integer) {
    static int32_t rect[4];
    host::PictureRect r = host::pictureRect(outW, outH, srcW, srcH, integer != 0);
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.w;
    rect[3] = r.h;
    return rect;
}

}  // extern "C"

// The browser host: the show in a web page, built with Emscripten. The page's
// script (page/page.js) fetches the datafiles into the program's folder, hands
// over the settings of the URL query and calls lumorixRun; the functions marked
// EMSCRIPTEN_KEEPALIVE below are what it calls, Module.lumorixPage is what this
// host calls back.
//
// The host is a presenter on the run session, which does what every host does
// with a run (key script, --max-seconds, the frame log, the end and its report
// on standard output and error, which the page shows). It drives the machine
// through pc::MachineControl only.
//
// The program runs on the page's main thread and keeps its blocking waits:
// ASYNCIFY lets the host hand the thread back to the browser inside pace(), and
// the program goes on where it stopped. In real time the host waits there until
// the page's clock (wall time less the time spent paused) has caught up with
// emulated time; the browser draws, plays sound and delivers keys meanwhile. In
// virtual time (`headless` in the query) nothing is paced: the browser gets a
// turn every kVirtualTurnMs of wall time and the run stays the same as
// `lumorix --headless`, frame log and all.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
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
#include "host/player/pacer.h"
#include "host/player/picture_watch.h"
#include "host/player/viewer_commands.h"
#include "host/session/run_session.h"
#include "pc/machine_control.h"

// ---- What the page provides (page/page.js, Module.lumorixPage) ----

// The page's clock in milliseconds: wall time that stands still while the page
// is paused.
EM_JS(double, pageClockMs, (), { return Module.lumorixPage.clockMs(); });
// Gives the browser the thread until the page's clock reads `ms` (at least one
// turn of its event loop).
EM_ASYNC_JS(void, pageWaitUntil, (double ms), { await Module.lumorixPage.waitUntil(ms); });
EM_JS(void, pageAudio, (const int16_t* samples, size_t count), { Module.lumorixPage.audio(samples, count); });
EM_JS(void, pageStarted, (uint32_t audioRateHz, int virtualTime, int integerScaling),
      { Module.lumorixPage.started(audioRateHz, !!virtualTime, !!integerScaling); });
EM_JS(void, pageWaitingForKey, (), { Module.lumorixPage.waitingForKey(); });
EM_JS(void, pageEnded, (int status), { Module.lumorixPage.ended(status); });

namespace host {

namespace {

constexpr const char* kShowDir = "/show";
constexpr const char* kFrameLogPath = "/out/frame-log.txt";
// In virtual time the browser gets a turn this often, and the clock is looked at
// after every kVirtualStepNs of emulated time.
constexpr double kVirtualTurnMs = 15;
constexpr pc::Nanoseconds kVirtualStepNs = 2000000;
// Screenshots are 4:3: mode 13h five times across and six times down, text mode's
// 9-pixel cells 20 pixels wide and three times as tall.
constexpr int kShotWidth = 1600, kShotHeight = 1200;

// RGBA pixels as a canvas takes them, with a header the page reads.
struct PageImage {
    int32_t header[4] = {};  // changed (or retrace), width, height, address of the pixels
    std::vector<uint8_t> rgba;
    const int32_t* set(int32_t first, const ScreenImage& image) {
        rgba.resize(size_t(image.width) * image.height * 4);
        for (size_t i = 0, n = size_t(image.width) * image.height; i < n; ++i) {
            rgba[i * 4] = image.rgb[i * 3];
            rgba[i * 4 + 1] = image.rgb[i * 3 + 1];
            rgba[i * 4 + 2] = image.rgb[i * 3 + 2];
            rgba[i * 4 + 3] = 255;
        }
        header[0] = first;
        header[1] = image.width;
        header[2] = image.height;
        header[3] = int32_t(reinterpret_cast<uintptr_t>(rgba.data()));
        return header;
    }
};

class WebHost : public Presenter {
public:
    explicit WebHost(bool virtualTime) : virtualTime_(virtualTime) {}

    // ---- The session's calls ----

    void start(pc::MachineControl& m) override {
        m_ = &m;
        pacer_.restart();
        shown_.forget();
    }

    void frame(const pc::FrameView& f) override { latest_.assign(f); }

    void pace(pc::Nanoseconds target) override {
        if (!m_) return;
        if (virtualTime_) {
            if (target - lastPaced_ < kVirtualStepNs) return;
            lastPaced_ = target;
            if (pageClockMs() - lastTurnMs_ < kVirtualTurnMs) return;
            pageWaitUntil(0);
            lastTurnMs_ = pageClockMs();
            return;
        }
        // Real time: the player's pacer, the page's clock in, its scheduler to
        // wait; a wait under a millisecond is not worth a turn of the browser.
        if (!pacer_.stepDue(target)) return;
        double nowMs = pageClockMs();
        int64_t waitNs = pacer_.waitNs(target, int64_t(nowMs * 1e6));
        if (waitNs > 1000000) pageWaitUntil(nowMs + double(waitNs) / 1e6);
    }

    void audio(const int16_t* samples, size_t count) override { pageAudio(samples, count); }

    bool waitingForInput(pc::MachineControl&) override {
        if (!sawKeyWait_) {
            sawKeyWait_ = true;
            pageWaitingForKey();
        }
        // In real time the page's keys may still come; time goes on meanwhile.
        // Virtual time has the key script only, as headless has.
        return !virtualTime_;
    }

    // The program has ended: the page goes on showing the screen as the program
    // left it, also what it wrote after the last retrace ("Rebooting... bye !").
    void end(pc::MachineControl& m) override {
        latest_.assign(m.frame());
        latest_.view.blinkOn = true;
        m_ = nullptr;
    }

    // ---- What the page asks for ----

    void key(int usage, int pcUsage, bool down, bool repeat) {
        send(down ? keys_.press(usage, pcUsage, repeat) : keys_.release(usage));
    }
    void releaseKeys() { send(keys_.releaseAll()); }
    void ctrlBreak() { send(keys_.ctrlBreak()); }

    // The last retrace's picture; header[0] is 0 when it is the one handed over
    // last time.
    const int32_t* picture() {
        if (!latest_.valid) return picture_.header;
        const pc::FrameView& v = latest_.view;
        if (!shown_.changed(v) && picture_.header[1]) {
            picture_.header[0] = 0;
            return picture_.header;
        }
        return picture_.set(1, screenImage(v, v.blinkOn));
    }

    // The on-screen message drawn for a picture at `rect` of the canvas, as
    // the window draws it: header x, y, width, height, then the address of the
    // RGBA pixels (width 0: no message).
    const int32_t* overlay(int64_t nowNs, const PictureRect& rect) {
        Overlay o = drawOverlay(display_.text(nowNs), rect);
        overlay_ = std::move(o.rgba);
        overlayHeader_[0] = o.x;
        overlayHeader_[1] = o.y;
        overlayHeader_[2] = o.width;
        overlayHeader_[3] = o.height;
        overlayHeader_[4] = int32_t(reinterpret_cast<uintptr_t>(overlay_.data()));
        return overlayHeader_;
    }

    // The last retrace's picture at 4:3; header[0] is its retrace number.
    const int32_t* screenshot() {
        if (!latest_.valid) return nullptr;
        const pc::FrameView& v = latest_.view;
        ScreenImage image = screenImage(v, v.blinkOn);
        ScreenImage shot;
        shot.width = kShotWidth;
        shot.height = kShotHeight;
        shot.rgb.resize(size_t(kShotWidth) * kShotHeight * 3);
        scaleNearest(image, kShotWidth, kShotHeight, shot.rgb.data(), size_t(kShotWidth) * 3);
        return screenshot_.set(int32_t(v.retrace), shot);
    }

private:
    void send(const std::vector<uint8_t>& bytes) {
        // Virtual time takes only the key script, as headless does.
        if (m_ && !virtualTime_ && !bytes.empty()) m_->sendKeys(bytes);
    }

    bool virtualTime_;
    pc::MachineControl* m_ = nullptr;
    KeyTranslator keys_;
    FrameCopy latest_;
    PictureWatch shown_;
    Pacer pacer_;
    OnScreenDisplay display_;
    PageImage picture_, screenshot_;
    std::vector<uint8_t> overlay_;
    int32_t overlayHeader_[5] = {};
    bool sawKeyWait_ = false;
    double lastTurnMs_ = 0;
    pc::Nanoseconds lastPaced_ = INT64_MIN / 2;
};

std::vector<std::pair<std::string, std::string>> querySettings;
// The host of the last run, kept after it for the page's last pictures.
std::unique_ptr<WebHost> webHost;

int run() {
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
    if (o.headless) {
        o.frameLog = kFrameLogPath;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(kFrameLogPath).parent_path(), ec);
    }
    auto session = RunSession::open(o, error);
    if (!session) {
        std::cerr << "lumorix: " << error << "\n";
        return hostStatus::kBadUsage;
    }
    webHost = std::make_unique<WebHost>(o.headless);
    session->setPresenter(webHost.get());
    pageStarted(session->settings().audioRateHz, o.headless, o.integerScaling);
    pc::ProgramEnd end = session->run();
    return session->report(end);
}

}  // namespace

}  // namespace host

extern "C" {

// A setting of the URL query, before lumorixRun: `name` as the option of
// `lumorix` without its dashes, `value` empty for a switch.
// The largest datafile the program can read: the page fetches none larger.
EMSCRIPTEN_KEEPALIVE uint32_t lumorixMaxDatafileBytes() { return formats::kMaxDatafileBytes; }

EMSCRIPTEN_KEEPALIVE void lumorixAddSetting(const char* name, const char* value) {
    host::querySettings.emplace_back(name, value);
}

// Runs the program to its end; gives its exit status (2 for a bad setting).
EMSCRIPTEN_KEEPALIVE int lumorixRun() {
    int status = 1;
    try {
        status = host::run();
    } catch (const std::exception& e) {
        std::cerr << "lumorix: " << e.what() << "\n";
    }
    std::cout << std::flush;
    std::cerr << std::flush;
    pageEnded(status);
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
EMSCRIPTEN_KEEPALIVE void lumorixCtrlBreak() {
    if (host::webHost) host::webHost->ctrlBreak();
}

// Four int32: changed, width, height, address of RGBA pixels (width 0: nothing yet).
EMSCRIPTEN_KEEPALIVE const int32_t* lumorixPicture() {
    static const int32_t none[4] = {};
    return host::webHost ? host::webHost->picture() : none;
}
// Four int32: retrace, width, height, address of RGBA pixels; null before the first frame.
EMSCRIPTEN_KEEPALIVE const int32_t* lumorixScreenshot() {
    return host::webHost ? host::webHost->screenshot() : nullptr;
}
// Five int32: x, y, width, height of the on-screen message for a picture at x,
// y, w, h of the canvas, and the address of its RGBA pixels (width 0: none).
EMSCRIPTEN_KEEPALIVE const int32_t* lumorixOverlay(int x, int y, int w, int h) {
    static const int32_t none[5] = {};
    return host::webHost ? host::webHost->overlay(int64_t(pageClockMs() * 1e6), host::PictureRect{x, y, w, h}) : none;
}
// The viewer's commands as JSON (see host/player/viewer_commands.h): the page's
// keys and buttons are made from them.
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

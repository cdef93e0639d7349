#include "host/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "pc/frame_hash.h"
#include "pc/vga.h"
#include "host/common/png_write.h"
#include "host/common/scale_nearest.h"
#include "host/common/screen_image.h"
#include "host/window/audio_output.h"
#include "host/window/help_overlay.h"
#include "host/common/text_blink.h"
#include "host/window/video_output.h"
#include "host/window/wall_clock.h"
#include "util/stop_signals.h"

namespace host {

namespace {
// Emulated time may run this far ahead before the window sleeps.
constexpr pc::Nanoseconds kPaceStepNs = 500000;
// How often events are pumped while the program runs.
constexpr int64_t kServiceNs = 2000000;
// Fallen this far behind wall time (the host was busy), the run goes on from
// where it is instead of racing to catch up.
constexpr int64_t kMaxLagNs = 100000000;
// A frame is presented this long before the next refresh is due, so that vsync
// holds the program up as little as it can.
constexpr int64_t kPresentSlackNs = 3000000;

// The title is brought up to date this often, and a volume change stays in it
// this long.
constexpr int64_t kTitleNs = 200000000;
constexpr int64_t kVolumeShownNs = 2000000000;
// Alt+PgUp within this much of a chapter's start goes to the chapter before.
constexpr pc::Nanoseconds kChapterRestartNs = 2 * pc::kNsPerSecond;

bool isAlt(SDL_Scancode s) { return s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT; }

bool isModifier(SDL_Scancode s) {
    return s == SDL_SCANCODE_LCTRL || s == SDL_SCANCODE_RCTRL || s == SDL_SCANCODE_LSHIFT || s == SDL_SCANCODE_RSHIFT ||
           s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT || s == SDL_SCANCODE_LGUI || s == SDL_SCANCODE_RGUI;
}
}  // namespace

WindowHost::WindowHost(const Options& o)
    : noPauseInactive_(o.noPauseInactive),
      screenshotDir_(o.screenshotDir),
      rawScreenshots_(o.rawScreenshots),
      volume_(o.volumePercent) {}

std::unique_ptr<WindowHost> WindowHost::open(const Options& o, std::string& error) {
    // Without a Wayland display SDL's own order would try Wayland all the same,
    // whose library then complains on the terminal ("XDG_RUNTIME_DIR is
    // invalid"): with only an X display X it is, with neither a console of its
    // own (KMS/DRM).
    bool wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr, x11 = SDL_getenv("DISPLAY") != nullptr;
    bool chosen = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    if (!chosen && !wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "kmsdrm");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = chosen || wayland || x11 ? SDL_GetError() : "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    // Without a display SDL falls back to drawing into memory; that is only
    // wanted when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        error = "no X11 or Wayland display";
        return nullptr;
    }
    WindowSettings ws;
    ws.scale = o.scale;
    ws.integerScaling = o.integerScaling;
    ws.fullscreen = o.fullscreen;
    auto video = VideoOutput::open(ws, error);
    if (!video) {
        SDL_Quit();
        return nullptr;
    }
    std::unique_ptr<WindowHost> h(new WindowHost(o));
    h->video_ = std::move(video);
    h->refreshNs_ = h->video_->refreshIntervalNs();
    // Keys arrive as key events; text input would only open input methods.
    SDL_StopTextInput();
    std::string soundError;
    h->audio_ = AudioOutput::open(o.machine.audioRateHz, soundError);
    if (!h->audio_) std::cerr << "lumorix: the show runs without sound: no sound device (" << soundError << ")\n";
    h->setVolume(o.volumePercent, false);
    h->volumeShownUntil_ = 0;
    return h;
}

WindowHost::~WindowHost() {
    audio_.reset();
    video_.reset();
    SDL_Quit();
}

std::vector<double> WindowHost::takeScreenshotKeys(std::vector<KeyItem>& keys) {
    std::vector<double> shots;
    auto isShot = [](const KeyItem& k) {
        return k.timed && k.name.size() == 3 && std::toupper(static_cast<unsigned char>(k.name[0])) == 'F' &&
               k.name.substr(1) == "12";
    };
    for (const auto& k : keys)
        if (isShot(k)) shots.push_back(k.atSeconds);
    keys.erase(std::remove_if(keys.begin(), keys.end(), isShot), keys.end());
    return shots;
}

void WindowHost::start(pc::MachineControl& m) {
    // At power-on, or where a seek has brought the run: time is paced afresh from
    // here and the sound plays from the next sample on.
    m_ = &m;
    started_ = false;
    lastPaced_ = INT64_MIN / 2;
    latest_.valid = false;
    shownAny_ = false;
    if (audio_) audio_->restart();
    for (double s : screenshotSeconds_) {
        auto at = pc::Nanoseconds(std::llround(s * 1e9));
        if (at >= m.now()) m.schedule(at, [this] { screenshot(); });
    }
    updateTitle(true);
}

// ---- The calls of the virtual PC ----

void WindowHost::frame(const pc::FrameView& f) {
    latest_.assign(f);
    newFrame_ = true;
    if (f.mode == 0x13) sawGraphics_ = true;
    if (!m_) return;
    int64_t now = wallNs();
    service(now);
    presentIfDue(now);
}

void WindowHost::pace(pc::Nanoseconds target) {
    if (!m_) return;
    if (target - lastPaced_ < kPaceStepNs) return;
    lastPaced_ = target;
    int64_t now = wallNs();
    if (!started_) {
        started_ = true;
        origin_ = now;
        originEmu_ = target;
    }
    service(now);
    while (!closing_ && !(session_ && session_->seekPending())) {
        now = wallNs();
        int64_t due = origin_ + (target - originEmu_) / speed_;
        if (now - due > kMaxLagNs) {
            origin_ = now;
            originEmu_ = target;
            break;
        }
        if (due <= now) break;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(due - now, kServiceNs)));
        service(wallNs());
    }
}

void WindowHost::audio(const int16_t* samples, size_t count) {
    // Fast-forward is silent.
    if (audio_ && speed_ == 1) audio_->push(samples, count);
}

bool WindowHost::waitingForInput(pc::MachineControl&) {
    // The session has offered the scripted keys; after them the user's. Emulated
    // time goes on while the program waits (the next event is never further than
    // a retrace away).
    handleClose();
    return true;
}

// ---- Events ----

void WindowHost::service(int64_t now) {
    // A stop signal (the program notes it, util::StopSignals) closes the window.
    if (util::StopSignals::received()) closeRequested_ = true;
    if (now - lastService_ < kServiceNs && !closeRequested_) return;
    lastService_ = now;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    if (pauseReasons_) waitWhilePaused();
    handleClose();
    presentIfDue(wallNs());
    updateTitle();
}

void WindowHost::handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: closeRequested_ = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: closeRequested_ = true; break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Keys held now would never come up for the PC.
                    send(keys_.releaseAll());
                    if (!noPauseInactive_) setPause(kPauseFocus, true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: setPause(kPauseFocus, false); break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: redraw_ = true; break;
                default: break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: redraw_ = true; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: handleKey(e); break;
        default: break;
    }
}

void WindowHost::handleKey(const SDL_Event& e) {
    const SDL_Keysym& k = e.key.keysym;
    bool down = e.type == SDL_KEYDOWN;
    bool repeat = e.key.repeat != 0;
    bool alt = (k.mod & KMOD_ALT) != 0;
    if (!down) {
        // Fast-forward lasts while Alt+F is held.
        if (fastKeyHeld_ && (k.scancode == SDL_SCANCODE_F || isAlt(k.scancode))) {
            fastKeyHeld_ = false;
            setSpeed(1);
        }
        send(keys_.release(k.scancode));
        return;
    }
    // Alt is the window's: it never goes to the PC, nor does a key pressed with it.
    if (isAlt(k.scancode)) return;
    std::optional<WindowAction> action = windowAction(k.scancode, alt);
    if (k.scancode == SDL_SCANCODE_PAUSE && (k.mod & KMOD_CTRL)) {
        if (!pauseReasons_) send(keys_.ctrlBreak());
        return;
    }
    if (action) {
        if (!repeat || *action == WindowAction::VolumeUp || *action == WindowAction::VolumeDown) act(*action);
        return;
    }
    if (alt) return;
    if (pauseReasons_ & kPauseKey) {
        // As on a PC, a key ends the pause (and goes no further).
        if (!repeat && !isModifier(k.scancode)) setPause(kPauseKey, false);
        if (isModifier(k.scancode)) send(keys_.press(k.scancode, repeat));
        return;
    }
    // Letters as the host's layout has them; every other key by its position.
    int pcUsage = k.scancode;
    if (k.sym >= 'a' && k.sym <= 'z') pcUsage = usageForLetter(char(k.sym));
    send(keys_.press(k.scancode, pcUsage, repeat));
}

void WindowHost::act(WindowAction action) {
    uint64_t retrace = session_ ? session_->retrace() : 0;
    pc::Nanoseconds now = m_ ? m_->now() : 0;
    switch (action) {
        case WindowAction::Fullscreen:
            video_->toggleFullscreen();
            redraw_ = true;
            return;
        case WindowAction::Screenshot: screenshot(); return;
        case WindowAction::Pause: setPause(kPauseKey, !(pauseReasons_ & kPauseKey)); return;
        case WindowAction::Help:
            help_ = !help_;
            shownAny_ = false;  // drawn again, with or without the help
            newFrame_ = true;
            return;
        case WindowAction::Quit: closeRequested_ = true; return;
        case WindowAction::FastForward:
            fastKeyHeld_ = true;
            setSpeed(kFastForwardFactor);
            return;
        case WindowAction::VolumeUp: setVolume(volume_ + kVolumeStepPercent, false); return;
        case WindowAction::VolumeDown: setVolume(volume_ - kVolumeStepPercent, false); return;
        case WindowAction::Mute: setVolume(volume_, !muted_); return;
        default: break;
    }
    if (!session_ || closing_) return;
    const auto& chapters = session_->chapters();
    std::optional<size_t> at = session_->chapterAt(retrace);
    const Survey* survey = session_->lastSurvey();
    switch (action) {
        case WindowAction::NextChapter: {
            size_t next = at ? *at + 1 : 0;
            // Past the last chapter there is nothing to go to (skip keys change
            // when chapters begin, not how many there are).
            if (survey && next >= survey->chapters.size()) return;
            session_->seekToChapter(next);
            break;
        }
        case WindowAction::PreviousChapter:
            if (!at) return;
            if (now - chapters[*at].time<kChapterRestartNs&& * at> 0) session_->seekTo(chapters[*at - 1].retrace);
            else session_->seekTo(chapters[*at].retrace);
            break;
        case WindowAction::Forward:
            session_->seekTo(pc::Vga::frameAt(now + pc::Nanoseconds(kSeekStepSeconds * 1e9)));
            break;
        case WindowAction::Back:
            session_->seekTo(std::max<uint64_t>(1, pc::Vga::frameAt(now - pc::Nanoseconds(kSeekStepSeconds * 1e9))));
            break;
        case WindowAction::Restart: session_->seekTo(0); break;
        default: break;
    }
    // Keys still held come up for the PC, as part of the run's history.
    send(keys_.releaseAll());
    fastKeyHeld_ = false;
    setSpeed(1);
}

void WindowHost::setSpeed(int speed) {
    if (speed == speed_) return;
    // Paced afresh from this moment at the new speed (also for a pace() under
    // way, whose target lies ahead).
    if (started_ && m_) {
        origin_ = wallNs();
        originEmu_ = m_->now();
    }
    speed_ = speed;
    if (speed_ == 1 && audio_) audio_->restart();
    updateTitle(true);
}

void WindowHost::setVolume(int percent, bool muted) {
    volume_ = std::clamp(percent, 0, 100);
    muted_ = muted;
    if (audio_) audio_->setVolume(muted_ ? 0 : volume_);
    volumeShownUntil_ = wallNs() + kVolumeShownNs;
    updateTitle(true);
}

void WindowHost::updateTitle(bool force) {
    int64_t now = wallNs();
    if (!force && now - lastTitle_ < kTitleNs) return;
    lastTitle_ = now;
    RunPosition p;
    p.time = latest_.valid ? latest_.view.time : (m_ ? m_->now() : 0);
    if (session_) {
        uint64_t retrace = latest_.valid ? latest_.view.retrace : session_->retrace();
        p.chapter = session_->chapterAt(retrace);
        const auto& seen = session_->chapters();
        if (const Survey* s = session_->lastSurvey()) {
            p.chapters = s->chapters.size();
            if (!s->assumedKeys && !session_->historyChanged()) {
                p.total = s->endTime;
            } else if (!seen.empty() && seen.size() <= s->chapters.size()) {
                // Moved by as much as the chapter shown began later or earlier
                // than in the survey's run.
                p.total = s->endTime + (seen.back().time - s->chapters[seen.size() - 1].time);
            }
        }
    }
    std::string extra;
    if (speed_ != 1) extra += " - " + std::to_string(speed_) + "x";
    if (muted_) extra += " - muted";
    else if (now < volumeShownUntil_) extra += " - volume " + std::to_string(volume_) + "%";
    if (pauseReasons_) extra += " (paused: press a key)";
    std::string title = windowTitle(p, extra);
    if (title != title_) {
        title_ = title;
        video_->setTitle(title_.c_str());
    }
}

void WindowHost::send(const std::vector<uint8_t>& bytes) {
    if (m_ && !bytes.empty() && !closing_) m_->sendKeys(bytes);
}

// ---- Pause ----

void WindowHost::setPause(unsigned reason, bool on) {
    unsigned before = pauseReasons_;
    pauseReasons_ = on ? (before | reason) : (before & ~reason);
    if (!before && pauseReasons_) {
        pauseStart_ = wallNs();
        ++pauses_;
        if (audio_) audio_->setPaused(true);
        updateTitle(true);
    } else if (before && !pauseReasons_) {
        if (started_) origin_ += wallNs() - pauseStart_;
        if (audio_) audio_->setPaused(false);
        updateTitle(true);
    }
}

void WindowHost::waitWhilePaused() {
    while (pauseReasons_ && !closeRequested_ && !(session_ && session_->seekPending())) {
        if (newFrame_) {
            // A seek while paused: its frame, shown and held.
            presentIfDue(wallNs() + refreshNs_);
            updateTitle(true);
        }
        if (redraw_) {
            video_->redraw();
            redraw_ = false;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 250)) {
            handleEvent(e);
            while (SDL_PollEvent(&e)) handleEvent(e);
        }
        if (util::StopSignals::received()) closeRequested_ = true;
    }
}

// ---- Presenting ----

void WindowHost::presentIfDue(int64_t now) {
    if (!latest_.valid || (!newFrame_ && !redraw_)) return;
    if (!redraw_ && now < lastPresentDone_ + refreshNs_ - kPresentSlackNs) return;
    const pc::FrameView& v = latest_.view;
    bool blinkOn = v.mode == 0x13 || textBlinkOn(v.retrace);
    uint64_t key = pc::hashFrame(v) ^ (blinkOn ? 0 : 0x9E3779B97F4A7C15ull);
    newFrame_ = false;
    if (shownAny_ && key == shownKey_) {
        if (redraw_) video_->redraw();
    } else {
        if (help_) video_->show(withHelp(screenImage(v, blinkOn)));
        else video_->show(indexedScreen(v, blinkOn));
        shownKey_ = key;
        shownAny_ = true;
    }
    redraw_ = false;
    lastPresentDone_ = wallNs();
    ++presented_;
}

std::string WindowHost::screenshot() {
    // Before the first retrace: the screen as it stands.
    if (!latest_.valid && m_) latest_.assign(m_->frame());
    if (!latest_.valid) return {};
    const pc::FrameView& v = latest_.view;
    ScreenImage image = screenImage(v, v.mode == 0x13 || textBlinkOn(v.retrace));
    if (!rawScreenshots_) image = scaledNearest(image, kScreenshotWidth, kScreenshotHeight);
    char file[40];
    std::snprintf(file, sizeof file, "lumorix-%08llu.png", static_cast<unsigned long long>(v.retrace));
    std::filesystem::path dir = screenshotDir_.empty() ? "." : screenshotDir_;
    std::string name = screenshotDir_.empty() ? file : (dir / file).string();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!writePng(name, image.width, image.height, image.rgb)) {
        std::cerr << "lumorix: cannot write the screenshot " << name << "\n";
        return {};
    }
    std::cerr << "lumorix: screenshot " << name << "\n";
    return name;
}

ScreenImage WindowHost::shown() { return video_->shown(); }

// ---- Closing ----

void WindowHost::handleClose() {
    if (!closeRequested_ || !m_ || stopping_) return;
    if (!closing_) {
        closing_ = true;
        // Gone at once for the user; the program still gets to end its way.
        video_->hide();
        if (audio_) audio_->setPaused(true);
        if (!sawGraphics_ && m_->frame().mode != 0x13) {
            m_->sendKeys({0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});
            closeDeadline_ = m_->now() + kCloseGrace;
            return;
        }
    }
    if (closeDeadline_ >= 0 && m_->now() < closeDeadline_) return;
    stopping_ = true;
    m_->setTextMode();
    m_->stop(kClosedStatus, "the window was closed");
}

}  // namespace host

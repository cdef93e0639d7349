#include "host/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "host/common/png_write.h"
#include "host/common/scale_nearest.h"
#include "host/common/screen_image.h"
#include "host/player/wall_clock.h"
#include "host/window/audio_output.h"
#include "host/window/help_overlay.h"
#include "host/window/video_output.h"
#include "util/stop_signals.h"

namespace host {

namespace {
// How often events are pumped while the program runs.
constexpr int64_t kServiceNs = 2000000;
// A frame is presented this long before the next refresh is due, so that vsync
// holds the program up as little as it can.
constexpr int64_t kPresentSlackNs = 3000000;

// The title is brought up to date this often.
constexpr int64_t kTitleNs = 200000000;

bool isAlt(SDL_Scancode s) { return s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT; }

}  // namespace

WindowHost::WindowHost(const Options& o)
    : noPauseInactive_(o.noPauseInactive),
      screenshotDir_(o.screenshotDir),
      rawScreenshots_(o.rawScreenshots),
      player_(*this, o.volumePercent) {}

std::unique_ptr<WindowHost> WindowHost::open(const Options& o, std::string& error) {
    // Without a Wayland display SDL's own order would try Wayland all the same,
    // whose library then complains on the terminal ("XDG_RUNTIME_DIR is
    // invalid"): with only an X display X it is, with neither a console of its
    // own (KMS/DRM).
    bool wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr, x11 = SDL_getenv("DISPLAY") != nullptr;
    // The window's class (X11) and app id (Wayland) are the desktop entry's, so
    // that a dock groups the window with its launcher; SDL would take the
    // executable's name (lumorix-window). A value of the user's own stays.
    ::setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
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
    h->soundVolume(h->player_.volume());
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
    latest_.valid = false;
    shown_.forget();
    player_.start(m, wallNs());
    for (double s : screenshotSeconds_) {
        auto at = pc::Nanoseconds(std::llround(s * 1e9));
        if (at >= m.now())
            m.schedule(
                at, [this] { screenshot(); }, "screenshot");
    }
    updateTitle(true);
}

// ---- The calls of the virtual PC ----

void WindowHost::frame(const pc::FrameView& f) {
    latest_.assign(f);
    newFrame_ = true;
    player_.frame(f);
    if (!m_) return;
    int64_t now = wallNs();
    service(now);
    presentIfDue(now);
}

void WindowHost::pace(pc::Nanoseconds target) {
    if (!m_ || !player_.paceStepDue(target)) return;
    int64_t now = wallNs();
    player_.waitNs(target, now);  // pacing starts at the first
    service(now);
    while (!closeRequested_ && !player_.seekPending()) {
        int64_t wait = player_.waitNs(target, wallNs());
        if (wait <= 0) break;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(wait, kServiceNs)));
        service(wallNs());
    }
}

void WindowHost::audio(const int16_t* samples, size_t count) {
    // Fast-forward is silent.
    if (audio_ && player_.soundOn()) audio_->push(samples, count);
}

bool WindowHost::waitingForInput(pc::MachineControl&) {
    // The session has offered the scripted keys; after them the user's. Emulated
    // time goes on while the program waits (the next event is never further than
    // a retrace away).
    handleClose();
    return true;
}

bool WindowHost::passEnded(pc::Nanoseconds holdNs) {
    const int64_t until = wallNs() + holdNs;
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e);
        if (util::StopSignals::received()) closeRequested_ = true;
        if (closeRequested_) return false;
        const int64_t now = wallNs();
        presentIfDue(now);
        updateTitle();
        if (now >= until) return true;
        if (SDL_WaitEventTimeout(&e, int(std::clamp<int64_t>((until - now) / 1000000, 1, 50)))) handleEvent(e);
    }
}

// ---- Events ----

void WindowHost::service(int64_t now) {
    // A stop signal (the program notes it, util::StopSignals) closes the window.
    if (util::StopSignals::received()) closeRequested_ = true;
    if (now - lastService_ < kServiceNs && !closeRequested_) return;
    lastService_ = now;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    if (player_.paused()) waitWhilePaused();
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
                    if (!noPauseInactive_) player_.setPause(Player::kPauseFocus, true, wallNs());
                    updateTitle(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    player_.setPause(Player::kPauseFocus, false, wallNs());
                    updateTitle(true);
                    break;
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
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.clicks == 2)
                if (auto c = commandForDoubleClick()) command(*c);
            break;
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
            player_.release(ViewerCommand::FastForward, wallNs());
            updateTitle(true);
        }
        send(keys_.release(k.scancode));
        return;
    }
    // Alt is the window's: it never goes to the PC, nor does a key pressed with it.
    if (isAlt(k.scancode)) return;
    std::optional<ViewerCommand> c = commandForKey(k.scancode, alt, (k.mod & KMOD_CTRL) != 0);
    if (c) {
        if (!repeat || commandInfo(*c).repeats) command(*c);
        return;
    }
    if (alt) return;
    if (!player_.pcKeyDown(isModifierUsage(k.scancode), repeat, wallNs())) {
        updateTitle(true);
        return;
    }
    // Letters as the host's layout has them; every other key by its position.
    int pcUsage = k.scancode;
    if (k.sym >= 'a' && k.sym <= 'z') pcUsage = usageForLetter(char(k.sym));
    send(keys_.press(k.scancode, pcUsage, repeat));
}

void WindowHost::command(ViewerCommand c) {
    if (closeRequested_) return;  // nothing more for a window that goes
    if (c == ViewerCommand::FastForward) fastKeyHeld_ = true;
    player_.command(c, wallNs());
    // A seek ends fast-forward; a seek that had nowhere to go leaves it on.
    if (player_.speed() == 1) fastKeyHeld_ = false;
    if (c == ViewerCommand::Help) newFrame_ = true;  // drawn again, with or without the help
    updateTitle(true);
}

void WindowHost::updateTitle(bool force) {
    int64_t now = wallNs();
    if (!force && now - lastTitle_ < kTitleNs) return;
    lastTitle_ = now;
    std::string title = player_.title(now);
    if (title != title_) {
        title_ = title;
        video_->setTitle(title_.c_str());
    }
}

void WindowHost::send(const std::vector<uint8_t>& bytes) {
    if (m_ && !bytes.empty() && !closeRequested_) m_->sendKeys(bytes);
}

// ---- What the player asks of the window ----

void WindowHost::soundVolume(int percent) {
    if (audio_) audio_->setVolume(percent);
}

void WindowHost::soundPaused(bool paused) {
    if (audio_) audio_->setPaused(paused);
}

void WindowHost::soundRestart() {
    if (audio_) audio_->restart();
}

void WindowHost::toggleFullscreen() {
    video_->toggleFullscreen();
    redraw_ = true;
}

bool WindowHost::fullscreen() const { return video_->fullscreen(); }

const std::string& WindowHost::message() const { return player_.message(wallNs()); }

// ---- Pause ----

void WindowHost::waitWhilePaused() {
    while (player_.paused() && !closeRequested_ && !player_.seekPending()) {
        // A seek while paused (its frame, shown and held), a window to draw
        // again, the player's message come and gone.
        const int64_t now = wallNs();
        if (newFrame_ || redraw_ || player_.message(now) != messageDrawn_) {
            presentIfDue(now + refreshNs_);
            updateTitle(true);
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
    if (!latest_.valid) return;
    // The player's message over the picture, drawn again when it changes.
    const std::string& message = player_.message(now);
    const bool messageChanged = message != messageDrawn_;
    if (!newFrame_ && !redraw_ && !messageChanged) return;
    if (!redraw_ && !messageChanged && now < lastPresentDone_ + refreshNs_ - kPresentSlackNs) return;
    const pc::FrameView& v = latest_.view;
    const bool help = player_.helpShown();
    newFrame_ = false;
    if (help != helpDrawn_) shown_.forget();
    if (!shown_.changed(v) && !messageChanged) {
        if (redraw_) video_->redraw();
    } else {
        video_->setOverlay(message);
        if (help) video_->show(withHelp(screenImage(v, v.blinkOn)));
        else video_->show(indexedScreen(v, v.blinkOn));
        helpDrawn_ = help;
        messageDrawn_ = message;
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
    ScreenImage image = screenImage(v, v.blinkOn);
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
    if (!closeRequested_ || !m_ || closed_) return;
    // Gone at once, whatever the program is doing: the viewer asked to quit,
    // not the program.
    closed_ = true;
    video_->hide();
    if (audio_) audio_->setPaused(true);
    m_->stop(kClosedStatus, "the window was closed");
}

}  // namespace host

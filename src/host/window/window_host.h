// The window host: the program in real time in an SDL2 window, with sound and
// the keyboard.
//
// The program runs on the main thread. The window gets its turn whenever the
// virtual PC calls the host: at every retrace (frame), before emulated time moves
// (pace) and when the program waits for a key. There it pumps the window's
// events, presents the latest frame at the display's refresh (vsync; a 70 Hz show
// on a 60 Hz display keeps its speed, emulated time follows wall time) and sleeps
// until wall time has caught up with emulated time.
//
// It is a presenter on the run session, which does what every host does with a
// run (key script, frame log, captures, WAV); the window drives the machine
// through pc::MachineControl only.
//
// Keys: the host keyboard becomes the PC's (set-1 codes, E0h for grey keys,
// repeats while held); letters follow the host's layout, other keys their
// position on a US keyboard. The window keeps for itself the keys of the
// viewer's commands (host/player/viewer_commands.h): Alt and every key pressed
// with it (chapters, +-10 s, restart, fast-forward, volume, mute, quit,
// fullscreen), F1 (help on the picture), F12 (a PNG screenshot of the emulated
// screen, lumorix-RRRRRRRR.png, R: retrace number, in --screenshot-dir (made
// when needed; the current folder when empty), at 1280x960 (4:3, nearest
// neighbour) or with --raw-screenshots as the VGA has it; `@SECONDS:F12` in the
// key script takes one at that emulated time) and Pause (stops emulated time and
// sound; Pause or any other key goes on); Ctrl+Pause is Ctrl-Break for the PC
// (Ctrl+Break on keyboards that have it). Losing the focus pauses too, unless
// --no-pause-inactive.
//
// What the keys do, the pacing and the message drawn over the picture are the
// player's (host/player/player.h); seeking goes through the run's Navigation.
// The title says the chapter and the time: "Lumorix - scene 3 of 8 - 1:23 /
// 5:11", the length from a run in virtual time made before the window opens
// (see RunSession::survey).
//
// A loop (--loop) goes on from pass to pass until the window is closed; a pass
// that failed stays on the window as it ended, with the player's word on it,
// until the next one tries again.
//
// Closing the window (or a stop signal: SIGINT, SIGTERM, SIGHUP, SIGPIPE, which
// the program notes, util::StopSignals):
//   - in text mode before the show has reached mode 13h (the setup screen, a
//     fatal error before the show): the PC gets Ctrl-Break and the program ends as
//     it does on Ctrl-Break (exit status 255 on the setup screen); should it not
//     have ended one emulated second later, it is stopped as below;
//   - otherwise: text mode is set again and the machine stops, exit status 0
//     (kClosedStatus), "the window was closed" on standard error.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/frame_copy.h"
#include "host/common/key_script.h"
#include "host/common/key_translator.h"
#include "host/common/options.h"
#include "host/common/screen_image.h"
#include "host/player/picture_watch.h"
#include "host/player/player.h"
#include "host/session/navigation.h"
#include "host/session/presenter.h"
#include "pc/host_link.h"
#include "pc/machine_control.h"

union SDL_Event;

namespace host {

class AudioOutput;
class VideoOutput;

class WindowHost : public Presenter, private PlayerHost {
public:
    static constexpr int kClosedStatus = 0;
    // Screenshots show the 4:3 screen at this size.
    static constexpr int kScreenshotWidth = 1280, kScreenshotHeight = 960;
    // Emulated time the program has to answer the Ctrl-Break of a closed window.
    static constexpr pc::Nanoseconds kCloseGrace = pc::kNsPerSecond;

    // Opens the window and the sound device. Nothing when there is no display;
    // `error` says why. No sound device: a warning and a silent show.
    static std::unique_ptr<WindowHost> open(const Options& o, std::string& error);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // A screenshot is taken at each of these emulated times once the run starts.
    void screenshotsAt(std::vector<double> seconds) { screenshotSeconds_ = std::move(seconds); }
    // The run the window shows: the keys that seek and the title go through
    // it. Without one those keys do nothing.
    void navigate(Navigation& n) { player_.navigate(n); }

    // Drives the machine from now on.
    void start(pc::MachineControl& m) override;
    // The program has ended.
    void end(pc::MachineControl&) override {
        m_ = nullptr;
        player_.end();
    }

    // A pass of a loop ended with the program: the window shows its end for
    // `holdNs`, taking its events; false when it was closed meanwhile.
    bool passEnded(pc::Nanoseconds holdNs) override;

    void frame(const pc::FrameView& f) override;
    void pace(pc::Nanoseconds target) override;
    void audio(const int16_t* samples, size_t count) override;
    bool takesAudio() const override { return audio_ != nullptr; }
    bool waitingForInput(pc::MachineControl& m) override;

    // Saves what the display showed at the last retrace; gives the file's name
    // (empty when nothing could be saved).
    std::string screenshot();

    // What the window shows now (empty when a GPU draws it).
    ScreenImage shown();

    bool hasSound() const { return audio_ != nullptr; }
    bool fastForward() const { return player_.speed() != 1; }
    bool helpShown() const { return player_.helpShown(); }
    int volume() const { return player_.muted() ? 0 : player_.volume(); }
    const std::string& title() const { return title_; }
    bool paused() const { return player_.paused(); }
    uint64_t pauses() const { return player_.pauses(); }
    // The message drawn over the picture now ("" for none).
    const std::string& message() const;
    bool closeRequested() const { return closeRequested_; }
    uint64_t presented() const { return presented_; }

    // The key script's timed F12 presses, which the window takes as screenshots,
    // split from the keys for the PC.
    static std::vector<double> takeScreenshotKeys(std::vector<KeyItem>& keys);

private:
    explicit WindowHost(const Options& o);

    void service(int64_t now);
    void handleEvent(const SDL_Event& e);
    void handleKey(const SDL_Event& e);
    void command(ViewerCommand c);
    void updateTitle(bool force = false);
    void send(const std::vector<uint8_t>& bytes);
    void waitWhilePaused();
    void presentIfDue(int64_t now);
    void handleClose();

    // What the player asks of the window.
    void soundVolume(int percent) override;
    void soundPaused(bool paused) override;
    void soundRestart() override;
    std::string saveScreenshot() override { return screenshot(); }
    void toggleFullscreen() override;
    void quit() override { closeRequested_ = true; }
    void releaseKeys() override { send(keys_.releaseAll()); }
    void ctrlBreak() override { send(keys_.ctrlBreak()); }

    bool noPauseInactive_;
    std::string screenshotDir_;
    bool rawScreenshots_;
    std::vector<double> screenshotSeconds_;
    std::unique_ptr<VideoOutput> video_;
    std::unique_ptr<AudioOutput> audio_;
    pc::MachineControl* m_ = nullptr;
    KeyTranslator keys_;
    Player player_;
    bool fastKeyHeld_ = false;
    int64_t lastService_ = INT64_MIN / 2;

    FrameCopy latest_;
    bool newFrame_ = false, redraw_ = false;
    PictureWatch shown_;
    bool helpDrawn_ = false;
    std::string messageDrawn_;
    int64_t refreshNs_ = 16666667;
    int64_t lastPresentDone_ = INT64_MIN / 2;
    uint64_t presented_ = 0;

    std::string title_;
    int64_t lastTitle_ = INT64_MIN / 2;

    bool sawGraphics_ = false;
    bool closeRequested_ = false, closing_ = false, stopping_ = false;
    pc::Nanoseconds closeDeadline_ = -1;
};

}  // namespace host

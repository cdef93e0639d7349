// The player: what every real-time host does with a run besides getting the
// picture, the sound and the keys to and from its viewer. It paces emulated
// time (Pacer), carries out the viewer's commands (viewer_commands.h: seeking
// through the session's Navigation, fast-forward, volume, mute, pause, help)
// and says what they did on the on-screen display and in the title.
//
// A host (the window, the page) turns its viewer's input into commands, asks
// the player how long to wait before emulated time may go on, and draws the
// picture with the player's message over it; what only it can do (its sound
// device, a screenshot file, fullscreen, quitting) it does for the player
// through PlayerHost.
//
// Seeking. Forward and Back move 10 s from the time shown, PreviousChapter goes
// to the start of the chapter shown or, within 2 s of that start, of the one
// before, NextChapter to the start of the next one (nothing past the last),
// Restart to the opening with the keys that got the run there (the setup
// screen's), PowerOn to power-on with the key script alone. Keys the viewer
// holds come up for the PC first, as part of the run's history. Where the seek
// lands the display says the chapter and the time ("Scene 3 of 8 - 1:26 /
// 5:22"); a seek with nowhere to go says where the run is. The time counts
// from the opening: the setup screen before it has none ("Setup").
//
// Every command says what it did on the display, but Quit (the host goes).
//
// A loop (--loop): where each pass after the first begins, the display says
// so ("Scene 8 again - pass 2"); where a pass fails, why ("No scene 8 - again
// in 3 s"), for as long as any message, so that the error's own screen can be
// read after it.
//
// Fast-forward runs emulated time at kFastForwardFactor times wall time while
// its key is held, the sound muted: the samples are dropped, and the sound comes
// back at the sample that plays when it is let go.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "host/player/on_screen_display.h"
#include "host/player/pacer.h"
#include "host/player/run_position.h"
#include "host/player/viewer_commands.h"
#include "host/session/navigation.h"
#include "pc/machine_control.h"

namespace host {

// What the player asks of the host it plays in.
class PlayerHost {
public:
    virtual ~PlayerHost() = default;
    // The sound's volume (0 when muted), and whether it is held.
    virtual void soundVolume(int /*percent*/) {}
    virtual void soundPaused(bool /*paused*/) {}
    // What plays next starts afresh: the sound queued is dropped (a seek, the
    // end of fast-forward).
    virtual void soundRestart() {}
    // Saves what the display showed at the last retrace; the file's name, empty
    // when nothing could be saved.
    virtual std::string saveScreenshot() { return {}; }
    virtual void toggleFullscreen() {}
    // Whether the picture fills the screen now.
    virtual bool fullscreen() const { return false; }
    virtual void quit() {}
    // The PC's keys that the viewer holds come up (before a seek).
    virtual void releaseKeys() {}
    // Ctrl-Break for the PC.
    virtual void ctrlBreak() {}
};

class Player {
public:
    enum PauseReason : unsigned { kPauseKey = 1, kPauseFocus = 2 };

    // `volumePercent`: the volume to start at, which the host sets itself.
    Player(PlayerHost& host, int volumePercent);

    // The run the commands seek in; without one (null: the run is gone) the
    // seeking commands do nothing.
    void navigate(Navigation* n) { navigation_ = n; }
    // The run is presented from now on, on this control: at power-on or where
    // a seek brought it. Pacing starts afresh and the sound plays from the next
    // sample on.
    void start(pc::MachineControl& m, int64_t nowNs);
    // The machine given to start() is no longer presented.
    void end() { m_ = nullptr; }
    // The frame the host shows next.
    void frame(const pc::FrameView& f);

    // A command of the viewer's at wall time `nowNs`; a held one (fast-forward)
    // lasts until release().
    void command(ViewerCommand c, int64_t nowNs);
    // The key of a held command came up.
    void release(ViewerCommand c, int64_t nowNs);
    // SeekTo: the run goes on from retrace `n` (a seek bar's place, a link's
    // time), or from where chapter `index` begins; said as every seek is.
    void seekTo(uint64_t retrace, int64_t nowNs);
    void seekToChapter(size_t index, int64_t nowNs);
    // A message of the host's own on the display ("Link copied").
    void say(std::string text, int64_t nowNs) { display_.say(std::move(text), nowNs); }

    // Pacing: see Pacer. Emulated time `target` is about to be reached.
    bool paceStepDue(pc::Nanoseconds target) { return pacer_.stepDue(target); }
    int64_t waitNs(pc::Nanoseconds target, int64_t nowNs) { return pacer_.waitNs(target, nowNs); }
    bool seekPending() const { return navigation_ && navigation_->seekPending(); }

    // Pause, for the viewer's key or the lost focus: emulated time and the sound
    // stand still while any reason holds.
    void setPause(unsigned reason, bool on, int64_t nowNs);
    unsigned pauseReasons() const { return pauseReasons_; }
    bool paused() const { return pauseReasons_ != 0; }
    // A key of the PC's went down (or repeats; `modifier`: Ctrl, Shift, Alt or
    // the logo key). While the Pause key holds the run, as on a PC, a key other
    // than a modifier ends the pause and goes no further; gives whether the key
    // goes on to the PC.
    bool pcKeyDown(bool modifier, bool repeat, int64_t nowNs);
    uint64_t pauses() const { return pauses_; }

    // Whether the sound is played now (fast-forward is silent).
    bool soundOn() const { return pacer_.speed() == 1; }
    int speed() const { return pacer_.speed(); }
    int volume() const { return volume_; }
    bool muted() const { return muted_; }
    bool helpShown() const { return help_; }

    // Where the run is: the frame shown last, its chapter and the run's length.
    RunPosition position() const;
    // "Lumorix - scene 3 of 8 - 1:23 / 5:11 - 8x - volume 70%"
    std::string title(int64_t nowNs) const;
    // The on-screen message at wall time `nowNs` ("" for none).
    const std::string& message(int64_t nowNs) const;

private:
    void setSpeed(int factor, int64_t nowNs);
    void setVolume(int percent, bool muted, int64_t nowNs);
    // False when the command has nowhere to go.
    bool seek(ViewerCommand c, int64_t nowNs);
    // Where the run is, on the display.
    void sayPosition(int64_t nowNs);
    // A seek was asked of the navigation: the keys held come up, fast-forward
    // ends, and where it lands is said.
    void seekAsked(int64_t nowNs);
    std::string volumeText() const;

    PlayerHost& host_;
    Navigation* navigation_ = nullptr;
    pc::MachineControl* m_ = nullptr;
    Pacer pacer_;
    OnScreenDisplay display_;
    bool seekAsked_ = false;  // the next start() is where a seek of ours landed
    unsigned passShown_ = 0;  // the loop's pass the last start() began
    // The failures of the loop's passes said so far, and until when the last is.
    mutable unsigned failuresSaid_ = 0;
    mutable int64_t failureUntilNs_ = 0;
    bool haveFrame_ = false;
    uint64_t frameRetrace_ = 0;
    pc::Nanoseconds frameTime_ = 0;
    int volume_ = 100;
    bool muted_ = false;
    bool help_ = false;
    int64_t volumeShownUntilNs_ = 0;
    std::atomic<unsigned> pauseReasons_{0};
    std::atomic<uint64_t> pauses_{0};
};

}  // namespace host

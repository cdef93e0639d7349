#include "host/player/player.h"

#include <algorithm>

#include "pc/vga.h"

namespace host {

namespace {
// A volume change stays in the title this long.
constexpr int64_t kVolumeTitleNs = 2000000000;
}  // namespace

Player::Player(PlayerHost& host, int volumePercent) : host_(host), volume_(std::clamp(volumePercent, 0, 100)) {}

void Player::start(pc::MachineControl& m, int64_t nowNs) {
    m_ = &m;
    haveFrame_ = false;
    pacer_.restart();
    host_.soundRestart();
    const LoopPass* loop = navigation_ ? navigation_->loopPass() : nullptr;
    if (seekAsked_) {
        seekAsked_ = false;
        // Where the seek landed: the frame that follows is the one at this time.
        sayPosition(nowNs);
    } else if (loop && loop->number > 1 && loop->number != passShown_) {
        display_.say(capitalised(loop->name) + " again - pass " + std::to_string(loop->number), nowNs);
    }
    if (loop) passShown_ = loop->number;
}

const std::string& Player::message(int64_t nowNs) const {
    // A pass that failed is said from the first time a message is asked for.
    if (const LoopPass* loop = navigation_ ? navigation_->loopPass() : nullptr; loop && !loop->failure.empty()) {
        if (loop->failures != failuresSaid_) {
            failuresSaid_ = loop->failures;
            failureUntilNs_ = nowNs + OnScreenDisplay::kShownNs;
        }
        if (nowNs < failureUntilNs_) return loop->failure;
    }
    return display_.text(nowNs);
}

void Player::sayPosition(int64_t nowNs) {
    RunPosition p = position();
    // Before the opening there is no time to tell.
    display_.say(p.chapter ? capitalised(positionText(p)) : "Setup", nowNs);
}

void Player::frame(const pc::FrameView& f) {
    haveFrame_ = true;
    frameRetrace_ = f.retrace;
    frameTime_ = f.time;
}

void Player::command(ViewerCommand c, int64_t nowNs) {
    switch (c) {
        case ViewerCommand::Screenshot: {
            std::string name = host_.saveScreenshot();
            size_t slash = name.find_last_of('/');
            display_.say(name.empty() ? "Screenshot failed"
                                      : "Screenshot " + (slash == std::string::npos ? name : name.substr(slash + 1)),
                         nowNs);
            return;
        }
        case ViewerCommand::Pause: setPause(kPauseKey, !(pauseReasons_ & kPauseKey), nowNs); return;
        case ViewerCommand::Help:
            help_ = !help_;
            display_.say(help_ ? "Help - F1 closes it" : "", nowNs);
            return;
        case ViewerCommand::Fullscreen:
            host_.toggleFullscreen();
            display_.say(host_.fullscreen() ? "Fullscreen" : "Window", nowNs);
            return;
        case ViewerCommand::Quit: host_.quit(); return;
        case ViewerCommand::CtrlBreak:
            if (paused()) return;
            host_.ctrlBreak();
            display_.say("Ctrl-Break", nowNs);
            return;
        case ViewerCommand::FastForward:
            setSpeed(kFastForwardFactor, nowNs);
            display_.say("Fast-forward " + std::to_string(kFastForwardFactor) + "x", nowNs);
            return;
        case ViewerCommand::VolumeUp: setVolume(volume_ + kVolumeStepPercent, false, nowNs); return;
        case ViewerCommand::VolumeDown: setVolume(volume_ - kVolumeStepPercent, false, nowNs); return;
        case ViewerCommand::Mute: setVolume(volume_, !muted_, nowNs); return;
        case ViewerCommand::NextChapter:
        case ViewerCommand::PreviousChapter:
        case ViewerCommand::Forward:
        case ViewerCommand::Back:
        case ViewerCommand::Restart:
        case ViewerCommand::PowerOn:
            // A seek with nowhere to go says where the run is; one still to
            // land keeps fast-forward off.
            if (!seek(c, nowNs)) sayPosition(nowNs);
            if (seekAsked_) setSpeed(1, nowNs);
            return;
        case ViewerCommand::SeekTo: return;  // the target is named: seekTo()
    }
}

void Player::seekTo(uint64_t retrace, int64_t nowNs) {
    if (!navigation_ || !m_) return;
    navigation_->seekTo(retrace);
    seekAsked(nowNs);
}

void Player::seekToChapter(size_t index, int64_t nowNs) {
    if (!navigation_ || !m_) return;
    navigation_->seekToChapter(index);
    seekAsked(nowNs);
}

void Player::seekAsked(int64_t nowNs) {
    seekAsked_ = true;
    // Keys still held come up for the PC, as part of the run's history.
    host_.releaseKeys();
    setSpeed(1, nowNs);
}

void Player::release(ViewerCommand c, int64_t nowNs) {
    if (c == ViewerCommand::FastForward) setSpeed(1, nowNs);
}

bool Player::seek(ViewerCommand c, int64_t nowNs) {
    if (!navigation_ || !m_) return false;
    Navigation& n = *navigation_;
    const pc::Nanoseconds now = m_->now();
    const auto& chapters = n.chapters();
    std::optional<size_t> at = n.chapterAt(n.retrace());
    const Survey* survey = n.lastSurvey();
    const auto step = pc::Nanoseconds(kSeekStepSeconds * 1e9);
    switch (c) {
        case ViewerCommand::NextChapter: {
            size_t next = at ? *at + 1 : 0;
            // Past the last chapter there is nothing to go to (skip keys change
            // when chapters begin, not how many there are).
            if (survey && next >= survey->chapters.size()) return false;
            n.seekToChapter(next);
            break;
        }
        case ViewerCommand::PreviousChapter:
            if (!at) return false;
            if (now - chapters[*at].time < pc::Nanoseconds(kChapterRestartSeconds * 1e9) && *at > 0)
                n.seekTo(chapters[*at - 1].retrace);
            else n.seekTo(chapters[*at].retrace);
            break;
        case ViewerCommand::Forward: n.seekTo(pc::Vga::frameAt(now + step)); break;
        case ViewerCommand::Back: n.seekTo(std::max<uint64_t>(1, pc::Vga::frameAt(now - step))); break;
        case ViewerCommand::Restart:
            // The show from its opening, the keys that got the run there (the
            // setup screen's) replayed; before the opening there is only the
            // start.
            if (!at) n.seekTo(0);
            else n.seekToChapter(0);
            break;
        case ViewerCommand::PowerOn: n.seekTo(0); break;
        default: return false;
    }
    seekAsked(nowNs);
    return true;
}

void Player::setSpeed(int factor, int64_t nowNs) {
    if (factor == pacer_.speed()) return;
    pacer_.setSpeed(factor, m_ ? m_->now() : 0, nowNs);
    if (factor == 1) {
        host_.soundRestart();
        display_.say({}, nowNs);
    }
}

void Player::setVolume(int percent, bool muted, int64_t nowNs) {
    volume_ = std::clamp(percent, 0, 100);
    muted_ = muted;
    host_.soundVolume(muted_ ? 0 : volume_);
    volumeShownUntilNs_ = nowNs + kVolumeTitleNs;
    display_.say(volumeText(), nowNs);
}

std::string Player::volumeText() const { return muted_ ? "Muted" : "Volume " + std::to_string(volume_) + " %"; }

void Player::setPause(unsigned reason, bool on, int64_t nowNs) {
    unsigned before = pauseReasons_;
    pauseReasons_ = on ? (before | reason) : (before & ~reason);
    if (!before && pauseReasons_) {
        pacer_.pause(nowNs);
        ++pauses_;
        host_.soundPaused(true);
        display_.hold("Paused - press a key");
    } else if (before && !pauseReasons_) {
        pacer_.resume(nowNs);
        host_.soundPaused(false);
        display_.letGo();
    }
}

bool Player::pcKeyDown(bool modifier, bool repeat, int64_t nowNs) {
    if (!(pauseReasons_ & kPauseKey) || modifier) return true;
    if (!repeat) setPause(kPauseKey, false, nowNs);
    return false;
}

RunPosition Player::position() const {
    RunPosition p;
    p.at = haveFrame_ ? frameTime_ : (m_ ? m_->now() : 0);
    if (!navigation_) return p;
    const Navigation& n = *navigation_;
    p.chapter = n.chapterAt(haveFrame_ ? frameRetrace_ : n.retrace());
    const auto& seen = n.chapters();
    if (const Survey* s = n.lastSurvey()) {
        p.chapters = s->chapters.size();
        if (!s->assumedKeys && !n.historyChanged()) {
            p.end = s->endTime;
        } else if (!seen.empty() && seen.size() <= s->chapters.size()) {
            // Moved by as much as the chapter shown began later or earlier than
            // in the survey's run.
            p.end = s->endTime + (seen.back().time - s->chapters[seen.size() - 1].time);
        }
    }
    if (!p.chapter || seen.empty()) return p;
    // The show's time counts from its opening, whenever the setup screen let
    // it begin.
    const pc::Nanoseconds opening = seen.front().time;
    p.time = std::max<pc::Nanoseconds>(0, p.at - opening);
    if (p.end) p.total = *p.end - opening;
    return p;
}

std::string Player::title(int64_t nowNs) const {
    std::string extra;
    if (pacer_.speed() != 1) extra += " - " + std::to_string(pacer_.speed()) + "x";
    if (muted_) extra += " - muted";
    else if (nowNs < volumeShownUntilNs_) extra += " - volume " + std::to_string(volume_) + "%";
    if (paused()) extra += " (paused: press a key)";
    return windowTitle(position(), extra);
}

}  // namespace host

#include "host/player/picture_watch.h"

#include "pc/frame_hash.h"

namespace host {

namespace {
// Mixed into the key of a frame in the blink phase's hidden half.
constexpr uint64_t kBlinkOffMix = 0x9E3779B97F4A7C15ull;
}  // namespace

uint64_t pictureKey(const pc::FrameView& f, uint64_t hash) { return hash ^ (f.blinkOn ? 0 : kBlinkOffMix) ^ f.mode; }

bool PictureWatch::changed(const pc::FrameView& f) {
    if (any_ && f.serial != 0 && f.serial == serial_ && f.blinkOn == blinkOn_) return false;
    return changed(f, pc::hashFrame(f));
}

bool PictureWatch::changed(const pc::FrameView& f, uint64_t hash) {
    uint64_t key = pictureKey(f, hash);
    bool differs = !any_ || key != key_;
    any_ = true;
    key_ = key;
    serial_ = f.serial;
    blinkOn_ = f.blinkOn;
    return differs;
}

}  // namespace host

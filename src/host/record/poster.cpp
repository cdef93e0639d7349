/*
 * Keeps one frame of the run in memory as RGB and writes it out as a PNG at the end. open() comes
 * first, as it stores the path and guard that finish() writes with; frame() then converts the
 * first frame due, and finish() fails if none came.
 */
#include "host/record/poster.h"

#include "host/common/png_write.h"
#include "host/record/picture_builder.h"

namespace host {

// Without square pixels the height follows from the picture's width without its bars, at 4:3: 1280
// gives 960.
PosterFile::PosterFile(const RecordSize& size, uint64_t retrace)
    : size_(size),
      retrace_(retrace),
      width_(size.width),
      height_(size.squarePixels ? size.height : size.pictureWidth * 3 / 4) {}

bool PosterFile::open(const std::string& path, std::string& error, const util::OutputFile::Guard& guard) {
    // Refused now rather than after the recording; written at the end.
    util::OutputFile check;
    if (!check.open(path, error, guard)) return false;
    check.discard();
    path_ = path;
    guard_ = guard;
    return true;
}

void PosterFile::frame(const pc::FrameView& f, uint64_t) {
    // A later retrace also serves, so a skipped one does not lose the poster.
    if (taken_ || f.retrace < retrace_) return;
    taken_ = true;
    // Rows of a square-pixel picture are one source row each: 5:6 pixels made
    // square come out a whole 4.8 rows.
    PictureBuilder builder(width_, height_, PictureBuilder::Format::Bgr0, size_.pictureWidth,
                           size_.squarePixels && size_.mixedRows);
    std::vector<uint8_t> bgr0(size_t(width_) * height_ * 4);
    uint8_t* planes[1] = {bgr0.data()};
    const int strides[1] = {width_ * 4};
    builder.build(f, f.blinkOn, planes, strides);
    rgb_.resize(size_t(width_) * height_ * 3);
    // BGR0 to RGB: blue and red change places and the fourth byte is dropped.
    for (size_t i = 0; i < size_t(width_) * height_; ++i) {
        rgb_[i * 3] = bgr0[i * 4 + 2];
        rgb_[i * 3 + 1] = bgr0[i * 4 + 1];
        rgb_[i * 3 + 2] = bgr0[i * 4];
    }
}

bool PosterFile::finish(std::string& error) {
    if (!taken_) {
        error = "no poster: the recording ended before its moment";
        return false;
    }
    return writePng(path_, width_, height_, rgb_, error, guard_);
}

}  // namespace host

// A recording's picture made from a frame of the display, at the recording's
// size, in 4:2:0 YUV (BT.709, limited range) or in BGR0 for lossless files.
//
// The picture fills the frame, or a part of it as wide as `pictureWidth` in its
// middle (a 4:3 picture in a 16:9 frame), with black bars beside it. Across,
// each output pixel is the source pixel under it (nearest): mode 13h's 320
// columns become 3, 4, 5 or 9 pixels wide, or 4 and 5 by turns at 1440 (4.5
// times). Down, with `mixedRows` each output row is the source rows it covers,
// weighted by how much of it each covers: where the factor is whole (200 rows to
// 800 or 1200, 400 to 800) that is one source row repeated, elsewhere (200 to
// 720) a row on the border of two mixes them, so that every source row keeps
// its height on average and none is drawn a row thicker than its neighbour.
// Without it each output row is the source row under it (nearest): 200 rows to
// 1080 are 5 or 6 rows each, every row sharp. Chroma is the mean of the 2x2
// luma pixels it stands for, taken the same way.
//
// Each source row is built once at the picture's width (through the palette
// for mode 13h) and the output rows are copies or mixes of those.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/host_link.h"

namespace host {

class PictureBuilder {
public:
    enum class Format { Yuv420, Bgr0 };

    // `width`, `height` and the bars beside a picture `pictureWidth` wide (0:
    // the frame's width) are even.
    PictureBuilder(int width, int height, Format format, int pictureWidth = 0, bool mixedRows = true);

    // The picture of `f` (`blinkOn`: the text cursor's phase) into the planes:
    // Y, U, V for Yuv420, one plane of 4 bytes a pixel for Bgr0.
    void build(const pc::FrameView& f, bool blinkOn, uint8_t* const planes[], const int strides[]);
    // A black picture.
    void black(uint8_t* const planes[], const int strides[]) const;

    // BT.709 limited-range Y, Cb, Cr of an 8-bit RGB colour.
    static void yuvOf(int r, int g, int b, uint8_t& y, uint8_t& u, uint8_t& v);

    // A source row that an output row covers, and how much of it (of 256).
    struct Tap {
        int row;
        int weight;
    };

private:
    // How the output covers a source of one size.
    struct Layout {
        int srcW = 0, srcH = 0;
        std::vector<int> column;                 // output x -> source x
        std::vector<int> halfColumn;             // chroma x -> source x, for even factors
        std::vector<std::vector<Tap>> rows;      // output row -> source rows
        std::vector<std::vector<Tap>> halfRows;  // chroma row -> source rows
        // With whole factors down: the output rows that repeat each source row.
        struct Repeats {
            std::vector<int> luma, chroma;
        };
        bool repeats = false;
        std::vector<Repeats> repeatRows;
    };
    const Layout& layoutFor(int srcW, int srcH);
    // The planes' rows from the source rows built in rows_ (and halves_).
    void mixRows(const std::vector<std::vector<Tap>>& taps, const std::vector<uint8_t>& built, size_t rowBytes,
                 uint8_t* plane, int stride) const;

    // Draws the bars beside the picture.
    void bars(uint8_t* const planes[], const int strides[]) const;

    int frameWidth_, height_;
    int width_;  // the picture's
    int left_;   // and where it begins
    bool mixedRows_;
    Format format_;
    std::deque<Layout> layouts_;  // one a source size; stays put as it grows
    // Source rows at the output width: luma (or BGR0), then U and V at half width.
    std::vector<uint8_t> rows_, halfU_, halfV_;
};

}  // namespace host

// lumorix-studio picture IN.png OUT.chunk
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "lib/datafile_writer.h"
#include "lib/png_io.h"
#include "lib/rle.h"
#include "lib/text_colour.h"

namespace studio::cli {

namespace {
// Turns a 320x200 PNG into a picture chunk. A palette PNG is read with its indices and colours;
// another is read as RGB, quantised and has its palette rearranged for readable text. Both ways
// fill the same image and palette, which then go through one size check, encodePicture, the limit
// on a chunk's size and the write.
struct PictureOptions {
    bool dither = false;
};

const CommandTable<PictureOptions>& syntax() {
    static const CommandTable<PictureOptions> s(
        "picture",
        {.forms = {"IN.png OUT.chunk"},
         .description = "Makes a picture chunk (one unread byte, the run-length stream of the 320x200\n"
                        "pixels, the 767 palette bytes) from a 320x200 PNG. A palette PNG is used as\n"
                        "it is, indices and palette; a true-colour or grey PNG is quantised to 255\n"
                        "colours, entries 0-254 (a chunk does not keep the blue of entry 255), with\n"
                        "libimagequant (the most used colours get the lowest indices),\n"
                        "and colour 7, in which the video BIOS draws text (a run-time error's\n"
                        "message), is made as light as the picture allows, and colour 0, its cells,\n"
                        "dark enough, by moving entries, which changes none of the pixels' colours.\n"
                        "The show's decoder gives the bottom-right pixel a colour only when its left\n"
                        "neighbour has the same one (or when it is colour 0); otherwise it takes the\n"
                        "neighbour's colour and a warning says so.\n",
         .exitStatus = "0 on success, 1 on failure (also when the chunk would exceed\n"
                       "65535 bytes), 2 for a usage error.\n"},
        {
            flag("--dither", "map a true-colour or grey PNG to its colours\nwith error diffusion",
                 &PictureOptions::dither),
        });
    return s;
}
}  // namespace

const CommandSyntax& pictureSyntax() { return syntax(); }

int cmdPicture(const Args& args) {
    PictureOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 2) return syntax().usageError("give a PNG and the chunk file to write");
    std::string error;
    IndexedImage image;
    Palette8 palette{};
    // On this way --dither has no effect, as nothing is quantised, and the entries keep their
    // places even if text in colour 7 would be hard to read.
    if (pngHasPalette(pos[0])) {
        auto in = readPngIndexed(pos[0], palette, error);
        if (!in) return fail("picture", error);
        image = std::move(*in);
    } else {
        auto in = readPngRgb(pos[0], error);
        if (!in) return fail("picture", error);
        // Checked before the quantising, so that a picture of the wrong size is refused without
        // that work; a palette PNG meets the same check further down.
        if (in->width != kPictureWidth || in->height != kPictureHeight)
            return fail("picture", pos[0] + " is " + std::to_string(in->width) + "x" + std::to_string(in->height) +
                                       "; a picture is 320x200");
        QuantiseOptions q;
        q.dither = options.dither;
        auto quantised = quantise({*in}, 255, 0, q, error);
        if (!quantised) return fail("picture", error);
        // Takes only the pixels out of the result; its palette is still there for the next line.
        image = std::move(quantised->images[0]);
        palette = quantised->palette;
        // 254 is the last of the 255 entries. The image goes along with the palette because a
        // moved entry needs its pixels renumbered to keep their colours.
        makePictureTextReadable(image, palette, 254);
    }
    if (image.width != kPictureWidth || image.height != kPictureHeight)
        return fail("picture", pos[0] + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                                   "; a picture is 320x200");
    PictureEncoding e = encodePicture(image, palette);
    // The first byte and the 767 palette bytes leave 65535 - 768 = 64767 for the stream, 767 more
    // than the 64000 pixels. So a chunk is too large only when the coding adds more than 767 bytes
    // to the pixels.
    if (e.chunk.size() > kMaxChunkBytes)
        return fail("picture", "the picture chunk would have " + std::to_string(e.chunk.size()) +
                                   " bytes; a chunk holds at most 65535 (fewer colours at C0h and above, or "
                                   "longer runs of one colour, make it smaller)");
    // Only a warning: the chunk is still written and the status is 0. The left neighbour is pixel
    // 63998 of 0 to 63999. Without int() a pixel held in a byte would print as a character.
    if (e.bottomRightChanged)
        std::cerr << "lumorix-studio picture: warning: the bottom-right pixel (colour " << int(image.pixels.back())
                  << ") takes its left neighbour's colour " << int(image.pixels[image.pixels.size() - 2])
                  << ": the show cannot show it otherwise\n";
    if (!writeFileAtomically(pos[1], e.chunk, error)) return fail("picture", error);
    std::cout << pos[1] << ": picture chunk, " << e.chunk.size() << " bytes\n";
    return kOk;
}

}  // namespace studio::cli

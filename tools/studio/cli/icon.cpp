// lumorix-studio icon IN.png OUT.png
#include <iostream>
#include <sstream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "lib/image_scale.h"
#include "lib/png_io.h"

namespace studio::cli {

namespace {
// Cuts a part out of a 320x200 picture and scales it to a square PNG. The option table fills
// IconOptions, sending --crop through parseCrop, so that a part outside the picture is refused
// while the options are read. cmdIcon then reads the PNG, checks its size and passes the part to
// areaScaled.
constexpr int kPictureWidth = 320, kPictureHeight = 200;

// X,Y,W,H of a part inside the picture; `out` is set only when it is one.
bool parseCrop(const std::string& text, Rect& out) {
    std::istringstream in(text);
    Rect r;
    char c1 = 0, c2 = 0, c3 = 0;
    // The stream skips blanks before each item, so "40, 0, 240, 200" passes too; a number too
    // large for its field fails the read.
    if (!(in >> r.x >> c1 >> r.y >> c2 >> r.width >> c3 >> r.height) || c1 != ',' || c2 != ',' || c3 != ',')
        return false;
    in >> std::ws;
    // Compared without adding, so that no width overflows into a part outside.
    if (!in.eof() || r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x >= kPictureWidth ||
        r.y >= kPictureHeight || r.width > kPictureWidth - r.x || r.height > kPictureHeight - r.y)
        return false;
    // 80,0,240,200 gets here, as 320 - 80 leaves just 240 columns; 81,0,240,200 does not.
    out = r;
    return true;
}

struct IconOptions {
    int size = 256;
    // (320 - 240) / 2 = 40, so columns 40 to 279 of every row; 240 is 1.2 x 200.
    Rect crop{(kPictureWidth - 240) / 2, 0, 240, kPictureHeight};  // the middle 240x200
};
using Entry = CommandTable<IconOptions>::Entry;

const CommandTable<IconOptions>& syntax() {
    static const CommandTable<IconOptions> s(
        "icon",
        {.forms = {"IN.png OUT.png"},
         .description = "Makes a square icon from a 320x200 picture of the show (a PNG, as 'preview'\n"
                        "writes it): the part of the picture that looks square on the screen, scaled\n"
                        "to N x N with each icon pixel the average of the area it covers (in linear\n"
                        "light), as an RGB PNG. Mode 13h shows each pixel 1.2 times as tall as it is\n"
                        "wide, so a square on the screen is 1.2 times as wide as it is tall in pixels.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            wholeNumber("--size", "N", "the icon's width and height, 16 to 1024", 16, 1024, &IconOptions::size),
            Entry{"--crop",
                  "X,Y,W,H",
                  "the part of the picture (default: the middle\n"
                  "240x200, the picture's full height); a W other\n"
                  "than 1.2 x H stretches the icon",
                  "",
                  [](IconOptions& o, const std::string& v, std::string& error) {
                      if (!parseCrop(v, o.crop))
                          return badValue(error, "--crop", v, "X,Y,W,H inside the 320x200 picture");
                      return true;
                  },
                  {}},
        });
    return s;
}
}  // namespace

const CommandSyntax& iconSyntax() { return syntax(); }

int cmdIcon(const Args& args) {
    IconOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 2) return syntax().usageError("give the picture and the icon to write");
    std::string error;
    auto picture = readPngRgb(pos[0], error);
    if (!picture) return fail("icon", error);
    // The part was checked against 320x200, not against this file: in a smaller picture it could
    // reach past the pixels.
    if (picture->width != kPictureWidth || picture->height != kPictureHeight)
        return fail("icon", pos[0] + " is " + std::to_string(picture->width) + "x" + std::to_string(picture->height) +
                                "; a picture is 320x200");
    // With the defaults the width grows 256 / 240 = 1.07 times and the height 256 / 200 = 1.28
    // times; their ratio, 1.2, is the screen's pixel shape.
    if (!writePngRgb(pos[1], areaScaled(*picture, options.crop, options.size, options.size), error))
        return fail("icon", error);
    return kOk;
}

}  // namespace studio::cli

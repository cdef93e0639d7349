// lumorix-studio icon IN.png OUT.png
#include <iostream>
#include <sstream>

#include "cli/cli_util.h"
#include "lib/image_scale.h"
#include "lib/png_io.h"

namespace studio::cli {

namespace {
constexpr const char* kUsageLine = "[--size=N] [--crop=X,Y,W,H] IN.png OUT.png";
constexpr const char* kHelp =
    "Usage: lumorix-studio icon [--size=N] [--crop=X,Y,W,H] IN.png OUT.png\n"
    "Makes a square icon from a 320x200 picture of the show (a PNG, as 'preview'\n"
    "writes it): the part of the picture that looks square on the screen, scaled\n"
    "to N x N with each icon pixel the average of the area it covers (in linear\n"
    "light), as an RGB PNG. Mode 13h shows each pixel 1.2 times as tall as it is\n"
    "wide, so a square on the screen is 1.2 times as wide as it is tall in pixels.\n"
    "  --size=N         the icon's width and height (16 to 1024, default 256)\n"
    "  --crop=X,Y,W,H   the part of the picture (default: the middle 240x200,\n"
    "                   the picture's full height); a W other than 1.2 x H\n"
    "                   stretches the icon\n"
    "Exit status: 0 on success, 1 on failure, 2 for a usage error.\n";

constexpr int kPictureWidth = 320, kPictureHeight = 200;

bool parseCrop(const std::string& text, Rect& r) {
    std::istringstream in(text);
    char c1 = 0, c2 = 0, c3 = 0;
    if (!(in >> r.x >> c1 >> r.y >> c2 >> r.width >> c3 >> r.height) || c1 != ',' || c2 != ',' || c3 != ',')
        return false;
    in >> std::ws;
    return in.eof() && r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= kPictureWidth &&
           r.y + r.height <= kPictureHeight;
}
}  // namespace

int cmdIcon(const Args& args) {
    CommandLine line;
    if (auto done = startCommand("icon", kUsageLine, kHelp, args, {"--size=", "--crop="}, line)) return *done;
    const Args& pos = line.positional;
    if (pos.size() != 2) return usageError("icon", kUsageLine, "give the picture and the icon to write");
    int size = 256;
    if (auto s = optionValue(line.options, "--size")) {
        try {
            size_t used = 0;
            size = std::stoi(*s, &used);
            if (used != s->size() || size < 16 || size > 1024) throw std::invalid_argument("size");
        } catch (const std::exception&) {
            return usageError("icon", kUsageLine, "--size takes a number from 16 to 1024");
        }
    }
    Rect crop{(kPictureWidth - 240) / 2, 0, 240, kPictureHeight};
    if (auto c = optionValue(line.options, "--crop"); c && !parseCrop(*c, crop))
        return usageError("icon", kUsageLine, "--crop takes X,Y,W,H inside the 320x200 picture");
    std::string error;
    auto picture = readPngRgb(pos[0], error);
    if (!picture) return fail("icon", error);
    if (picture->width != kPictureWidth || picture->height != kPictureHeight)
        return fail("icon", pos[0] + " is " + std::to_string(picture->width) + "x" + std::to_string(picture->height) +
                                "; a picture is 320x200");
    if (!writePngRgb(pos[1], areaScaled(*picture, crop, size, size), error)) return fail("icon", error);
    return kOk;
}

}  // namespace studio::cli

// lumorix-studio preview FILE K OUT.png
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "lib/chunk_look.h"
#include "lib/png_io.h"
#include "lib/rle.h"
#include "lib/rle_decode.h"

namespace studio::cli {

namespace {
// Decodes one chunk of a datafile into a palette PNG. cmdPreview first makes sure that the file
// opens, that it has the chunk and that the chunk is whole, since the decoders get a bare pointer
// and a length. The options, or else classifyChunk, decide between the picture and the frame
// decoder. A stream that ends early still gives a PNG, with a warning.
struct PreviewOptions {
    bool picture = false, frame = false;
};

const CommandTable<PreviewOptions>& syntax() {
    static const CommandTable<PreviewOptions> s(
        "preview",
        {.forms = {"FILE K OUT.png"},
         .description = "Decodes chunk K of datafile FILE as the show does and writes it as a palette\n"
                        "PNG with the chunk's palette: a picture as 320x200, a frame as the 150x150\n"
                        "the show keeps (its first column 0). Whether the chunk is a picture or a\n"
                        "frame is told from its contents unless --picture or --frame says so.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            flag("--picture", "decode the chunk as a picture", &PreviewOptions::picture),
            flag("--frame", "decode the chunk as a frame", &PreviewOptions::frame),
        });
    return s;
}
}  // namespace

const CommandSyntax& previewSyntax() { return syntax(); }

int cmdPreview(const Args& args) {
    PreviewOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 3) return syntax().usageError("give a datafile, a chunk number and a PNG to write");
    bool forcePicture = options.picture, forceFrame = options.frame;
    if (forcePicture && forceFrame) return syntax().optionError("--picture and --frame exclude each other");
    auto k = parseChunkNumber(pos[1]);
    if (!k) return syntax().usageError("'" + pos[1] + "' is not a chunk number (1 or more)");
    std::string error;
    auto file = loadDatafile(pos[0], error);
    if (!file) return fail("preview", error);
    const DatafileLayout& d = file->layout;
    if (!d.opens()) {
        for (auto& p : d.problems) std::cerr << pos[0] << ": " << formatFinding(p) << "\n";
        return fail("preview", pos[0] + " is not a datafile the show can open");
    }
    // Chunks count from 1 and entries from 0: of 5 chunks, number 5 is entry 4, and 6 stops here
    // before the lookup.
    if (*k > int(d.count))
        return fail("preview", pos[0] + " has " + std::to_string(d.count) + " chunks, no chunk " + std::to_string(*k));
    const ChunkEntry& e = d.chunks[size_t(*k - 1)];
    if (!e.complete()) return fail("preview", "chunk " + std::to_string(*k) + " is cut short in the file");
    const uint8_t* data = chunkBytes(file->bytes, e);
    // From here on false means a frame, so --frame needs no line of its own: it only skips the
    // classifying.
    bool picture = forcePicture;
    if (!forcePicture && !forceFrame) {
        // Without an option, a chunk that looks like anything else is refused, as either decoder
        // would take its bytes for pixels.
        ChunkLook look = classifyChunk(data, e.size);
        if (look != ChunkLook::kPicture && look != ChunkLook::kFrame)
            return fail("preview", "chunk " + std::to_string(*k) + " looks like " + lookName(look) +
                                       ", not a picture or a frame (--picture or --frame decodes it anyway)");
        picture = look == ChunkLook::kPicture;
    }
    DecodedChunk decoded = picture ? decodePictureChunk(data, e.size) : decodeFrameChunk(data, e.size);
    // Does not end the command: the PNG is written and the status stays 0.
    if (!decoded.complete())
        std::cerr << "lumorix-studio preview: warning: the stream of chunk " << *k << " ends after " << decoded.kept
                  << " pixels; the rest is shown as colour 0\n";
    // The chunk's colours have 6 bits a component and a PNG's 8; unscaled, the brightest value,
    // 63, would show at a quarter of full light.
    if (!writePngIndexed(pos[2], decoded.image, palette6To8(decoded.palette), error)) return fail("preview", error);
    return kOk;
}

}  // namespace studio::cli

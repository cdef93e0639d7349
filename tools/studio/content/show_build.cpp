#include "content/show_build.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "content/font_raster.h"
#include "content/povray.h"
#include "content/sha256.h"
#include "content/show_images.h"
#include "content/synth.h"
#include "content/text_source.h"
#include "lib/datafile_writer.h"
#include "lib/png_io.h"
#include "lib/rle.h"
#include "lib/voice_data.h"

namespace studio {

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 30;
constexpr int kQuickDivisor = 5;
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu";

// Which scenes alternate two music samples (the show's script fixes this).
int scenePartsWanted(int scene) { return scene == 2 ? 2 : 1; }

struct RenderItem {
    std::string scene, label;
    int width = 0, height = 0;
    std::vector<std::string> options, declares;
    int frame = 0;  // 1..30 for an animation frame, 0 for a still
    std::string cachePath;
    bool cached = false;
};

std::string fileBytes(const std::string& path) {
    std::string text, error;
    readTextFile(path, text, error);
    return text;
}

class Builder {
public:
    Builder(const BuildOptions& o, std::ostream& log, BuildSummary& s) : o_(o), log_(log), summary_(s) {}

    bool run(std::string& error);

private:
    std::string src(const std::string& rel) const { return (fs::path(o_.contentDir) / rel).string(); }
    size_t addRender(const std::string& scene, const std::string& label, bool picture, int frame,
                     std::vector<std::string> declares = {}, bool noAntialias = false);
    bool renderAll(std::string& error);
    std::optional<RgbImage> image(size_t item, std::string& error);
    std::optional<std::vector<Chunk>> music(const std::string& name, int partsWanted, std::string& error);
    bool write(const std::string& name, const std::vector<Chunk>& chunks, std::string& error);

    const BuildOptions& o_;
    std::ostream& log_;
    BuildSummary& summary_;
    PovrayRunner pov_;
    std::string includeMaterial_;
    std::vector<RenderItem> items_;
};

size_t Builder::addRender(const std::string& scene, const std::string& label, bool picture, int frame,
                          std::vector<std::string> declares, bool noAntialias) {
    RenderItem it;
    it.scene = src(scene);
    it.label = label;
    int div = o_.quick ? kQuickDivisor : 1;
    it.width = (picture ? kPictureWidth : kFrameSide) / div;
    it.height = (picture ? kPictureHeight : kFrameSide) / div;
    if (o_.quick || noAntialias) it.options = {"-A"};
    else if (picture) it.options = {"+A0.1", "+AM2", "+R3"};
    else it.options = {"+A0.25", "+AM2", "+R2"};
    it.declares = std::move(declares);
    it.frame = frame;
    Sha256 key;
    key.add("lumorix render 1\n" + pov_.version + "\n");
    key.add(std::to_string(it.width) + "x" + std::to_string(it.height) + "\n");
    for (auto& opt : it.options) key.add(opt + "\n");
    for (auto& d : it.declares) key.add("declare " + d + "\n");
    key.add(frame ? "frame " + std::to_string(frame) + " of " + std::to_string(kFrames) + "\n" : "still\n");
    key.add(includeMaterial_);
    std::string body = fileBytes(it.scene);
    key.add("scene " + std::to_string(body.size()) + "\n");
    key.add(body);
    it.cachePath = (fs::path(o_.cacheDir) / (key.hex() + ".png")).string();
    items_.push_back(std::move(it));
    return items_.size() - 1;
}

bool Builder::renderAll(std::string& error) {
    int parallel = o_.parallel > 0 ? o_.parallel : int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<RenderJob> jobs;
    int missingFrames = 0;
    for (auto& it : items_) {
        it.cached = fs::exists(it.cachePath);
        if (!it.cached && it.frame) ++missingFrames;
    }
    // Long stills first, then runs of animation frames of one scene, each run
    // rendered by one POV-Ray process (a process per frame would spend most of its
    // time starting up), cut short enough to keep every process busy.
    int runLength = std::clamp((missingFrames + 3 * parallel - 1) / (3 * parallel), 2, 10);
    for (auto& it : items_)
        if (!it.cached && !it.frame) {
            RenderJob j;
            j.label = it.label;
            j.scene = it.scene;
            j.width = it.width, j.height = it.height;
            j.options = it.options, j.declares = it.declares;
            j.outputs = {it.cachePath};
            jobs.push_back(std::move(j));
        }
    for (size_t i = 0; i < items_.size();) {
        const RenderItem& first = items_[i];
        if (first.cached || !first.frame) {
            ++i;
            continue;
        }
        RenderJob j;
        j.scene = first.scene;
        j.width = first.width, j.height = first.height;
        j.options = first.options, j.declares = first.declares;
        j.frameCount = kFrames;
        j.firstFrame = j.lastFrame = first.frame;
        j.outputs = {first.cachePath};
        size_t k = i + 1;
        while (k < items_.size() && items_[k].scene == first.scene && items_[k].frame == j.lastFrame + 1 &&
               !items_[k].cached && int(j.outputs.size()) < runLength) {
            j.outputs.push_back(items_[k].cachePath);
            ++j.lastFrame;
            ++k;
        }
        j.label = fs::path(first.scene).stem().string() + " frames " + std::to_string(j.firstFrame) + "-" +
                  std::to_string(j.lastFrame);
        jobs.push_back(std::move(j));
        i = k;
    }
    for (auto& it : items_) (it.cached ? summary_.cached : summary_.rendered) += 1;
    if (jobs.empty()) {
        log_ << "lumorix-studio build: all " << items_.size() << " images are in the render cache\n";
        return true;
    }
    log_ << "lumorix-studio build: rendering " << summary_.rendered << " images (" << summary_.cached
         << " cached) in " << jobs.size() << " POV-Ray runs, " << parallel << " at once\n";
    return runRenders(pov_, jobs, parallel, log_, error);
}

std::optional<RgbImage> Builder::image(size_t item, std::string& error) {
    const RenderItem& it = items_[item];
    auto im = readPngRgb(it.cachePath, error);
    if (!im) return std::nullopt;
    if (im->width != it.width || im->height != it.height) {
        error = it.cachePath + " is not the size rendered; remove the render cache " + o_.cacheDir;
        return std::nullopt;
    }
    if (o_.quick) {
        bool picture = it.frame == 0;
        return scaleNearest(*im, picture ? kPictureWidth : kFrameSide, picture ? kPictureHeight : kFrameSide);
    }
    return im;
}

std::optional<std::vector<Chunk>> Builder::music(const std::string& name, int partsWanted, std::string& error) {
    std::string path = src("music/" + name + ".score"), text;
    if (!readTextFile(path, text, error)) return std::nullopt;
    auto score = parseScore(text, path, error);
    if (!score) return std::nullopt;
    if (score->parts != partsWanted) {
        error = path + ": the show plays " + std::to_string(partsWanted) + " part(s) here, the score has " +
                std::to_string(score->parts);
        return std::nullopt;
    }
    std::vector<Chunk> out;
    for (auto& pcm : renderScore(*score, kVoiceRateHz)) {
        auto blocks = voiceBlocks(pcm, kVoiceRateHz, error);
        if (!blocks) return std::nullopt;
        if (blocks->size() > kMaxChunkBytes) {
            error = path + ": a part of " + std::to_string(pcm.size()) + " samples makes a " +
                    std::to_string(blocks->size()) + "-byte chunk, more than 65535; shorten the loop (" +
                    std::to_string(kVoiceRateHz) + " samples a second)";
            return std::nullopt;
        }
        char line[200];
        std::snprintf(line, sizeof line, "  music %-10s part %zu: %zu bytes (%.2f s)\n", name.c_str(), out.size() + 1,
                      blocks->size(), double(pcm.size()) / kVoiceRateHz);
        log_ << line;
        out.push_back(std::move(*blocks));
    }
    return out;
}

bool Builder::write(const std::string& name, const std::vector<Chunk>& chunks, std::string& error) {
    auto file = buildDatafile(chunks, error);
    if (!file) return false;
    if (!writeFileAtomically((fs::path(o_.outDir) / name).string(), *file, error)) return false;
    log_ << "  wrote " << name << ": " << chunks.size() << " chunks, " << file->size() << " bytes\n";
    return true;
}

// The show's peak heap use with these chunks, block by block as the program
// holds them (each block rounded to the heap's 8-byte granule).
struct HeapSizes {
    size_t pictures[11] = {};  // chunk sizes 1..4, 10 (picture chunks)
    size_t opening[2] = {}, loading = 0, closing = 0, driver = 0;
    size_t sceneSamples[9] = {}, sceneLargestFrame[9] = {};
};

size_t granule(size_t n) { return (n + 7) / 8 * 8; }

size_t peakHeap(const HeapSizes& h) {
    const size_t picture = granule(64000), palette = granule(768);
    // Held for the whole show: driver, saved palette, font, colours, background, loading music.
    size_t resident = granule(h.driver + 16) + palette + granule(34692) + palette + picture + palette + granule(h.loading);
    // The opening: music A and B, the working palette, a title chunk while it is decoded.
    size_t titleChunk = std::max({granule(h.pictures[1]), granule(h.pictures[2]), granule(h.pictures[3])});
    size_t opening = resident + granule(h.opening[0]) + granule(h.opening[1]) + palette + titleChunk + picture + palette;
    // Loading the background needs its chunk beside the resident blocks once.
    size_t start = resident - picture - palette - granule(h.loading) + granule(h.pictures[4]) + picture + palette;
    // A scene: the frame buffer, 30 palettes, the working palette, then a frame
    // chunk while it is read or the scene's music.
    size_t scenes = 0;
    for (int s = 1; s <= 8; ++s)
        scenes = std::max(scenes, resident + granule(22650) + 30 * palette + palette +
                                      std::max(h.sceneLargestFrame[s], h.sceneSamples[s]));
    // The closing: its chunk while decoded, its picture, its music, the working palette.
    size_t closing = resident + granule(h.pictures[10]) + picture + palette + granule(h.closing) + palette;
    return std::max({opening, start, scenes, closing});
}

bool Builder::run(std::string& error) {
    if (!fs::is_directory(o_.contentDir)) {
        error = "no content folder " + o_.contentDir;
        return false;
    }
    auto pov = findPovray(error);
    if (!pov) return false;
    pov_ = *pov;
    pov_.libraryPaths = {fs::absolute(src("include")).string(), kFontDir};
    pov_.workDir = (fs::path(o_.cacheDir) / "work").string();
    std::error_code ec;
    fs::create_directories(o_.cacheDir, ec);
    fs::create_directories(o_.outDir, ec);
    if (ec) {
        error = "cannot make " + o_.outDir + ": " + ec.message();
        return false;
    }
    // Every render depends on all the include files.
    std::vector<std::string> includes;
    if (fs::is_directory(src("include")))
        for (auto& e : fs::directory_iterator(src("include")))
            if (e.is_regular_file()) includes.push_back(e.path().string());
    std::sort(includes.begin(), includes.end());
    for (auto& inc : includes) {
        std::string body = fileBytes(inc);
        includeMaterial_ += "include " + fs::path(inc).filename().string() + " " + std::to_string(body.size()) + "\n" + body;
    }

    const std::vector<int>& scenes = o_.scenes;
    for (int s : scenes)
        if (s < 1 || s > 8) {
            error = "there are scenes 1 to 8, not " + std::to_string(s);
            return false;
        }

    const char* pictureNames[] = {"title1", "title2", "title3", "loading", "closing"};
    std::map<std::string, size_t> pictureItem;
    size_t accentItem = 0;
    if (o_.mainDatafile) {
        for (auto* p : pictureNames) {
            std::string rel = std::string("pictures/") + p + ".pov";
            if (!fs::exists(src(rel))) {
                error = "missing " + src(rel);
                return false;
            }
            pictureItem[p] = addRender(rel, p, true, 0);
        }
        accentItem = addRender("pictures/title1.pov", "title1 accent", true, 0, {"LxAccent=1"}, true);
    }
    std::map<int, size_t> firstFrameItem;
    for (int s : scenes) {
        std::string rel = "scenes/scene" + std::to_string(s) + ".pov";
        if (!fs::exists(src(rel))) {
            error = "missing " + src(rel);
            return false;
        }
        firstFrameItem[s] = items_.size();
        for (int f = 1; f <= kFrames; ++f) addRender(rel, "", false, f);
    }
    if (!renderAll(error)) return false;

    HeapSizes heap;
    heap.driver = driverImage().size();
    if (o_.mainDatafile) {
        std::vector<Chunk> chunks(11);
        auto fontSpec = readFontStyle(src("font/font.txt"), error);
        if (!fontSpec) return false;
        std::array<uint8_t, 768> colours = fontColourTable(*fontSpec);
        auto font = rasteriseFont(*fontSpec, error);
        if (!font) return false;
        chunks[7] = *font;
        chunks[8].assign(colours.begin(), colours.end());

        struct Pic {
            const char* name;
            int chunk;
        } pics[] = {{"title1", 1}, {"title2", 2}, {"title3", 3}, {"loading", 4}, {"closing", 10}};
        std::optional<RgbImage> accent = image(accentItem, error);
        if (!accent) return false;
        for (auto& p : pics) {
            auto im = image(pictureItem[p.name], error);
            if (!im) return false;
            PictureStyle style;
            if (p.chunk == 1) {
                style.colours = 41;  // the opening fades in entries 0-40 only
                style.accent = &*accent;
            } else if (p.chunk == 10) {
                style.firstEntry = 32;  // the credits are drawn in the font colours
                style.colours = 224;
                style.fixedEntries = &colours;
                style.firstBlackLine = 41;
                style.lastBlackLine = 159;
            }
            PictureInfo info;
            auto chunk = makePictureChunk(*im, style, info, error);
            if (!chunk) {
                error = std::string(p.name) + ": " + error;
                return false;
            }
            char line[200];
            std::snprintf(line, sizeof line, "  picture %-8s chunk %2d: %5zu bytes, %3d colours, %4.1f%% of pixels below C0h\n",
                          p.name, p.chunk, info.bytes, info.coloursUsed, 100.0 * double(info.pixelsBelowC0) / 64000.0);
            log_ << line;
            heap.pictures[p.chunk] = info.bytes;
            chunks[size_t(p.chunk - 1)] = std::move(*chunk);
        }
        auto opening = music("opening", 2, error);
        auto loading = opening ? music("loading", 1, error) : std::nullopt;
        auto closing = loading ? music("closing", 1, error) : std::nullopt;
        if (!closing) return false;
        chunks[4] = (*opening)[0];
        chunks[5] = (*opening)[1];
        chunks[6] = (*loading)[0];
        chunks[10] = (*closing)[0];
        heap.opening[0] = chunks[4].size(), heap.opening[1] = chunks[5].size();
        heap.loading = chunks[6].size(), heap.closing = chunks[10].size();
        if (!write("lumorix.dat", chunks, error)) return false;
        if (!writeFileAtomically((fs::path(o_.outDir) / "CT-VOICE.DRV").string(), driverImage(), error)) return false;
        log_ << "  wrote CT-VOICE.DRV: " << driverImage().size() << " bytes\n";
    }

    for (int s : scenes) {
        std::vector<RgbImage> frames;
        for (int f = 0; f < kFrames; ++f) {
            auto im = image(firstFrameItem[s] + size_t(f), error);
            if (!im) return false;
            frames.push_back(std::move(*im));
        }
        AnimationInfo info;
        auto chunks = makeAnimationChunks(frames, info, error);
        if (!chunks) {
            error = "scene " + std::to_string(s) + ": " + error;
            return false;
        }
        char line[200];
        std::snprintf(line, sizeof line, "  scene %d: %d colours, frames %zu bytes (largest %zu)\n", s, info.coloursUsed,
                      info.bytes, info.largestChunk);
        log_ << line;
        auto tune = music("scene" + std::to_string(s), scenePartsWanted(s), error);
        if (!tune) return false;
        size_t samples = 0;
        for (auto& t : *tune) {
            samples += granule(t.size());
            chunks->push_back(t);
        }
        heap.sceneSamples[s] = samples;
        heap.sceneLargestFrame[s] = granule(info.largestChunk);
        if (!write("lumorix" + std::to_string(s) + ".dat", *chunks, error)) return false;
    }

    if (o_.mainDatafile && scenes.size() == 8) {
        summary_.peakHeapBytes = peakHeap(heap);
        char line[200];
        std::snprintf(line, sizeof line, "  heap: peak about %zu bytes of %zu (budget %zu with a tenth spare)\n",
                      summary_.peakHeapBytes, kHeapBytes, kHeapBudgetBytes);
        log_ << line;
        if (summary_.peakHeapBytes > kHeapBudgetBytes) {
            error = "the show would need about " + std::to_string(summary_.peakHeapBytes) +
                    " bytes of heap, more than its budget of " + std::to_string(kHeapBudgetBytes);
            return false;
        }
    }
    return true;
}

}  // namespace

bool buildShow(const BuildOptions& options, std::ostream& log, BuildSummary& summary, std::string& error) {
    summary = {};
    Builder b(options, log, summary);
    return b.run(error);
}

}  // namespace studio

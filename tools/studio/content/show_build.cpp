#include "content/show_build.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iomanip>
#include <map>
#include <set>

#include "content/build_folders.h"
#include "content/captions.h"
#include "content/font_raster.h"
#include "content/music.h"
#include "content/povray.h"
#include "content/sha256.h"
#include "content/show_images.h"
#include "content/source_watch.h"
#include "content/text_source.h"
#include "lib/datafile_writer.h"
#include "lib/png_io.h"
#include "lib/rle.h"
#include "lib/voice_data.h"
#include "util/source_file.h"
#include "util/stop_signals.h"

namespace studio {

namespace fs = std::filesystem;

namespace {

// Frames in each scene's animation. The number is part of a frame's cache key and is given to
// POV-Ray as the length of the clock cycle, so changing it renders every scene frame anew.
constexpr int kFrames = 30;
// A quick build divides width and height by this, so it traces about 1/25 of the pixels; image()
// scales the result back to full size.
constexpr int kQuickDivisor = 5;
// Given to POV-Ray as a library path after content/include, so a scene can name a font file
// without its folder.
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu";

// Base names of the .pov files under pictures/. They are also the keys of pictureItem in run, so
// the names in its `pics` table must match these.
const char* const kPictureNames[] = {"title1", "title2", "title3", "loading", "closing"};

// Which scenes alternate two music samples (the show's script fixes this).
int scenePartsWanted(int scene) { return scene == 2 ? 2 : 1; }

struct RenderItem {
    std::string scene, label;
    int width = 0, height = 0;
    std::vector<std::string> options, declares;
    int frame = 0;  // 1..30 for an animation frame, 0 for a still
    std::string cachePath;
    bool cached = false;
    std::optional<RgbImage> decoded;  // the cached image, read when it was looked at
};

// A scene or include file's bytes for the render cache's keys (checked before
// with checkSourceFile).
std::string fileBytes(const std::string& path) {
    std::string text, error;
    readTextFile(path, kMaxSceneFileBytes, text, error);
    return text;
}

// A music chunk slot: the source's name under music/ and the parts the show plays.
struct MusicSlot {
    // `name` and `parts` are set by run and say what the show wants; findMusic fills in the other
    // two or fails.
    std::string name;
    int parts = 1;
    std::string path;  // the .score or .mid found
    MusicSource source;
};

class Builder {
public:
    Builder(const BuildOptions& o, std::ostream& log, BuildSummary& s) : o_(o), log_(log), summary_(s) {}

    bool run(std::string& error);

private:
    std::string src(const std::string& rel) const { return (contentDir_ / rel).string(); }
    bool prepareFolders(std::string& error);
    bool checkSceneSources(std::string& error);
    void lookInCache(RenderItem& it);
    bool stopped(std::string& error) const;
    void warnAboutUnknownFiles();
    bool findMusic(MusicSlot& slot, std::string& error);
    size_t addRender(const std::string& scene, const std::string& label, bool picture, int frame,
                     std::vector<std::string> declares = {}, bool noAntialias = false);
    bool renderAll(std::string& error);
    std::optional<RgbImage> image(size_t item, std::string& error);
    bool write(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error);

    const BuildOptions& o_;
    std::ostream& log_;
    BuildSummary& summary_;
    fs::path contentDir_, outDir_, cacheDir_;
    std::unique_ptr<OutputLock> lock_;
    ScratchFolder work_, staging_;
    std::vector<std::string> written_;  // names in the staging folder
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
    else it.options = {"+A0.1", "+AM2", "+R2"};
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
    it.cachePath = (cacheDir_ / (key.hex() + ".png")).string();
    items_.push_back(std::move(it));
    return items_.size() - 1;
}

bool Builder::renderAll(std::string& error) {
    int parallel = o_.parallel > 0 ? o_.parallel : defaultRenderJobs();
    std::vector<RenderJob> jobs;
    int missingFrames = 0;
    for (auto& it : items_) {
        lookInCache(it);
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
    summary_.renderRuns = int(jobs.size());
    if (jobs.empty()) {
        log_ << "lumorix-studio build: all " << items_.size() << " images are in the render cache\n";
        return true;
    }
    log_ << "lumorix-studio build: rendering " << summary_.rendered << " images (" << summary_.cached << " cached) in "
         << jobs.size() << " POV-Ray runs, " << parallel << " at once\n";
    return runRenders(pov_, jobs, parallel, o_.renderTimeLimitSeconds, log_, error);
}

std::optional<RgbImage> Builder::image(size_t item, std::string& error) {
    RenderItem& it = items_[item];
    std::optional<RgbImage> im = std::move(it.decoded);
    it.decoded.reset();
    if (!im) im = readPngRgb(it.cachePath, error);
    if (!im) return std::nullopt;
    if (im->width != it.width || im->height != it.height) {
        error = it.cachePath + " is not the size rendered; remove the render cache " + cacheDir_.string();
        return std::nullopt;
    }
    if (o_.quick) {
        bool picture = it.frame == 0;
        return scaleNearest(*im, picture ? kPictureWidth : kFrameSide, picture ? kPictureHeight : kFrameSide);
    }
    return im;
}

bool Builder::write(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error) {
    if (stopped(error) || !writeFileAtomically((staging_.path() / name).string(), bytes, error)) return false;
    written_.push_back(name);
    return true;
}

bool Builder::prepareFolders(std::string& error) {
    // Every path absolute: POV-Ray runs in a folder of its own.
    std::error_code ec;
    contentDir_ = fs::absolute(o_.contentDir, ec);
    outDir_ = fs::absolute(o_.outDir, ec);
    cacheDir_ = fs::absolute(o_.cacheDir, ec);
    if (!fs::is_directory(contentDir_, ec)) {
        error = "no content folder " + o_.contentDir;
        if (ec && ec != std::errc::no_such_file_or_directory) error += " (" + ec.message() + ")";
        else error += "; \"lumorix-studio new DIR\" starts a show with one, --content=SRC names another";
        return false;
    }
    for (auto& [dir, what] : {std::pair{cacheDir_, "the render cache"}, std::pair{outDir_, "the output folder"}}) {
        if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
            error = std::string(what) + " " + dir.string() + " is a file, not a folder";
            return false;
        }
        fs::create_directories(dir, ec);
        if (ec) {
            error = "cannot make " + std::string(what) + " " + dir.string() + ": " + ec.message();
            return false;
        }
    }
    // One build at a time into an output folder; each with a work folder of
    // its own under the cache, which several builds may share.
    lock_ = OutputLock::take(outDir_, log_, error);
    return lock_ && work_.make(cacheDir_, "work", error);
}

// The scene files and the include files are sources like any other: regular
// files of a sane size (a FIFO would hold POV-Ray up for ever).
bool Builder::checkSceneSources(std::string& error) {
    std::vector<std::string> rels;
    if (o_.mainDatafile)
        for (auto* p : kPictureNames) rels.push_back(std::string("pictures/") + p + ".pov");
    for (int s : o_.scenes) rels.push_back("scenes/scene" + std::to_string(s) + ".pov");
    for (auto& rel : rels) {
        std::error_code ec;
        if (!fs::exists(src(rel), ec)) {
            error = "missing " + src(rel);
            return false;
        }
        if (!util::checkSourceFile(src(rel), kMaxSceneFileBytes, error)) return false;
    }
    std::error_code ec;
    if (fs::is_directory(src("include"), ec))
        for (auto& e : fs::directory_iterator(src("include"), ec))
            if (!e.is_directory(ec) && !util::checkSourceFile(e.path().string(), kMaxSceneFileBytes, error))
                return false;
    return true;
}

// A cached render is used when it decodes at the size it was rendered; one
// that does not (cut short by a full disk, say) is named and rendered again.
void Builder::lookInCache(RenderItem& it) {
    std::error_code ec;
    it.cached = false;
    it.decoded.reset();
    if (!fs::exists(fs::symlink_status(it.cachePath, ec))) return;
    std::string why;
    auto im = readPngRgb(it.cachePath, why);
    if (im && (im->width != it.width || im->height != it.height)) {
        why = "it is " + std::to_string(im->width) + "x" + std::to_string(im->height) + ", not the " +
              std::to_string(it.width) + "x" + std::to_string(it.height) + " rendered";
        im.reset();
    }
    if (!im) {
        log_ << "lumorix-studio build: warning: the render cache's " << it.cachePath << " does not decode (" << why
             << "); rendering it again\n";
        fs::remove(it.cachePath, ec);
        return;
    }
    it.cached = true;
    it.decoded = std::move(im);
}

// A stop signal came (the build notes them while it runs): the build ends
// here, and what it made so far goes with its folders.
bool Builder::stopped(std::string& error) const {
    int signal = util::StopSignals::received();
    if (!signal) return false;
    error = "stopped by " + util::StopSignals::name(signal);
    return true;
}

// Files under content/ that no part of the build reads are named, so that a
// misspelt or misplaced source does not go unseen.
void Builder::warnAboutUnknownFiles() {
    std::set<std::string> known = {"CMakeLists.txt", "font/font.txt", "texts.txt"};
    for (auto* p : kPictureNames) known.insert(std::string("pictures/") + p + ".pov");
    for (int s = 1; s <= 8; ++s) known.insert("scenes/scene" + std::to_string(s) + ".pov");
    for (auto* m : {"opening", "loading", "closing", "scene1", "scene2", "scene3", "scene4", "scene5", "scene6",
                    "scene7", "scene8"})
        for (auto* ext : {".score", ".mid"}) known.insert(std::string("music/") + m + ext);
    std::string error;
    if (auto style = readFontStyle(src("font/font.txt"), error)) {
        std::error_code ec;
        fs::path rel = fs::relative(style->fontFile, contentDir_, ec);
        if (!ec) known.insert(rel.generic_string());
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(contentDir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory()) continue;
        std::string rel = fs::relative(it->path(), contentDir_).generic_string();
        if (rel.rfind("include/", 0) == 0) continue;  // on POV-Ray's library path: any of them may be used
        if (editorsFile(it->path().filename().string())) continue;
        if (!known.count(rel))
            log_ << "lumorix-studio build: warning: " << (fs::path(o_.contentDir) / rel).string()
                 << " is not a source of the show; it is not used\n";
    }
}

// Finds the one source of a tune, reads it and checks it, so that mistakes in a score show up
// before any rendering. Having both a .score and a .mid is an error, since neither would have a
// claim over the other.
bool Builder::findMusic(MusicSlot& slot, std::string& error) {
    std::string score = src("music/" + slot.name + ".score"), midi = src("music/" + slot.name + ".mid");
    bool haveScore = fs::exists(score), haveMidi = fs::exists(midi);
    if (haveScore && haveMidi) {
        error = "both " + score + " and " + midi + " are there; keep one";
        return false;
    }
    if (!haveScore && !haveMidi) {
        error = "missing " + score + " (or a .mid of that name)";
        return false;
    }
    slot.path = haveScore ? score : midi;
    auto source = readMusicSource(slot.path, slot.parts, error);
    if (!source) return false;
    // run later picks the parts of a tune by index, such as the second part of the opening, so the
    // number must be exact.
    if (source->parts != slot.parts) {
        error = slot.path + ": the show plays " + std::to_string(slot.parts) + " part(s) here, the score has " +
                std::to_string(source->parts);
        return false;
    }
    if (!checkMusicSource(*source, error)) return false;
    slot.source = std::move(*source);
    return true;
}

// The show's peak heap use with these chunks, block by block as the program
// holds them (each block rounded to the heap's 8-byte granule).
struct HeapSizes {
    size_t pictures[11] = {};  // chunk sizes 1..4, 10 (picture chunks)
    size_t opening[2] = {}, loading = 0, closing = 0, driver = 0, texts = 0;
    size_t sceneSamples[9] = {}, sceneLargestFrame[9] = {};
};

// Rounds up to a multiple of 8: 34692 becomes 34696, while 64000 stays as it is.
size_t granule(size_t n) { return (n + 7) / 8 * 8; }

size_t peakHeap(const HeapSizes& h) {
    const size_t picture = granule(64000), palette = granule(768);
    // Held for the whole show: driver, saved palette, font, colours, background, loading music, texts.
    size_t resident = granule(h.driver + 16) + palette + granule(34692) + palette + picture + palette +
                      granule(h.loading) + granule(h.texts);
    // The opening: music A and B, the working palette, a title chunk while it is decoded.
    size_t titleChunk = std::max({granule(h.pictures[1]), granule(h.pictures[2]), granule(h.pictures[3])});
    size_t opening =
        resident + granule(h.opening[0]) + granule(h.opening[1]) + palette + titleChunk + picture + palette;
    // Loading the background needs its chunk beside the resident blocks once.
    size_t start = resident - picture - palette - granule(h.loading) - granule(h.texts) + granule(h.pictures[4]) +
                   picture + palette;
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
    if (!prepareFolders(error)) return false;
    auto pov = findPovray(error);
    if (!pov) return false;
    pov_ = *pov;
    pov_.libraryPaths = {src("include"), kFontDir};
    pov_.workDir = (work_.path() / "renders").string();
    pov_.readFolders = {contentDir_.string(), kFontDir};
    warnAboutUnknownFiles();

    const std::vector<int>& scenes = o_.scenes;
    for (int s : scenes)
        if (s < 1 || s > 8) {
            error = "there are scenes 1 to 8, not " + std::to_string(s);
            return false;
        }

    // Every source is read and checked before anything renders.
    std::vector<MusicSlot> slots;
    if (o_.mainDatafile)
        for (auto& [name, parts] : {std::pair{"opening", 2}, std::pair{"loading", 1}, std::pair{"closing", 1}})
            slots.push_back({name, parts, {}, {}});
    for (int s : scenes) slots.push_back({"scene" + std::to_string(s), scenePartsWanted(s), {}, {}});
    for (auto& slot : slots)
        if (!findMusic(slot, error)) return false;
    std::optional<FontChunks> font;
    std::optional<ShowTexts> texts;
    if (o_.mainDatafile) {
        texts = readShowTexts(src("texts.txt"), (fs::path(o_.contentDir) / "texts.txt").string(), error);
        if (!texts) return false;
        auto fontStyle = readFontStyle(src("font/font.txt"), error);
        if (!fontStyle) return false;
        font = makeFontChunks(*fontStyle, error);
        if (!font) return false;
    }
    if (!checkSceneSources(error)) return false;
    auto soundFont = SoundFontSynth::open(o_.soundFont, error);
    if (!soundFont) return false;

    // Every render depends on all the include files.
    std::vector<std::string> includes;
    if (fs::is_directory(src("include")))
        for (auto& e : fs::directory_iterator(src("include")))
            if (e.is_regular_file()) includes.push_back(e.path().string());
    std::sort(includes.begin(), includes.end());
    for (auto& inc : includes) {
        std::string body = fileBytes(inc);
        includeMaterial_ +=
            "include " + fs::path(inc).filename().string() + " " + std::to_string(body.size()) + "\n" + body;
    }
    std::map<std::string, size_t> pictureItem;
    size_t accentItem = 0;
    if (o_.mainDatafile) {
        for (auto* p : kPictureNames) pictureItem[p] = addRender(std::string("pictures/") + p + ".pov", p, true, 0);
        accentItem = addRender("pictures/title1.pov", "title1 accent", true, 0, {"LxAccent=1"}, true);
    }
    std::map<int, size_t> firstFrameItem;
    for (int s : scenes) {
        firstFrameItem[s] = items_.size();
        for (int f = 1; f <= kFrames; ++f) addRender("scenes/scene" + std::to_string(s) + ".pov", "", false, f);
    }

    // The music plays while POV-Ray renders.
    using Rendered = std::pair<std::optional<std::vector<MusicPart>>, std::string>;
    std::vector<std::future<Rendered>> music;
    auto playAll = std::async(std::launch::async, [&] {
        std::vector<Rendered> out;
        for (auto& slot : slots) {
            std::string why;
            if (stopped(why)) {
                out.push_back({std::nullopt, why});
                break;
            }
            auto parts = renderMusic(slot.source, *soundFont, why);
            out.push_back({std::move(parts), why});
            if (!out.back().first) break;
        }
        return out;
    });
    bool rendered = renderAll(error);
    std::vector<Rendered> played = playAll.get();
    if (!rendered) return false;
    std::map<std::string, std::vector<Chunk>> tunes;
    for (size_t i = 0; i < played.size(); ++i) {
        if (!played[i].first) {
            error = played[i].second;
            return false;
        }
        const MusicSlot& slot = slots[i];
        for (size_t p = 0; p < played[i].first->size(); ++p) {
            const MusicPart& part = (*played[i].first)[p];
            auto chunk = musicChunk(part, slot.source.rateHz, slot.parts == 1, error);
            if (!chunk) {
                error = slot.path + ": " + error;
                return false;
            }
            char line[200];
            std::snprintf(line, sizeof line,
                          "  music %-10s part %zu: %zu bytes (%.2f s%s), %.1f LUFS, peak %.0f %%, %.2f %% limited\n",
                          slot.name.c_str(), p + 1, chunk->size(), double(part.pcm.size()) / slot.source.rateHz,
                          slot.parts == 1 ? ", looped" : "", part.loudnessLufs, 100 * part.peak,
                          100 * part.limitedShare);
            log_ << line;
            tunes[slot.name].push_back(std::move(*chunk));
        }
        log_ << "  music " << std::left << std::setw(10) << slot.name << " "
             << describeMusicNoise(musicNoise(*played[i].first, slot.source.rateHz)) << "\n";
    }

    if (!staging_.make(outDir_, "lumorix-build", error)) return false;
    std::error_code ec;
    HeapSizes heap;
    heap.driver = driverImage().size();
    if (o_.mainDatafile) {
        std::vector<Chunk> chunks(formats::kTextsChunk);
        const std::array<uint8_t, 768>& colours = font->colours;
        chunks[7] = font->glyphs;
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
                style.colours = 223;    // entries 32-254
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
            std::snprintf(line, sizeof line,
                          "  picture %-8s chunk %2d: %5zu bytes, %3d colours, %4.1f%% of pixels below C0h, colour 7 at "
                          "luminance %.2f\n",
                          p.name, p.chunk, info.bytes, info.coloursUsed, 100.0 * double(info.pixelsBelowC0) / 64000.0,
                          info.textLuminance);
            log_ << line;
            heap.pictures[p.chunk] = info.bytes;
            chunks[size_t(p.chunk - 1)] = std::move(*chunk);
        }
        chunks[4] = tunes["opening"][0];
        chunks[5] = tunes["opening"][1];
        chunks[6] = tunes["loading"][0];
        chunks[10] = tunes["closing"][0];
        chunks[formats::kTextsChunk - 1] = textsChunk(*texts);
        heap.opening[0] = chunks[4].size(), heap.opening[1] = chunks[5].size();
        heap.loading = chunks[6].size(), heap.closing = chunks[10].size();
        heap.texts = chunks[formats::kTextsChunk - 1].size();
        auto file = buildDatafile(chunks, error);
        if (!file || !write("lumorix.dat", *file, error)) return false;
        log_ << "  made lumorix.dat: " << chunks.size() << " chunks, " << file->size() << " bytes\n";
        if (!write("CT-VOICE.DRV", driverImage(), error)) return false;
    }

    for (int s : scenes) {
        if (stopped(error)) return false;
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
        std::snprintf(line, sizeof line, "  scene %d: %d colours, frames %zu bytes (largest %zu)\n", s,
                      info.coloursUsed, info.bytes, info.largestChunk);
        log_ << line;
        size_t samples = 0;
        for (auto& t : tunes["scene" + std::to_string(s)]) {
            samples += granule(t.size());
            chunks->push_back(t);
        }
        heap.sceneSamples[s] = samples;
        heap.sceneLargestFrame[s] = granule(info.largestChunk);
        std::string name = "lumorix" + std::to_string(s) + ".dat";
        auto file = buildDatafile(*chunks, error);
        if (!file || !write(name, *file, error)) return false;
        log_ << "  made " << name << ": " << chunks->size() << " chunks, " << file->size() << " bytes\n";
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

    // Everything is made: only now do the datafiles take their places.
    if (stopped(error)) return false;
    for (auto& name : written_) {
        fs::rename(staging_.path() / name, outDir_ / name, ec);
        if (ec) {
            error = "cannot move " + name + " into " + outDir_.string() + ": " + ec.message();
            return false;
        }
    }
    log_ << "  wrote " << written_.size() << " files into " << o_.outDir << "\n";
    return true;
}

}  // namespace

// Counts the CPUs this process may run on, not those of the machine, so a build confined to two
// CPUs starts processes for two. The result is at least 1, also when the query fails.
int availableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// POV-Ray waits on timed sleeps of 10 to 100 ms at its start and between the
// frames of an animation (its front end polls its render threads), some 0.25 s
// a frame: one process keeps its CPU busy only a quarter to a half of the
// time. Three for each CPU keep them busy (on two CPUs a cold build takes 32 s
// with four, 25.6 s with six, 25.0 s with eight).
int defaultRenderJobs() { return 3 * availableCpus(); }

bool buildShow(const BuildOptions& options, std::ostream& log, BuildSummary& summary, std::string& error) {
    summary = {};
    // A stop signal is noted while the build runs: it stops its renders and
    // leaves nothing behind (its folders, the lock).
    util::StopSignals stopSignals(util::StopSignals::Mode::kNote);
    Builder b(options, log, summary);
    return b.run(error);
}

}  // namespace studio

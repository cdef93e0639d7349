/*
 * Runs the program in this process and keeps its frames and sound, so that tests can compare them
 * with what a window or a PNG shows. referenceRun fills a ReferenceRun through a consumer on the
 * session and pictureAt turns a kept frame into an image. enlarge and readPng give the same packed
 * RGB layout, so images compare byte by byte. The remaining helpers build shell lines:
 * childEnvironment goes first in a script, and shell runs a command and gives its status.
 */
#include "window_record_support.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "host/common/options.h"
#include "host/session/run_session.h"
#include "pc/ports_and_modes.h"
#include "pc/vga.h"

namespace window_record_support {

// The view handed over points into buffers it does not own, so they are copied and the view is
// turned to the copies. Pixels are copied only in graphics mode; in text mode view.pixels must not
// be read.
void SavedFrame::assign(const pc::FrameView& f) {
    view = f;
    if (f.mode == pc::videoMode::kGraphics) {
        pixels.assign(f.pixels, f.pixels + 64000);
        view.pixels = pixels.data();
    }
    text.assign(f.text, f.text + 4000);
    view.text = text.data();
    dac.assign(f.dac, f.dac + 768);
    view.dac = dac.data();
}

namespace {

class Collector : public host::RunConsumer {
public:
    explicit Collector(ReferenceRun& run) : run_(run) {}
    bool takesFrames() const override { return true; }
    bool takesAudio() const override { return true; }
    // Keyed by retrace: a second frame at the same retrace replaces the first.
    void frame(const pc::FrameView& f, uint64_t) override { run_.frames[f.retrace].assign(f); }
    void audio(const int16_t* samples, size_t count) override {
        run_.audio.insert(run_.audio.end(), samples, samples + count);
    }

private:
    ReferenceRun& run_;
};

}  // namespace

// An empty key script adds no --keys. Options that do not parse and a session that does not open
// throw with their error text.
ReferenceRun referenceRun(const std::vector<std::string>& args, const std::string& keys) {
    ReferenceRun run;
    std::string error;
    std::vector<std::string> all = args;
    if (!keys.empty()) all.insert(all.end(), {"--keys", keys});
    auto options = host::parseOptions(all, error);
    if (!options) throw std::runtime_error(error);
    auto session = host::RunSession::open(*options, error);
    if (!session) throw std::runtime_error(error);
    Collector collector(run);
    session->addConsumer(&collector);
    pc::ProgramEnd end = session->run();
    // The last frame handed over is the screen as left, one past the last retrace.
    if (!run.frames.empty()) run.lastRetrace = run.frames.rbegin()->first - 1;
    for (auto& [n, f] : run.frames) {
        // The maps' nodes stay put; the views point into them.
        f.view.dac = f.dac.data();
        f.view.text = f.text.data();
        if (f.view.mode == pc::videoMode::kGraphics) f.view.pixels = f.pixels.data();
    }
    run.status = end.status;
    // In a copy of the result the views would still point into the original's buffers.
    return run;
}

host::ScreenImage pictureAt(const ReferenceRun& run, uint64_t retrace) {
    // upper_bound finds the first frame after the retrace, and the one before it was still
    // showing: with frames at 10 and 20, retrace 15 gives 10. The blink below follows the retrace
    // asked for, not the frame's own.
    auto it = run.frames.upper_bound(retrace);
    if (it == run.frames.begin()) throw std::runtime_error("no frame at or before that retrace");
    --it;
    const pc::FrameView& v = it->second.view;
    return host::screenImage(v, v.mode == pc::videoMode::kGraphics || pc::Vga::textBlinkOn(retrace));
}

host::ScreenImage enlarge(const host::ScreenImage& src, int width, int height) {
    host::ScreenImage out;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Widened to 64 bits before multiplying, then rounded down: from 200 rows to 960, row 4
        // takes source row 0 (800 / 960) and row 5 takes row 1 (1000 / 960).
        int sy = int(int64_t(y) * src.height / height);
        for (int x = 0; x < width; ++x) {
            int sx = int(int64_t(x) * src.width / width);
            for (int c = 0; c < 3; ++c)
                out.rgb[(size_t(y) * width + x) * 3 + c] = src.rgb[(size_t(sy) * src.width + sx) * 3 + c];
        }
    }
    return out;
}

bool readPng(const fs::path& path, host::ScreenImage& out) {
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so failures while reading also end
    // in this cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_strip_alpha(png);
    // Must follow the transformations, so that the colour type and depth checked below are those
    // of the converted rows. A greyscale file stays grey and is refused.
    png_read_update_info(png, info);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    bool rgb = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
    out.rgb.assign(size_t(out.width) * out.height * 3, 0);
    std::vector<png_bytep> rows(size_t(out.height));
    for (int y = 0; y < out.height; ++y) rows[size_t(y)] = out.rgb.data() + size_t(y) * out.width * 3;
    if (rgb) png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return rgb;
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // A missing file gives no bytes, just as an empty one does.
    std::vector<uint8_t> bytes(ec ? 0 : size_t(size));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int shell(const std::string& command) {
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string lumorixPath() { return std::string(LUMORIX_BINARY_DIR) + "/src/host/lumorix"; }

std::string lumorixInScratch() { return shellQuoted(lumorixPath()) + " --dir ."; }

bool haveCommand(const std::string& name) { return shell("command -v " + name + " >/dev/null 2>&1") == 0; }

std::string xvfbRun() {
    static std::atomic<int> counter{0};
    // Process 1000 starts at server 2100 and process 1001 at 2107, so neighbours begin seven
    // apart; -a moves on when a number is taken.
    int server = 100 + int((::getpid() * 7 + counter++) % 5000);
    // The authority file in the caller's folder (every caller runs it from its
    // scratch folder): xvfb-run's own temporary folder was now and then not
    // removable at its exit under load, and it then ended with status 5.
    return "xvfb-run -a -n " + std::to_string(server) + " -f .Xauthority -s '-screen 0 1024x768x24 -nolisten tcp'";
}

std::string childEnvironment(const ScratchDir& dir) {
    // Options already in ASAN_OPTIONS are kept, with a colon added only when there are some. Lines
    // after these may override them, as a script choosing its own SDL_AUDIODRIVER does.
    return "unset SDL_VIDEODRIVER\nexport SDL_AUDIODRIVER=dummy\n"
           "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
           "export HOME=" +
           shellQuoted((dir / "home").string()) +
           "\n"
           "unset XDG_CONFIG_HOME XDG_PICTURES_DIR\n";
}

ScratchDir::ScratchDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("lumorix-window-record-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder left by an earlier process with the same id would otherwise bring its old files
    // into the test.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

}  // namespace window_record_support

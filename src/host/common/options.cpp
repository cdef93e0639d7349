#include "host/common/options.h"

#include "host/common/window_keys.h"

#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace host {

namespace {

using Table = util::OptionTable<Options>;
using Entry = Table::Entry;

bool parseUnsigned(const std::string& s, uint32_t max, uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (v > max) return false;
    out = uint32_t(v);
    return true;
}

bool parseHex(const std::string& s, uint32_t max, uint32_t& out) {
    if (s.empty() || s.size() > 6) return false;
    std::string t = s;
    if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) t.pop_back();
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    unsigned long v = std::strtoul(t.c_str(), nullptr, 16);
    if (v > max) return false;
    out = uint32_t(v);
    return true;
}

bool parseSb(const std::string& v, pc::SoundBlasterSettings& sb) {
    if (v == "none") {
        sb.present = false;
        return true;
    }
    std::vector<std::string> parts;
    std::stringstream ss(v);
    for (std::string p; std::getline(ss, p, ',');) parts.push_back(p);
    if (parts.size() < 2 || parts.size() > 3) return false;
    uint32_t port = 0, irqLine = 0;
    if (!parseHex(parts[0], 0xFFF0, port) || !parseUnsigned(parts[1], 15, irqLine)) return false;
    sb.present = true;
    sb.basePort = uint16_t(port);
    sb.irq = uint8_t(irqLine);
    if (parts.size() == 3) {
        auto dot = parts[2].find('.');
        uint32_t major = 0, minor = 0;
        if (dot == std::string::npos || !parseUnsigned(parts[2].substr(0, dot), 255, major) ||
            !parseUnsigned(parts[2].substr(dot + 1), 255, minor))
            return false;
        sb.dspMajor = uint8_t(major);
        sb.dspMinor = uint8_t(minor);
    }
    return true;
}

bool bad(std::string& error, const std::string& option, const std::string& value, const std::string& hint = {}) {
    error = "bad value for " + option + ": " + value + (hint.empty() ? "" : " (" + hint + ")");
    return false;
}

void appendKeys(Options& o, const std::string& items) { o.keys = o.keys.empty() ? items : o.keys + "," + items; }

// An unsigned setting with its range; `field` picks it out of the options.
template <class Field>
Entry number(const char* name, const char* help, const char* group, uint32_t max, Field field, bool rangeInError = true) {
    return Entry{name, "N", help, group,
                 [=](Options& o, const std::string& v, std::string& error) {
                     uint32_t n = 0;
                     if (!parseUnsigned(v, max, n))
                         return bad(error, name, v, rangeInError ? "0 to " + std::to_string(max) : std::string());
                     field(o) = static_cast<std::remove_reference_t<decltype(field(o))>>(n);
                     return true;
                 },
                 [=](const Options& o) { return std::to_string(field(o)); }};
}

const char* cpuName(pc::CpuType c) {
    switch (c) {
        case pc::CpuType::i8086: return "8086";
        case pc::CpuType::i286: return "286";
        case pc::CpuType::i386: break;
    }
    return "386";
}

const char* displayName(pc::Display d) {
    switch (d) {
        case pc::Display::VgaMono: return "mono";
        case pc::Display::Mcga: return "mcga";
        case pc::Display::None: return "none";
        case pc::Display::VgaColour: break;
    }
    return "vga";
}

// The file name's extension in lower case, with its dot ("" when none).
std::string extensionOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string e = path.substr(dot);
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

std::string shortNumber(double x) {
    std::ostringstream s;
    s << x;
    return s.str();
}

Table makeTable() {
    Table t;
    auto flag = [](bool Options::*field) {
        return [field](Options& o, const std::string&, std::string&) {
            o.*field = true;
            return true;
        };
    };
    auto text = [](std::string Options::*field) {
        return [field](Options& o, const std::string& v, std::string&) {
            o.*field = v;
            return true;
        };
    };
    const char* running = "Running";
    t.add({"--headless", "", "no window: virtual time, as fast as the host computes", running, flag(&Options::headless), {}});
    t.add({"--realtime", "", "with --headless: emulated time follows wall time", running, flag(&Options::realtime), {}});
    t.add({"--record", "FILE", "run headless into a video: .mp4, .mov (H.264,\nAAC) or .mkv (lossless FFV1, FLAC)",
           running,
           [](Options& o, const std::string& v, std::string& error) {
               std::string e = extensionOf(v);
               if (e != ".mp4" && e != ".mov" && e != ".mkv")
                   return bad(error, "--record", v, "the recorder writes .mp4, .mov and .mkv files");
               o.recordFile = v;
               return true;
           },
           {}});
    t.add({"--dir", "DIR", "the program's current directory", running,
           [](Options& o, const std::string& v, std::string&) {
               o.machine.directory = v;
               return true;
           },
           [](const Options& o) {
               return o.machine.directory.string();
           }});
    t.add({"--keys", "LIST",
           "key script, comma-separated items:\n"
           "  NAME          typed when the program next waits for a key\n"
           "  text:STRING   each character typed that way\n"
           "  @SECONDS:NAME pressed at that emulated time\n"
           "names: Esc Enter Space Up Down Left Right Backspace Tab\n"
           "KpEnter CtrlBreak, or a single character",
           running,
           [](Options& o, const std::string& v, std::string&) {
               appendKeys(o, v);
               return true;
           },
           {}});
    t.add({"--keys-file", "FILE", "the key script from a file", running,
           [](Options& o, const std::string& v, std::string& error) {
               std::ifstream in(v);
               if (!in) {
                   error = "cannot read key script " + v;
                   return false;
               }
               std::stringstream ss;
               ss << in.rdbuf();
               std::string items = ss.str();
               for (char& c : items)
                   if (c == '\n' || c == '\r') c = ',';
               appendKeys(o, items);
               return true;
           },
           {}});
    t.add({"--max-seconds", "S", "stop the run after S emulated seconds (status 124)", running,
           [](Options& o, const std::string& v, std::string& error) {
               char* end = nullptr;
               errno = 0;
               double s = std::strtod(v.c_str(), &end);
               if (errno || !end || *end || !(s > 0) || s > 1e6) return bad(error, "--max-seconds", v);
               o.maxSeconds = s;
               return true;
           },
           {}});
    auto point = [](RunPoint Options::*field, const char* name) {
        return [field, name](Options& o, const std::string& v, std::string& error) {
            auto p = parseRunPoint(v);
            if (!p) return bad(error, name, v, "SECONDS, M:SS, opening, scene:N or credits");
            o.*field = *p;
            return true;
        };
    };
    t.add({"--start-at", "WHERE",
           "show the run from there on: SECONDS, M:SS,\n"
           "opening, scene:N or credits (what comes before\n"
           "goes by unseen, in virtual time)",
           running, point(&Options::startAt, "--start-at"), {}});
    t.add({"--end-at", "WHERE", "end the run where that point begins (status 0)", running,
           point(&Options::endAt, "--end-at"), {}});
    t.add({"--list-chapters", "", "print where each chapter begins (a virtual run)", running,
           flag(&Options::listChapters), {}});
    const char* output = "Output";
    t.add({"--capture", "DIR", "a PNG of each frame that differs from the one before", output, text(&Options::captureDir), {}});
    t.add({"--frame-log", "FILE", "a line per retrace: number, time in us, mode, hash", output, text(&Options::frameLog), {}});
    t.add({"--wav", "FILE", "the sound card's output as a WAV file", output, text(&Options::wavFile), {}});
    const char* recording = "Recording";
    t.add({"--fps", "N|vga", "frames a second, 1-240, or the VGA's 70.086", recording,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               if (v == "vga" || v == "70.086") {
                   o.fpsNum = 125875;
                   o.fpsDen = 1796;
               } else if (parseUnsigned(v, 240, n) && n >= 1) {
                   o.fpsNum = n;
                   o.fpsDen = 1;
               } else {
                   return bad(error, "--fps", v, "1 to 240, or vga");
               }
               return true;
           },
           [](const Options& o) { return o.fpsDen == 1 ? std::to_string(o.fpsNum) : std::string("vga"); }});
    t.add({"--record-size", "WxH",
           "the picture's size\n"
           "1280x800: pixels of 5:6, shown at 4:3;\n"
           "960x720, 1600x1200 (5x6 of 320x200), 2880x2160:\n"
           "square pixels",
           recording,
           [](Options& o, const std::string& v, std::string& error) {
               for (auto [w, h] : {std::pair{1280, 800}, {960, 720}, {1600, 1200}, {2880, 2160}})
                   if (v == std::to_string(w) + "x" + std::to_string(h)) {
                       o.recordWidth = w;
                       o.recordHeight = h;
                       return true;
                   }
               return bad(error, "--record-size", v, "1280x800, 960x720, 1600x1200 or 2880x2160");
           },
           [](const Options& o) { return std::to_string(o.recordWidth) + "x" + std::to_string(o.recordHeight); }});
    t.add({"--record-quality", "good|fast",
           "the encoding\n"
           "good: x264 veryfast, CRF 18; fast: x264 ultrafast,\n"
           "CRF 24, about 3x as fast, in files 1.5x as large",
           recording,
           [](Options& o, const std::string& v, std::string& error) {
               if (v == "good") o.recordQuality = RecordQuality::Good;
               else if (v == "fast") o.recordQuality = RecordQuality::Fast;
               else return bad(error, "--record-quality", v, "good or fast");
               return true;
           },
           [](const Options& o) { return std::string(o.recordQuality == RecordQuality::Fast ? "fast" : "good"); }});
    const char* machine = "Machine";
    t.add({"--cpu", "8086|286|386", "processor", machine,
           [](Options& o, const std::string& v, std::string& error) {
               if (v == "8086" || v == "8088") o.machine.cpu = pc::CpuType::i8086;
               else if (v == "286") o.machine.cpu = pc::CpuType::i286;
               else if (v == "386" || v == "486") o.machine.cpu = pc::CpuType::i386;
               else return bad(error, "--cpu", v, "8086, 286 or 386");
               return true;
           },
           [](const Options& o) { return std::string(cpuName(o.machine.cpu)); }});
    t.add(number("--conventional-kb", "free conventional memory for the program", machine,
                 pc::Settings::kMaxConventionalKb, [](auto& o) -> auto& { return o.machine.conventionalKb; }));
    t.add(number("--xms-kb", "extended memory in KB, 0: no XMS driver", machine, 65535,
                 [](auto& o) -> auto& { return o.machine.xmsKb; }));
    t.add(number("--xms-handles", "XMS handles", machine, 65535,
                 [](auto& o) -> auto& { return o.machine.xmsHandles; }, false));
    t.add({"--display", "vga|mono|mcga|none", "display adapter", machine,
           [](Options& o, const std::string& v, std::string& error) {
               if (v == "vga") o.machine.display = pc::Display::VgaColour;
               else if (v == "mono") o.machine.display = pc::Display::VgaMono;
               else if (v == "mcga") o.machine.display = pc::Display::Mcga;
               else if (v == "none") o.machine.display = pc::Display::None;
               else return bad(error, "--display", v, "vga, mono, mcga or none");
               return true;
           },
           [](const Options& o) { return std::string(displayName(o.machine.display)); }});
    t.add({"--sb", "PORT,IRQ[,VER]", "Sound Blaster, e.g. 220,7,2.01; or --sb none", machine,
           [](Options& o, const std::string& v, std::string& error) {
               if (!parseSb(v, o.machine.soundBlaster))
                   return bad(error, "--sb", v, "PORT,IRQ[,MAJOR.MINOR] in hex and decimal, or none");
               return true;
           },
           {}});
    t.add({"--vga-bus-mbps", "X", "screen-memory bus speed in MB/s", machine,
           [](Options& o, const std::string& v, std::string& error) {
               char* end = nullptr;
               double x = std::strtod(v.c_str(), &end);
               if (!end || *end || !(x >= 0.01) || x > 100000) return bad(error, "--vga-bus-mbps", v);
               o.machine.vgaBusMBps = x;
               return true;
           },
           [](const Options& o) { return shortNumber(o.machine.vgaBusMBps); }});
    const char* window = "Window";
    t.add({"--scale", "N", "initial window size as a multiple of 320x240", window,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               if (!parseUnsigned(v, 16, n) || n == 0) return bad(error, "--scale", v, "1 to 16");
               o.scale = int(n);
               return true;
           },
           {}});
    t.add({"--integer-scaling", "", "scale by whole multiples only", window, flag(&Options::integerScaling), {}});
    t.add({"--fullscreen", "", "start in fullscreen (Alt+Enter toggles)", window, flag(&Options::fullscreen), {}});
    t.add({"--no-pause-inactive", "", "keep running when the window loses focus", window, flag(&Options::noPauseInactive), {}});
    t.add({"--volume", "PERCENT", "sound of the window and recordings, 0-100", window,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               if (!parseUnsigned(v, 100, n)) return bad(error, "--volume", v, "0 to 100");
               o.volumePercent = int(n);
               return true;
           },
           [](const Options& o) { return std::to_string(o.volumePercent); }});
    const char* other = "Other";
    t.add({"--help", "", "this text", other, flag(&Options::help), {}});
    t.add({"--version", "", "the version and the hosts of this build", other, flag(&Options::version), {}});
    return t;
}

// Seconds with an optional fraction: digits, then at most one '.' and digits.
bool parseSeconds(const std::string& s, double& out) {
    if (s.empty() || s.size() > 12) return false;
    size_t dots = 0;
    for (char c : s) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    if (dots > 1 || s.front() == '.' || s.back() == '.') return false;
    out = std::strtod(s.c_str(), nullptr);
    return true;
}

}  // namespace

std::optional<RunPoint> parseRunPoint(const std::string& text) {
    RunPoint p;
    p.text = text;
    if (text == "opening") {
        p.kind = RunPoint::Kind::Chapter;
        return p;
    }
    if (text == "credits") {
        p.kind = RunPoint::Kind::Credits;
        return p;
    }
    if (text.rfind("scene:", 0) == 0) {
        uint32_t n = 0;
        if (!parseUnsigned(text.substr(6), 255, n) || n == 0) return std::nullopt;
        p.kind = RunPoint::Kind::Chapter;
        p.chapter = int(n);
        return p;
    }
    // SECONDS, M:SS or H:MM:SS; the fields after the first are below 60.
    std::vector<std::string> fields;
    std::stringstream ss(text);
    for (std::string f; std::getline(ss, f, ':');) fields.push_back(f);
    if (fields.empty() || fields.size() > 3 || text.back() == ':') return std::nullopt;
    double seconds = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        std::string whole = f.substr(0, f.find('.'));
        double v = 0;
        if (!parseSeconds(f, v)) return std::nullopt;
        if (i + 1 < fields.size() && whole.size() != f.size()) return std::nullopt;  // a fraction ends it
        if (i > 0 && (whole.size() != 2 || v >= 60)) return std::nullopt;
        seconds = seconds * 60 + v;
    }
    if (seconds > 1e6) return std::nullopt;
    p.kind = RunPoint::Kind::Time;
    p.time = pc::Nanoseconds(std::llround(seconds * 1e9));
    return p;
}

bool wantsDefaultKeys(const Options& o) {
    return !o.recordFile.empty() || o.listChapters || o.startAt.kind != RunPoint::Kind::None;
}

const util::OptionTable<Options>& optionTable() {
    static const Table table = makeTable();
    return table;
}

std::string windowKeysHelp() {
    std::string out;
    for (const WindowKeyHelp& k : windowKeys()) out += util::helpLine(k.keys, k.what, 25);
    return out;
}

std::string usage() {
    return "Usage: lumorix [options]\n"
           "Runs the Lumorix show on a virtual PC, in a window with sound, or headless.\n"
           "Options take their value as --name VALUE or --name=VALUE.\n"
           "\n" +
           optionTable().help() +
           "\n"
           "In the window (Alt and its keys never reach the PC):\n" +
           windowKeysHelp() +
           "@SECONDS:F12 in a key script takes a screenshot.\n"
           "With no key script, --record, --start-at and --list-chapters type Enter at the\n"
           "setup screen.\n"
           "\n"
           "Exit status: the program's own (0 after the show, N after \"Runtime error N\",\n"
           "255 after Ctrl-Break on the setup screen), 64 + the error code after a fatal\n"
           "error (the machine restarts), 125 when the program waits for a key and the key\n"
           "script has none left, 124 when --max-seconds ran out, 2 for a bad option,\n"
           "1 when an output file could not be written; 0 when the window is closed\n"
           "during the show, 130 when a recording is interrupted.\n";
}

std::string versionText() { return "lumorix " LUMORIX_VERSION "\n"; }

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    std::vector<std::string> words = args;
    for (std::string& w : words)
        if (w == "-h") w = "--help";
    if (!optionTable().parseArgs(o, words, nullptr, error)) {
        if (error.rfind("unknown option", 0) == 0 || error.rfind("unexpected argument", 0) == 0) error += " (see --help)";
        return std::nullopt;
    }
    auto items = parseKeyScript(o.keys, error);
    if (!items) return std::nullopt;
    o.keyItems = std::move(*items);
    if (o.startAt.kind == RunPoint::Kind::Time && o.endAt.kind == RunPoint::Kind::Time && o.endAt.time <= o.startAt.time) {
        error = "--end-at " + o.endAt.text + " is not after --start-at " + o.startAt.text;
        return std::nullopt;
    }
    return o;
}

}  // namespace host

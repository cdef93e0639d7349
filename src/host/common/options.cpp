#include "host/common/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/common/key_script.h"

namespace host {

namespace {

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

}  // namespace

std::string usage() {
    return "Usage: lumorix [options]\n"
           "Runs the Lumorix show on a virtual PC, in a window with sound, or headless.\n"
           "\n"
           "Running:\n"
           "  --headless             no window: virtual time, as fast as the host computes\n"
           "  --realtime             with --headless: emulated time follows wall time\n"
           "  --record FILE          run headless into a video file (H.264/AAC in MP4)\n"
           "  --dir DIR              the program's current directory (default: this one)\n"
           "  --keys LIST            key script, comma-separated items:\n"
           "                           NAME          typed when the program next waits for a key\n"
           "                           text:STRING   each character typed that way\n"
           "                           @SECONDS:NAME pressed at that emulated time\n"
           "                         names: Esc Enter Space Up Down Left Right Backspace Tab\n"
           "                         KpEnter CtrlBreak, or a single character\n"
           "  --keys-file FILE       the key script from a file\n"
           "  --max-seconds S        stop the run after S emulated seconds (status 124)\n"
           "Output:\n"
           "  --capture DIR          a PNG of each frame that differs from the one before\n"
           "  --frame-log FILE       a line per retrace: number, time in us, mode, hash\n"
           "  --wav FILE             the sound card's output as a WAV file\n"
           "Machine:\n"
           "  --cpu 8086|286|386     processor (default 386)\n"
           "  --conventional-kb N    free conventional memory for the program (default 560)\n"
           "  --xms-kb N             extended memory in KB, 0: no XMS driver (default 16384)\n"
           "  --xms-handles N        XMS handles (default 32)\n"
           "  --display vga|mono|mcga|none   display adapter (default vga)\n"
           "  --sb PORT,IRQ[,VER]    Sound Blaster, e.g. 220,7,2.01; or --sb none\n"
           "  --vga-bus-mbps X       screen-memory bus speed in MB/s (default 8)\n"
           "Window:\n"
           "  --scale N              initial window size as a multiple of 320x240\n"
           "  --integer-scaling      scale by whole multiples only\n"
           "  --fullscreen           start in fullscreen (Alt+Enter toggles)\n"
           "  --no-pause-inactive    keep running when the window loses focus\n"
           "  In the window: Alt+Enter fullscreen, F12 screenshot (PNG), Pause pauses,\n"
           "  Ctrl+Pause is Ctrl-Break; @SECONDS:F12 in a key script takes a screenshot.\n"
           "Recording: FILE.mp4 (or .mov) is H.264 with AAC; FILE.mkv is lossless FFV1 with FLAC.\n"
           "\n"
           "  --help, --version\n"
           "\n"
           "Exit status: the program's own (0 after the show, N after \"Runtime error N\",\n"
           "255 after Ctrl-Break on the setup screen), 64 + the error code after a fatal\n"
           "error (the machine restarts), 125 when the program waits for a key and the key\n"
           "script has none left, 124 when --max-seconds ran out, 2 for a bad option;\n"
           "0 when the window is closed during the show, 130 when a recording is interrupted.\n";
}

std::string versionText() { return "lumorix " LUMORIX_VERSION "\n"; }

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    o.machine.directory = ".";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        uint32_t n = 0;
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--headless") o.headless = true;
        else if (a == "--realtime") o.realtime = true;
        else if (a == "--integer-scaling") o.integerScaling = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--no-pause-inactive") o.noPauseInactive = true;
        else if (a == "--dir") {
            if (!value(v)) return std::nullopt;
            o.machine.directory = v;
        } else if (a == "--keys") {
            if (!value(v)) return std::nullopt;
            o.keys = o.keys.empty() ? v : o.keys + "," + v;
        } else if (a == "--keys-file") {
            if (!value(v)) return std::nullopt;
            std::ifstream in(v);
            if (!in) {
                error = "cannot read key script " + v;
                return std::nullopt;
            }
            std::stringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            for (char& c : text)
                if (c == '\n' || c == '\r') c = ',';
            o.keys = o.keys.empty() ? text : o.keys + "," + text;
        } else if (a == "--capture") {
            if (!value(o.captureDir)) return std::nullopt;
        } else if (a == "--frame-log") {
            if (!value(o.frameLog)) return std::nullopt;
        } else if (a == "--wav") {
            if (!value(o.wavFile)) return std::nullopt;
        } else if (a == "--record") {
            if (!value(o.recordFile)) return std::nullopt;
        } else if (a == "--max-seconds") {
            if (!value(v)) return std::nullopt;
            char* end = nullptr;
            errno = 0;
            double s = std::strtod(v.c_str(), &end);
            if (errno || !end || *end || !(s > 0) || s > 1e6) {
                error = "bad value for --max-seconds: " + v;
                return std::nullopt;
            }
            o.maxSeconds = s;
        } else if (a == "--cpu") {
            if (!value(v)) return std::nullopt;
            if (v == "8086" || v == "8088") o.machine.cpu = pc::CpuType::i8086;
            else if (v == "286") o.machine.cpu = pc::CpuType::i286;
            else if (v == "386" || v == "486") o.machine.cpu = pc::CpuType::i386;
            else {
                error = "bad value for --cpu: " + v + " (8086, 286 or 386)";
                return std::nullopt;
            }
        } else if (a == "--conventional-kb") {
            if (!value(v)) return std::nullopt;
            if (!parseUnsigned(v, pc::Settings::kMaxConventionalKb, n)) {
                error = "bad value for --conventional-kb: " + v + " (0 to " +
                        std::to_string(pc::Settings::kMaxConventionalKb) + ")";
                return std::nullopt;
            }
            o.machine.conventionalKb = n;
        } else if (a == "--xms-kb") {
            if (!value(v)) return std::nullopt;
            if (!parseUnsigned(v, 65535, n)) {
                error = "bad value for --xms-kb: " + v + " (0 to 65535)";
                return std::nullopt;
            }
            o.machine.xmsKb = n;
        } else if (a == "--xms-handles") {
            if (!value(v)) return std::nullopt;
            if (!parseUnsigned(v, 65535, n)) {
                error = "bad value for --xms-handles: " + v;
                return std::nullopt;
            }
            o.machine.xmsHandles = uint16_t(n);
        } else if (a == "--display") {
            if (!value(v)) return std::nullopt;
            if (v == "vga") o.machine.display = pc::Display::VgaColour;
            else if (v == "mono") o.machine.display = pc::Display::VgaMono;
            else if (v == "mcga") o.machine.display = pc::Display::Mcga;
            else if (v == "none") o.machine.display = pc::Display::None;
            else {
                error = "bad value for --display: " + v + " (vga, mono, mcga or none)";
                return std::nullopt;
            }
        } else if (a == "--sb") {
            if (!value(v)) return std::nullopt;
            if (!parseSb(v, o.machine.soundBlaster)) {
                error = "bad value for --sb: " + v + " (PORT,IRQ[,MAJOR.MINOR] in hex and decimal, or none)";
                return std::nullopt;
            }
        } else if (a == "--vga-bus-mbps") {
            if (!value(v)) return std::nullopt;
            char* end = nullptr;
            double x = std::strtod(v.c_str(), &end);
            if (!end || *end || !(x >= 0.01) || x > 100000) {
                error = "bad value for --vga-bus-mbps: " + v;
                return std::nullopt;
            }
            o.machine.vgaBusMBps = x;
        } else if (a == "--scale") {
            if (!value(v)) return std::nullopt;
            if (!parseUnsigned(v, 16, n) || n == 0) {
                error = "bad value for --scale: " + v + " (1 to 16)";
                return std::nullopt;
            }
            o.scale = int(n);
        } else {
            error = "unknown option " + a + " (see --help)";
            return std::nullopt;
        }
    }
    if (!parseKeyScript(o.keys, error)) return std::nullopt;
    return o;
}

}  // namespace host

#include "host/common/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>

#include "util/parse.h"

namespace host {

namespace {

using Table = util::OptionTable<Options>;
using Entry = Table::Entry;

using util::parseUnsigned;

// The one exception to decimal numbers: --sb's port is hexadecimal, as the
// BLASTER variable and the card's documentation write it (220, 220h).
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
    error = "bad value for " + option + ": " + util::excerpt(value) + (hint.empty() ? "" : " (" + hint + ")");
    return false;
}

// A key script file is small: this much is more than any show needs.
constexpr size_t kMaxKeyScriptBytes = 1 << 20;

// Reads a key script file whole: at most kMaxKeyScriptBytes from a file, a pipe
// or a FIFO; a folder is refused.
bool readKeyScriptFile(const std::string& path, std::string& text, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read key script " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = "cannot read key script " + path + ": a folder, not a file";
        return false;
    }
    text.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read key script " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (text.size() + size_t(n) > kMaxKeyScriptBytes) {
            ::close(fd);
            error = "key script " + path + " is larger than 1 MB";
            return false;
        }
        text.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

void appendKeys(Options& o, const std::string& items) { o.keys = o.keys.empty() ? items : o.keys + "," + items; }

// An unsigned setting with its range; `field` picks it out of the options.
template <class Field>
Entry number(const char* name, const char* help, const char* group, uint32_t max, Field field) {
    return Entry{name, "N", help, group,
                 [=](Options& o, const std::string& v, std::string& error) {
                     uint32_t n = 0;
                     if (!parseUnsigned(v, max, n)) return bad(error, name, v, "0 to " + std::to_string(max));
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
    // What a flag's --no- form does: the field set to `value`.
    auto unflag = [](bool Options::*field, bool value = false) {
        return [field, value](Options& o) { o.*field = value; };
    };
    auto text = [](std::string Options::*field) {
        return [field](Options& o, const std::string& v, std::string&) {
            o.*field = v;
            return true;
        };
    };
    // A file or folder name: never empty (an empty --record would run the window).
    auto file = [](const char* name, std::string Options::*field) {
        return [name, field](Options& o, const std::string& v, std::string& error) {
            if (v.empty()) {
                error = std::string(name) + " needs a name, not an empty word";
                return false;
            }
            o.*field = v;
            return true;
        };
    };
    const char* running = "Running";
    t.add({"--headless", "", "no window: virtual time, as fast as the host computes", running, flag(&Options::headless), {}});
    t.add({"--realtime", "", "with --headless: emulated time follows wall time", running, flag(&Options::realtime), {}});
    t.add({"--record", "FILE", "run headless into a video file (H.264/AAC in MP4)", running, file("--record", &Options::recordFile), {}});
    t.add({"--dir", "DIR",
           "the program's current directory, instead of the installed\n"
           "show with the user's own folder over it",
           running,
           [](Options& o, const std::string& v, std::string& error) {
               if (v.empty()) {
                   error = "--dir needs a name, not an empty word";
                   return false;
               }
               o.machine.directory = v;
               o.dirGiven = true;
               return true;
           },
           {}});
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
    t.add({"--keys-file", "FILE", "the key script from a file (at most 1 MB), an item a line", running,
           [](Options& o, const std::string& v, std::string& error) {
               std::string items;
               if (v.empty()) {
                   error = "--keys-file needs a name, not an empty word";
                   return false;
               }
               if (!readKeyScriptFile(v, items, error)) return false;
               for (char& c : items)
                   if (c == '\n' || c == '\r') c = ',';
               appendKeys(o, items);
               return true;
           },
           {}});
    t.add({"--max-seconds", "S", "stop the run after S emulated seconds (status 124)", running,
           [](Options& o, const std::string& v, std::string& error) {
               double s = 0;
               if (!util::parseDecimal(v, s) || !(s > 0) || s > 1e6)
                   return bad(error, "--max-seconds", v, "more than 0, at most 1000000");
               o.maxSeconds = s;
               return true;
           },
           {}});
    const char* output = "Output";
    t.add({"--capture", "DIR", "a PNG of each frame that differs from the one before", output, file("--capture", &Options::captureDir), {}});
    t.add({"--frame-log", "FILE", "a line per retrace: number, time in us, mode, hash", output, file("--frame-log", &Options::frameLog), {}});
    t.add({"--wav", "FILE", "the sound card's output as a WAV file", output, file("--wav", &Options::wavFile), {}});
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
    t.add({"--cpu-mhz", "X", "processor clock in MHz; 0: the fast machine (no loading time)", machine,
           [](Options& o, const std::string& v, std::string& error) {
               double x = 0;
               if (!util::parseDecimal(v, x) || !(x == 0 || (x >= 1 && x <= 1000)))
                   return bad(error, "--cpu-mhz", v, "0, or 1 to 1000");
               o.machine.cpuMhz = x;
               return true;
           },
           [](const Options& o) {
               return o.machine.cpuMhz ? shortNumber(*o.machine.cpuMhz)
                                       : std::string("386: 33, 286: 12, 8086: 4.77");
           }});
    t.add(number("--disk-kbps", "hard disk transfer rate in KB/s (0: the disk takes no time)", machine, 1000000,
                 [](auto& o) -> auto& { return o.machine.diskKBps; }));
    t.add(number("--conventional-kb", "free conventional memory for the program", machine,
                 pc::Settings::kMaxConventionalKb, [](auto& o) -> auto& { return o.machine.conventionalKb; }));
    t.add(number("--xms-kb", "extended memory in KB, 0: no XMS driver", machine, 65535,
                 [](auto& o) -> auto& { return o.machine.xmsKb; }));
    t.add(number("--xms-handles", "XMS handles", machine, 65535,
                 [](auto& o) -> auto& { return o.machine.xmsHandles; }));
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
    t.add({"--sb", "PORT,IRQ[,VER]", "Sound Blaster: port (hex), IRQ, DSP version, e.g. 220,7,2.01; or none", machine,
           [](Options& o, const std::string& v, std::string& error) {
               if (!parseSb(v, o.machine.soundBlaster))
                   return bad(error, "--sb", v,
                              "PORT,IRQ[,MAJOR.MINOR] or none: the port in hex, 0 to FFF0, the IRQ 0 to 15, the "
                              "version's numbers 0 to 255");
               return true;
           },
           {}});
    t.add({"--vga-bus-mbps", "X", "screen-memory bus speed in MB/s", machine,
           [](Options& o, const std::string& v, std::string& error) {
               double x = 0;
               if (!util::parseDecimal(v, x) || !(x >= 0.01) || x > 100000)
                   return bad(error, "--vga-bus-mbps", v, "0.01 to 100000");
               o.machine.vgaBusMBps = x;
               return true;
           },
           [](const Options& o) { return shortNumber(o.machine.vgaBusMBps); }});
    t.add({"--retrace-snapshots", "", "frames are screen memory at each retrace's start, not as the beam scanned it",
           machine,
           [](Options& o, const std::string&, std::string&) {
               o.machine.beamFrames = false;
               return true;
           },
           {}});
    const char* window = "Window";
    t.add({"--scale", "N", "initial window size as a multiple of 320x240", window,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               if (!parseUnsigned(v, 16, n) || n == 0) return bad(error, "--scale", v, "1 to 16");
               o.scale = int(n);
               return true;
           },
           {}, {}, true});
    t.add({"--integer-scaling", "", "scale by whole multiples only", window, flag(&Options::integerScaling), {},
           unflag(&Options::integerScaling), true});
    t.add({"--fullscreen", "", "start in fullscreen (Alt+Enter toggles)", window, flag(&Options::fullscreen), {},
           unflag(&Options::fullscreen), true});
    t.add({"--pause-inactive", "", "pause when the window loses the focus (the default)", window,
           [](Options& o, const std::string&, std::string&) {
               o.noPauseInactive = false;
               return true;
           },
           {}, unflag(&Options::noPauseInactive, true), true});
    t.add({"--volume", "PERCENT", "the sound's volume, 0 to 100", window,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               if (!parseUnsigned(v, 100, n)) return bad(error, "--volume", v, "0 to 100");
               o.volumePercent = int(n);
               return true;
           },
           [](const Options& o) { return std::to_string(o.volumePercent); }, {}, true});
    t.add({"--screenshot-dir", "DIR", "where F12 saves screenshots (default: the Lumorix folder\n"
           "in the user's pictures folder)", window, text(&Options::screenshotDir), {}});
    t.add({"--raw-screenshots", "", "screenshots as the VGA's 320x200 (text: 720x400), not 4:3", window,
           flag(&Options::rawScreenshots), {}});
    const char* other = "Other";
    t.add({"--help", "", "the options, the window's keys and the exit statuses", other, flag(&Options::help), {}});
    t.add({"--version", "", "the version and the hosts of this build", other, flag(&Options::version), {}});
    // What a URL query (the page's address) may set: no option that names a file
    // or a folder, since whoever writes a link chooses its query.
    for (const char* name : {"--headless", "--keys", "--max-seconds", "--cpu", "--conventional-kb", "--xms-kb",
                             "--xms-handles", "--display", "--sb", "--vga-bus-mbps", "--integer-scaling"})
        t.at(name).fromQuery = true;
    return t;
}

}  // namespace

const util::OptionTable<Options>& optionTable() {
    static const Table table = makeTable();
    return table;
}

const std::vector<ExitStatus>& exitStatuses() {
    static const std::vector<ExitStatus> list = {
        {"0", "the show ran to its end, or the window was closed during the show"},
        {"N", "the program stopped with \"Runtime error N at ...\""},
        {"64+N", "after fatal error N the program restarted the PC (76: error 12, no XMS driver)"},
        {"124", "--max-seconds ran out"},
        {"125", "the program waits for a key and the key script has none left"},
        {"130", "a recording was interrupted (Ctrl-C)"},
        {"255", "Ctrl-Break on the setup screen (or the window closed there)"},
        {"2", "a bad option or value, a bad line in the settings file, no show to play or no user's folder for it"},
        {"1", "an output file (frame log, WAV, capture, recording) could not be written"},
    };
    return list;
}

const std::vector<WindowKey>& windowKeys() {
    static const std::vector<WindowKey> list = {
        {"Alt+Enter", "fullscreen on and off"},
        {"F12", "a screenshot (PNG); @SECONDS:F12 in a key script takes one then"},
        {"Pause", "pauses and goes on (so does losing the focus, unless --no-pause-inactive)"},
        {"Ctrl+Pause", "Ctrl-Break for the program"},
    };
    return list;
}

std::string usage() {
    std::string out = "Usage: lumorix [options]\n"
                      "Runs the Lumorix show on a virtual PC, in a window with sound, or headless.\n"
                      "Options take their value as --name VALUE or --name=VALUE. Numbers are\n"
                      "decimal (12, 0.5); only --sb's port is hexadecimal.\n"
                      "\n" +
                      optionTable().help() +
                      "\n"
                      "In the window:\n";
    for (const WindowKey& k : windowKeys()) out += util::helpLine(k.key, k.action, 14);
    out += "Recording: FILE.mp4 (or .mov) is H.264 with AAC; FILE.mkv is lossless FFV1 with FLAC.\n"
           "Settings: lines NAME = VALUE in $XDG_CONFIG_HOME/lumorix/lumorix.conf set the window's\n"
           "options (man lumorix); the command line wins.\n"
           "\n"
           "Exit status:\n";
    for (const ExitStatus& e : exitStatuses()) out += util::helpLine(e.status, e.meaning, 9);
    return out;
}

std::string versionText() { return "lumorix " LUMORIX_VERSION "\n"; }

namespace {
// What the options' values make together: the key script, parsed.
std::optional<Options> finished(Options o, std::string& error) {
    auto items = parseKeyScript(o.keys, error);
    if (!items) return std::nullopt;
    o.keyItems = std::move(*items);
    return o;
}
}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error, Options start) {
    Options o = std::move(start);
    std::vector<std::string> words = args;
    for (std::string& w : words)
        if (w == "-h") w = "--help";
    if (!optionTable().parseArgs(o, words, nullptr, error)) {
        if (error.rfind("unknown option", 0) == 0 || error.rfind("unexpected argument", 0) == 0) error += " (see --help)";
        return std::nullopt;
    }
    return finished(std::move(o), error);
}

std::optional<Options> parseQuery(const std::vector<std::pair<std::string, std::string>>& pairs, std::string& error) {
    Options o;
    if (!optionTable().parseQuery(o, pairs, error)) return std::nullopt;
    return finished(std::move(o), error);
}

}  // namespace host

/*
 * Builds the one table of options and uses it to turn a command line or a page's query into an
 * Options value. makeTable gives each option a setter that checks its word and stores it; a
 * refusal travels back as false, with the reason in the caller's error string. Once the words are
 * read, finished parses the collected key script and checks the rules that span several options,
 * which no single setter can see because the words come in any order. recordFormat then settles
 * what a recording uses where the options left a choice open.
 */
#include "host/common/options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <type_traits>

#include "util/parse.h"
#include "util/source_file.h"

namespace host {

namespace {

using Table = util::OptionTable<Options>;
using Entry = Table::Entry;

using util::parseUnsigned;

// The one exception to decimal numbers: --sb's port is hexadecimal, as the
// BLASTER variable and the card's documentation write it (220, 220h).
bool parseHex(const std::string& s, uint32_t max, uint32_t& out) {
    // Six characters are enough for FFF0h and keep the number far below what strtoul can hold.
    if (s.empty() || s.size() > 6) return false;
    std::string t = s;
    // The h goes only when something stands before it, so a lone h stays and fails the digit
    // check. 220h becomes 220, which is 544 in decimal.
    if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) t.pop_back();
    // strtoul itself would accept leading blanks, a sign or 0x; this check leaves it nothing but
    // hex digits.
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    unsigned long v = std::strtoul(t.c_str(), nullptr, 16);
    if (v > max) return false;
    out = uint32_t(v);
    return true;
}

bool parseSb(const std::string& v, pc::SoundBlasterSettings& sb) {
    // Only the presence changes here; port, IRQ and version keep the values they had.
    if (v == "none") {
        sb.present = false;
        return true;
    }
    std::vector<std::string> parts;
    std::stringstream ss(v);
    // For 220,7,2.01 the parts are 220, 7 and 2.01: port 220h, IRQ 7, and a version split at its
    // dot into 2 and 01.
    for (std::string p; std::getline(ss, p, ',');) parts.push_back(p);
    if (parts.size() < 2 || parts.size() > 3) return false;
    uint32_t port = 0, irqLine = 0;
    if (!parseHex(parts[0], 0xFFF0, port) || !parseUnsigned(parts[1], 15, irqLine)) return false;
    sb.present = true;
    sb.basePort = uint16_t(port);
    sb.irq = uint8_t(irqLine);
    // Without a third part the DSP version stays as it was.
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

// The result is false in every case, so that a setter can refuse a value and fill in the message
// with a single return statement. The value goes through util::excerpt before it is quoted.
bool bad(std::string& error, const std::string& option, const std::string& value, const std::string& hint = {}) {
    error = "bad value for " + option + ": " + util::excerpt(value) + (hint.empty() ? "" : " (" + hint + ")");
    return false;
}

// A key script file is small: this much is more than any show needs.
constexpr size_t kMaxKeyScriptBytes = 1 << 20;

// Reads a key script file whole: at most kMaxKeyScriptBytes from a file, a pipe
// or a FIFO; a folder is refused.
bool readKeyScriptFile(const std::string& path, std::string& text, std::string& error) {
    if (util::readSourceFile(path, kMaxKeyScriptBytes, text, error, util::Accept::kStreamToo)) return true;
    error = "key script: " + error;
    return false;
}

// Repeated --keys and --keys-file options add up in the order given: Enter followed by Esc makes
// Enter,Esc. The comma is left out for the first, so the script does not begin with an empty item.
void appendKeys(Options& o, const std::string& items) { o.keys = o.keys.empty() ? items : o.keys + "," + items; }

// An unsigned setting with its range; `field` picks it out of the options.
template <class Field>
// clang-format off
Entry number(const char* name, const char* help, const char* group, uint32_t max, Field field) {
    // The lambdas keep name as a bare pointer, so it must be a string that lives as long as the
    // table, as a literal does.
    return Entry{name, "N", help, group,
                 [=](Options& o, const std::string& v, std::string& error) {
                     uint32_t n = 0;
                     if (!parseUnsigned(v, max, n)) return bad(error, name, v, "0 to " + std::to_string(max));
                     // The cast takes the type of the field itself, whatever its width. The caller
                     // must therefore pass a max that fits that type, or a large value would be
                     // cut down without an error.
                     field(o) = static_cast<std::remove_reference_t<decltype(field(o))>>(n);
                     return true;
                 },
                 [=](const Options& o) { return std::to_string(field(o)); }};
}
// clang-format on

const char* cpuName(pc::CpuType c) {
    // There is no default case, so a compiler can warn when a processor is added to the enum and
    // not here. The 386 leaves the switch to reach the return below, which also gives every path a
    // result.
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
    // A dot before the last slash belongs to a folder: shows.d/take has no extension, while
    // shows.d/take.MP4 gives .mp4.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string e = path.substr(dot);
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

std::string shortNumber(double x) {
    std::ostringstream s;
    // The stream's default format keeps six significant digits and drops trailing zeros: 4.77
    // stays 4.77 and 33.0 becomes 33.
    s << x;
    return s.str();
}

// clang-format off
Table makeTable() {
    Table t;
    // The helpers from here on capture a pointer to a member, not an Options object. The table
    // thus holds no settings of its own, and one table can serve every parse.
    auto flag = [](bool Options::*field) {
        return [field](Options& o, const std::string&, std::string&) {
            o.*field = true;
            return true;
        };
    };
    // What a flag's --no- form does: the field set to `value`.
    auto unflag = [](bool Options::*field, bool value = false) {
        // The default of false suits a flag whose field has the same sense as its name.
        // --pause-inactive passes true, because its field holds the opposite.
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
        // name is captured as a pointer here too, so callers pass literals.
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
    // An entry lists the option's name, the placeholder for its value (empty for a flag), the help
    // text, the group, and the setter. After these come an optional function that words the value
    // an Options holds and, for some flags, what the --no- form does.
    t.add({"--headless", "", "no window: virtual time, as fast as the host computes", running, flag(&Options::headless), {}});
    t.add({"--realtime", "", "with --headless: emulated time follows wall time", running, flag(&Options::realtime), {}});
    t.add({"--record", "FILE", "run headless into a video: .mp4, .mov (H.264,\nAAC) or .mkv (lossless FFV1, FLAC)",
           running,
           [](Options& o, const std::string& v, std::string& error) {
               if (v.empty()) {
                   error = "--record needs a name, not an empty word";
                   return false;
               }
               // Checking the extension while parsing stops a wrong name before any run begins.
               // recordFormat uses the same lower-case extension to choose between lossless and
               // the rest, so take.MKV counts as .mkv in both places.
               std::string e = extensionOf(v);
               if (e != ".mp4" && e != ".mov" && e != ".mkv")
                   return bad(error, "--record", v, "the recorder writes .mp4, .mov and .mkv files");
               o.recordFile = v;
               return true;
           },
           {}});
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
               // The path alone cannot tell a folder the user chose from one set in another way,
               // so the choice is noted separately.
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
               // The items are only collected here. finished parses them after the last option, so
               // a mistake in a key name is reported then and not by this setter.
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
               // Each line end becomes the comma that parseKeyScript splits at. A CR LF pair makes
               // two commas with an empty item between them, which the parser skips, as it does
               // blank lines and the end of the last line. A comma inside a line still separates
               // items.
               for (char& c : items)
                   if (c == '\n' || c == '\r') c = ',';
               appendKeys(o, items);
               return true;
           },
           {}});
    t.add({"--max-seconds", "S", "stop the run after S emulated seconds (status 124)", running,
           [](Options& o, const std::string& v, std::string& error) {
               double s = 0;
               // Zero is refused along with values over the limit. The form !(s > 0) would also
               // turn down a NaN, which s <= 0 lets through.
               if (!util::parseDecimal(v, s) || !(s > 0) || s > 1e6)
                   return bad(error, "--max-seconds", v, "more than 0, at most 1000000");
               o.maxSeconds = s;
               return true;
           },
           {}});
    auto point = [](RunPoint Options::*field, const char* name) {
        // One setter serves --start-at, --end-at and --poster-at; the name is carried along only
        // for the error message. Whether the end lies after the start is left to finished, since
        // either option may come first.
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
    // The combinations the help text rules out are refused in finished, when all the options are
    // known.
    t.add({"--loop", "",
           "play the part shown again and again, each pass\n"
           "reading the datafiles afresh: --start-at's chapter\n"
           "(or the one its time is in) to its end, or to\n"
           "--end-at; without --start-at the show from its\n"
           "opening. The window loops until closed, headless\n"
           "needs --passes; not with --record or --capture",
           running, flag(&Options::loop), {}});
    t.add({"--passes", "N", "with --loop: end the run after N passes", running,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               // Zero is refused because finished reads a passes value of 0 as the option not
               // being given.
               if (!parseUnsigned(v, 1000000, n) || n == 0) return bad(error, "--passes", v, "1 to 1000000");
               o.passes = n;
               return true;
           },
           {}});
    t.add({"--list-chapters", "", "print where each chapter begins (a virtual run)", running,
           flag(&Options::listChapters), {}});
    const char* output = "Output";
    t.add({"--capture", "DIR", "a PNG of each frame that differs from the one before;\nDIR's earlier captures are removed first, a DIR\nholding other files is refused", output, file("--capture", &Options::captureDir), {}});
    t.add({"--frame-log", "FILE", "a line per retrace: number, time in us, mode, hash", output, file("--frame-log", &Options::frameLog), {}});
    t.add({"--wav", "FILE", "the sound card's output as a WAV file", output, file("--wav", &Options::wavFile), {}});
    t.add({"--trace", "CATEGORIES FILE",
           "a line for each event of those kinds in FILE: any of\n"
           "ports, interrupts, dos, xms, driver, events (comma-separated),\n"
           "or all",
           output,
           [](Options& o, const std::string& v, std::string& error) {
               // The command line's two words, joined by parseOptions.
               size_t split = v.find('\0');
               // parseOptions joins the two words only when both are there. No NUL in the value
               // means that the file name was missing, or that the value did not come through that
               // joining.
               if (split == std::string::npos) {
                   error = "--trace needs two words: the categories and the file";
                   return false;
               }
               std::string unknown;
               // The view covers the part before the NUL: for ports,dos and run.log joined, the
               // categories are ports,dos and the file, one character past the split, is run.log.
               if (!pc::parseTraceCategories(std::string_view(v).substr(0, split), o.traceMask, unknown))
                   return bad(error, "--trace", unknown, "ports, interrupts, dos, xms, driver, events or all");
               o.traceFile = v.substr(split + 1);
               // The second word can be present and still be empty, which the search for the NUL
               // does not notice.
               if (o.traceFile.empty()) {
                   error = "--trace needs a file name, not an empty word";
                   return false;
               }
               return true;
           },
           {}});
    const char* recording = "Recording";
    t.add({"--fps", "N|vga", "frames a second, 1-240, or vga (70.086)", recording,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               // 70.086 is compared as text, and both spellings store the same fraction from the
               // two constants, so no rounded decimal gets into the frame timing.
               if (v == "vga" || v == "70.086") {
                   o.fpsNum = kVgaFpsNum;
                   o.fpsDen = kVgaFpsDen;
               } else if (parseUnsigned(v, 240, n) && n >= 1) {
                   // A whole rate has 1 as its denominator, which is how the display function
                   // below tells it from the VGA's rate.
                   o.fpsNum = n;
                   o.fpsDen = 1;
               } else {
                   return bad(error, "--fps", v, "1 to 240, or vga");
               }
               return true;
           },
           [](const Options& o) {
               // A numerator of 0 means that --fps was not given, so the text names both defaults
               // that recordFormat can choose: 60, or the VGA's rate for .mkv.
               return o.fpsNum == 0    ? std::string("60; .mkv: vga")
                      : o.fpsDen == 1 ? std::to_string(o.fpsNum)
                                      : std::string("vga");
           }});
    t.add({"--record-size", "WxH",
           [] {
               // This lambda is called on the spot, so the help text is put together once, while
               // the table is being built. Taking the lines from recordSizes keeps the help, the
               // check below and recordFormat to the same list.
               std::string help = "the picture's size";
               for (const RecordSize& r : recordSizes())
                   help += "\n" + std::to_string(r.width) + "x" + std::to_string(r.height) + ": " + r.what;
               return help;
           }(),
           recording,
           [](Options& o, const std::string& v, std::string& error) {
               std::string sizes;
               for (const RecordSize& r : recordSizes()) {
                   std::string name = std::to_string(r.width) + "x" + std::to_string(r.height);
                   // The word has to match a listed size exactly: 960x720 passes, while 960X720 or
                   // 0960x720 does not.
                   if (v == name) {
                       o.recordWidth = r.width;
                       o.recordHeight = r.height;
                       return true;
                   }
                   // The names passed over on the way are gathered for the error message, so when
                   // the loop ends without a match it has listed every size.
                   sizes += (sizes.empty() ? "" : ", ") + name;
               }
               return bad(error, "--record-size", v, sizes);
           },
           [](const Options& o) {
               // The setter writes width and height together, so a width of 0 is enough to show
               // that no size was given.
               return o.recordWidth ? std::to_string(o.recordWidth) + "x" + std::to_string(o.recordHeight)
                                    : std::string("1440x1080; .mkv: 1280x800");
           }});
    t.add({"--record-quality", "good|fast",
           "the encoding\n"
           "good: x264 veryfast, CRF 18; fast: x264 ultrafast,\n"
           "CRF 24, 3 to 4.5x as fast, in files 1.5x as large",
           recording,
           [](Options& o, const std::string& v, std::string& error) {
               if (v == "good") o.recordQuality = RecordQuality::Good;
               else if (v == "fast") o.recordQuality = RecordQuality::Fast;
               else return bad(error, "--record-quality", v, "good or fast");
               return true;
           },
           [](const Options& o) { return std::string(o.recordQuality == RecordQuality::Fast ? "fast" : "good"); }});
    t.add({"--loudness", "LUFS|off",
           "the sound's loudness (EBU R128)\n"
           "its true peak kept at -1 dBTP or under;\n"
           "off: the card's level, at --volume",
           recording,
           [](Options& o, const std::string& v, std::string& error) {
               double lufs = 0;
               // This tells off from no option at all: both leave loudnessLufs empty, but only off
               // sets the flag. recordFormat relies on the difference, since a lossy recording
               // without the option gets the default loudness.
               o.loudnessGiven = true;
               if (v == "off") {
                   o.loudnessLufs.reset();
                   return true;
               }
               // A loudness is negative: -14, -23.5.
               if (v.size() < 2 || v[0] != '-' || !util::parseDecimal(v.substr(1), lufs) || lufs < 5 || lufs > 70)
                   return bad(error, "--loudness", v, "-70 to -5 LUFS, or off");
               // The sign was taken off before parsing, so the limits above are compared with the
               // size alone. For -23.5 the parser sees 23.5, which lies between 5 and 70, and
               // -23.5 is stored.
               o.loudnessLufs = -lufs;
               return true;
           },
           [](const Options& o) {
               if (!o.loudnessGiven) return std::string("-14; .mkv: off");
               return o.loudnessLufs ? shortNumber(*o.loudnessLufs) : std::string("off");
           }});
    t.add({"--chapters-text", "FILE",
           "with --record: the chapters as lines \"0:00 Opening\",\n"
           "as a video site reads them from a description",
           recording, file("--chapters-text", &Options::chaptersText), {}});
    t.add({"--poster", "FILE", "with --record: a PNG of one moment at the recording's size", recording,
           file("--poster", &Options::posterFile), {}});
    t.add({"--poster-at", "WHERE", "the poster's moment, as --start-at", recording,
           point(&Options::posterAt, "--poster-at"), [](const Options&) { return std::string("6 s into scene 1"); }});
    const char* machine = "Machine";
    t.add({"--cpu", "8086|286|386", "processor", machine,
           [](Options& o, const std::string& v, std::string& error) {
               // 8088 and 486 are accepted as other words for 8086 and 386; cpuName later shows
               // the stored type, so 486 reads back as 386.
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
               // Zero is a setting of its own, the fast machine, and nothing between it and 1 is
               // taken: 0.5 is refused, 4.77 passes.
               if (!util::parseDecimal(v, x) || !(x == 0 || (x >= 1 && x <= 1000)))
                   return bad(error, "--cpu-mhz", v, "0, or 1 to 1000");
               o.machine.cpuMhz = x;
               return true;
           },
           [](const Options& o) {
               // The test is whether a clock was set, not whether it is nonzero. A given 0
               // therefore shows as 0, and the defaults by processor appear only when the option
               // was left out.
               return o.machine.cpuMhz ? shortNumber(*o.machine.cpuMhz)
                                       : std::string("386: 33, 286: 12, 8086: 4.77");
           }});
    // The accessor is generic because number calls it with a writable Options to store and with a
    // const one to show the value. The auto& result keeps it a reference, so the assignment
    // reaches the field and not a copy.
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
               // parseSb reports only success or failure, so the message has to state the whole
               // form and every range at once.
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
               // The field has the opposite sense of the option: giving it turns beam frames off,
               // and the --no- form turns them on again.
               o.machine.beamFrames = false;
               return true;
           },
           {}, [](Options& o) { o.machine.beamFrames = true; }});
    const char* window = "Window";
    t.add({"--scale", "N", "initial window size as a multiple of 320x240", window,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               if (!parseUnsigned(v, 16, n) || n == 0) return bad(error, "--scale", v, "1 to 16");
               o.scale = int(n);
               return true;
           },
           {}});
    t.add({"--integer-scaling", "", "scale by whole multiples only", window, flag(&Options::integerScaling), {},
           unflag(&Options::integerScaling)});
    t.add({"--fullscreen", "", "start in fullscreen (Alt+Enter toggles)", window, flag(&Options::fullscreen), {},
           unflag(&Options::fullscreen)});
    t.add({"--pause-inactive", "", "pause when the window loses the focus (the default)", window,
           [](Options& o, const std::string&, std::string&) {
               // The field says not to pause, so this option clears it and the --no- form sets it.
               // That lets the command line restore the pause after a start value has turned it
               // off.
               o.noPauseInactive = false;
               return true;
           },
           {}, unflag(&Options::noPauseInactive, true)});
    t.add({"--volume", "PERCENT", "volume of the window, page and recordings, 0 to 100", window,
           [](Options& o, const std::string& v, std::string& error) {
               uint32_t n = 0;
               if (!parseUnsigned(v, 100, n)) return bad(error, "--volume", v, "0 to 100");
               o.volumePercent = int(n);
               return true;
           },
           [](const Options& o) { return std::to_string(o.volumePercent); }});
    t.add({"--screenshot-dir", "DIR", "where F12 saves screenshots (default: the Lumorix folder\n"
           "in the user's pictures folder)", window, text(&Options::screenshotDir), {}});
    // In a settings file a folder is a full path or one in the user's home
    // (~/...), never one that depends on where lumorix is started.
    t.at("--screenshot-dir").setFromFile = [](Options& o, const std::string& v, std::string& error) {
        const char* home = std::getenv("HOME");
        // The ~ is replaced only when HOME is a full path itself. With HOME as /home/user, ~/shots
        // becomes /home/user/shots, since substr(1) keeps the slash. With HOME unset or relative
        // the word goes on to the next check, which refuses it for not beginning with a slash.
        if (v.rfind("~/", 0) == 0 && home && home[0] == '/') {
            o.screenshotDir = std::string(home) + v.substr(1);
            return true;
        }
        if (v.empty() || v[0] != '/') return bad(error, "screenshot-dir", v, "a full path, or ~/ and a path in the home folder");
        o.screenshotDir = v;
        return true;
    };
    // The --no- forms of the window flags matter when parsing starts from values already set:
    // without one, a flag switched on earlier could not be switched off on the command line.
    t.add({"--raw-screenshots", "", "screenshots as the VGA's 320x200 (text: 720x400), not 4:3", window,
           flag(&Options::rawScreenshots), {}, unflag(&Options::rawScreenshots)});
    const char* other = "Other";
    t.add({"--help", "", "the options, the window's keys and the exit statuses", other, flag(&Options::help), {}});
    t.add({"--version", "", "the version and the hosts of this build", other, flag(&Options::version), {}});
    // What a settings file may give: what a viewer sets once, for the window,
    // recordings and the machine. No option that names a file to write: the
    // screenshot folder alone, which the user wrote there.
    for (const char* name : {"--scale", "--integer-scaling", "--fullscreen", "--pause-inactive", "--volume",
                             "--screenshot-dir", "--raw-screenshots", "--fps", "--record-size", "--record-quality",
                             "--loudness", "--cpu", "--cpu-mhz", "--disk-kbps", "--conventional-kb", "--xms-kb",
                             "--xms-handles", "--display", "--sb", "--vga-bus-mbps", "--retrace-snapshots"})
        t.at(name).inSettingsFile = true;
    // What a URL query (the page's address) may set: no option that names a file
    // or a folder, since whoever writes a link chooses its query.
    for (const char* name : {"--headless", "--keys", "--max-seconds", "--cpu", "--conventional-kb", "--xms-kb",
                             "--xms-handles", "--display", "--sb", "--vga-bus-mbps", "--integer-scaling", "--start-at",
                             "--end-at", "--volume"})
        t.at(name).fromQuery = true;
    // The two loops above mark entries by name, so an option has to be added before its name can
    // stand in either list. An option in neither list has no mark set here, which leaves a new one
    // to the command line until someone decides otherwise.
    return t;
}
// clang-format on

// Seconds with an optional fraction: digits, then at most one '.' and digits.
bool parseSeconds(const std::string& s, double& out) {
    // The length limit keeps the number small enough for the arithmetic in parseRunPoint; the
    // limit on the whole time is checked there.
    if (s.empty() || s.size() > 12) return false;
    size_t dots = 0;
    for (char c : s) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    // Both sides of the dot need a digit: 0.5 passes, while .5 and 5. are refused. Together with
    // the loop above this keeps signs, exponents and words such as inf away from strtod. The empty
    // string has been turned down already, so front and back are valid.
    if (dots > 1 || s.front() == '.' || s.back() == '.') return false;
    out = std::strtod(s.c_str(), nullptr);
    return true;
}

}  // namespace

std::optional<RunPoint> parseRunPoint(const std::string& text) {
    RunPoint p;
    // The words as typed are kept for messages, so that finished can quote 1:30 and not a count of
    // nanoseconds.
    p.text = text;
    // The fixed words are tried first, then scene:N, and whatever is left has to be a time. A
    // misspelt word therefore fails as a time when its letters reach parseSeconds.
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
        // Scenes count from 1, so scene:0 is refused; the opening has its own word.
        if (!parseUnsigned(text.substr(6), 255, n) || n == 0) return std::nullopt;
        p.kind = RunPoint::Kind::Chapter;
        p.chapter = int(n);
        return p;
    }
    // SECONDS, M:SS or H:MM:SS; the fields after the first are below 60.
    std::vector<std::string> fields;
    std::stringstream ss(text);
    for (std::string f; std::getline(ss, f, ':');) fields.push_back(f);
    // getline gives no field after a final colon, so 1: would look the same as 1 without the last
    // test. The test for no fields stands first because an empty text has no last character to
    // look at.
    if (fields.empty() || fields.size() > 3 || text.back() == ':') return std::nullopt;
    double seconds = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        // Without a dot, find returns npos and substr takes the whole field, so the two sizes
        // differ only when there is a fraction.
        std::string whole = f.substr(0, f.find('.'));
        double v = 0;
        if (!parseSeconds(f, v)) return std::nullopt;
        if (i + 1 < fields.size() && whole.size() != f.size()) return std::nullopt;  // a fraction ends it
        // Later fields need two digits before any fraction: 1:05 passes, 1:5 and 1:60 do not. The
        // first field has no such limit, so 90:00 is a valid 5400 seconds.
        if (i > 0 && (whole.size() != 2 || v >= 60)) return std::nullopt;
        // Each further field moves the sum up by a factor of 60. For 1:02:03.5 it goes 1, then 62,
        // then 3723.5 seconds.
        seconds = seconds * 60 + v;
    }
    // A million seconds is 10 to the 15th nanoseconds, well inside the 64 bits that llround
    // returns.
    if (seconds > 1e6) return std::nullopt;
    p.kind = RunPoint::Kind::Time;
    p.time = pc::Nanoseconds(std::llround(seconds * 1e9));
    return p;
}

// The first entry is also recordFormat's starting value, and the order is the one in which the
// help and the error message list the sizes. The list is built on the first call and never
// changes, so references to its entries stay valid.
const std::vector<RecordSize>& recordSizes() {
    // clang-format off
    static const std::vector<RecordSize> sizes = {
        {1440, 1080, 1440, true, false, "4:3, square pixels (video sites)"},
        {1920, 1080, 1440, true, false, "the 4:3 picture in the middle of 16:9"},
        {2880, 2160, 2880, true, false, "4:3, square pixels (4K)"},
        {3840, 2160, 2880, true, false, "4:3 in the middle of 16:9 (4K)"},
        {1280, 800, 1280, false, false, "mode 13h 4 times, pixels of 5:6,\nshown at 4:3 (archives)"},
        {960, 720, 960, true, true, "4:3, square pixels, rows mixed"},
        {1600, 1200, 1600, true, false, "4:3, square pixels (5x6 of 320x200)"},
    };
    // clang-format on
    return sizes;
}

// A value the user gave wins over the default of the file's kind: 1440x1080 at 60 frames a second
// for .mp4 and .mov, 1280x800 at the VGA's rate for .mkv.
RecordFormat recordFormat(const Options& o) {
    RecordFormat f;
    const std::string e = extensionOf(o.recordFile);
    f.lossless = e == ".mkv";
    const int width = o.recordWidth ? o.recordWidth : f.lossless ? 1280 : 1440;
    // The height also depends on recordWidth, so that a size is taken whole: either both numbers
    // are the user's or both are the default's.
    const int height = o.recordWidth ? o.recordHeight : f.lossless ? 800 : 1080;
    // The first size stands if the loop finds no match. Both default sizes therefore have to stay
    // in recordSizes, or a recording without --record-size would silently take the first entry in
    // their place.
    f.size = recordSizes().front();
    for (const RecordSize& r : recordSizes())
        if (r.width == width && r.height == height) f.size = r;
    // The numerator decides for both numbers, so a given rate is never paired with a default
    // denominator.
    if (o.fpsNum) {
        f.fpsNum = o.fpsNum;
        f.fpsDen = o.fpsDen;
    } else if (f.lossless) {
        f.fpsNum = kVgaFpsNum;
        f.fpsDen = kVgaFpsDen;
    } else {
        f.fpsNum = 60;
    }
    // The card plays at the file's rate, so that its sound is made once, not
    // made and then resampled; an archive keeps the card's own output.
    f.audioRateHz = f.lossless ? pc::Settings{}.audioRateHz : 48000;
    f.channels = f.lossless ? 1 : 2;
    // With --loudness off this copies an empty optional, which keeps the loudness default from
    // applying to a lossy file. The default below is used only when the option was not given at
    // all.
    if (o.loudnessGiven) f.loudnessLufs = o.loudnessLufs;
    else if (!f.lossless) f.loudnessLufs = kSiteLoudnessLufs;
    return f;
}

bool wantsDefaultKeys(const Options& o) {
    // A loop counts by itself only with --headless; in a window it takes --start-at to make this
    // true. The keys the user gave are not looked at here, so a caller that wants a given script
    // to win must check for it.
    return !o.recordFile.empty() || o.listChapters || o.startAt.kind != RunPoint::Kind::None || (o.loop && o.headless);
}

const util::OptionTable<Options>& optionTable() {
    // A static inside the function is built on the first call, and only once even if threads race
    // for it. All callers share this table, which is const, so parsing changes the Options and not
    // the entries.
    static const Table table = makeTable();
    return table;
}

// These texts describe the statuses and do not set them, so they have to be kept in step with the
// code that ends the run. The signal entries follow the shell's custom of 128 plus the signal
// number: SIGINT is 2, giving 130, and SIGTERM is 15, giving 143.
const std::vector<ExitStatus>& exitStatuses() {
    static const std::vector<ExitStatus> list = {
        {"0", "the show ran to its end (or to --end-at), or the window was closed"},
        {"N", "the program stopped with \"Runtime error N at ...\""},
        {"64+N", "after fatal error N the program restarted the PC (76: error 12, no XMS driver)"},
        {"124", "--max-seconds ran out"},
        {"125", "the program waits for a key and the key script has none left"},
        {"130",
         "stopped by Ctrl-C (SIGINT) at the next retrace: the outputs, a recording\n"
         "too, hold the run up to there, whole (the window closes instead, as its\n"
         "button does: status 0)"},
        {"143", "stopped by SIGTERM, the same way"},
        {"129", "stopped by SIGHUP (the terminal went away), the same way"},
        {"141", "stopped by SIGPIPE (what read its output or messages went away), the same way"},
        {"255", "Ctrl-Break on the setup screen"},
        {"2", "a bad option or value, a bad line in the settings file, no show to play or no user's folder for it"},
        {"1", "an output file (frame log, WAV, capture, recording) could not be written"},
    };
    return list;
}

// The three pieces are joined by the compiler, so LUMORIX_VERSION has to be defined as a string
// literal.
std::string versionText() { return "lumorix " LUMORIX_VERSION "\n"; }

namespace {
// What the options' values make together: the key script, parsed.
std::optional<Options> finished(Options o, std::string& error) {
    // An empty script parses to an empty list, so a run without keys passes here. Otherwise the
    // parser's message is handed on as it stands.
    auto items = parseKeyScript(o.keys, error);
    if (!items) return std::nullopt;
    o.keyItems = std::move(*items);
    // Only two times can be compared before the run, as nothing here knows when a chapter or the
    // credits begin. Equal times are refused too: --start-at 1:30 with --end-at 90 would leave
    // nothing to show.
    if (o.startAt.kind == RunPoint::Kind::Time && o.endAt.kind == RunPoint::Kind::Time &&
        o.endAt.time <= o.startAt.time) {
        error = "--end-at " + o.endAt.text + " is not after --start-at " + o.startAt.text;
        return std::nullopt;
    }
    const std::pair<const char*, bool> ofARecording[] = {{"--chapters-text", !o.chaptersText.empty()},
                                                         {"--poster", !o.posterFile.empty()},
                                                         {"--poster-at", o.posterAt.kind != RunPoint::Kind::None}};
    // The first option found without a recording is the one named, in the order of the list above.
    for (auto [name, given] : ofARecording)
        if (given && o.recordFile.empty()) {
            error = std::string(name) + " goes with --record FILE";
            return std::nullopt;
        }
    if (o.passes && !o.loop) {
        error = "--passes counts the passes of --loop; give --loop too";
        return std::nullopt;
    }
    // With --list-chapters none of these limits on a loop is applied.
    if (o.loop && !o.listChapters) {
        // Each pass replays the run from power-on: its retraces begin again.
        if (!o.recordFile.empty()) error = "--record cannot take a --loop: a recording is one stretch of the run";
        else if (!o.captureDir.empty())
            error = "--capture cannot take a --loop: each pass would write over the frames of the one before";
        else if (o.headless && !o.passes)
            error = "--loop with --headless needs --passes N: in virtual time a loop would never end";
        // The text itself is the sign of a refusal here, so error has to be empty when finished is
        // called; text left from before would refuse a good loop. The checks above write to it
        // only when they return at once.
        if (!error.empty()) return std::nullopt;
    }
    return o;
}
}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error, Options start) {
    // Parsing begins with the values in start, and each option given replaces its own. Keys are
    // the exception: they are added after those start already holds.
    Options o = std::move(start);
    std::vector<std::string> words = args;
    for (std::string& w : words)
        if (w == "-h") w = "--help";
    // --trace takes two words (--trace CATEGORIES FILE, --trace=CATEGORIES FILE);
    // the table takes one, so they are joined here by a NUL, which no word of a
    // command line holds.
    for (size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
        const bool joined = words[i].rfind("--trace=", 0) == 0;
        // The joined form needs one more word after it, the plain form two. With fewer the words
        // are left as they are, and the --trace setter or the table reports what is lacking.
        if ((words[i] != "--trace" && !joined) || i + (joined ? 1 : 2) >= words.size()) continue;
        if (joined) {
            // The NUL is made as a string of length 1, because a literal would end at it and add
            // nothing. The file's own word is then erased, so that the table does not take it for
            // a stray argument.
            words[i] += std::string(1, '\0') + words[i + 1];
            words.erase(words.begin() + std::ptrdiff_t(i) + 1);
        } else {
            // The words --trace, ports and run.log become two: --trace, and a value holding ports,
            // a NUL and run.log.
            words[i + 1] += std::string(1, '\0') + words[i + 2];
            words.erase(words.begin() + std::ptrdiff_t(i) + 2);
            // This steps over the joined value, so that it is not itself examined as an option.
            ++i;
        }
    }
    if (!optionTable().parseArgs(o, words, nullptr, error)) {
        // The hint depends on how the table's messages begin; if their wording changes, these two
        // prefixes have to follow.
        if (error.rfind("unknown option", 0) == 0 || error.rfind("unexpected argument", 0) == 0)
            error += " (see --help)";
        return std::nullopt;
    }
    return finished(std::move(o), error);
}

std::optional<Options> parseQuery(const std::vector<std::pair<std::string, std::string>>& pairs, std::string& error) {
    // A query starts from the built-in defaults, with no start value as parseOptions has. It goes
    // through finished as well, so its key script and its start and end points meet the same
    // checks as a command line's.
    Options o;
    if (!optionTable().parseQuery(o, pairs, error)) return std::nullopt;
    return finished(std::move(o), error);
}

}  // namespace host

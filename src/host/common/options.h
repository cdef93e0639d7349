// The command line of `lumorix`: host options and machine settings, from one
// table (util::OptionTable) that makes both the parser and --help.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/key_script.h"
#include "pc/machine.h"
#include "util/option_table.h"

namespace host {

// A point of a run: a time, or where a chapter begins (the opening, a scene, the
// credits: see RunSession's chapters).
struct RunPoint {
    enum class Kind { None, Time, Chapter, Credits };
    Kind kind = Kind::None;
    pc::Nanoseconds time = 0;  // Time: emulated time since power-on
    int chapter = 0;           // Chapter: 0 the opening, N scene N
    std::string text;          // as given, for messages
};

// TIME (seconds, M:SS or H:MM:SS, with a fraction), opening, scene:N or credits.
std::optional<RunPoint> parseRunPoint(const std::string& text);

// How a recording is encoded (see Recorder).
enum class RecordQuality { Good, Fast };

struct Options {
    bool help = false, version = false;
    bool headless = false;
    bool realtime = false;
    pc::Settings machine;
    bool dirGiven = false;          // --dir: the program's one folder, instead of the
                                    // installed show under the user's own folder
    std::string keys;               // the key script, comma-separated, as given
    std::vector<KeyItem> keyItems;  // the same, parsed
    std::string captureDir;         // PNG of each changed frame
    std::string frameLog;           // one line per retrace
    std::string wavFile;            // the audio the card played
    std::string traceFile;          // the machine's trace (see pc/trace.h)
    uint32_t traceMask = 0;         // its categories
    std::string recordFile;         // a video of the run
    RunPoint startAt, endAt;        // what of the run is shown and written
    bool loop = false;              // from startAt to endAt again and again
    uint32_t passes = 0;            // with loop: passes before the run ends (0: no end)
    bool listChapters = false;
    int volumePercent = 100;  // the window's sound, and a recording's with loudness off
    // Recording: frames a second as a fraction, size (0: the file's default,
    // see recordFormat), encoding, loudness, and what goes with the file.
    int64_t fpsNum = 0, fpsDen = 0;
    int recordWidth = 0, recordHeight = 0;
    RecordQuality recordQuality = RecordQuality::Good;
    bool loudnessGiven = false;          // --loudness; else the file's default
    std::optional<double> loudnessLufs;  // with it: the target, or off
    std::string chaptersText;            // the chapters as a video site's description has them
    std::string posterFile;              // a PNG of one moment, at the recording's size
    RunPoint posterAt;                   // that moment (none: kDefaultPosterSeconds into scene 1)
    // Window options.
    int scale = 0;
    bool integerScaling = false, fullscreen = false, noPauseInactive = false;
    std::string screenshotDir;    // empty: the current folder
    bool rawScreenshots = false;  // 320x200 (720x400), not 4:3
    double maxSeconds = 0;        // emulated seconds after which the run is stopped (0: never)
};

// The VGA's frame rate as a fraction of whole numbers (--fps vga).
inline constexpr int64_t kVgaFpsNum = pc::Vga::kFrameRateNum, kVgaFpsDen = pc::Vga::kFrameRateDen;

// The sizes a recording may have: the frame, the width of the 4:3 picture in
// it (centred, black bars beside it), whether its pixels are square, and
// whether a row on the border of two source rows mixes them (else each output
// row is one source row, nearest).
struct RecordSize {
    int width, height, pictureWidth;
    bool squarePixels, mixedRows;
    const char* what;  // for --help
};
const std::vector<RecordSize>& recordSizes();

// What a recording is, from the options and the file's kind: .mp4 and .mov
// for video sites (1440x1080 at 60 frames a second, AAC at 48 kHz in stereo,
// brought to -14 LUFS), .mkv for archives (1280x800 at the VGA's rate, the
// card's own sound at 44.1 kHz, mono, as it played).
struct RecordFormat {
    bool lossless = false;
    RecordSize size{};
    int64_t fpsNum = 0, fpsDen = 1;
    uint32_t audioRateHz = 0;  // the rate the card plays at for the recording
    int channels = 1;
    std::optional<double> loudnessLufs;
};
RecordFormat recordFormat(const Options& o);

// The poster's moment without --poster-at: this long after scene 1 begins
// (its animation plays, no text over it yet).
inline constexpr double kDefaultPosterSeconds = 6;
// The loudness recordings for video sites are brought to, and the true peak
// they stay under (EBU R128 as the sites apply it).
inline constexpr double kSiteLoudnessLufs = -14, kTruePeakCeilingDbtp = -1;

// Every option of `lumorix`, in the order --help lists them.
const util::OptionTable<Options>& optionTable();

// Parses the command line over `start` (the settings file's options). On a bad
// option or value, returns nothing and sets `error` to a one-line message.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error, Options start = {});
// The same for the settings of a URL query (name without dashes, value): only
// the options the table lets a query set, none that names a file or folder.
std::optional<Options> parseQuery(const std::vector<std::pair<std::string, std::string>>& pairs, std::string& error);

// The exit statuses of `lumorix`, as --help and the manual list them.
struct ExitStatus {
    std::string status, meaning;
};
const std::vector<ExitStatus>& exitStatuses();

// The key script typed when none is given and the run must get past the setup
// screen by itself (a recording, a start past the beginning, the chapter list,
// a loop without a viewer).
inline constexpr const char* kDefaultKeys = "Enter";
// Whether the options ask for a run that needs kDefaultKeys when the key script
// is empty.
bool wantsDefaultKeys(const Options& o);

std::string versionText();

}  // namespace host

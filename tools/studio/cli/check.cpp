// lumorix-studio check FILE
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "content/show_measures.h"
#include "lib/datafile_check.h"
#include "lib/datafile_writer.h"

namespace studio::cli {

namespace {
// What the command line asked for. Both fields concern a single file; cmdCheck refuses them for a
// folder.
struct CheckOptions {
    // An empty role differs from kAny: empty lets cmdCheck work the role out, while kAny given
    // with --role is final and stops it from guessing.
    std::optional<DatafileRole> role;  // nothing: from the file's name or its chunk table
    bool quiet = false;
};
using Entry = CommandTable<CheckOptions>::Entry;

const CommandTable<CheckOptions>& syntax() {
    static const CommandTable<CheckOptions> s(
        "check",
        {.forms = {"FILE", "FOLDER"},
         .description = "Validates a datafile as the show will read it: the signature, the chunk\n"
                        "count and size table, that every chunk is wholly in the file, and each chunk\n"
                        "by its role: picture and frame chunks are decoded, voice chunks are read as\n"
                        "Creative Voice blocks, the font and colour table are measured. Every problem\n"
                        "is reported with its chunk number and file offset.\n"
                        "The roles follow from the file name (lumorix.dat is the main datafile,\n"
                        "lumorix1.dat to lumorix8.dat are animations), else from the chunk table.\n"
                        "Given a FOLDER that holds a show (lumorix.dat, lumorix1.dat to lumorix8.dat),\n"
                        "checks every datafile and measures the show as a viewer meets it: each\n"
                        "animation's seam, the share of pixels changing and how far what moves moves\n"
                        "in a frame; the pixels on palette entry 255 of every picture and frame; the\n"
                        "contrast of the captions over their frames, with their outline and against\n"
                        "the picture alone; each piece of music's loudness, spectral centroid, power\n"
                        "below 100 Hz, level just before each cut the show makes, power above the\n"
                        "band's edge, and signal-to-noise in its quiet passage (the quiet end of its\n"
                        "music, rests and tails left out, over the noise of the studio's dither).\n"
                        "Each figure is held against its goal (docs/authoring.md).\n",
         .exitStatus = "0 when the file is sound (a folder: every file sound and every\n"
                       "goal met), 1 when it has problems or cannot be read, 2 for a usage\n"
                       "error.\n"},
        {
            Entry{"--role",
                  "main|animation|any",
                  "the chunks' roles, whatever the file name says;\n"
                  "any: each chunk is checked as what it looks like",
                  "",
                  [](CheckOptions& o, const std::string& v, std::string& error) {
                      // The words are matched exactly, so "Main" is refused, and o.role is left
                      // untouched when they are.
                      if (v == "main") o.role = DatafileRole::kMain;
                      else if (v == "animation") o.role = DatafileRole::kAnimation;
                      else if (v == "any") o.role = DatafileRole::kAny;
                      else return badValue(error, "--role", v, "main, animation or any");
                      return true;
                  },
                  {}},
            flag("--quiet", "leave out the notes (things the show accepts\nthat look odd)", &CheckOptions::quiet),
        });
    return s;
}

// A level at or under this is digital silence (powerDb gives -200 for it).
constexpr double kSilenceDb = -199;

// The measures of a show in a folder, and the goals they meet or miss.
int checkShowFolder(const std::string& folder) {
    // Counts files with problems, not the problems themselves: three problems in lumorix2.dat add
    // 1.
    int unsound = 0;
    std::vector<std::string> names{"lumorix.dat"};
    for (int s = 1; s <= kShowScenes; ++s) names.push_back("lumorix" + std::to_string(s) + ".dat");
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes;
        std::string error;
        std::string path = (std::filesystem::path(folder) / name).string();
        // A file that cannot be read ends the whole check here, before any measuring; problems of
        // the files before it are already printed.
        if (!readFile(path, bytes, error)) return fail("check", error);
        // The bare name is given, without the folder, so the folder's own name has no part in
        // choosing the role. Notes are not printed for a folder, only problems.
        CheckResult r = checkDatafile(bytes, roleFromName(name));
        for (auto& p : r.problems) std::cout << name << ": problem: " << formatFinding(p) << "\n";
        if (!r.sound()) ++unsound;
    }
    std::string error;
    // Runs even when some files are unsound, so their measures are still shown if they can be
    // taken; unsound keeps the status at failure in the end.
    auto m = measureShow(folder, error);
    if (!m) return fail("check", error);
    // One buffer serves every row below. snprintf cuts a text at 255 characters and ends it with a
    // null, so a long name shortens its row instead of overrunning. Text needed after the next
    // snprintf must first be copied out.
    char line[256];
    std::cout << "animation  seam  changing  motion px (largest)  entry 255  luma  caption contrast, below 1.5:1: "
                 "with its outline; on the picture alone\n";
    for (const SceneMeasures& s : m->scenes) {
        // The shares are fractions and are multiplied by 100 for print: 0.25 shows as 25.0 %. The
        // row stays open here, as its last column depends on the caption's effect.
        std::snprintf(line, sizeof line, "scene %d  %6.2f  %6.1f %%  %6.1f (%4.1f)  %12zu  %5.0f  ", s.scene,
                      s.seamRatio, 100 * s.changingShare, s.motionPx, s.motionMaxPx, s.entry255Pixels, s.meanLuminance);
        std::cout << line;
        if (s.effect == CaptionEffect::scroll) {
            std::cout << "a scroller, on black\n";
        } else {
            std::snprintf(line, sizeof line, "%.2f:1, %.1f %%; %.2f:1, %.1f %% (%zu letter pixels)\n", s.caption.median,
                          100 * s.caption.shareBelow15, s.captionOnPicture.median,
                          100 * s.captionOnPicture.shareBelow15, s.caption.letterPixels);
            std::cout << line;
        }
    }
    std::cout << "picture    chunk  entry 255  luma\n";
    for (const PictureMeasures& p : m->pictures) {
        std::snprintf(line, sizeof line, "%-9s  %5d  %9zu  %4.0f%s\n", p.name.c_str(), p.chunk, p.entry255Pixels,
                      p.meanLuminance, p.accentOn255 ? "  (entry 255 is its accent, faded to white)" : "");
        std::cout << line;
    }
    std::cout << "music      LUFS  centroid  below 100 Hz  peak  band's top  quiet passage, SNR (ITU-R 468)  "
                 "before its cuts\n";
    std::vector<std::string> notes;
    for (const PieceMeasures& p : m->pieces) {
        // The top band is shown as a difference of two levels in dB, so 0 means level with the
        // dither: -90 over a dither of -96 prints +6.0 dB.
        std::snprintf(line, sizeof line, "%-8s  %6.1f  %5.0f Hz  %7.1f dB  %5.1f dB  %+6.1f dB  ", p.piece.c_str(),
                      p.lufs, p.centroidHz, p.belowHundredDb, p.peakDb, p.loopTopBandDb - p.ditherTopBandDb);
        std::cout << line;
        if (!p.passage.found) {
            std::snprintf(line, sizeof line, "%-30s ", "no music");
        } else {
            std::snprintf(line, sizeof line, "%5.1f LUFS at %5.2f s, %s", p.passage.lufs, p.passage.startSeconds,
                          p.noiseKnown ? "" : "    ?");
            // Copied because the next snprintf writes over line, and the cell is put together from
            // both texts.
            std::string cell = line;
            if (p.noiseKnown) {
                std::snprintf(line, sizeof line, "%4.1f dB", p.snrDb);
                cell += line;
            } else {
                // Kept for after the table, so that the row stays on one line; the row itself
                // shows "?" in place of the ratio. The figure here comes from topBandDb, while the
                // column above uses loopTopBandDb.
                std::snprintf(line, sizeof line,
                              "%s: the band's top holds %+.1f dB from what the studio's dither makes there: its noise "
                              "is another's, and its signal-to-noise not known",
                              p.piece.c_str(), p.topBandDb - p.ditherTopBandDb);
                notes.push_back(line);
            }
            // Pads to 30 columns so the cuts line up: "-30.0 LUFS at 12.34 s, " is 23 characters
            // and "45.0 dB" 7 more. A longer cell is not cut. It is read from cell, not line,
            // since snprintf must not read the buffer it writes.
            std::snprintf(line, sizeof line, "%-30s ", cell.c_str());
        }
        std::cout << line;
        for (const CutLevel& c : p.cuts) {
            std::string level = "silent";
            // Digital silence comes as -200, which is not above -199, so it prints as "silent"
            // instead of a figure.
            if (c.rmsDb > kSilenceDb) {
                std::snprintf(line, sizeof line, "%.1f dBFS", c.rmsDb);
                level = line;
            }
            // Equal ends mean a cut at one known moment; otherwise it may fall anywhere in the
            // range, and the level is given as an upper bound.
            if (c.cut.fromSeconds == c.cut.toSeconds)
                std::snprintf(line, sizeof line, " %s at %.2f s", level.c_str(), c.cut.fromSeconds);
            else
                std::snprintf(line, sizeof line, " %s at most, %.2f-%.2f s", level.c_str(), c.cut.fromSeconds,
                              c.cut.toSeconds);
            std::cout << line;
        }
        std::cout << "\n";
    }
    for (const std::string& n : notes) std::cout << n << "\n";
    auto goals = checkGoals(*m);
    size_t met = 0;
    // met is a bool in each goal, so this adds 1 for a goal that is met and 0 for one that is
    // missed.
    for (auto& g : goals) met += g.met;
    std::cout << "goals: " << met << " of " << goals.size() << " met\n";
    for (auto& g : goals)
        if (!g.met) {
            std::snprintf(line, sizeof line, "missed: %s: %.2f, %s\n", g.what.c_str(), g.value, g.goal.c_str());
            std::cout << line;
        }
    // Both halves must hold: nine sound files with 11 of 12 goals met still give kFailed.
    return unsound == 0 && met == goals.size() ? kOk : kFailed;
}
}  // namespace

const CommandSyntax& checkSyntax() { return syntax(); }

int cmdCheck(const Args& args) {
    CheckOptions options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 1) return syntax().usageError("give one datafile, or a folder with a show");
    // With an error code, is_directory gives false for a path that does not exist instead of
    // throwing, so such a path goes on to readFile, which reports it.
    std::error_code ec;
    if (std::filesystem::is_directory(pos[0], ec)) {
        // Refused, not ignored, because checkShowFolder takes each role from the file's name and
        // has no use for either option.
        if (options.role || options.quiet) return syntax().usageError("a folder takes no options");
        return checkShowFolder(pos[0]);
    }
    std::optional<DatafileRole> role = options.role;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readFile(pos[0], bytes, error)) return fail("check", error);
    // The role is settled in order: --role, then the file's name, then the chunk table. A name
    // that tells nothing gives kAny, and only then is the layout read for a guess. With --role any
    // this block is skipped, so kAny reaches checkDatafile unchanged.
    if (!role) {
        role = roleFromName(pos[0]);
        if (*role == DatafileRole::kAny) role = guessRole(readDatafileLayout(bytes));
    }
    CheckResult r = checkDatafile(bytes, *role);
    std::cout << pos[0] << ": " << roleName(r.role);
    // The count is printed only when the layout has one and opens; the size is printed for every
    // file that could be read.
    if (r.layout.hasCount && r.layout.opens()) std::cout << ", " << r.layout.count << " chunks";
    std::cout << ", " << r.layout.fileSize << " bytes\n";
    for (auto& p : r.problems) std::cout << "problem: " << formatFinding(p) << "\n";
    if (!options.quiet)
        for (auto& n : r.notes) std::cout << "note: " << formatFinding(n) << "\n";
    // Notes do not count here: a file with notes and no problems is still sound and gives 0.
    if (r.sound()) {
        std::cout << pos[0] << ": sound\n";
        return kOk;
    }
    std::cout << pos[0] << ": " << r.problems.size() << " problem" << (r.problems.size() == 1 ? "" : "s") << "\n";
    return kFailed;
}

}  // namespace studio::cli

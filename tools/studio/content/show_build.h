// `lumorix-studio build`: every datafile of the show from the sources under
// content/.
//
// The sources, by their place in the content folder:
//   include/*.inc           shared by every scene and picture (camera aspect ...)
//   pictures/title1.pov     chunk 1: seen through entries 0-40 only, and from its
//                           second stage entry 255 as white; the scene is
//                           rendered twice, the second time with LxAccent
//                           declared, which must show the white accent (white
//                           on black) and nothing else
//   pictures/title2.pov, title3.pov   chunks 2, 3
//   pictures/loading.pov    chunk 4, the background while a scene loads
//   pictures/closing.pov    chunk 10: entries 0-31 are the font colours; lines
//                           41-159, where the credits roll, are made black
//   scenes/scene1..8.pov    the eight animations, 30 frames each, cyclic clock
//   music/opening.score     chunks 5 and 6 (a score of 2 parts)
//   music/loading.score     chunk 7
//   music/closing.score     chunk 11
//   music/scene1..8.score   chunk 31 of each animation (scene2: 2 parts, 31 and 32)
//                           (each may be a standard MIDI file NAME.mid instead)
//   font/font.txt           chunks 8 and 9: the font and its colour table
//   texts.txt               chunk 12: the captions, scrollers and credits
// The driver file "CT-VOICE.DRV" is written beside the datafiles.
//
// Every source is read and checked before the first render; a file under
// content/ that is none of these is named in a warning. Renders are kept in a
// cache folder, keyed by the scene file, the include files, POV-Ray's version
// and the render settings, so that a rebuild renders only what changed; the
// music is played while POV-Ray renders. The datafiles are written into a
// staging folder inside the output folder and moved into place only when all
// of them are made. They depend only on the sources: the same bytes on every
// run, whatever the number of parallel renders.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace studio {

inline constexpr int kVoiceRateHz = 10000;  // time constant 156 exactly

inline constexpr int kDefaultRenderTimeLimitSeconds = 300;

struct BuildOptions {
    std::string contentDir;  // the sources
    std::string outDir;      // where the datafiles go
    std::string cacheDir;    // rendered images
    int parallel = 0;        // POV-Ray processes at once; 0: defaultRenderJobs()
    // A POV-Ray run that takes longer is stopped, and the build fails naming it.
    int renderTimeLimitSeconds = kDefaultRenderTimeLimitSeconds;
    std::string soundFont;  // the General MIDI SoundFont (empty: kSoundFontPath)
    // A quick build for tests: every render at a fifth of the size, without
    // antialiasing, scaled up to the full size. Its datafiles are complete.
    bool quick = false;
    // The animations to make (1..8): only these lumorixN.dat are written.
    std::vector<int> scenes = {1, 2, 3, 4, 5, 6, 7, 8};
    bool mainDatafile = true;  // also lumorix.dat and CT-VOICE.DRV
};

struct BuildSummary {
    int rendered = 0, cached = 0;  // images
    int renderRuns = 0;            // POV-Ray processes started
    size_t peakHeapBytes = 0;      // estimated peak use of the show's heap
};

// The CPUs this process may run on (its affinity mask), and the POV-Ray
// processes a build runs at once unless told: three for each CPU, since each
// POV-Ray waits on timed sleeps for half its time or more.
int availableCpus();
int defaultRenderJobs();

bool buildShow(const BuildOptions& options, std::ostream& log, BuildSummary& summary, std::string& error);

// The show's heap budget: its default heap (560 KB) less a tenth kept spare.
inline constexpr size_t kHeapBytes = 560 * 1024;
inline constexpr size_t kHeapBudgetBytes = kHeapBytes - kHeapBytes / 10;

}  // namespace studio

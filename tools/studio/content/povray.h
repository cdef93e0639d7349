// Running POV-Ray, the raytracer that renders every picture and frame of the
// show from the scene files under content/.
//
// POV-Ray is an external program found on PATH. Each render runs in a process
// of its own with one render thread, so that its pixels never depend on how the
// work was shared out; several processes run at once, up to the number asked
// for. Animations are rendered cyclically over one cycle of POV-Ray's clock: of
// N frames, frame k sees clock (k - 1) / N, so frame N leads into frame 1.
//
// A render may read its scene's folders and write nothing but its work folder:
// POV-Ray's own I/O restriction settings say so (a povray.conf in the work
// folder, which is its home for the run), and where the kernel has Landlock the
// process is held to it too (Debian's POV-Ray 3.7.0.10 lets a scene's #fopen
// write anywhere the user may, whatever its settings).
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace studio {

struct RenderJob {
    std::string label;  // for progress messages, e.g. "scene3 frames 1-10"
    std::string scene;  // the .pov file
    int width = 0, height = 0;
    std::vector<std::string> options;   // further POV-Ray options (antialiasing ...)
    std::vector<std::string> declares;  // "Name=value", as POV-Ray's Declare=
    // An animation of `frameCount` frames of which frames firstFrame..lastFrame
    // (from 1) are rendered; frameCount 0 renders one still image.
    int frameCount = 0, firstFrame = 1, lastFrame = 1;
    // Where each rendered image goes (PNG): one per frame, or one for a still.
    std::vector<std::string> outputs;
};

struct PovrayRunner {
    std::string executable;                 // the povray program
    std::string version;                    // its first line of --version
    std::vector<std::string> libraryPaths;  // searched for includes and fonts
    std::vector<std::string> readFolders;   // what a scene may read besides them (the content)
    std::string workDir;                    // for temporary files and logs: all a render may write
};

// Finds povray on PATH; nothing (with a message saying how to get it) when missing.
std::optional<PovrayRunner> findPovray(std::string& error);

// Runs the jobs, at most `parallel` at a time, reporting each finished job on
// `progress`. Each output is written only when its render succeeded, so an
// interrupted run leaves no half-made image behind. A run that takes longer
// than `timeLimitSeconds` is stopped. False with a message naming the scene (and
// the end of POV-Ray's log) when a render fails or is stopped; the renders
// already running are let finish, no new one starts. A stop signal noted
// (util::StopSignals) ends the renders under way and fails the same way. The
// work folders of the runs are removed in every case.
bool runRenders(const PovrayRunner& runner, const std::vector<RenderJob>& jobs, int parallel, int timeLimitSeconds,
                std::ostream& progress, std::string& error);

}  // namespace studio

// lumorix and the programs of its hosts.
//
// `lumorix` runs the show headless itself. The window host (SDL2) and the
// recorder (FFmpeg) are programs of their own, lumorix-window and lumorix-record,
// which lumorix runs in its place (exec, with the same command line) when the
// options ask for them: a headless run loads neither library nor their trees.
// They lie beside lumorix in the build tree and in LUMORIX_HOST_PROGRAMS (a
// folder relative to lumorix's own, the libexec folder) when installed.
#pragma once
#include <functional>
#include <string>

#include "host/common/options.h"
#include "host/session/run_session.h"

namespace host {

enum class HostProgram { headless, window, record };

// The host the options ask for: headless for --list-chapters, the recorder
// for --record, headless for --headless, otherwise the window.
HostProgram hostFor(const Options& o);

// The file of a host's program; empty when this build has none.
std::string hostProgramPath(HostProgram h);

// The hosts this build has, as `lumorix --version` lists them.
std::string buildHosts();

// A host of this program: what it takes out of the options before the session
// is made (the window, the key script's screenshot keys; may be empty), and
// the run of the session as the options say.
struct HostRunner {
    std::function<void(Options&)> prepare;
    std::function<int(const Options&, RunSession&)> run;
};

// The main of each program: the options, --help, --version, then the run. A run
// for the host `self` is made here with `runSelf`, a headless one (and
// --list-chapters) too; one for another host replaces this process with that
// host's program.
int programMain(int argc, char** argv, HostProgram self, const HostRunner& runSelf);

}  // namespace host

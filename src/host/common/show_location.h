// Where the show's datafiles are when no --dir is given: installed beside the
// executable (PREFIX/share/lumorix/show for PREFIX/bin/lumorix, so that a prefix
// moved elsewhere still works), or, for the executable of a build tree, the
// show that build made. Nothing of either is an absolute path of the build.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct ShowSearch {
    std::filesystem::path found;                // empty: no show
    std::vector<std::filesystem::path> looked;  // the folders looked in, in order
};

// Looks for the show of the executable in `executableDir`.
ShowSearch findShow(const std::filesystem::path& executableDir);

// The folder of the running executable (empty when it cannot be told).
std::filesystem::path executableDir();

// Whether a folder holds a show (its main datafile).
bool holdsShow(const std::filesystem::path& dir);

// The one line that says no show was found: where it was looked for and how
// to make one.
std::string noShowMessage(const ShowSearch& search);

}  // namespace host

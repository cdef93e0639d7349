/*
 * Finds the show by testing candidate folders derived from the running executable's own folder.
 * executableDir() supplies that folder, findShow() lists the candidates and takes the first that
 * holdsShow() accepts, and noShowMessage() turns the same list into an error line. An unknown
 * folder travels as an empty path, not as an exception.
 */
#include "host/common/show_location.h"

#include <system_error>

// Paths relative to the executable's folder, set by the build (src/host/CMakeLists.txt).
#ifndef LUMORIX_SHOW_FROM_BINDIR
#error "LUMORIX_SHOW_FROM_BINDIR: the installed show's folder relative to the installed executable's"
#endif
#ifndef LUMORIX_BUILD_ROOT_FROM_EXE
#error "LUMORIX_BUILD_ROOT_FROM_EXE: the build tree's top relative to the built executable's folder"
#endif
#ifndef LUMORIX_BUILD_SHOW_FROM_ROOT
#error "LUMORIX_BUILD_SHOW_FROM_ROOT: the build's show relative to the build tree's top"
#endif

namespace fs = std::filesystem;

namespace host {

bool holdsShow(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "lumorix.dat", ec);
}

ShowSearch findShow(const fs::path& executableDir) {
    ShowSearch s;
    if (executableDir.empty()) return s;
    // The installed place goes first, so it wins when a build's show exists too.
    s.looked.push_back((executableDir / LUMORIX_SHOW_FROM_BINDIR).lexically_normal());
    // A build tree is told by CMake's cache at its top.
    fs::path buildRoot = (executableDir / LUMORIX_BUILD_ROOT_FROM_EXE).lexically_normal();
    std::error_code ec;
    if (fs::is_regular_file(buildRoot / "CMakeCache.txt", ec))
        s.looked.push_back((buildRoot / LUMORIX_BUILD_SHOW_FROM_ROOT).lexically_normal());
    for (const fs::path& p : s.looked)
        if (holdsShow(p)) {
            s.found = p;
            break;
        }
    return s;
}

fs::path executableDir() {
    std::error_code ec;
    // Linux's link to the running binary, so neither argv[0] nor the current folder matters.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

std::string noShowMessage(const ShowSearch& search) {
    std::string where;
    for (size_t i = 0; i < search.looked.size(); ++i) {
        // Two folders read "A nor in B"; a comma would join the earlier ones of a longer list.
        if (i) where += i + 1 == search.looked.size() ? " nor in " : ", ";
        where += search.looked[i].string();
    }
    if (where.empty()) where = "(the executable's folder is unknown)";
    return "no show to play: none in " + where +
           "; make one with \"lumorix-studio build DIR\" and play it with \"lumorix --dir DIR\"";
}

}  // namespace host

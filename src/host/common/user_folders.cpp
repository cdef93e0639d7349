#include "host/common/user_folders.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "util/source_file.h"

namespace fs = std::filesystem;

namespace host {

namespace {

constexpr uint64_t kMaxUserDirsBytes = 64 * 1024;

// An absolute folder from a variable, else nothing.
fs::path absoluteFrom(const Getenv& getenv, const char* name) {
    const char* v = getenv(name);
    if (!v || v[0] != '/') return {};
    return fs::path(v).lexically_normal();
}

// XDG_PICTURES_DIR in user-dirs.dirs: a line XDG_PICTURES_DIR="$HOME/Pictures"
// or XDG_PICTURES_DIR="/absolute/path", with shell escapes (\", \\, \$).
fs::path picturesFromUserDirs(const fs::path& file, const fs::path& home) {
    // A few lines; anything that is not a regular file of that size is passed
    // over, as a missing one is.
    std::string text, error;
    if (!util::readSourceFile(file.string(), kMaxUserDirsBytes, text, error)) return {};
    std::istringstream in(text);
    const std::string key = "XDG_PICTURES_DIR=\"";
    fs::path found;
    for (std::string line; std::getline(in, line);) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value;
        bool closed = false;
        for (size_t i = start + key.size(); i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) value += line[++i];
            else if (line[i] == '"') {
                closed = true;
                break;
            } else value += line[i];
        }
        if (!closed) continue;
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            found = home / value.substr(std::min<size_t>(value.size(), 6));
        else if (!value.empty() && value[0] == '/') found = value;
    }
    return found.lexically_normal();
}

}  // namespace

UserFolders userFolders(const Getenv& getenv) {
    UserFolders f;
    fs::path home = absoluteFrom(getenv, "HOME");
    fs::path config = absoluteFrom(getenv, "XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home / ".config";
    if (!config.empty()) f.settings = config / "lumorix";

    fs::path pictures = absoluteFrom(getenv, "XDG_PICTURES_DIR");
    if (pictures.empty() && !config.empty() && !home.empty())
        pictures = picturesFromUserDirs(config / "user-dirs.dirs", home);
    if (pictures.empty() && !home.empty()) pictures = home / "Pictures";
    if (!pictures.empty()) f.pictures = pictures / "Lumorix";
    return f;
}

bool makeUserFolder(const fs::path& dir, std::string& why) {
    if (dir.empty()) {
        why =
            "no folder of the user's for the program's own files: neither XDG_CONFIG_HOME nor HOME is an "
            "absolute path (or give the program a folder of its own with --dir DIR)";
        return false;
    }
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    // From the outermost missing folder in.
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    // The first failure is the cause (with the folder it happened to); what is
    // looked at after it would only say that the folder is not there.
    std::error_code failed;
    fs::path where;
    for (auto it = missing.rbegin(); it != missing.rend() && !failed; ++it) {
        where = *it;
        if (!fs::create_directory(*it, failed) && failed) break;
        fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, failed);
    }
    if (!fs::is_directory(dir, ec)) {
        why = "cannot make the user's folder " + dir.string();
        if (!failed) failed = ec;
        if (failed && where != dir) why += ": cannot make " + where.string();
        if (failed) why += " (" + failed.message() + ")";
        return false;
    }
    return true;
}

UserFolders userFolders() {
    return userFolders([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace host

// The user's own folders, found as the XDG Base Directory and user-dirs rules
// say: the settings folder under $XDG_CONFIG_HOME (or
// ~/.config), the pictures folder from $XDG_PICTURES_DIR, the user-dirs.dirs
// file beside the settings (or ~/Pictures).
//
// A variable that names a folder counts only when its path is absolute; a
// relative one (which would depend on the current folder) is ignored, as the
// XDG Base Directory rules ask.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace host {

// Reads an environment variable: its value, or null when it is not set.
using Getenv = std::function<const char*(const char*)>;

struct UserFolders {
    std::filesystem::path settings;  // $XDG_CONFIG_HOME/lumorix; empty without a home
    std::filesystem::path pictures;  // the pictures folder's Lumorix; empty without a home
};

UserFolders userFolders(const Getenv& getenv);
// The same from the process's environment.
UserFolders userFolders();

// Makes the user's folder `dir` where it is missing, each new folder readable by
// its owner alone (0700, as the XDG Base Directory rules ask). False,
// with a line in `why`, when there is none to make (empty: no home) or it
// cannot be made.
bool makeUserFolder(const std::filesystem::path& dir, std::string& why);

}  // namespace host

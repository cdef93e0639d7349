// The user's settings file, lumorix.conf in the user's settings folder: the
// options a viewer sets once, as lines "name = value" (a flag: yes or no, true
// or false, on or off, 1 or 0); blank lines and lines starting with "#" are
// left alone. Which options it may give, the option table says (the window's,
// recordings' and the machine's: settingNames()). The command line is read
// over it, so an option given there wins.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/common/options.h"

namespace host {

inline constexpr const char* kSettingsFileName = "lumorix.conf";
// A few lines of settings: a file larger than this is no settings file.
inline constexpr uint64_t kMaxSettingsFileBytes = 64 * 1024;

// Sets what the file says in `o`. A file that is not there sets nothing; a
// byte order mark before the first line is passed over. False for a file that
// cannot be read (not a regular file, larger than kMaxSettingsFileBytes) or a
// line that is not a setting, with "FILE:LINE: what is wrong" in `error` (the
// line's words quoted short, control bytes escaped).
bool readSettingsFile(const std::filesystem::path& file, Options& o, std::string& error);

// The names a settings file may give, by their heading: "window: scale, ...;
// recording: ...; machine: ...".
std::string settingNames();

}  // namespace host

// The configuration file "LUMORIX.CFG" that keeps the run's settings.
#pragma once

namespace show {

inline constexpr const char* kConfigName = "LUMORIX.CFG";

// Fills the settings from the file, or creates the file with the defaults.
void loadConfig();
// Writes the settings to the file (7 bytes).
void saveConfig();

}  // namespace show

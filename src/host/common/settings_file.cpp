/*
 * Reads the settings file line by line into the options, leaving names and values to the option
 * table to judge. readSettingsFile stops at the first bad line and reports its place; for an
 * unknown name it adds the list that settingNames builds from the same table.
 */
#include "host/common/settings_file.h"

#include <cctype>
#include <sstream>
#include <system_error>

#include "util/parse.h"
#include "util/source_file.h"

namespace fs = std::filesystem;

namespace host {

namespace {

// The set includes the carriage return, so files with CRLF line ends read the same; a blank string
// comes back empty.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

std::string settingNames() {
    // By the heading --help lists them under: "window: scale, ...; machine: ...".
    std::string names, group;
    // A heading is written whenever the group differs from the entry before, so a group's entries
    // must stand together in the table or its heading appears twice.
    for (const auto& e : optionTable().entries()) {
        if (!e.inSettingsFile) continue;
        if (e.group != group) {
            group = e.group;
            std::string heading = group;
            for (char& c : heading) c = char(std::tolower(static_cast<unsigned char>(c)));
            names += (names.empty() ? "" : "; ") + heading + ": ";
        } else {
            names += ", ";
        }
        // Drops the two leading dashes: "--scale" is listed as "scale".
        names += e.name.substr(2);
    }
    return names;
}

bool readSettingsFile(const fs::path& file, Options& o, std::string& error) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone is not taken for a
    // missing file.
    if (!fs::exists(fs::symlink_status(file, ec))) return true;
    std::string contents;
    if (!util::readSourceFile(file.string(), kMaxSettingsFileBytes, contents, error)) {
        error = "cannot use the settings file: " + error;
        return false;
    }
    // A byte order mark, as some editors write one, is no part of the first line.
    if (contents.rfind("\xEF\xBB\xBF", 0) == 0) contents.erase(0, 3);
    std::istringstream in(contents);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::string where = file.string() + ":" + std::to_string(number) + ": ";
        std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        // Only the first "=" divides the line, so a value may hold more of them. A "#" after the
        // value is part of the value.
        size_t eq = text.find('=');
        if (eq == std::string::npos) {
            error = where + "not a setting: " + util::excerpt(text) + " (a line is NAME = VALUE)";
            return false;
        }
        std::string name = trimmed(text.substr(0, eq)), value = trimmed(text.substr(eq + 1));
        std::string why;
        // Lines go into o as they are read, so after a failure o may already hold the settings
        // above the bad line.
        if (!optionTable().parseSetting(o, name, value, why)) {
            error = where + why;
            // Depends on the wording of the option table's message: change its opening words and
            // the list of names is no longer added.
            if (why.rfind("unknown setting", 0) == 0) error += " (the settings are " + settingNames() + ")";
            return false;
        }
    }
    return true;
}

}  // namespace host

/*
 * Copies environ into a map, cutting each string at its first '='.
 */
#include "host/common/environment.h"

#include <cctype>

extern char** environ;

namespace host {

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        // Strings with no name are skipped; a value keeps its later '=' signs: A=b=c gives b=c.
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = kv.substr(0, eq);
        for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
        env[key] = kv.substr(eq + 1);
    }
    return env;
}

}  // namespace host

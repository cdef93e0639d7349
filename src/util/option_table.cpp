/*
 * Walks the command line once and leaves all knowledge of the options to two callbacks, takesValue
 * and option; helpLine lays out one option for the help. The walk stops at the first error, and
 * what was already set or stored by then stays in place.
 */
#include "util/option_table.h"

#include "util/parse.h"

namespace util {

bool splitGnuOptions(const std::vector<std::string>& args,
                     const std::function<std::optional<bool>(std::string_view name)>& takesValue,
                     const std::function<bool(const std::string& name, const std::optional<std::string>& value,
                                              std::string& error)>& option,
                     std::vector<std::string>* positional, std::string& error) {
    bool onlyPositional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!onlyPositional && a == "--") {
            onlyPositional = true;
            continue;
        }
        // Words under three characters, such as "-" or "-x", count as positional, and so does a
        // longer word with a single dash.
        if (onlyPositional || a.size() < 3 || a.compare(0, 2, "--") != 0) {
            if (!positional) {
                error = "unexpected argument " + excerpt(a);
                return false;
            }
            positional->push_back(a);
            continue;
        }
        size_t eq = a.find('=');
        std::string name = a.substr(0, eq);
        std::optional<bool> valued = takesValue(name);
        if (!valued) {
            error = "unknown option " + excerpt(a);
            return false;
        }
        std::optional<std::string> value;
        if (eq != std::string::npos) {
            // An equals sign gives a value even when nothing follows it, and for a flag too;
            // option decides whether to accept it.
            value = a.substr(eq + 1);
        } else if (*valued) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next word is taken as it stands, even when it begins with dashes.
            value = args[++i];
        }
        if (!option(name, value, error)) return false;
    }
    return true;
}

std::string helpLine(const std::string& option, const std::string& text, size_t column) {
    std::string out = "  " + option;
    // One space must remain before the text: at column 25 an option of 22 characters fits, one of
    // 23 does not.
    if (out.size() + 1 > column) {
        out += "\n";
        out += std::string(column, ' ');
    } else {
        out += std::string(column - out.size(), ' ');
    }
    // Further lines of the text start at the same column.
    for (char c : text) {
        out += c;
        if (c == '\n') out += std::string(column, ' ');
    }
    return out + "\n";
}

}  // namespace util

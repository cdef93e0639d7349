// A command's options from one table: each entry has the option's name, the
// placeholder of its value (none for a flag), its help, how it sets the
// options record, how that record's default reads and whether a URL query may
// set it. The parser, the --help text, the manual page's list of options, the
// reader of a settings file and the URL query's parser are all made from the
// table, so a default is written once: in the record's own initialiser.
//
// Command lines are read the GNU way: "--name value" and "--name=value" for an
// option with a value, "--name" for a flag, "--no-name" for a flag that can be
// undone, "--" before words that are not options. A settings file has the same
// options as lines "name = value" (a flag: "name = yes" or "name = no", or
// true/false, on/off, 1/0), for the entries that allow it. A URL query
// (?name=value&flag) names options without their dashes. Links nothing of the project's, so that every program
// can use it.
#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/parse.h"

namespace util {

// Splits command-line words into options and the rest. `takesValue` answers for
// a name: true (takes a value), false (a flag), or nothing (no such option).
// `option` is called for each option in order; false from it stops with its
// error. Words that are not options go to `positional`, or are an error when it
// is null.
bool splitGnuOptions(const std::vector<std::string>& args,
                     const std::function<std::optional<bool>(std::string_view name)>& takesValue,
                     const std::function<bool(const std::string& name, const std::optional<std::string>& value,
                                              std::string& error)>& option,
                     std::vector<std::string>* positional, std::string& error);

// Lines of help: the option with its value placeholder, then the help text from
// `column` on (on the next line when the option is longer).
std::string helpLine(const std::string& option, const std::string& text, size_t column);

template <class Target>
class OptionTable {
public:
    struct Entry {
        std::string name;   // "--xms-kb"
        std::string value;  // "N"; empty for a flag
        std::string help;   // one line; more lines after "\n"
        std::string group;  // the heading it is listed under in --help
        // Sets what the option sets; false, with a message, for a bad value.
        std::function<bool(Target&, const std::string& value, std::string& error)> set;
        // The default, as the help shows it (nothing: no default is shown).
        std::function<std::string(const Target&)> shownDefault;
        // A flag that can be undone: "--no-NAME" (or "NAME = no" in a settings
        // file) calls this; the help lists the option as "--[no-]NAME".
        std::function<void(Target&)> unset = {};
        // Whether a settings file may give this option.
        bool inSettingsFile = false;
        // A URL query may set it. Whoever writes a link chooses its query, so an
        // option that names a file, a folder or a command never may.
        bool fromQuery = false;
        // How a settings file's value sets it, where that differs from the
        // command line (a folder's name: the shell expands ~ on a command line,
        // nobody in a file); nothing: as set does.
        std::function<bool(Target&, const std::string& value, std::string& error)> setFromFile = {};
    };

    // A switch's word in a settings file, in any case: yes, true, on or 1 for
    // on, no, false, off or 0 for off (the words DOSBox's and mpv's files
    // take); nothing for another word.
    static std::optional<bool> switchWord(std::string_view value) {
        std::string v(value);
        for (char& c : v) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (const char* on : {"yes", "true", "on", "1"})
            if (v == on) return true;
        for (const char* off : {"no", "false", "off", "0"})
            if (v == off) return false;
        return std::nullopt;
    }

    // An entry's name as the help and the manual show it, with its value.
    static std::string shownName(const Entry& e) {
        std::string name = e.unset ? "--[no-]" + e.name.substr(2) : e.name;
        return e.value.empty() ? name : name + " " + e.value;
    }
    // An entry's help with the default of `defaults` after its first line.
    static std::string shownHelp(const Entry& e, const Target& defaults) {
        std::string text = e.help;
        if (e.shownDefault) {
            std::string d = e.shownDefault(defaults);
            if (!d.empty()) {
                size_t lineEnd = text.find('\n');
                text.insert(lineEnd == std::string::npos ? text.size() : lineEnd, " (default " + d + ")");
            }
        }
        return text;
    }

    Entry& add(Entry e) {
        entries_.push_back(std::move(e));
        return entries_.back();
    }
    const std::vector<Entry>& entries() const { return entries_; }
    // Calls `f` for each entry in table order.
    template <class F>
    void forEach(F&& f) const {
        for (const Entry& e : entries_) f(e);
    }
    // The entry of an option name; "--no-NAME" finds a flag that can be undone,
    // with `negated` set.
    const Entry* find(std::string_view name, bool* negated = nullptr) const {
        if (negated) *negated = false;
        for (const Entry& e : entries_)
            if (e.name == name) return &e;
        if (name.substr(0, 5) == "--no-")
            for (const Entry& e : entries_)
                if (e.unset && e.name.substr(2) == name.substr(5)) {
                    if (negated) *negated = true;
                    return &e;
                }
        return nullptr;
    }
    // The entry of that name, to change it once the table is made; throws
    // std::out_of_range when there is none.
    Entry& at(std::string_view name) {
        for (Entry& e : entries_)
            if (e.name == name) return e;
        throw std::out_of_range("no option " + std::string(name));
    }

    // One option, however it came (a command line, a URL query): the name with
    // its dashes and the value (nothing for a flag).
    bool parse(Target& target, std::string_view name, const std::optional<std::string>& value,
               std::string& error) const {
        bool negated = false;
        const Entry* e = find(name, &negated);
        if (!e) {
            error = "unknown option " + excerpt(name);
            return false;
        }
        if (e->value.empty() && value) {
            error = "option " + std::string(name) + " takes no value";
            return false;
        }
        if (!e->value.empty() && !value) {
            error = "option " + e->name + " needs a value";
            return false;
        }
        if (negated) {
            e->unset(target);
            return true;
        }
        return e->set(target, value.value_or(std::string()), error);
    }

    // One line "key = value" of a settings file, already split: the option
    // named `key` (without its dashes), if the table lets a settings file give
    // it. A flag takes a switch's word (switchWord; off only when it can be
    // undone).
    bool parseSetting(Target& target, const std::string& key, const std::string& value, std::string& error) const {
        bool negated = false;
        const Entry* e = key.rfind("--", 0) == 0 ? nullptr : find("--" + key, &negated);
        if (!e || !e->inSettingsFile || negated) {
            error = "unknown setting " + excerpt(key);
            return false;
        }
        if (!e->value.empty()) return (e->setFromFile ? e->setFromFile : e->set)(target, value, error);
        const std::optional<bool> on = switchWord(value);
        if (on && *on) return e->set(target, std::string(), error);
        if (on && e->unset) {
            e->unset(target);
            return true;
        }
        error = "bad value for " + excerpt(key) + ": " + excerpt(value) +
                (e->unset ? " (yes or no, true or false, on or off, 1 or 0)" : " (only yes)");
        return false;
    }

    bool parseArgs(Target& target, const std::vector<std::string>& args, std::vector<std::string>* positional,
                   std::string& error) const {
        return splitGnuOptions(
            args,
            [this](std::string_view name) -> std::optional<bool> {
                const Entry* e = find(name);
                if (!e) return std::nullopt;
                return !e->value.empty();
            },
            [this, &target](const std::string& name, const std::optional<std::string>& value, std::string& err) {
                return parse(target, name, value, err);
            },
            positional, error);
    }

    // Settings from a URL query, in their order: each name without its dashes,
    // with its value as the query has it (decoded). Only entries marked
    // fromQuery are taken; a flag is set by an empty value or "1" and left as it
    // is by "0".
    bool parseQuery(Target& target, const std::vector<std::pair<std::string, std::string>>& pairs,
                    std::string& error) const {
        for (const auto& [name, value] : pairs) {
            const Entry* e = find("--" + name);
            if (!e) {
                error = "unknown option --" + excerpt(name);
                return false;
            }
            if (!e->fromQuery) {
                error = "option --" + excerpt(name) + " cannot come from a query";
                return false;
            }
            if (e->value.empty()) {
                if (value == "0") continue;
                if (!value.empty() && value != "1") {
                    error = "bad value for --" + name + ": " + excerpt(value) + " (1, 0 or nothing)";
                    return false;
                }
                if (!e->set(target, std::string(), error)) return false;
            } else if (!e->set(target, value, error)) {
                return false;
            }
        }
        return true;
    }

    // The options grouped under their headings in table order, each with its
    // help and the default of a fresh Target.
    std::string help(size_t column = 25) const {
        const Target defaults{};
        std::string out, group;
        bool first = true;
        for (const Entry& e : entries_) {
            if (first || e.group != group) {
                if (!e.group.empty()) out += e.group + ":\n";
                group = e.group;
                first = false;
            }
            out += helpLine(shownName(e), shownHelp(e, defaults), column);
        }
        return out;
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace util

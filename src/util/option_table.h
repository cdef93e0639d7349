// A command's options from one table: each entry has the option's name, the
// placeholder of its value (none for a flag), its help, how it sets the
// options record and how that record's default reads. The parser, the --help
// text (and later a man page or a URL query's parser) are all made from the
// table, so a default is written once: in the record's own initialiser.
//
// Command lines are read the GNU way: "--name value" and "--name=value" for an
// option with a value, "--name" for a flag, "--" before words that are not
// options. Links nothing of the project's, so that every program can use it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
        std::string name;         // "--xms-kb"
        std::string value;        // "N"; empty for a flag
        std::string help;         // one line; more lines after "\n"
        std::string group;        // the heading it is listed under in --help
        // Sets what the option sets; false, with a message, for a bad value.
        std::function<bool(Target&, const std::string& value, std::string& error)> set;
        // The default, as the help shows it (nothing: no default is shown).
        std::function<std::string(const Target&)> shownDefault;
    };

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
    const Entry* find(std::string_view name) const {
        for (const Entry& e : entries_)
            if (e.name == name) return &e;
        return nullptr;
    }

    // One option, however it came (a command line, a URL query): the name with
    // its dashes and the value (nothing for a flag).
    bool parse(Target& target, std::string_view name, const std::optional<std::string>& value,
               std::string& error) const {
        const Entry* e = find(name);
        if (!e) {
            error = "unknown option " + excerpt(name);
            return false;
        }
        if (e->value.empty() && value) {
            error = "option " + e->name + " takes no value";
            return false;
        }
        if (!e->value.empty() && !value) {
            error = "option " + e->name + " needs a value";
            return false;
        }
        return e->set(target, value.value_or(std::string()), error);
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
            std::string text = e.help;
            if (e.shownDefault) {
                std::string d = e.shownDefault(defaults);
                if (!d.empty()) {
                    size_t lineEnd = text.find('\n');
                    text.insert(lineEnd == std::string::npos ? text.size() : lineEnd, " (default " + d + ")");
                }
            }
            out += helpLine(e.value.empty() ? e.name : e.name + " " + e.value, text, column);
        }
        return out;
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace util

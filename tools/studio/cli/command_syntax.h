// A command's syntax: its option table (util/option_table.h) with the texts
// around it, from which the command's parser, its --help, its usage line and
// its section of lumorix-studio(1) are all made. A command adds an option as
// one row of its table; a default is written once, in its options record.
//
// Every command takes --help (or -h) anywhere before "--", and its options the
// GNU way: "--name value" or "--name=value". An unknown option or a bad value
// ends the command with one line naming the command and the option, status 2.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_util.h"
#include "util/man_page.h"
#include "util/option_table.h"

namespace studio::cli {

class CommandSyntax {
public:
    // A word of the usage line that is not an option ("OUT.gif", "DATAFILE
    // CHUNK"), with what it is.
    struct Operand {
        std::string name;
        std::string help;  // lines after "\n" start at the same column
    };
    struct Text {
        // The words of each usage line after the options: the first line has
        // the options before its words, the others stand as they are. An
        // option that the words name (frames' "--music A.voc") is theirs and
        // not listed again as optional.
        std::vector<std::string> forms = {};
        std::string description = {};  // paragraphs, blank lines between them
        std::vector<Operand> operands = {};
        std::string notes = {};       // after the options; may be empty
        std::string exitStatus = {};  // "0 on success, 1 on failure, 2 for a usage error."
    };

    CommandSyntax(const char* name, Text text) : name_(name), text_(std::move(text)) {}
    virtual ~CommandSyntax() = default;

    const char* name() const { return name_; }
    // What --help prints.
    std::string help() const;
    // The usage lines as --help and a usage error print them, wrapped at 80
    // columns: "Usage: lumorix-studio NAME [--opt V] ARGS".
    std::string usage() const;
    // The command's section of the manual page (its heading is the caller's).
    void manual(util::ManPage& page) const;

    // A usage error in the arguments that are not options: the message, the
    // usage and where to read more; status 2.
    int usageError(const std::string& message) const;
    // A bad option or value: one line naming the command; status 2.
    int optionError(const std::string& message) const;

protected:
    struct ShownOption {
        std::string name;  // "--delay MS"
        std::string help;  // with its default
    };
    // The table's rows as --help and the manual list them, in table order.
    virtual std::vector<ShownOption> shownOptions() const = 0;
    virtual void manualOptions(util::ManPage& page) const = 0;
    // Answers --help; true when the arguments ask for it.
    bool answersHelp(const Args& args) const;

private:
    // The optional options of the first usage line: "[--delay MS]", "[--quick]".
    std::vector<std::string> optionalOptions() const;
    // The words of usage line `form` after the command's name.
    std::vector<std::string> usageWords(size_t form) const;
    size_t formCount() const;

    const char* name_;
    Text text_;
};

// A command's syntax on its options record `Options`: every entry of the table
// sets a field of it; the record's initialisers are the defaults the help shows.
template <class Options>
class CommandTable : public CommandSyntax {
public:
    using Table = util::OptionTable<Options>;
    using Entry = typename Table::Entry;

    CommandTable(const char* name, Text text, std::vector<Entry> entries) : CommandSyntax(name, std::move(text)) {
        for (Entry& e : entries) table_.add(std::move(e));
        // Answered before the table is read, so that it sets nothing.
        table_.add({"--help",
                    "",
                    "this help (also -h)",
                    "",
                    [](Options&, const std::string&, std::string&) { return true; },
                    {}});
    }

    // Reads the command's arguments: the options into `options`, the other
    // words into `positional`. Gives the exit status when the command ends
    // here: 0 after --help, 2 after a bad option.
    std::optional<int> read(const Args& args, Options& options, Args& positional) const {
        if (answersHelp(args)) return kOk;
        std::string error;
        if (!table_.parseArgs(options, args, &positional, error)) return optionError(error);
        return std::nullopt;
    }

protected:
    std::vector<ShownOption> shownOptions() const override {
        const Options defaults{};
        std::vector<ShownOption> out;
        for (const Entry& e : table_.entries()) out.push_back({Table::shownName(e), Table::shownHelp(e, defaults)});
        return out;
    }
    void manualOptions(util::ManPage& page) const override { util::addOptions(page, table_); }

private:
    Table table_;
};

// The entries the commands' tables share. A message for a bad value reads as
// lumorix's do: "bad value for --scale: 9 (1 to 8)".
bool badValue(std::string& error, const std::string& option, const std::string& value, const std::string& hint);

// A whole number from `lo` to `hi` (decimal digits only) into `field`; the
// help shows the record's default when `showDefault` is set.
template <class Options>
typename CommandTable<Options>::Entry wholeNumber(const char* name, const char* value, const char* help, int lo, int hi,
                                                  int Options::*field, bool showDefault = true) {
    auto set = [=](Options& o, const std::string& v, std::string& error) {
        uint32_t n = 0;
        if (!util::parseUnsigned(v, uint32_t(hi), n) || int(n) < lo)
            return badValue(error, name, v, std::to_string(lo) + " to " + std::to_string(hi));
        o.*field = int(n);
        return true;
    };
    typename CommandTable<Options>::Entry e{name, value, help, "", set, {}};
    if (showDefault) e.shownDefault = [field](const Options& o) { return std::to_string(o.*field); };
    return e;
}

// A flag that sets `field`.
template <class Options>
typename CommandTable<Options>::Entry flag(const char* name, const char* help, bool Options::*field) {
    auto set = [field](Options& o, const std::string&, std::string&) {
        o.*field = true;
        return true;
    };
    return {name, "", help, "", set, {}};
}

// A file or folder name into `field`: never an empty word. The help shows the
// record's default when `showDefault` is set.
template <class Options>
typename CommandTable<Options>::Entry fileName(const char* name, const char* value, const char* help,
                                               std::string Options::*field, bool showDefault = false) {
    auto set = [=](Options& o, const std::string& v, std::string& error) {
        if (v.empty()) {
            error = std::string(name) + " needs a name, not an empty word";
            return false;
        }
        o.*field = v;
        return true;
    };
    typename CommandTable<Options>::Entry e{name, value, help, "", set, {}};
    if (showDefault) e.shownDefault = [field](const Options& o) { return o.*field; };
    return e;
}

// The options record of a command that has none but --help.
struct NoOptions {};

}  // namespace studio::cli

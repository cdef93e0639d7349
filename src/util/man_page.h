// Manual pages in the man(7) macros, made from the same tables and help texts
// as --help, so that a page never tells other options than the program takes.
#pragma once
#include <string>
#include <string_view>

#include "util/option_table.h"

namespace util {

// Text as roff reads it: backslashes doubled, hyphens as "\-" (so that options
// can be copied from the page as typed) and a line that would start with "." or
// "'" protected.
std::string roffText(std::string_view text);

class ManPage {
public:
    // The title line: NAME(SECTION), the source ("lumorix 0.1.0") and the
    // manual's name ("User Commands"). No date, so that a page is the same on
    // every build.
    ManPage(const std::string& name, int section, const std::string& source, const std::string& manual);

    void section(const std::string& title);
    void subsection(const std::string& title);
    // A filled paragraph; the lines of `text` are joined.
    void paragraph(std::string_view text);
    // A tagged paragraph: `tag`, then the text, filled, but for further lines
    // that start with a space: those stand as they are (a table inside the help
    // keeps its columns).
    // The tag is an option in bold with its value in italics ("--scale N"), a
    // placeholder in italics ("OUT.gif", "DATAFILE CHUNK": it starts with a
    // capital) or else in bold; `bold` has it in bold as it stands.
    void item(std::string_view tag, std::string_view text, bool bold = false);
    // A synopsis line: the command in bold, its arguments as they stand.
    void synopsis(std::string_view command, std::string_view arguments);
    // Roff of one's own.
    void raw(std::string_view roff);

    // A help text as the programs write it: paragraphs of lines, and lines
    // that start with two spaces as items ("  --name=VALUE   what it does",
    // with further lines indented deeper). "Usage:" lines are left out: the
    // synopsis says that.
    void helpText(std::string_view text);

    const std::string& str() const { return out_; }

private:
    std::string out_;
};

// Writes the page to `path` (under a temporary name, renamed when whole); false,
// with a line on standard error, when it cannot.
bool writeManPage(const ManPage& page, const std::string& path);

// The options of a table under its groups' headings, each with its value, its
// help and the default of a fresh Target.
template <class Target>
void addOptions(ManPage& page, const OptionTable<Target>& table) {
    const Target defaults{};
    std::string group;
    bool first = true;
    for (const auto& e : table.entries()) {
        if (first || e.group != group) {
            if (!e.group.empty()) page.subsection(e.group);
            group = e.group;
            first = false;
        }
        page.item(OptionTable<Target>::shownName(e), OptionTable<Target>::shownHelp(e, defaults));
    }
}

}  // namespace util

// Writes the manual page lumorix-studio(1), made at build time from the
// command table and each command's own --help, so that the page tells what
// the program says.
//   studio_man_page OUT CONTENT TUTORIAL
// CONTENT and TUTORIAL are where the installed show's sources and the tutorial
// lie.
#include <iostream>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "util/man_page.h"

namespace {

// What a command prints for --help.
std::string helpOf(const studio::cli::Command& c) {
    std::ostringstream text;
    std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
    c.run({"--help"});
    std::cout.rdbuf(saved);
    return text.str();
}

// The usage lines of a help text, without "Usage: lumorix-studio NAME".
std::vector<std::string> usageArguments(const std::string& help, const std::string& command) {
    std::vector<std::string> out;
    std::istringstream in(help);
    const std::string prefix = "lumorix-studio " + command;
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(prefix);
        bool usage = line.rfind("Usage:", 0) == 0 || (!out.empty() && at != std::string::npos && line[0] == ' ');
        if (!usage) {
            if (!out.empty()) break;
            continue;
        }
        if (at != std::string::npos) out.push_back(line.substr(std::min(line.size(), at + prefix.size() + 1)));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace studio::cli;
    if (argc != 4) {
        std::cerr << "usage: studio_man_page OUT CONTENT TUTORIAL\n";
        return 2;
    }
    util::ManPage page("lumorix-studio", 1, std::string("lumorix-studio ") + kVersion, "User Commands");
    page.section("NAME");
    page.raw("lumorix\\-studio \\- make and inspect the datafiles of the Lumorix show\n");
    page.section("SYNOPSIS");
    page.raw(
        ".PP\n.B lumorix\\-studio\n\\fICOMMAND\\fR [\\fIARGS\\fR...]\n"
        ".PP\n.B lumorix\\-studio\n\\fICOMMAND\\fR \\fB\\-\\-help\\fR\n"
        ".PP\n.B lumorix\\-studio\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n");
    page.section("DESCRIPTION");
    page.paragraph(std::string(kDescription) +
                   "\nThe show is a set of datafiles (lumorix.dat, lumorix1.dat to lumorix8.dat) and the voice"
                   "\ndriver file CT-VOICE.DRV, which lumorix(1) plays; \"lumorix-studio build\" makes all of"
                   "\nthem from a folder of sources (POV-Ray scene files, music scores, font settings), and"
                   "\nthe other commands make, take apart and look into single datafiles and chunks."
                   "\n\"lumorix-studio new DIR\" starts a show of one's own from the show's sources; the"
                   "\ntutorial (see FILES) walks through making one."
                   "\nOptions take their value as --name=VALUE or --name VALUE.");
    page.section("COMMANDS");
    for (const Command& c : commands()) {
        std::string help = helpOf(c);
        page.subsection(c.name);
        for (const std::string& args : usageArguments(help, c.name))
            page.synopsis("lumorix-studio " + std::string(c.name), args);
        page.helpText(help);
    }
    page.section("EXIT STATUS");
    page.item("0", "success");
    page.item("1", "a failure: a file that cannot be read or written, a datafile with problems, a render that failed");
    page.item("2", "a usage error: an unknown command or option, a bad value");
    page.section("FILES");
    page.item(argv[2], "the show's sources, which \"lumorix-studio new\" copies");
    page.item(argv[3], "the tutorial: making a show of one's own, and what goes where");
    page.item("$XDG_CACHE_HOME/lumorix-studio/renders",
              "the renders that builds keep (~/.cache/lumorix-studio/renders), shared by all of one's shows");
    page.section("SEE ALSO");
    page.raw(".BR lumorix (1),\n.BR povray (1)\n");

    return util::writeManPage(page, argv[1]) ? 0 : 1;
}

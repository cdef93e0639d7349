// Writes the manual page lumorix-studio(1), made at build time from the
// command table and each command's syntax, the same that makes its --help and
// reads its options, so that the page tells what the program takes.
//   studio_man_page OUT CONTENT TUTORIAL
// CONTENT and TUTORIAL are where the installed show's sources and the tutorial
// lie.
#include <iostream>
#include <string>

#include "cli/command_syntax.h"
#include "cli/commands.h"
#include "util/man_page.h"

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
                   "\nOptions take their value as --name VALUE or --name=VALUE; every command takes"
                   "\n--help (or -h).");
    page.section("COMMANDS");
    for (const Command& c : commands()) {
        page.subsection(c.name);
        c.syntax().manual(page);
    }
    page.section("EXIT STATUS");
    for (const auto& [status, meaning] : exitStatuses()) page.item(status, meaning);
    page.section("FILES");
    page.item(argv[2], "the show's sources, which \"lumorix-studio new\" copies");
    page.item(argv[3], "the tutorial: making a show of one's own, and what goes where");
    page.item("$XDG_CACHE_HOME/lumorix-studio/renders",
              "the renders that builds keep (~/.cache/lumorix-studio/renders), shared by all of one's shows");
    page.section("SEE ALSO");
    page.raw(".BR lumorix (1),\n.BR povray (1)\n");

    return util::writeManPage(page, argv[1]) ? 0 : 1;
}

// Writes the manual page lumorix(1), made at build time from the option table,
// the exit statuses and the window's keys that --help lists too.
//   lumorix_man_page OUT SHOWDIR
// SHOWDIR: where the show is installed (/usr/share/lumorix/show).
#include <iostream>
#include <string>

#include "host/common/options.h"
#include "host/common/settings_file.h"
#include "host/player/viewer_commands.h"
#include "util/man_page.h"

// Builds the whole manual page in memory, section by section, and hands it to util::writeManPage
// in the last statement, so a wrong argument count ends the run with status 2 before the output
// path is used. Options, window keys, exit statuses and setting names come from functions in host,
// which keeps those lists the same as the program's own; the rest is prose written here. The calls
// on page follow the order in which the sections are to be read. The result is 0 when the page was
// written and 1 when it was not.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: lumorix_man_page OUT SHOWDIR\n";
        return 2;
    }
    const std::string showDir = argv[2];
    // The version goes into the page's title as one field, so all trailing line ends are taken off
    // first; the empty() test keeps back() from being called on an empty string.
    std::string version = host::versionText();
    while (!version.empty() && version.back() == '\n') version.pop_back();

    util::ManPage page("lumorix", 1, version, "User Commands");
    page.section("NAME");
    // Text given to raw() carries its own roff markup. Here \- is roff's minus sign, which stands
    // between the name and the short description in a NAME section.
    page.raw("lumorix \\- the Lumorix show on a virtual PC, in a window or headless\n");
    page.section("SYNOPSIS");
    // .B makes its own line bold, so the name has a line to itself and the operands follow on the
    // next, with \fI and \fR switching to italic and back to roman.
    page.raw(".PP\n.B lumorix\n[\\fIOPTION\\fR...]\n");
    page.section("DESCRIPTION");
    page.paragraph(
        "Lumorix is a self-running audiovisual show for a DOS PC with a VGA, extended memory and a\n"
        "Sound Blaster: title pictures, eight raytraced animations with captions and a credits roll\n"
        "in 320x200 with 256 colours, to sampled music. lumorix runs the show's DOS program on a\n"
        "virtual PC: in a window with sound, in real time; with --headless in virtual time, as fast\n"
        "as the machine computes it and the same every time; or with --record FILE into a video.");
    // The installed folder comes from the command line and is spliced into the sentence, so the
    // page names the folder that the build was given.
    page.paragraph(
        "The program starts with its setup screen (the sound card, the music, the animations'\n"
        "speed); Enter there starts the show. Without --dir it plays the show installed in\n" +
        showDir +
        ", with the user's own folder (see FILES) over it: the program sees one\n"
        "folder, reads its datafiles from the installed show and keeps its configuration file\n"
        "LUMORIX.CFG in the user's folder, never in the installed files or the current folder.\n"
        "When the program ends, lumorix\n"
        "prints the text screen as it stands, so that an error message stays readable.");
    page.paragraph(
        "Options take their value as --name VALUE or --name=VALUE. A flag listed as --[no-]NAME\n"
        "is switched off with --no-NAME.");
    page.section("OPTIONS");
    util::addOptions(page, host::optionTable());
    page.section("KEYS");
    page.paragraph("In the window the host keyboard is the PC's; the window keeps these keys for itself:");
    for (const host::KeyHelp& k : host::viewerKeyHelp()) page.item(k.keys, k.what);
    page.section("EXIT STATUS");
    for (const host::ExitStatus& e : host::exitStatuses()) page.item(e.status, e.meaning);
    page.section("FILES");
    // The file name appears in both paths from the same constant. Wrapping it in std::string gives
    // + a string operand next to the literals.
    page.item("$XDG_CONFIG_HOME/lumorix/" + std::string(host::kSettingsFileName),
              "the viewer's settings (~/.config/lumorix/" + std::string(host::kSettingsFileName) +
                  " when XDG_CONFIG_HOME is not set): lines NAME = VALUE, where NAME is one of " +
                  host::settingNames() +
                  " and VALUE what the option takes (yes or no for a flag); a line starting with # is a comment. "
                  "The command line wins.");
    page.item("$XDG_CONFIG_HOME/lumorix/LUMORIX.CFG",
              "the program's own configuration (the setup screen's Save Config), in the user's folder that lies "
              "over the installed show");
    page.item(showDir, "the show's datafiles and voice driver, read only", true);
    page.item("$XDG_PICTURES_DIR/Lumorix", "screenshots (~/Pictures/Lumorix when the pictures folder is not set)");
    page.section("ENVIRONMENT");
    page.item("XDG_CONFIG_HOME, HOME", "the user's settings folder; a relative path is ignored", true);
    page.item("XDG_PICTURES_DIR", "the pictures folder, else the one user-dirs.dirs(5) names", true);
    page.item("DISPLAY, WAYLAND_DISPLAY", "the display the window opens on", true);
    page.item("SDL_VIDEODRIVER, SDL_AUDIODRIVER", "SDL's video and sound drivers, when set", true);
    page.item("BLASTER",
              "the program sees the environment as its DOS environment, and reads the Sound Blaster's "
              "settings from this variable",
              true);
    page.section("EXAMPLES");
    // Each example is a .PP paragraph followed by a command indented between .RS and .RE. Every
    // hyphen of an option is written \- so that it prints as a plain minus, which a reader can
    // copy into a shell.
    page.raw(
        ".PP\nPlay the show in a window:\n.PP\n.RS\n.B lumorix\n.RE\n"
        ".PP\nRun it headless to its end, Enter on the setup screen, and print the last screen:\n"
        ".PP\n.RS\n.B lumorix \\-\\-headless \\-\\-keys Enter\n.RE\n"
        ".PP\nRecord it into a video:\n.PP\n.RS\n.B lumorix \\-\\-record show.mp4 \\-\\-keys Enter\n.RE\n"
        ".PP\nPlay scene 8 of a show of one's own again and again, each pass from its datafiles as they are "
        "then, while\n.B lumorix\\-studio build \\-\\-watch\nrebuilds them in another terminal:\n"
        ".PP\n.RS\n.B lumorix \\-\\-dir datafiles \\-\\-start\\-at scene:8 \\-\\-loop\n.RE\n");
    page.section("SEE ALSO");
    // .BR alternates bold and roman, so the name is bold and the section number in parentheses is
    // not.
    page.raw(".BR lumorix\\-studio (1)\n");
    return util::writeManPage(page, argv[1]) ? 0 : 1;
}

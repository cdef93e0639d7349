// lumorix-studio new DIR
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/cli_util.h"
#include "cli/command_syntax.h"
#include "cli/shipped_sources.h"
#include "content/build_folders.h"

namespace studio::cli {

namespace fs = std::filesystem;

namespace {

// Makes the folder of a new show out of a folder of sources. cmdNew settles where the sources come
// from, either --content or what findShippedSources found, and checks the target. It then fills a
// staging folder, using copySources for content and readme for the README, and renames it to the
// target's name as the last step. A failure before that rename leaves an earlier empty folder at
// that name as it was.
struct NewArgs {
    std::string content;  // empty: the show's own sources
};

const CommandTable<NewArgs>& syntax() {
    static const CommandTable<NewArgs> s(
        "new",
        {.forms = {"DIR"},
         .description = "Starts a show of one's own: makes the folder DIR with a copy of the show's\n"
                        "sources in DIR/content (scene files, pictures, music, the font settings and\n"
                        "the texts of the captions, scrollers and credits) and a README that tells\n"
                        "what is where. In DIR, \"lumorix-studio build\" makes the datafiles into\n"
                        "DIR/datafiles and \"lumorix --dir datafiles\" plays them. DIR must not exist,\n"
                        "or be an empty folder; it appears whole or not at all.\n",
         .exitStatus = "0 on success, 1 on failure, 2 for a usage error.\n"},
        {
            fileName<NewArgs>("--content", "SRC",
                              "the sources to start from (default: those\n"
                              "installed with lumorix-studio, or a build tree's\n"
                              "content folder)",
                              &NewArgs::content),
        });
    return s;
}

// What the new folder's README says; `tutorial` is where the tutorial lies.
std::string readme(const std::string& tutorial) {
    // Fixed text but for the tutorial's place. The names under content/ are not looked up in what
    // was copied, so a change to the layout of the sources has to be made here as well.
    return "A Lumorix show of your own\n"
           "==========================\n"
           "\n"
           "content/            the sources of the show's datafiles\n"
           "  texts.txt         the captions after each scene and the closing credits\n"
           "  scenes/           the eight animations: POV-Ray scene files, 30 frames each\n"
           "  pictures/         the three title pictures, the loading background and the\n"
           "                    closing picture under the credits\n"
           "  music/            the music: scores (.score) or MIDI files (.mid) of the\n"
           "                    opening, the loading, each scene and the credits\n"
           "  font/font.txt     the font of the letters and its colours\n"
           "  include/          what every scene file includes (camera, lights, metals)\n"
           "\n"
           "In this folder:\n"
           "\n"
           "  lumorix-studio build           makes the datafiles into datafiles/ (the\n"
           "                                 first build renders every scene; later\n"
           "                                 ones only what changed)\n"
           "  lumorix --dir datafiles        plays them in a window (Alt+PgUp starts the\n"
           "                                 chapter again, Alt+PgDn goes to the next)\n"
           "  lumorix-studio build --watch   builds again whenever a source is saved\n"
           "  lumorix --dir datafiles --start-at scene:8 --loop\n"
           "                                 plays scene 8 again and again, each pass from\n"
           "                                 the datafiles as they are then: with the watch\n"
           "                                 in another terminal, a saved change shows on\n"
           "                                 a later pass\n"
           "  lumorix --dir datafiles --record show.mp4   records the show\n"
           "\n"
           "The tutorial: " +
           tutorial +
           "\n"
           "Every command answers --help; man lumorix-studio and man lumorix tell all.\n";
}

// Copies the sources' folders and files (nothing else: no links, no devices),
// leaving out the source tree's own build file.
void copySources(const fs::path& from, const fs::path& to) {
    // The calls in this function take no error code, so a failure throws filesystem_error past
    // cmdNew; main prints it as one line and returns 1.
    fs::create_directory(to);
    // The iterator gives a folder before the things inside it, so the target folder is there when
    // its files are copied. It does not go into linked folders.
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        fs::path rel = fs::relative(it->path(), from);
        // rel is the whole path below the top, so this matches only the file at the top; a
        // scenes/CMakeLists.txt would be copied.
        if (rel == "CMakeLists.txt") continue;
        // Has to come before the two tests below: they follow a link and would take it for the
        // folder or file it points to.
        if (it->is_symlink()) continue;
        if (it->is_directory()) fs::create_directory(to / rel);
        else if (it->is_regular_file()) fs::copy_file(it->path(), to / rel);
    }
}
}  // namespace

const CommandSyntax& newSyntax() { return syntax(); }

// The arguments, the sources and the target are all checked before the first thing is written.
int cmdNew(const Args& args) {
    NewArgs options;
    Args pos;
    if (auto done = syntax().read(args, options, pos)) return *done;
    if (pos.size() != 1) return syntax().usageError("give the folder to make");
    const fs::path dir = pos[0];
    if (dir.empty()) return syntax().usageError("the folder's name is empty");

    // Where the show's own sources and the tutorial lie; the README names the
    // tutorial whichever sources the new show starts from.
    const ShippedSources shipped = findShippedSources();
    fs::path sources;
    if (!options.content.empty()) {
        sources = options.content;
        std::error_code ec;
        // With an error code the test gives false instead of throwing, so a folder that is missing
        // or cannot be entered ends in the same message as one without texts.txt.
        if (!fs::is_regular_file(sources / "texts.txt", ec))
            return fail("new", sources.string() + " is not a content folder (it has no texts.txt)");
    } else {
        // An empty path means that no sources were found; lookedIn then tells the user where the
        // search went.
        if (shipped.content.empty())
            return fail("new", "the show's sources are not installed: none in " + shipped.lookedIn +
                                   "; name a content folder with --content=SRC");
        sources = shipped.content;
    }

    std::error_code ec;
    // symlink_status looks at a link itself, not at its target. So a link that points nowhere
    // counts as being there, and a link to an empty folder is refused as not a folder.
    if (fs::exists(fs::symlink_status(dir, ec))) {
        if (!fs::is_directory(fs::symlink_status(dir, ec)))
            return fail("new", dir.string() + " is there already and is not a folder");
        // is_empty gives false on an error, so a folder that cannot be read is refused as well.
        if (!fs::is_empty(dir, ec))
            return fail("new", dir.string() + " is there already and not empty; name a new folder");
    }
    // Made beside DIR under a name of its own (a part's, which a later run
    // sweeps away should this one be killed), then renamed into place whole.
    fs::path parent = fs::absolute(dir, ec).parent_path();
    ScratchFolder staging;
    std::string why;
    // The parent was taken from the absolute path: for a plain "myshow" it is the working folder,
    // where the bare name would have given an empty path.
    if (!staging.make(parent, "lumorix-new-" + dir.filename().string(), why))
        return fail("new", "cannot make " + dir.string() + ": " + why);
    // A work folder is its maker's alone (0700); the show's folder gets the
    // modes of any new folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(staging.path().c_str(), 0777 & ~mask);
    copySources(sources, staging.path() / "content");
    {
        std::ofstream out(staging.path() / "README");
        out << readme(shipped.tutorial);
        // Closed by hand so that the last buffered bytes are written before the test below; a disk
        // that is full would go unnoticed if the destructor did it.
        out.close();
        // Names the README's place in DIR, which the user knows, not the one in the staging
        // folder.
        if (!out) return fail("new", "cannot write " + (dir / "README").string());
    }
    // A rename takes the place of an empty folder but fails if something was put into it after the
    // check above. It cannot cross file systems, hence the staging folder in the target's parent.
    fs::rename(staging.path(), dir, ec);
    if (ec) return fail("new", "cannot make " + dir.string() + ": " + ec.message());
    std::cerr << "lumorix-studio new: made " << dir.string() << " from " << sources.string()
              << "; in it, \"lumorix-studio build\" makes the datafiles\n";
    return kOk;
}

}  // namespace studio::cli

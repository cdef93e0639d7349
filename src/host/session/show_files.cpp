/*
 * Builds a check that refuses output paths which would overwrite a file the program reads. The
 * identities of those files and their folders are gathered once, when the guard is made, and the
 * returned closure compares each target with its own copies of them. It answers with an empty
 * string when it has no objection, otherwise with the reason.
 */
#include "host/session/show_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "show/program/program.h"

namespace host {

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// stat follows symbolic links, so a link and its target give the same id.
bool identify(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

util::OutputFile::Guard showFilesGuard(const pc::Settings& settings) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const std::string& n : show::programFiles()) names.push_back(upper(n));
    std::vector<FileId> files, folders;
    for (const fs::path& folder : {settings.directory, settings.writableDirectory}) {
        FileId id;
        if (folder.empty() || !identify(folder.string(), id)) continue;
        folders.push_back(id);
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::string name = upper(it->path().filename().string());
            if (std::find(names.begin(), names.end(), name) != names.end() && identify(it->path().string(), id))
                files.push_back(id);
        }
    }
    return [names, files, folders](const std::string& target) -> std::string {
        const std::string refusal = "one of the show's own files, never an output";
        FileId id;
        // An existing target is judged by identity alone, so a hard link under another name is
        // still refused.
        if (identify(target, id)) return std::find(files.begin(), files.end(), id) != files.end() ? refusal : "";
        // A new file: not under a name the program would read as its own.
        fs::path p(target);
        fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
        // Only a folder known by its id makes the name matter; in any other folder a new file may
        // share a show file's name.
        if (!identify(folder.string(), id) || std::find(folders.begin(), folders.end(), id) == folders.end()) return "";
        std::string name = upper(p.filename().string());
        return std::find(names.begin(), names.end(), name) != names.end() ? refusal : "";
    };
}

}  // namespace host

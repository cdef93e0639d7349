// Watching a content folder for saved changes, with Linux's inotify: every
// folder under it, new ones as they come. A change is a file written and
// closed, moved in or out, or removed; editors' own files (names starting with
// a dot, backups ending in ~, swap files) are not changes.
#pragma once
#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace studio {

// An editor's own file beside a source: a name starting with a dot or #, a
// backup ending in ~, a swap file (.swp, .swx).
bool editorsFile(const std::string& name);

class SourceWatch {
public:
    // Nothing, with a message, when the folder cannot be watched.
    static std::unique_ptr<SourceWatch> open(const std::string& dir, std::string& error);
    ~SourceWatch();
    SourceWatch(const SourceWatch&) = delete;
    SourceWatch& operator=(const SourceWatch&) = delete;

    enum class Wait { changed, stopped, gone };
    // Waits for a change, then until `quietMs` pass without another (an editor's
    // save is several events), and gives the files that changed, relative to the
    // folder, in the order they first changed. Changes made while the caller was
    // busy (a build) count as soon as it waits again. Ends with `stopped` when
    // `stop` is set (tested at least every 100 ms), with `gone` when the folder
    // itself went.
    Wait waitForChange(int quietMs, const volatile std::sig_atomic_t& stop, std::vector<std::string>& changed);

private:
    SourceWatch() = default;
    bool watchTree(const std::string& dir, std::string& error);
    // Reads the events waiting: the number of changes among them, -1 when the
    // folder itself went.
    int readEvents(std::vector<std::string>& changed);
    void forget(const std::string& rel, std::vector<std::string>& changed);

    int fd_ = -1;
    int rootWatch_ = -1;
    std::vector<std::pair<int, std::string>> folders_;  // watch, folder relative to the root ("" for it)
    std::string root_;
    std::vector<std::string> written_;  // files written during this wait
};

}  // namespace studio

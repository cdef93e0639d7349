/*
 * Turns inotify's raw events into a list of changed paths that is handed out once it has settled.
 * open() makes the descriptor and watchTree() walks the folders, noting in folders_ which watch
 * stands for which relative path, since an event carries just a watch number and a bare name.
 * waitForChange() then polls in short slices, and readEvents() drains the queue and joins the two
 * into a path. The caller's list and written_ last for one wait, and forget() takes a path out of
 * both.
 */
#include "content/source_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace studio {

namespace fs = std::filesystem;

namespace {

// IN_CREATE is wanted for new folders, which need a watch of their own; readEvents() drops it for
// files.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE | IN_DELETE_SELF;
constexpr int kStopTestMs = 100;

}  // namespace

bool editorsFile(const std::string& name) {
    auto endsWith = [&](const char* s) {
        size_t n = std::strlen(s);
        return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
    };
    return name.empty() || name[0] == '.' || name[0] == '#' || endsWith("~") || endsWith(".swp") || endsWith(".swx");
}

std::unique_ptr<SourceWatch> SourceWatch::open(const std::string& dir, std::string& error) {
    std::unique_ptr<SourceWatch> w(new SourceWatch);
    w->fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w->fd_ < 0) {
        error = std::string("cannot watch for changes: ") + std::strerror(errno);
        return nullptr;
    }
    w->root_ = dir;
    if (!w->watchTree("", error)) return nullptr;
    return w;
}

SourceWatch::~SourceWatch() {
    if (fd_ >= 0) ::close(fd_);
}

// Goes down the tree depth first. The watch is set before the folder is listed, so a subfolder
// made in between is either listed or told of as an event. Symbolic links are not followed, which
// keeps a link to a parent from sending the walk round.
bool SourceWatch::watchTree(const std::string& rel, std::string& error) {
    fs::path dir = rel.empty() ? fs::path(root_) : fs::path(root_) / rel;
    int wd = inotify_add_watch(fd_, dir.c_str(), kEvents | IN_ONLYDIR);
    if (wd < 0) {
        error = "cannot watch " + dir.string() + ": " + std::strerror(errno) +
                (errno == ENOSPC ? " (fs.inotify.max_user_watches is reached)" : "");
        return false;
    }
    if (rel.empty()) rootWatch_ = wd;
    folders_.push_back({wd, rel});
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec) && !editorsFile(e.path().filename().string())) {
            std::string sub = rel.empty() ? e.path().filename().string() : rel + "/" + e.path().filename().string();
            if (!watchTree(sub, error)) return false;
        }
    return true;
}

int SourceWatch::readEvents(std::vector<std::string>& changed) {
    alignas(inotify_event) char buf[16384];
    int changes = 0;
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) return changes;  // none left (EAGAIN), or nothing to tell
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            // Stepped on before the tests below, since several of them leave by `continue`.
            p += sizeof(inotify_event) + e->len;
            if (e->wd == rootWatch_ && (e->mask & (IN_DELETE_SELF | IN_IGNORED))) return -1;
            if (e->mask & IN_Q_OVERFLOW) {
                ++changes;
                // An overflow belongs to no folder, so this text stands in for a path: with an
                // empty list waitForChange() would go on waiting.
                if (changed.empty()) changed.push_back("(more files than were told)");
                continue;
            }
            auto folder = std::find_if(folders_.begin(), folders_.end(), [&](auto& f) { return f.first == e->wd; });
            // An event without a name is about the watched folder itself, not about something in
            // it.
            if (folder == folders_.end() || e->len == 0) continue;
            std::string name = e->name;
            if (editorsFile(name)) continue;
            std::string rel = folder->second.empty() ? name : folder->second + "/" + name;
            if (e->mask & IN_ISDIR) {
                // A new folder is watched too; what it already holds counts as changed.
                std::string ignored;
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) watchTree(rel, ignored);
                if (!(e->mask & (IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE))) continue;
            } else if (e->mask & IN_CREATE) {
                continue;  // its close after writing is the change
            } else if (e->mask & IN_CLOSE_WRITE) {
                written_.push_back(rel);
            } else if ((e->mask & (IN_MOVED_FROM | IN_DELETE)) &&
                       std::find(written_.begin(), written_.end(), rel) != written_.end()) {
                // Written and gone within one save: a temporary file (sed -i,
                // an editor's write-and-rename), not a source.
                ++changes;
                // The temporary file's closing listed it and its move away takes it out; the move
                // to the real name then lists that one. The count still rises, so the quiet time
                // starts afresh.
                forget(rel, changed);
                continue;
            }
            ++changes;
            if (std::find(changed.begin(), changed.end(), rel) == changed.end()) changed.push_back(rel);
        }
    }
}

void SourceWatch::forget(const std::string& rel, std::vector<std::string>& changed) {
    changed.erase(std::remove(changed.begin(), changed.end(), rel), changed.end());
    written_.erase(std::remove(written_.begin(), written_.end(), rel), written_.end());
}

SourceWatch::Wait SourceWatch::waitForChange(int quietMs, const volatile std::sig_atomic_t& stop,
                                             std::vector<std::string>& changed) {
    using Clock = std::chrono::steady_clock;
    changed.clear();
    written_.clear();
    Clock::time_point last{};
    for (;;) {
        if (stop) return Wait::stopped;
        int timeout = kStopTestMs;
        // There is no deadline until a path is listed. With quietMs 300, changes read at 0 and at
        // 200 ms end the wait at 500 ms, not at 300.
        if (!changed.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            last + std::chrono::milliseconds(quietMs) - Clock::now())
                            .count();
            if (left <= 0) return Wait::changed;
            timeout = int(std::min<long long>(left, kStopTestMs));
        }
        pollfd p{fd_, POLLIN, 0};
        // A signal that interrupts the poll gives -1, and the loop goes straight back to the test
        // of `stop`.
        int r = ::poll(&p, 1, timeout);
        if (r > 0) {
            int changes = readEvents(changed);
            if (changes < 0) return Wait::gone;
            if (changes > 0) last = Clock::now();
        }
    }
}

}  // namespace studio

#include "content/build_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/stop_signals.h"

namespace studio {

namespace fs = std::filesystem;

namespace {

// The process number the lock file holds, for the message of a build that waits.
std::string holderOf(int fd) {
    char text[32] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string pid;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pid += text[i];
    return pid.empty() ? "another process" : "process " + pid;
}

bool sameFile(int fd, const std::string& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

OutputLock::OutputLock(int fd, std::string path) : fd_(fd), path_(std::move(path)), registered_(path_) {}

std::unique_ptr<OutputLock> OutputLock::take(const fs::path& folder, std::ostream& log, std::string& error) {
    const std::string path = (folder / kFileName).string();
    bool said = false;
    for (;;) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot lock the output folder " + folder.string() + ": " + std::strerror(errno);
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                error = "cannot lock the output folder " + folder.string() + ": " + std::strerror(errno);
                ::close(fd);
                return nullptr;
            }
            if (!said) {
                log << "lumorix-studio build: " << folder.string() << " is being built by " << holderOf(fd)
                    << "; waiting for it to finish\n"
                    << std::flush;
                said = true;
            }
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno == EINTR && !util::StopSignals::received()) continue;
                error = errno == EINTR
                            ? "stopped by " + util::StopSignals::name(util::StopSignals::received()) +
                                  " while waiting for the other build"
                            : "cannot lock the output folder " + folder.string() + ": " + std::strerror(errno);
                ::close(fd);
                return nullptr;
            }
        }
        // The build before may have removed the file as it finished: the lock
        // counts only on the file the name gives now.
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
            // The lock holds without its note; only the message of a waiting
            // build is poorer.
        }
        return std::unique_ptr<OutputLock>(new OutputLock(fd, path));
    }
}

OutputLock::~OutputLock() {
    // Removed while it is still held, so that a build waiting on this file
    // looks again at the name.
    ::unlink(path_.c_str());
    registered_.release();
    ::close(fd_);
}

bool ScratchFolder::make(const fs::path& parent, const std::string& name, std::string& error) {
    util::sweepStaleParts(parent.string());
    std::string path = (parent / util::partName(name)).string();
    if (!::mkdtemp(path.data())) {
        error = "cannot make a work folder in " + parent.string() + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    return true;
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace studio

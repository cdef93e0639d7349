#include "util/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "util/part_files.h"
#include "util/source_file.h"

namespace util {

namespace {

// Where the bytes for `path` go: the path itself, or the file its links name.
// Fills `target`, and `existing` (with `exists`) for a file that is there.
bool findTarget(const std::string& path, std::string& target, struct stat& existing, bool& exists, std::string& error) {
    exists = false;
    if (path.empty()) {
        error = "no file name given";
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        target = path;  // a new file; its folder answers when it is made
        return true;
    }
    target = path;
    if (S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) {
            if (errno == ENOENT) error = path + " is a link to nothing";
            else error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        target = resolved;
        std::free(resolved);
        if (::stat(target.c_str(), &st) != 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (const char* kind = notARegularFile(st.st_mode)) {
        error = path + " is " + kind + ", not a file";
        return false;
    }
    // The modes say read-only even to a user (root) whom access() lets write.
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        error = path + " is read-only";
        return false;
    }
    existing = st;
    exists = true;
    return true;
}

// Syncs a folder (and first its whole file system); errno says why not. A file
// system that cannot sync a folder (EINVAL) or is read-only has nothing to make
// last.
bool syncDirectory(const std::string& folder, bool fileSystem) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool ok = (!fileSystem || ::syncfs(dir) == 0) && ::fsync(dir) == 0;
    int why = errno;
    ::close(dir);
    errno = why;
    return ok || why == EINVAL || why == EROFS;
}

}  // namespace

bool syncFolder(const std::string& folder, std::string& error) {
    if (syncDirectory(folder, true)) return true;
    error = "cannot write " + folder + ": " + std::strerror(errno);
    return false;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& error, const Guard& guard, Sync sync) {
    discard();
    failure_.clear();
    path_ = path;
    sync_ = sync;
    written_ = behind_ = 0;
    struct stat existing {};
    bool exists = false;
    if (!findTarget(path, target_, existing, exists, error)) return false;
    if (guard) {
        std::string refused = guard(target_);
        if (!refused.empty()) {
            error = path + ": " + refused;
            return false;
        }
    }
    // Beside the target, so that the rename stays on one file system; parts that
    // a killed run of a program left there go first.
    sweepStaleParts(folderOf(target_));
    std::string name = partPath(target_);
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private: a new output gets the modes any new file
    // gets, a replaced one keeps its own.
    mode_t modes = existing.st_mode & 0777;
    if (!exists) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        modes = 0666 & ~mask;
    }
    fp_ = ::fchmod(fd, modes) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!fp_) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    temporary_ = name;
    part_.hold(temporary_);
    return true;
}

void OutputFile::fail(const char* what) {
    if (!failure_.empty()) return;
    failure_ = "cannot write " + path_ + ": " + (what ? what : std::strerror(errno));
}

void OutputFile::write(const void* data, size_t size) {
    if (!fp_ || size == 0 || failed()) return;
    errno = 0;
    if (std::fwrite(data, 1, size, fp_) != size) {
        fail(errno ? nullptr : "write error");
        return;
    }
    written_ += size;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // A file synced at commit has its bytes sent to the disk as it grows, each
    // stretch once it is whole, so that the sync waits only for the last one.
    if (sync_ == Sync::kAtCommit && written_ - behind_ >= kWriteBehindBytes) {
        if (std::fflush(fp_) != 0) {
            fail(errno ? nullptr : "write error");
            return;
        }
        ::sync_file_range(::fileno(fp_), off_t(behind_), off_t(written_ - behind_), SYNC_FILE_RANGE_WRITE);
        behind_ = written_;
    }
#endif
}

void OutputFile::seek(long offset) {
    if (!fp_ || failed()) return;
    if (std::fseek(fp_, offset, SEEK_SET) != 0) fail();
}

bool OutputFile::commit(std::string& error) {
    if (!fp_) {
        error = failure_.empty() ? "cannot write " + path_ + ": not open" : failure_;
        return false;
    }
    errno = 0;
    if (!failed() && std::fflush(fp_) != 0) fail(errno ? nullptr : "write error");
    if (!failed() && std::ferror(fp_)) fail("write error");
    if (!failed() && sync_ == Sync::kAtCommit && ::fsync(::fileno(fp_)) != 0) fail();
    int closed = std::fclose(fp_);
    fp_ = nullptr;
    if (closed != 0) fail();
    // The target may have changed since open(): still nothing but a file is
    // replaced.
    struct stat st {};
    if (!failed() && ::lstat(target_.c_str(), &st) == 0 && notARegularFile(st.st_mode))
        failure_ = path_ + " is " + std::string(notARegularFile(st.st_mode)) + " now, not a file";
    if (!failed() && std::rename(temporary_.c_str(), target_.c_str()) != 0) fail();
    if (failed()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        part_.release();
        error = failure_;
        return false;
    }
    temporary_.clear();
    part_.release();
    if (sync_ == Sync::kByCaller) return true;
    // The rename itself lasts only once the folder is synced.
    if (!syncDirectory(folderOf(target_), false)) {
        fail();
        error = failure_;
        return false;
    }
    return true;
}

void OutputFile::discard() {
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    part_.release();
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, std::string& error) {
    OutputFile f;
    if (!f.open(path, error)) return false;
    f.write(data, size);
    return f.commit(error);
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace util

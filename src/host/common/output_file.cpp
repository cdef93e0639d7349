/*
 * Drives one output stream from open() through buffered writes to either commit() or discard().
 * While temporary_ is set, it names a part file that still has to be renamed or unlinked. The
 * first error stays in failure_ until the next open(), and commit() does not rename once it is
 * set.
 */
#include "host/common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    failure_.clear();
    path_ = path;
    // Beside the file's place, so that the rename stays on one file system.
    std::vector<char> name(path.begin(), path.end());
    // sizeof counts the terminating zero, which mkstemp needs and a vector does not add.
    const char suffix[] = ".part-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; an output gets the modes any new file gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    fp_ = ::fdopen(fd, "wb");
    if (!fp_) {
        // The message is taken first because close and unlink may change errno.
        error = std::strerror(errno);
        ::close(fd);
        ::unlink(name.data());
        return false;
    }
    temporary_ = name.data();
    return true;
}

void OutputFile::fail(const char* what) {
    if (failure_.empty()) failure_ = std::string(what) + ": " + std::strerror(errno);
}

void OutputFile::write(const void* data, size_t size) {
    if (!fp_ || size == 0) return;
    if (std::fwrite(data, 1, size, fp_) != size) fail("write");
}

void OutputFile::seek(long offset) {
    if (fp_ && std::fseek(fp_, offset, SEEK_SET) != 0) fail("seek");
}

bool OutputFile::commit(std::string& error) {
    if (!fp_) {
        error = failure_.empty() ? "not open" : failure_;
        return false;
    }
    if (std::fflush(fp_) != 0) fail("write");
    // Catches an error from a library that wrote through stream(), past write(); errno may be
    // stale by now, so the text is fixed.
    if (std::ferror(fp_) && failure_.empty()) failure_ = "write error";
    int closed = std::fclose(fp_);
    // fclose ends the stream even when it fails; a pointer left here would be closed again by
    // discard().
    fp_ = nullptr;
    if (closed != 0) fail("close");
    if (failure_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) fail("rename");
    if (!failure_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        error = failure_;
        return false;
    }
    // With no name left, the destructor's discard() does not unlink anything.
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace host

#include "util/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace util {

namespace {

// Opens `path` for reading without waiting (a FIFO opens at once) and checks
// what it is; -1 with the message when it may not be read.
int openSource(const std::string& path, uint64_t maxBytes, Accept accept, std::string& error) {
    if (path.empty()) {
        error = "no file name given";
        return -1;
    }
    // A stream is opened as any reader opens it (a FIFO waits for its writer).
    const int wait = accept == Accept::kStreamToo ? 0 : O_NONBLOCK;
    int fd = ::open(path.c_str(), O_RDONLY | wait | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    const char* kind = notARegularFile(st.st_mode);
    if (kind && accept == Accept::kStreamToo && !S_ISDIR(st.st_mode)) kind = nullptr;
    if (kind) {
        error = path + " is " + kind + ", not a file";
        ::close(fd);
        return -1;
    }
    if (uint64_t(st.st_size) > maxBytes) {
        error = path + " is larger than " + sizeText(maxBytes);
        ::close(fd);
        return -1;
    }
    // Reads wait as they do for any file.
    if (wait) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

template <typename Bytes>
bool readWhole(const std::string& path, uint64_t maxBytes, Accept accept, Bytes& out, std::string& error) {
    int fd = openSource(path, maxBytes, accept, error);
    if (fd < 0) return false;
    out.clear();
    // The size may change while it is read: no more than the limit is taken.
    char block[65536];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (out.size() + size_t(n) > maxBytes) {
            error = path + " is larger than " + sizeText(maxBytes);
            ::close(fd);
            return false;
        }
        out.insert(out.end(), block, block + n);
    }
    ::close(fd);
    return true;
}

}  // namespace

const char* notARegularFile(unsigned mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string sizeText(uint64_t bytes) {
    constexpr uint64_t kKb = 1024, kMb = kKb * 1024;
    if (bytes >= kMb && bytes % kMb == 0) return std::to_string(bytes / kMb) + " MB";
    if (bytes >= kKb && bytes % kKb == 0) return std::to_string(bytes / kKb) + " KB";
    return std::to_string(bytes) + " bytes";
}

bool readSourceFile(const std::string& path, uint64_t maxBytes, std::string& text, std::string& error, Accept accept) {
    return readWhole(path, maxBytes, accept, text, error);
}

bool readSourceFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error,
                    Accept accept) {
    return readWhole(path, maxBytes, accept, bytes, error);
}

bool checkSourceFile(const std::string& path, uint64_t maxBytes, std::string& error) {
    int fd = openSource(path, maxBytes, Accept::kFile, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace util

// A folder of the host in which a DOS program's names find their files, never
// leaving it.
//
// A DOS name is one name in the folder (Dos refuses drives and separators). The
// file it stands for is found from the folder's descriptor: a link is followed
// only while it stays beneath the folder (it may name a file in a subfolder,
// through relative steps, ".." among them, that never climb above the folder).
// An absolute link, a link that climbs out, a loop of links (more than
// kMaxLinks steps) and a step through something that is not a folder are
// refused, whether the file at the end exists or not. Folders on the way are
// opened with openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS) where the kernel
// has it, or else by a walk of one component at a time with O_NOFOLLOW from
// descriptors that are already beneath the folder; either way every step is
// made from a descriptor, never by path, so a link swapped in between a look and
// an open cannot lead elsewhere.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// An owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1);
    // Gives up the descriptor without closing it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // A descriptor of its own for the same file (-1 when there is none).
    Fd duplicate() const;

private:
    int fd_ = -1;
};

// How folders beneath a folder are opened: the kernel's openat2, or a walk of
// our own. A process uses openat2 when its kernel has it; tests choose.
enum class BeneathResolution { kOpenat2, kWalk };

class DosFolder {
public:
    static constexpr int kMaxLinks = 40;

    // No folder: every name is missing (ENOENT).
    DosFolder() = default;
    explicit DosFolder(const std::filesystem::path& path);
    bool isOpen() const { return root_.valid(); }
    int fd() const { return root_.get(); }

    static bool haveOpenat2();
    static BeneathResolution resolution();
    // For tests: kOpenat2 where the kernel lacks it stays kWalk.
    static void setResolution(BeneathResolution r);

    // Where a name in the folder ends, its links followed beneath the folder.
    struct Entry {
        Fd folder;            // the folder that holds it (O_PATH)
        std::string name;     // its name there: one component, never "." or ".."
        bool exists = false;  // something that is not a link is there
        bool throughLink = false;
        struct stat st {};  // when it exists
    };
    // 0, or why not (an errno): EXDEV a link leads outside or is absolute, ELOOP
    // too many links, ENOTDIR or ENOENT a step that is not a folder or not there,
    // EISDIR the name ends at a folder; others as the system gives them.
    int locate(std::string_view name, Entry& out) const;

    // The spelling of `name` in the folder, matched without regard to case: the
    // exact spelling when it is there, else the first in byte order; nothing
    // when no entry matches.
    std::optional<std::string> match(std::string_view name) const;

private:
    // Opens the folder at a relative path beneath the root (O_PATH).
    int openFolder(const std::string& relative, Fd& out) const;
    int walkFolder(const std::string& relative, Fd& out) const;

    Fd root_;
};

}  // namespace pc

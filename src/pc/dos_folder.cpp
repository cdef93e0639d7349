/*
 * Turns a name into an open folder descriptor plus one last component, and finds the stored
 * spelling of a name typed in any case. locate peels off the last name, has openFolder resolve the
 * part before it, looks at the entry without following it, and starts again with the target if it
 * is a link. openFolder hands the work to the kernel or to walkFolder, which answer EXDEV alike
 * for a path that leaves the root. Everything starts from root_, opened once in the constructor,
 * and failures come back as errno values.
 */
#include "pc/dos_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#if !defined(__EMSCRIPTEN__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define LUMORIX_HAVE_OPENAT2 1
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <deque>
#include <vector>

namespace pc {

// The old descriptor is closed before the new one is stored, so `fd` must not be the one already
// held.
void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Fd Fd::duplicate() const { return Fd(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1); }

namespace {

// One setting for the whole process, read again at each openFolder call, so a change also reaches
// DosFolder objects that already exist.
BeneathResolution chosen = BeneathResolution::kOpenat2;

#ifdef LUMORIX_HAVE_OPENAT2
long openat2Call(int dir, const char* path, uint64_t flags, uint64_t resolve) {
    // Zeroed because the kernel refuses a non-zero mode when the flags create nothing.
    open_how how{};
    how.flags = flags;
    how.resolve = resolve;
    return ::syscall(SYS_openat2, dir, path, &how, sizeof how);
}
#else
// Where the system has no openat2 (the browser's), the walk does the work.
constexpr uint64_t RESOLVE_BENEATH = 0x08, RESOLVE_NO_MAGICLINKS = 0x02;
long openat2Call(int, const char*, uint64_t, uint64_t) {
    // With this errno haveOpenat2 answers false, so resolution() stays at kWalk whatever was
    // chosen.
    errno = ENOSYS;
    return -1;
}
#endif

// Splits at the last '/': the folder part (empty for none) and the last name.
void splitLast(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// The target of a link, read from the link's own descriptor.
int readLink(int folder, const std::string& name, std::string& target) {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlinkat(folder, name.c_str(), buf.data(), buf.size());
        if (n < 0) return errno;
        // readlinkat cuts a long target without saying so; only a result shorter than the buffer
        // is surely whole. A target of exactly 256 bytes is therefore read again with 1024.
        if (size_t(n) < buf.size()) {
            target.assign(buf.data(), size_t(n));
            return 0;
        }
        if (buf.size() >= 65536) return ENAMETOOLONG;
        buf.resize(buf.size() * 4);
    }
}

std::string upper(std::string_view s) {
    std::string out(s);
    // The cast matters: toupper is undefined for negative values, which bytes above 127 give where
    // char is signed.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// A folder that cannot be opened leaves root_ invalid: locate then answers ENOENT and match finds
// nothing.
DosFolder::DosFolder(const std::filesystem::path& path)
    : root_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

bool DosFolder::haveOpenat2() {
    // Probed once per process. An error other than the two below still counts as having the call,
    // since the kernel knew it.
    static const bool have = [] {
        long fd = openat2Call(AT_FDCWD, ".", O_PATH | O_CLOEXEC, RESOLVE_BENEATH);
        if (fd >= 0) {
            ::close(int(fd));
            return true;
        }
        // Kernels before 5.6 do not know it; some sandboxes forbid it.
        return !(errno == ENOSYS || errno == EPERM);
    }();
    return have;
}

BeneathResolution DosFolder::resolution() { return haveOpenat2() ? chosen : BeneathResolution::kWalk; }

void DosFolder::setResolution(BeneathResolution r) { chosen = r; }

int DosFolder::openFolder(const std::string& relative, Fd& out) const {
    if (resolution() == BeneathResolution::kWalk) return walkFolder(relative, out);
    // The kernel refuses an empty path, so the root itself is asked for as ".".
    const char* path = relative.empty() ? "." : relative.c_str();
    for (;;) {
        long fd =
            openat2Call(root_.get(), path, O_PATH | O_DIRECTORY | O_CLOEXEC, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
        // The kernel asks for a retry when a rename raced with the lookup.
        if (fd < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (fd < 0) return errno;
        out.reset(int(fd));
        return 0;
    }
}

// The walk: a stack of descriptors from the root down, so that ".." goes back to
// a folder already held and never above the root; each name opened with
// O_NOFOLLOW, a link read from its own descriptor and its target's steps taken
// in its place.
int DosFolder::walkFolder(const std::string& relative, Fd& out) const {
    std::vector<Fd> stack;
    stack.push_back(root_.duplicate());
    if (!stack.back().valid()) return errno;
    std::deque<std::string> steps;
    auto push = [&steps](const std::string& path, bool front) {
        std::vector<std::string> parts;
        size_t start = 0;
        // Empty parts are kept, as from "a//b" or an empty path; the loop below skips them.
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            parts.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        // A link's target goes before the steps still waiting: with "c" left and a link to "../x",
        // the queue becomes "..", "x", "c".
        if (front) steps.insert(steps.begin(), parts.begin(), parts.end());
        else steps.insert(steps.end(), parts.begin(), parts.end());
    };
    push(relative, false);
    int links = 0;
    while (!steps.empty()) {
        std::string step = steps.front();
        steps.pop_front();
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (stack.size() == 1) return EXDEV;
            stack.pop_back();
            continue;
        }
        // O_PATH with O_NOFOLLOW opens a link itself instead of failing, so the type check and the
        // reading of the target concern the same object even if the name is replaced meanwhile.
        Fd next(::openat(stack.back().get(), step.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return errno;
        struct stat st {};
        if (::fstat(next.get(), &st) != 0) return errno;
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return ELOOP;
            std::string target;
            if (int e = readLink(next.get(), "", target)) return e;
            if (target.empty()) return ENOENT;
            if (target[0] == '/') return EXDEV;
            // The link was not pushed on the stack, so its target is resolved from the folder that
            // holds it.
            push(target, true);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        stack.push_back(std::move(next));
    }
    out = std::move(stack.back());
    return 0;
}

int DosFolder::locate(std::string_view name, Entry& out) const {
    if (!root_.valid()) return ENOENT;
    std::string path(name);
    out.throughLink = false;
    // Counts only links met as the last name; those inside the folder part are limited by
    // openFolder. Forty may be followed, and a forty-first ends in ELOOP.
    for (int links = 0; links <= kMaxLinks; ++links) {
        std::string folder, last;
        splitLast(path, folder, last);
        if (last.empty() || last == "." || last == "..") {
            // The path ends at a folder (when that folder is beneath at all).
            Fd f;
            if (int e = openFolder(path, f)) return e;
            return EISDIR;
        }
        Fd dir;
        if (int e = openFolder(folder, dir)) return e;
        struct stat st {};
        if (::fstatat(dir.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return errno;
            out.folder = std::move(dir);
            out.name = last;
            out.exists = false;
            return 0;
        }
        // Folders, FIFOs and devices also end here with 0, so the caller must check st.st_mode
        // before treating the entry as a file.
        if (!S_ISLNK(st.st_mode)) {
            out.folder = std::move(dir);
            out.name = last;
            out.exists = true;
            out.st = st;
            return 0;
        }
        std::string target;
        if (int e = readLink(dir.get(), last, target)) return e;
        if (target.empty()) return ENOENT;
        if (target[0] == '/') return EXDEV;
        out.throughLink = true;
        // A target is relative to the link's own folder: "sub/a" linking to "../b" becomes
        // "sub/../b", which openFolder then checks as a whole.
        path = folder.empty() ? target : folder + "/" + target;
    }
    return ELOOP;
}

std::optional<std::string> DosFolder::match(std::string_view name) const {
    if (!root_.valid()) return std::nullopt;
    // A descriptor of its own for the listing (the root is only a path).
    int listing = ::openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::nullopt;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return std::nullopt;
    }
    std::string want = upper(name), best;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        std::string_view file = e->d_name;
        if (file == "." || file == "..") continue;
        // Comparing sizes first spares making an upper-case copy of most names that cannot match.
        if (file.size() != want.size() || upper(file) != want) continue;
        if (file == name) {
            best = file;
            found = true;
            break;
        }
        // Keeping the smallest makes the answer independent of the listing's order: for "AB.TXT",
        // "Ab.txt" wins over "aB.txt".
        if (!found || file < best) best = file;
        found = true;
    }
    ::closedir(d);
    if (!found) return std::nullopt;
    return best;
}

}  // namespace pc

/*
 * Names part files after their target and the process that writes them, removes those left behind,
 * and keeps a fixed table of paths to unlink when a signal ends the program. partName and
 * partProcess are the two ends of one name format, so a change to one needs the same change in the
 * other; sweepStaleParts relies on it to tell whose an entry is. RegisteredPart and
 * removeRegisteredParts share the table through an atomic state per slot, without a lock, because
 * a signal handler reads it.
 */
#include "util/part_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

namespace util {

namespace {

constexpr std::string_view kPartMark = ".part-";

// The longest process number the kernel hands out has 7 digits (4194304).
constexpr size_t kPidDigits = 7;

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `text` cut to at most `bytes`, not inside a UTF-8 sequence.
std::string_view cutAtCharacter(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[at] is the first byte left out: while it continues a sequence, the cut moves back to
    // that sequence's lead byte. "aé" (61 C3 A9) cut to 2 bytes gives "a".
    size_t at = bytes;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return text.substr(0, at);
}

bool processRuns(long pid) {
    // Zero and negative numbers would make kill ask about process groups. Signal 0 sends nothing,
    // and EPERM still means that the process exists.
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The slots of the registered parts: a path is written while its slot is
// claimed and read by removeRegisteredParts only while it is held.
enum SlotState : int { kFree, kClaimed, kHeld };
std::atomic<int> slotState[kRegisteredParts];
char slotPath[kRegisteredParts][PATH_MAX];

}  // namespace

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string partName(std::string_view targetName, std::string_view unique) {
    // With the default `unique` this is 1 + 6 + 7 + 1 + 6 = 21 bytes, which leaves 234 for the
    // stem.
    const size_t overhead = 1 + kPartMark.size() + kPidDigits + 1 + unique.size();
    std::string stem(cutAtCharacter(targetName, kMaxNameBytes - overhead));
    return "." + stem + std::string(kPartMark) + std::to_string(::getpid()) + "-" + std::string(unique);
}

std::string partPath(const std::string& target, std::string_view unique) {
    std::string folder = folderOf(target), name = partName(nameOf(target), unique);
    if (target.find('/') == std::string::npos) return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::optional<long> partProcess(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    // The last mark counts, as the target's own name may contain one. ".a.part-12-Xy" has it at 2
    // and gives process 12.
    size_t mark = name.rfind(kPartMark);
    if (mark == std::string_view::npos || mark < 2) return std::nullopt;
    std::string_view rest = name.substr(mark + kPartMark.size());
    size_t dash = rest.find('-');
    // The limit on digits also keeps the sum below from overflowing.
    if (dash == 0 || dash == std::string_view::npos || dash > kPidDigits || dash + 1 == rest.size())
        return std::nullopt;
    long pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    for (char c : rest.substr(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    return pid;
}

void sweepStaleParts(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    char* real = ::realpath(folder.c_str(), nullptr);
    std::string key = real ? real : folder;
    std::free(real);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Noted before the work starts, so a folder that cannot be opened is not tried again
        // either.
        if (!swept.insert(key).second) return;
    }
    int dirFd = ::open(key.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const time_t now = std::time(nullptr);
    // Collected first and removed after the loop, so that the folder does not change while readdir
    // walks it.
    std::set<std::string> stale;
    while (dirent* e = ::readdir(dir)) {
        std::optional<long> pid = partProcess(e->d_name);
        if (!pid) continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        bool old = now - st.st_mtime > kStalePartSeconds;
        bool orphaned = *pid != ::getpid() && !processRuns(*pid);
        if (old || orphaned) stale.insert(e->d_name);
    }
    for (const std::string& name : stale) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // A work folder: what is inside goes too (links inside are removed,
            // never followed).
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(key) / name, ec);
        } else {
            ::unlinkat(dirFd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

void RegisteredPart::hold(const std::string& path) {
    release();
    if (path.size() + 1 > PATH_MAX) return;
    for (size_t i = 0; i < kRegisteredParts; ++i) {
        // Set anew for each slot, since a failed exchange overwrites it with the state found.
        int expected = kFree;
        if (!slotState[i].compare_exchange_strong(expected, kClaimed)) continue;
        std::memcpy(slotPath[i], path.c_str(), path.size() + 1);
        // Only now may the handler read the path: it passes over a slot that is merely claimed.
        slotState[i].store(kHeld);
        slot_ = int(i);
        return;
    }
}

void RegisteredPart::release() {
    if (slot_ < 0) return;
    // The path stays in the buffer; the state alone decides whether it counts.
    slotState[slot_].store(kFree);
    slot_ = -1;
}

void removeRegisteredParts() {
    for (size_t i = 0; i < kRegisteredParts; ++i)
        if (slotState[i].load() == kHeld) ::unlink(slotPath[i]);
}

}  // namespace util

#include "support/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace support {

namespace {

// Runs `body` in a child; its result comes back through a pipe, prefixed with
// "ok " or "skip ".
ChildReport inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {true, std::string("no pipe: ") + std::strerror(errno)};
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return {true, std::string("no child process: ") + std::strerror(errno)};
    if (child == 0) {
        ::close(fds[0]);
        std::string out = body();
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return {false, "the child process did not exit: " + text};
    if (text.rfind("skip ", 0) == 0) return {true, text.substr(5)};
    if (text.rfind("ok ", 0) == 0) return {false, text.substr(3)};
    return {false, text};
}

bool writeText(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

ChildReport withFileSizeLimit(uint64_t bytes, const std::function<std::string()>& body) {
    return inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip setrlimit: ") + std::strerror(errno);
        return "ok " + body();
    });
}

ChildReport onSmallFilesystem(const std::filesystem::path& folder, const std::string& options, bool readOnly,
                              const std::function<std::string(const std::filesystem::path&)>& body) {
    return inChild([&] {
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("skip no user namespace for a filesystem of the test's own: ") + std::strerror(errno);
        // Root of the namespace is this user outside it.
        writeText("/proc/self/setgroups", "deny");
        if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return std::string("skip cannot map the user into its namespace: ") + std::strerror(errno);
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) != 0)
            return std::string("skip cannot mount a tmpfs in a user namespace: ") + std::strerror(errno);
        return "ok " + body(folder);
    });
}

void fillFilesystem(const std::filesystem::path& folder, const std::string& name) {
    int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::vector<char> block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last page may be part-filled: fill it to the byte.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

CommandResult runCommand(const std::string& command) {
    CommandResult r;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace support

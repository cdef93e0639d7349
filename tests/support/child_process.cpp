/*
 * Runs test code in forked children, and outside programs beside a test. A file-size limit or a
 * private tmpfs is set up inside the child, so the test process keeps its own surroundings, and
 * the body's text comes back through a pipe. RunningProgram starts a program in its constructor;
 * its wait reads both outputs until they close or time runs out, then reaps the process.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
    // Text still in stdio buffers would be copied into the child and might be written twice.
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
    // Reading to the end comes before waitpid: a child with more text than the pipe holds would
    // block in write while its parent waited. End of file comes only because the parent has closed
    // its own write end.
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

// Makes one write call for the whole text, since the kernel takes a user or group map only in a
// single write; a short write counts as failure.
bool writeText(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

ChildReport withFileSizeLimit(uint64_t bytes, const std::function<std::string()>& body, SizeSignal sizeSignal) {
    return inChild([&] {
        // An ignored signal stays ignored across exec, so programs the body starts inherit this
        // choice.
        std::signal(SIGXFSZ, sizeSignal == SizeSignal::kIgnored ? SIG_IGN : SIG_DFL);
        rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("skip setrlimit: ") + std::strerror(errno);
        return "ok " + body();
    });
}

ChildReport onSmallFilesystem(const std::filesystem::path& folder, const std::string& options, bool readOnly,
                              const std::function<std::string(const std::filesystem::path&)>& body) {
    return inChild([&] {
        // Read before unshare: in the new namespace the ids stay unmapped until the maps are
        // written, and would read as the overflow id.
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("skip no user namespace for a filesystem of the test's own: ") + std::strerror(errno);
        // Root of the namespace is this user outside it.
        writeText("/proc/self/setgroups", "deny");
        // For user 1000 the line is "0 1000 1": id 0 inside is 1000 outside, for one id. Without
        // privilege the group map is accepted only after setgroups is denied.
        if (!writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return std::string("skip cannot map the user into its namespace: ") + std::strerror(errno);
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        // The mounts were made private just above so that the tmpfs does not spread to another
        // namespace. It goes away with the child's namespace, so nothing unmounts it.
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

ProgramResult runProgram(const std::vector<std::string>& argv, double timeoutSeconds) {
    RunningProgram p(argv);
    return p.wait(timeoutSeconds);
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, size_t errBytes) : errBytes_(errBytes) {
    int out[2], err[2];
    // Close-on-exec keeps these ends out of other programs the test starts, where an open write
    // end would hold back end of file; dup2's copies lose the flag and survive exec. On failure
    // pid_ stays -1.
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    // Built before the fork, so the child need not allocate; the pointers borrow argv's strings.
    // execv searches no PATH, so argv[0] must be a path, and a failed start exits with 127.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // A program is started with the signals as a shell leaves them.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

RunningProgram::~RunningProgram() {
    // Killed first, so that wait soon sees the end and reaps the process.
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        wait(10);
    }
}

ProgramResult RunningProgram::wait(double timeoutSeconds) {
    ProgramResult r;
    // The result is given once: a second call, or one after a failed start, returns status -1 and
    // no text.
    if (pid_ <= 0 || waited_) return r;
    waited_ = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timedOut = true;
            ::kill(pid_, SIGKILL);
            break;
        }
        if (::poll(fds, 2, int(std::min<long long>(left.count(), 1000))) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            size_t most = sizeof buf;
            // With a limit of 10 and 7 bytes held, at most 3 are read. Once full, the read end is
            // closed, and the program's next write there raises SIGPIPE or fails.
            if (i == 1) most = std::min(most, errBytes_ - r.err.size());
            ssize_t n = ::read(fds[i].fd, buf, most);
            if (n > 0) into[i]->append(buf, size_t(n));
            bool full = i == 1 && r.err.size() >= errBytes_;
            if (full || n == 0 || (n < 0 && errno != EINTR)) {
                ::close(fds[i].fd);
                // poll passes over a negative descriptor.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, 0, &usage) == pid_) {
        r.maxRssKb = usage.ru_maxrss;
        // A program ended by SIGTERM, 15, gives 143; one killed by the timeout keeps -1.
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status) && !r.timedOut) r.status = 128 + WTERMSIG(status);
    }
    return r;
}

bool waitFor(const std::function<bool()>& ready, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        // One last look, as the condition may have come true since the loop's own check.
        if (std::chrono::steady_clock::now() >= deadline) return ready();
        ::usleep(2000);
    }
    return true;
}

}  // namespace support

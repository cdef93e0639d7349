#include "content/povray.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "util/stop_signals.h"

extern char** environ;

namespace studio {

namespace fs = std::filesystem;

namespace {

// Gives the first match in PATH order, or an empty string. An empty entry between two colons means
// the current folder, and the regular-file test is needed because X_OK also holds for folders.
std::string searchPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = (dir.empty() ? fs::path(".") : fs::path(dir)) / name;
        if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate.string();
    }
    return {};
}

// What a child process is given: its arguments and environment, its folder,
// where its output goes (a descriptor), and the folders it may write in (the
// rest of the file system it may only read, where the kernel can enforce that).
struct ChildCommand {
    std::vector<std::string> argv, env;
    std::string cwd;
    int output = -1;
    std::vector<std::string> writeFolders;
};

#if defined(SYS_landlock_create_ruleset) && defined(LANDLOCK_ACCESS_FS_WRITE_FILE)
// Confines the calling process (a child about to exec) to writing in
// `folders` and to /dev/null, with Landlock. Async-signal-safe: raw system
// calls on what the parent prepared. False where the kernel has no Landlock.
bool confineWrites(const char* const* folders, size_t count) {
    long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return false;
    uint64_t writes = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                      LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                      LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                      LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
    if (abi >= 2) writes |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3) writes |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
    landlock_ruleset_attr ruleset{};
    ruleset.handled_access_fs = writes;
    int rules = int(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
    if (rules < 0) return false;
    auto allow = [&](const char* path, uint64_t access) {
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = access;
        beneath.parent_fd = ::open(path, O_PATH | O_CLOEXEC);
        if (beneath.parent_fd < 0) return false;
        bool ok = syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0;
        ::close(beneath.parent_fd);
        return ok;
    };
    bool ok = allow("/dev/null", LANDLOCK_ACCESS_FS_WRITE_FILE);
    for (size_t i = 0; ok && i < count; ++i) ok = allow(folders[i], writes);
    ok = ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, rules, 0) == 0;
    ::close(rules);
    return ok;
}

bool canConfineWrites() {
    return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}
#else
bool confineWrites(const char* const*, size_t) { return false; }
bool canConfineWrites() { return false; }
#endif

// Starts the child `child` describes, its standard input from /dev/null and both
// its outputs to child.output; gives its process id, or -1 (errno says why).
// Everything the child needs is made before the fork: between the fork and the
// exec the child makes only system calls.
pid_t spawnChild(const ChildCommand& child) {
    std::vector<char*> args, env;
    for (auto& a : child.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : child.env) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    std::vector<const char*> folders;
    for (auto& f : child.writeFolders) folders.push_back(f.c_str());
    const bool confine = !folders.empty() && canConfineWrites();
    const char* cwd = child.cwd.empty() ? nullptr : child.cwd.c_str();
    const int output = child.output;
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls from here to the exec.
    int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) ::_exit(126);
    if (cwd && ::chdir(cwd) != 0) ::_exit(126);
    if (confine && !confineWrites(folders.data(), folders.size())) ::_exit(126);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
}

// This process's environment with `changes` ("NAME=value") put over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (auto& c : changes) replaced = replaced || entry.compare(0, c.find('=') + 1, c, 0, c.find('=') + 1) == 0;
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

std::string logTail(const std::string& path, size_t lines) {
    std::ifstream in(path);
    std::vector<std::string> all;
    std::string line;
    while (std::getline(in, line)) {
        // POV-Ray's progress lines are carriage-return separated; keep the last part.
        auto cr = line.rfind('\r');
        if (cr != std::string::npos) line = line.substr(cr + 1);
        if (!line.empty()) all.push_back(line);
    }
    std::string out;
    // With 40 lines and 12 wanted, i starts at 28. The comparison comes first because the unsigned
    // difference would wrap for a shorter log.
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) out += "    " + all[i] + "\n";
    return out;
}

}  // namespace

std::optional<PovrayRunner> findPovray(std::string& error) {
    PovrayRunner r;
    r.executable = searchPath("povray");
    if (r.executable.empty()) {
        error =
            "POV-Ray is needed to render the show's pictures and frames, and 'povray' is not on PATH "
            "(on Debian: apt-get install povray)";
        return std::nullopt;
    }
    // The version goes into the render cache's keys: another POV-Ray renders anew.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) == 0) {
        ChildCommand child;
        child.argv = {r.executable, "--version"};
        child.env = environmentWith({});
        child.output = pipe[1];
        pid_t pid = spawnChild(child);
        ::close(pipe[1]);
        std::string text;
        char block[4096];
        for (ssize_t n; (n = ::read(pipe[0], block, sizeof block)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || text.size() > 65536) break;
            text.append(block, size_t(n));
        }
        ::close(pipe[0]);
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("POV-Ray", 0) == 0) {
                r.version = line;
                break;
            }
    }
    if (r.version.empty()) {
        error = r.executable + " --version did not name a POV-Ray version";
        return std::nullopt;
    }
    return r;
}

namespace {

// How long a render asked to end by a stop signal has before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(2);

// A descriptor that becomes readable when the process ends; -1 where the
// kernel has none (before Linux 5.3).
int processFd(pid_t pid) {
#ifdef SYS_pidfd_open
    // On a kernel without the call this gives -1 too, so callers need only one test.
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The work folder goes, with whatever the runs left in it.
struct WorkFolder {
    std::string path;
    // Runs on every return from runRenders, early ones included. Errors go into ec because an
    // exception leaving a destructor ends the program.
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

bool runRenders(const PovrayRunner& runner, const std::vector<RenderJob>& jobs, int parallel, int timeLimitSeconds,
                std::ostream& progress, std::string& error) {
    if (jobs.empty()) return true;
    if (parallel < 1) parallel = 1;
    std::error_code ec;
    WorkFolder workFolder{runner.workDir};
    fs::create_directories(runner.workDir, ec);
    if (ec) {
        error = "cannot make the work folder " + runner.workDir + ": " + ec.message();
        return false;
    }
    // An empty ini file keeps a user's own povray.ini out of the renders. The
    // work folder stands as POV-Ray's home, whose povray.conf restricts its
    // file I/O: reading in the content, the library paths and its own folder,
    // writing only in its own folder, and no shell commands. Where the kernel
    // can (Landlock), its writes are held to that folder as well, whatever
    // POV-Ray itself enforces.
    const std::string work = fs::absolute(runner.workDir).string();
    std::string ini = (fs::path(work) / "empty.ini").string();
    { std::ofstream(ini).flush(); }
    {
        fs::path confDir = fs::path(work) / ".povray" / "3.7";
        fs::create_directories(confDir, ec);
        std::ofstream conf(confDir / "povray.conf");
        conf << "[File I/O Security]\nrestricted\n[Shellout Security]\nforbidden\n[Permitted Paths]\n";
        for (auto& folder : runner.readFolders) conf << "read* = \"" << fs::absolute(folder).string() << "\"\n";
        for (auto& folder : runner.libraryPaths) conf << "read* = \"" << fs::absolute(folder).string() << "\"\n";
        conf << "read* = %INSTALLDIR%/include\nread+write* = \"" << work << "\"\n";
    }
    const std::vector<std::string> env = environmentWith({"POVINI=" + ini, "HOME=" + work, "TMPDIR=" + work});
    const auto limit = std::chrono::seconds(std::max(1, timeLimitSeconds));

    struct Running {
        size_t job;
        std::string dir;
        std::chrono::steady_clock::time_point started;
        int fd;
    };
    std::map<pid_t, Running> running;
    size_t next = 0, done = 0;
    bool ok = true;
    auto fault = [&](const std::string& message) {
        if (ok) error = message;
        ok = false;
    };
    auto start = [&](size_t j) {
        const RenderJob& job = jobs[j];
        std::string dir =
            (fs::path(runner.workDir) / ("job-" + std::to_string(getpid()) + "-" + std::to_string(j))).string();
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        std::vector<std::string> argv = {runner.executable,
                                         "+I" + fs::absolute(job.scene).string(),
                                         "+O" + (fs::path(dir) / "f.png").string(),
                                         "+W" + std::to_string(job.width),
                                         "+H" + std::to_string(job.height),
                                         "-D",
                                         "-P",
                                         "-V",
                                         "+WT1",
                                         "+FN8",
                                         "+Q9",
                                         "+MV3.7"};
        for (auto& p : runner.libraryPaths) argv.push_back("+L" + fs::absolute(p).string());
        if (job.frameCount > 0) {
            argv.insert(argv.end(), {"+KFI1", "+KFF" + std::to_string(job.frameCount), "+KI0", "+KF1", "+KC",
                                     "+SF" + std::to_string(job.firstFrame), "+EF" + std::to_string(job.lastFrame)});
        }
        for (auto& o : job.options) argv.push_back(o);
        for (auto& d : job.declares) argv.push_back("Declare=" + d);
        int log = ::open((fs::path(dir) / "log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_t pid = -1;
        if (log >= 0) {
            pid = spawnChild(ChildCommand{argv, env, dir, log, {work}});
            ::close(log);
        }
        if (pid < 0) {
            fs::remove_all(dir, ec);
            fault("cannot start " + runner.executable + " for " + job.label + ": " + std::strerror(errno));
            return;
        }
        running[pid] = {j, dir, std::chrono::steady_clock::now(), processFd(pid)};
    };
    auto finish = [&](const Running& r, int status, bool timedOut) {
        const RenderJob& job = jobs[r.job];
        std::string log = (fs::path(r.dir) / "log.txt").string();
        if (r.fd >= 0) close(r.fd);
        bool good = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::vector<std::string> made;
        if (good) {
            if (job.frameCount == 0) {
                made.push_back((fs::path(r.dir) / "f.png").string());
            } else {
                // POV-Ray numbers animation frames with as many digits as the last frame needs.
                int digits = job.frameCount >= 100 ? 3 : (job.frameCount >= 10 ? 2 : 1);
                for (int k = job.firstFrame; k <= job.lastFrame; ++k) {
                    char name[32];
                    std::snprintf(name, sizeof name, "f%0*d.png", digits, k);
                    made.push_back((fs::path(r.dir) / name).string());
                }
            }
            for (auto& m : made)
                if (!fs::exists(m)) good = false;
        }
        if (timedOut) {
            fault("POV-Ray took more than " + std::to_string(limit.count()) + " s on " + job.label + " (" + job.scene +
                  ") and was stopped; a render of the show should take seconds (the limit is --render-time-limit)");
        } else if (!good || made.size() != job.outputs.size()) {
            fault("POV-Ray failed on " + job.label + " (" + job.scene + "):\n" + logTail(log, 12));
        } else {
            for (size_t i = 0; i < made.size() && ok; ++i) {
                fs::create_directories(fs::path(job.outputs[i]).parent_path(), ec);
                fs::rename(made[i], job.outputs[i], ec);
                if (ec) fault("cannot store " + job.outputs[i] + ": " + ec.message());
            }
        }
        fs::remove_all(r.dir, ec);
        if (!ok) return;
        ++done;
        double secondsTaken = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
        char line[256];
        std::snprintf(line, sizeof line, "  [%3zu/%3zu] %s (%.1f s)\n", done, jobs.size(), job.label.c_str(),
                      secondsTaken);
        progress << line << std::flush;
    };

    std::optional<std::chrono::steady_clock::time_point> stopDeadline;
    while (done < jobs.size() && (ok || !running.empty())) {
        // A stop signal: the renders under way are asked to end (and made to,
        // after a grace of kStopGrace), none starts.
        if (int signal = util::StopSignals::received(); signal && ok) {
            for (auto& [pid, r] : running) kill(pid, SIGTERM);
            fault("stopped by " + util::StopSignals::name(signal));
            stopDeadline = std::chrono::steady_clock::now() + kStopGrace;
        }
        if (stopDeadline && std::chrono::steady_clock::now() >= *stopDeadline)
            for (auto& [pid, r] : running) kill(pid, SIGKILL);
        while (ok && next < jobs.size() && int(running.size()) < parallel) start(next++);
        if (running.empty()) break;
        // Wait for a run to end, or for the first one to reach its time limit.
        auto now = std::chrono::steady_clock::now();
        auto firstDeadline = stopDeadline ? std::max(now, *stopDeadline) : now + limit;
        std::vector<pollfd> fds;
        bool allFds = true;
        for (auto& [pid, r] : running) {
            firstDeadline = std::min(firstDeadline, r.started + limit);
            if (r.fd >= 0) fds.push_back({r.fd, POLLIN, 0});
            else allFds = false;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(firstDeadline - now).count() + 1;
        if (!allFds) wait = std::min<long long>(wait, 20);
        if (poll(fds.data(), fds.size(), int(std::max<long long>(0, wait))) < 0 && errno != EINTR) {
            error = std::string("cannot wait for the POV-Ray processes: ") + std::strerror(errno);
            for (auto& [pid, r] : running) kill(pid, SIGKILL);
        }
        now = std::chrono::steady_clock::now();
        std::vector<pid_t> pids;
        for (auto& [pid, r] : running) pids.push_back(pid);
        for (pid_t pid : pids) {
            Running r = running[pid];
            int status = 0;
            bool late = now >= r.started + limit;
            pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == 0 && late) {
                kill(pid, SIGKILL);
                got = waitpid(pid, &status, 0);
            } else if (got == 0) {
                continue;
            }
            running.erase(pid);
            finish(r, status, got == pid && late && !(WIFEXITED(status) && WEXITSTATUS(status) == 0));
        }
    }
    return ok;
}

}  // namespace studio

#include "content/povray.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
#include <sstream>

extern char** environ;

namespace studio {

namespace fs = std::filesystem;

namespace {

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

// Runs a program with its standard output and error going to `logPath`; gives
// the process id, or -1.
pid_t spawnLogged(const std::vector<std::string>& argv, const std::string& logPath, const std::string& cwd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
#endif
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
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
    fs::path tmp = fs::temp_directory_path() / ("lumorix-povray-version-" + std::to_string(getpid()) + ".txt");
    pid_t pid = spawnLogged({r.executable, "--version"}, tmp.string(), "");
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(tmp);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("POV-Ray", 0) == 0) {
                r.version = line;
                break;
            }
    }
    std::error_code ec;
    fs::remove(tmp, ec);
    if (r.version.empty()) {
        error = r.executable + " --version did not name a POV-Ray version";
        return std::nullopt;
    }
    return r;
}

namespace {

// A descriptor that becomes readable when the process ends; -1 where the
// kernel has none (before Linux 5.3).
int processFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The work folder goes, with whatever the runs left in it.
struct WorkFolder {
    std::string path;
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
    WorkFolder work{runner.workDir};
    fs::create_directories(runner.workDir, ec);
    if (ec) {
        error = "cannot make the work folder " + runner.workDir + ": " + ec.message();
        return false;
    }
    // An empty ini file keeps a user's own povray.ini out of the renders.
    std::string ini = (fs::path(runner.workDir) / "empty.ini").string();
    { std::ofstream(ini).flush(); }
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
        setenv("POVINI", ini.c_str(), 1);
        pid_t pid = spawnLogged(argv, (fs::path(dir) / "log.txt").string(), dir);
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

    while (done < jobs.size() && (ok || !running.empty())) {
        while (ok && next < jobs.size() && int(running.size()) < parallel) start(next++);
        if (running.empty()) break;
        // Wait for a run to end, or for the first one to reach its time limit.
        auto now = std::chrono::steady_clock::now();
        auto firstDeadline = now + limit;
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

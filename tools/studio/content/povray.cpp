#include "content/povray.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

struct Running {
    size_t job;
    std::string dir;
    std::chrono::steady_clock::time_point started;
};

}  // namespace

std::optional<PovrayRunner> findPovray(std::string& error) {
    PovrayRunner r;
    r.executable = searchPath("povray");
    if (r.executable.empty()) {
        error = "POV-Ray is needed to render the show's pictures and frames, and 'povray' is not on PATH "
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

bool runRenders(const PovrayRunner& runner, const std::vector<RenderJob>& jobs, int parallel,
                std::ostream& progress, std::string& error) {
    if (jobs.empty()) return true;
    if (parallel < 1) parallel = 1;
    std::error_code ec;
    fs::create_directories(runner.workDir, ec);
    // An empty ini file keeps a user's own povray.ini out of the renders.
    std::string ini = (fs::path(runner.workDir) / "empty.ini").string();
    { std::ofstream(ini).flush(); }

    std::map<pid_t, Running> running;
    size_t next = 0, done = 0;
    bool ok = true;
    auto start = [&](size_t j) -> bool {
        const RenderJob& job = jobs[j];
        std::string dir = (fs::path(runner.workDir) / ("job-" + std::to_string(getpid()) + "-" + std::to_string(j))).string();
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        std::vector<std::string> argv = {runner.executable,
                                         "+I" + fs::absolute(job.scene).string(),
                                         "+O" + (fs::path(dir) / "f.png").string(),
                                         "+W" + std::to_string(job.width),
                                         "+H" + std::to_string(job.height),
                                         "-D", "-P", "-V", "+WT1", "+FN8", "+Q9"};
        for (auto& p : runner.libraryPaths) argv.push_back("+L" + p);
        if (job.frameCount > 0) {
            argv.insert(argv.end(), {"+KFI1", "+KFF" + std::to_string(job.frameCount), "+KI0", "+KF1", "+KC",
                                     "+SF" + std::to_string(job.firstFrame), "+EF" + std::to_string(job.lastFrame)});
        }
        for (auto& o : job.options) argv.push_back(o);
        for (auto& d : job.declares) argv.push_back("Declare=" + d);
        setenv("POVINI", ini.c_str(), 1);
        pid_t pid = spawnLogged(argv, (fs::path(dir) / "log.txt").string(), dir);
        if (pid < 0) {
            error = "cannot start " + runner.executable;
            return false;
        }
        running[pid] = {j, dir, std::chrono::steady_clock::now()};
        return true;
    };
    auto finish = [&](const Running& r, int status) {
        const RenderJob& job = jobs[r.job];
        std::string log = (fs::path(r.dir) / "log.txt").string();
        bool good = WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
        if (!good || made.size() != job.outputs.size()) {
            if (ok) error = "POV-Ray failed on " + job.label + " (" + job.scene + "):\n" + logTail(log, 12);
            ok = false;
            return;
        }
        for (size_t i = 0; i < made.size(); ++i) {
            fs::create_directories(fs::path(job.outputs[i]).parent_path(), ec);
            fs::rename(made[i], job.outputs[i], ec);
            if (ec) {
                if (ok) error = "cannot store " + job.outputs[i] + ": " + ec.message();
                ok = false;
                return;
            }
        }
        fs::remove_all(r.dir, ec);
        ++done;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
        char line[256];
        std::snprintf(line, sizeof line, "  [%3zu/%3zu] %s (%.1f s)\n", done, jobs.size(), job.label.c_str(), seconds);
        progress << line << std::flush;
    };

    while (done < jobs.size() && (ok || !running.empty())) {
        while (ok && next < jobs.size() && int(running.size()) < parallel) {
            if (!start(next)) ok = false;
            ++next;
        }
        if (running.empty()) break;
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            error = "lost track of the POV-Ray processes";
            return false;
        }
        auto it = running.find(pid);
        if (it == running.end()) continue;
        Running r = it->second;
        running.erase(it);
        finish(r, status);
    }
    return ok;
}

}  // namespace studio

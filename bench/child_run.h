// Running this build's programs as child processes, for the benchmarks that
// time a whole command: its wall time, its CPU time and its peak memory.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace child_run {

namespace fs = std::filesystem;

inline fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// The real show's folder, made by the build.
inline fs::path contentDir() { return buildDir() / "content" / "show"; }
inline bool haveContent() { return fs::exists(contentDir() / "lumorix.dat"); }

// The show's folder and the arguments that run it to its end; without the
// real datafiles, the fatal error screen of a machine without XMS.
inline std::vector<std::string> showArgs() {
    if (haveContent()) return {"--dir", contentDir().string(), "--keys", "Enter"};
    return {"--xms-kb", "0"};
}

struct ChildRun {
    int status = -1;
    double cpuSeconds = 0, wallSeconds = 0, peakMb = 0;
};

// Runs a program (argv[0] a path) with extra environment variables, its output
// thrown away; its own CPU time and largest resident size.
inline ChildRun runChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    ChildRun r;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakMb = double(usage.ru_maxrss) * 1024 / 1e6;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::string lumorixPath() { return (buildDir() / "src" / "host" / "lumorix").string(); }

}  // namespace child_run

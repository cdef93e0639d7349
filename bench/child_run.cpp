/*
 * Runs benchmark programs as forked children and reads their exit status, CPU time and peak memory
 * from the system. Paths to lumorix and the datafiles are worked out from the running executable,
 * two folders up, unless an environment variable names another lumorix. An empty path means no
 * datafiles, and showCopy passes that on. Scratch folders are listed in one static object, whose
 * destructor deletes them at normal exit.
 */
#include "child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace bench {

namespace fs = std::filesystem;

ChildRun runChild(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    ChildRun r;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // putenv keeps the pointer it is given, so the strings must live until execv; being set
        // after the fork, they leave the parent's environment alone.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips static destructors, so a child whose execv failed does not delete the
        // parent's scratch folders.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child, where getrusage would add up all children waited for
    // so far.
    wait4(pid, &status, 0, &usage);
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakMb = double(usage.ru_maxrss) / 1024.0;
    // A child ended by a signal has no exit code and gives -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Xvfb::Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 3);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, the read below returns 0 if Xvfb dies without reporting
    // a display; otherwise it would block forever.
    close(fds[1]);
    char buf[16] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    std::string number;
    // Keeps the leading digits only, so "99\n" becomes ":99"; a failed read gives n = -1 and an
    // empty display.
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) number.push_back(buf[i]);
    if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
    // pid_ stays -1 when the pipe or fork failed, and kill(-1) would signal every process it may.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string lumorixPath() {
    const char* other = std::getenv("LUMORIX_BENCH_LUMORIX");
    if (other && *other) return other;
    return (buildDir() / "src" / "host" / "lumorix").string();
}

fs::path contentShow() {
    fs::path dir = buildDir() / "content" / "show";
    return fs::exists(dir / "lumorix.dat") ? dir : fs::path{};
}

bool haveContent() { return !contentShow().empty(); }

std::vector<std::string> showArgs() {
    if (haveContent()) return {"--dir", contentShow().string(), "--keys", "Enter"};
    return {"--xms-kb", "0"};
}

namespace {
// Removes this process's scratch folders when it ends.
struct Scratch {
    std::vector<fs::path> made;
    ~Scratch() {
        std::error_code ec;
        for (const auto& p : made) fs::remove_all(p, ec);
    }
} scratchFolders;
}  // namespace

fs::path scratch(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("lumorix-bench-" + std::to_string(getpid()) + "-" + name);
    // The first call for a name clears what an earlier process with the same id left; later calls
    // keep the contents, which showCopy relies on to copy once.
    if (std::find(scratchFolders.made.begin(), scratchFolders.made.end(), p) == scratchFolders.made.end()) {
        fs::remove_all(p);
        fs::create_directories(p);
        scratchFolders.made.push_back(p);
    }
    return p;
}

fs::path showCopy() {
    fs::path src = contentShow();
    if (src.empty()) return {};
    fs::path dir = scratch("show");
    if (!fs::exists(dir / "lumorix.dat"))
        for (const auto& e : fs::directory_iterator(src))
            fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    return dir;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench

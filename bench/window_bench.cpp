// What watching the show costs: CPU seconds per minute of real-time play in the
// window (under Xvfb) and headless with --realtime, and how fast a recording is
// made, as a multiple of real time. Each runs the `lumorix` executable of this
// build on the show's datafiles (build/content/show); without them, on the fatal
// error screen of a machine without XMS, which only waits.
//
// LUMORIX_BENCH_SECONDS sets the emulated seconds of each run (default 20).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

double benchSeconds() {
    const char* s = std::getenv("LUMORIX_BENCH_SECONDS");
    double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 20;
}

// The show's folder and the arguments that run it to its end.
std::vector<std::string> showArgs() {
    fs::path show = buildDir() / "content" / "show";
    if (fs::exists(show / "lumorix.dat")) return {"--dir", show.string(), "--keys", "Enter"};
    return {"--xms-kb", "0"};
}

struct ChildRun {
    int status = -1;
    double cpuSeconds = 0, wallSeconds = 0;
};

// Runs a program with extra environment variables; its own CPU time only.
ChildRun runChild(const std::vector<std::string>& args, const std::vector<std::string>& env) {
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
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// An X server of its own for the window.
class Xvfb {
public:
    Xvfb() {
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
        close(fds[1]);
        char buf[16] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) number_.push_back(buf[i]);
        if (!number_.empty()) display_ = std::string(":").append(number_);
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string number_, display_;
};

std::vector<std::string> lumorix(std::vector<std::string> extra) {
    std::vector<std::string> a{(buildDir() / "src" / "host" / "lumorix").string()};
    for (auto& s : showArgs()) a.push_back(s);
    for (auto& s : extra) a.push_back(s);
    return a;
}

void reportPlay(benchmark::State& state, const ChildRun& r, double seconds) {
    state.counters["cpu_s_per_min"] = r.cpuSeconds / seconds * 60;
    state.counters["emulated_s"] = seconds;
    state.counters["wall_s"] = r.wallSeconds;
    state.counters["status"] = r.status;
}

void BM_WindowCpuPerMinute(benchmark::State& state) {
    Xvfb x;
    if (x.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    double seconds = benchSeconds();
    ChildRun r;
    for (auto _ : state)
        r = runChild(lumorix({"--max-seconds", std::to_string(seconds)}),
                     {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy"});
    reportPlay(state, r, seconds);
}

void BM_HeadlessRealtimeCpuPerMinute(benchmark::State& state) {
    double seconds = benchSeconds();
    ChildRun r;
    for (auto _ : state) r = runChild(lumorix({"--headless", "--realtime", "--max-seconds", std::to_string(seconds)}), {});
    reportPlay(state, r, seconds);
}

void BM_RecordingSpeed(benchmark::State& state) {
    double seconds = benchSeconds();
    fs::path file = fs::temp_directory_path() / ("lumorix-bench-" + std::to_string(getpid()) + ".mp4");
    ChildRun r;
    for (auto _ : state) r = runChild(lumorix({"--record", file.string(), "--max-seconds", std::to_string(seconds)}), {});
    std::error_code ec;
    state.counters["file_MB"] = double(fs::file_size(file, ec)) / 1e6;
    fs::remove(file, ec);
    state.counters["times_real_time"] = seconds / r.wallSeconds;
    state.counters["cpu_s_per_min"] = r.cpuSeconds / seconds * 60;
    state.counters["status"] = r.status;
}

BENCHMARK(BM_WindowCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HeadlessRealtimeCpuPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_RecordingSpeed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// What the window and recorder tests share: a reference run of the program in
// this process (its frames, retrace by retrace), the picture a frame shows,
// PNG reading, and running commands in a scratch folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/common/screen_image.h"
#include "host/session/run_session.h"
#include "pc/host_link.h"

namespace window_record_support {

namespace fs = std::filesystem;

// A frame copied out of the machine.
struct SavedFrame {
    pc::FrameView view;
    std::vector<uint8_t> pixels, dac, text;
    void assign(const pc::FrameView& f);
};

struct ReferenceRun {
    int status = -1;
    std::map<uint64_t, SavedFrame> frames;  // by retrace, the end screen included
    std::vector<int16_t> audio;
    uint64_t lastRetrace = 0;  // the last real retrace (the end screen follows)
};

// Runs the program headless in this process with the machine settings of the
// command line `args` (lumorix options) and a key script.
ReferenceRun referenceRun(const std::vector<std::string>& args, const std::string& keys);

// The picture of the frame at retrace n, as a VGA shows it then (cursor blink).
host::ScreenImage pictureAt(const ReferenceRun& run, uint64_t retrace);

// Nearest-neighbour enlargement: pixel (X, Y) of the result is pixel
// (X * w / W, Y * h / H) of the source.
host::ScreenImage enlarge(const host::ScreenImage& src, int width, int height);

bool readPng(const fs::path& path, host::ScreenImage& out);
std::vector<uint8_t> readBytes(const fs::path& path);

// Quoting for /bin/sh.
std::string shellQuoted(const std::string& s);
// Runs a shell command; gives its exit status (-1 when it did not exit).
int shell(const std::string& command);
std::string lumorixPath();
// lumorix for a shell line run in a scratch folder, that folder its one folder
// (--dir .): the runs of these tests need no show.
std::string lumorixInScratch();
bool haveCommand(const std::string& name);
// `xvfb-run` with a server number of its own, so that parallel tests do not
// race for one.
std::string xvfbRun();

// A machine's host link that hands every call to one presenter, for tests that
// drive a presenter (the window) on a machine of their own, without a session.
class PresenterLink : public pc::HostLink {
public:
    explicit PresenterLink(host::Presenter& p) : p_(p) {}
    void frame(const pc::FrameView& f) override { p_.frame(f); }
    void pace(pc::Nanoseconds target) override { p_.pace(target); }
    void audio(const int16_t* samples, size_t count) override { p_.audio(samples, count); }
    bool waitingForInput(pc::MachineControl& c) override { return p_.waitingForInput(c); }

private:
    host::Presenter& p_;
};

class ScratchDir;
// Shell lines that set up the environment of a run of lumorix: SDL's own choice
// of video driver, no sound device, a home of its own in the scratch folder
// (home/, so screenshots land in home/Pictures/Lumorix), and (for sanitizer
// builds) no leak report:
// the X and GL libraries that SDL loads and unloads leave allocations behind
// that cannot even be named. The window's own code is leak-checked in process.
std::string childEnvironment(const ScratchDir& dir);

// A scratch folder for a test, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

}  // namespace window_record_support

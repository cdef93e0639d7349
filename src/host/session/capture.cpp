/*
 * Writes changed screens as PNGs into one folder. The constructor checks the folder and clears it
 * of earlier captures, leaving any reason for refusal in openError_; frame() does nothing while
 * that or an earlier write failure stands. The PNGs are not synced one by one, so finish() has to
 * come after the last frame.
 */
#include "host/session/capture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/common/png_write.h"
#include "host/common/screen_image.h"
#include "util/parse.h"
#include "util/part_files.h"

namespace host {

Capture::Capture(std::string directory, util::OutputFile::Guard guard)
    : dir_(std::move(directory)), guard_(std::move(guard)) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (dir_.empty()) {
        openError_ = "no folder given for the captures";
        return;
    }
    fs::create_directories(dir_, ec);
    if (!fs::is_directory(dir_, ec)) {
        openError_ =
            "cannot write captures to " + dir_ + (fs::exists(dir_, ec) ? ": not a folder" : ": " + ec.message());
        return;
    }
    // Making a file in a folder takes both write and search permission.
    if (::access(dir_.c_str(), W_OK | X_OK) != 0) {
        openError_ = "cannot write captures to " + dir_ + ": " + std::strerror(errno);
        return;
    }
    clearEarlierCaptures();
}

bool Capture::isCaptureName(const std::string& name) {
    constexpr std::string_view kStart = "frame-", kEnd = ".png";
    // Eight digits are the least, not the exact count, since %08llu pads but never cuts: retrace
    // 42 gives frame-00000042.png, and retrace 100000000 has nine digits and still matches.
    if (name.size() < kStart.size() + 8 + kEnd.size() || name.compare(0, kStart.size(), kStart) != 0 ||
        name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
        return false;
    for (size_t i = kStart.size(); i < name.size() - kEnd.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

void Capture::clearEarlierCaptures() {
    namespace fs = std::filesystem;
    // What a killed run left half written goes first; anything else that is
    // not a capture of ours keeps the folder from being used.
    util::sweepStaleParts(dir_);
    // No capture is removed until the whole folder has been read, so one foreign entry leaves the
    // earlier captures in place.
    std::vector<fs::path> earlier;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The link itself is tested, so a symlink named like a capture counts as foreign.
        if (isCaptureName(name) && it->symlink_status(ec).type() == fs::file_type::regular) {
            earlier.push_back(it->path());
            continue;
        }
        openError_ = "cannot write captures to " + dir_ + ": it holds " + util::excerpt(name) +
                     ", which is not a capture (give an empty folder, or one of earlier captures)";
        return;
    }
    if (ec) {
        openError_ = "cannot write captures to " + dir_ + ": " + ec.message();
        return;
    }
    for (const fs::path& p : earlier) {
        // remove() gives false without an error when the file is already gone, which is fine here.
        if (fs::remove(p, ec) || !ec) continue;
        openError_ = "cannot remove the earlier capture " + p.string() + ": " + ec.message();
        return;
    }
}

void Capture::frame(const pc::FrameView& f, uint64_t hash) {
    if (failed() || !openError_.empty()) return;
    // The first frame passes even when its hash equals the 0 that lastHash_ starts with.
    if (!first_ && hash == lastHash_) return;
    first_ = false;
    lastHash_ = hash;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%08llu.png", static_cast<unsigned long long>(f.retrace));
    std::string error;
    if (writePng(dir_ + "/" + name, indexedScreen(f), error, guard_, util::OutputFile::Sync::kByCaller)) ++written_;
    else failure_ = error;
}

bool Capture::finish(std::string& error) {
    if (written_ == 0) return true;
    return util::syncFolder(dir_, error);
}

}  // namespace host

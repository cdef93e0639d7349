#include "host/session/capture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/common/png_write.h"
#include "host/common/screen_image.h"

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
    if (::access(dir_.c_str(), W_OK | X_OK) != 0)
        openError_ = "cannot write captures to " + dir_ + ": " + std::strerror(errno);
}

void Capture::frame(const pc::FrameView& f, uint64_t hash) {
    if (failed() || !openError_.empty()) return;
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

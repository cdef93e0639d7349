#include "host/session/capture.h"

#include <cstdio>
#include <filesystem>

#include "host/common/png_write.h"
#include "host/common/screen_image.h"

namespace host {

Capture::Capture(std::string directory) : dir_(std::move(directory)) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    ok_ = std::filesystem::is_directory(dir_, ec);
}

void Capture::frame(const pc::FrameView& f, uint64_t hash) {
    if (!first_ && hash == lastHash_) return;
    first_ = false;
    lastHash_ = hash;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%08llu.png", static_cast<unsigned long long>(f.retrace));
    std::string path = dir_ + "/" + name;
    if (writePng(path, indexedScreen(f))) ++written_;
    else if (failed_.empty()) failed_ = path;
}

}  // namespace host

// A folder of its own for a test, under the system's temporary folder, empty
// when made and removed with all it holds when the test is done (even where
// the test took its permissions away).
#pragma once
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

class Scratch {
public:
    Scratch() {
        static std::atomic<int> n{0};
        path_ = std::filesystem::temp_directory_path() /
                ("lumorix-scratch-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }
    // How many entries the folder holds.
    size_t entries() const {
        size_t count = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(path_)) ++count;
        return count;
    }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support

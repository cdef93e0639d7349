// The folders a build works in, and the lock on its output folder.
//
// A build's output folder is its own while it runs: it takes a lock there
// (.lumorix-build.lock, flock(2)), and a second build into the same folder
// waits for it, saying which process holds it. The lock goes with its process
// however that ends; the file goes with the build that made it.
//
// Each build works in folders of its own, named as part files are
// (util/part_files.h): its renders under the render cache, its datafiles until
// they are all made in the output folder. The build that made one removes it
// when it ends; one that a killed build left is removed by the next build that
// looks there.
#pragma once
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "util/part_files.h"

namespace studio {

class OutputLock {
public:
    // Takes the lock on `folder`, waiting while another build holds it (and
    // saying so on `log`, once). Nothing, with the message, when the lock cannot
    // be had or a stop signal came while waiting.
    static std::unique_ptr<OutputLock> take(const std::filesystem::path& folder, std::ostream& log, std::string& error);
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    static constexpr const char* kFileName = ".lumorix-build.lock";

private:
    OutputLock(int fd, std::string path);
    int fd_;
    std::string path_;
    util::RegisteredPart registered_;
};

// A folder of this build's own inside `parent` (.NAME.part-PID-XXXXXX), made
// by make() after the stale ones of killed builds there are gone; removed, with
// what is in it, when this goes.
class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool make(const std::filesystem::path& parent, const std::string& name, std::string& error);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace studio

/*
 * Creates one uniquely named folder per process on first use and writes inputs into it as whole
 * files, aborting if a file-system step fails.
 */
#include "fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace fuzz {

namespace fs = std::filesystem;

const fs::path& workDir() {
    static const fs::path dir = [] {
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                            : fs::temp_directory_path();
        std::string tmpl = (base / "lumorix-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
        if (!::mkdtemp(tmpl.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(workDir(), ignored);
        });
        return fs::path(tmpl);
    }();
    return dir;
}

void writeWorkFile(const std::string& name, const uint8_t* data, size_t size) {
    // O_TRUNC keeps the tail of a longer earlier input out of a shorter one.
    int fd = ::open((workDir() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop resumes at done; size 0 leaves an
        // empty file.
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    ::close(fd);
}

}  // namespace fuzz

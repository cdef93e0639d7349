// DOS: the program's files, its environment and its end.
//
// Files live in one host directory, the program's current directory. Names are
// DOS names matched without regard to case; a name with a drive, a path
// separator or a control character never reaches outside that directory (error
// 3), "." and ".." are not files (error 5), a pattern with * or ? names none
// (error 2), and a link that points elsewhere is refused (error 5).
// Functions and their DOS error codes:
//   open (mode 0 read, 1 write, 2 both)  2 not found, 3 path not found,
//                                         4 too many open files, 5 access denied
//                                         (a directory, or a file that cannot be
//                                         opened so), 12 invalid access code
//   create (truncates or makes the file) 3, 4, 5
//   read, write, seek (from the start), size, close  6 invalid handle
// Reads and writes move bytes between a file and the machine's memory. Every
// file opened is told to a watcher by the name the program gave (the host hears
// of it: what the program reads is where its parts begin).
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

class Memory;

namespace dosError {
inline constexpr uint16_t kNone = 0, kFileNotFound = 2, kPathNotFound = 3, kTooManyOpenFiles = 4,
                          kAccessDenied = 5, kInvalidHandle = 6, kInvalidAccess = 12;
}

class Dos {
public:
    static constexpr int kMaxOpenFiles = 15;

    Dos(Memory& memory, std::filesystem::path directory, std::map<std::string, std::string> environment);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    uint16_t open(std::string_view name, uint8_t mode, uint16_t& handle);
    // Called after each open that succeeded, with the name as the program gave it.
    void watchOpens(std::function<void(std::string_view name)> watcher) { openWatcher_ = std::move(watcher); }
    uint16_t create(std::string_view name, uint16_t& handle);
    uint16_t read(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done);
    uint16_t readHost(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
    uint16_t write(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done);
    uint16_t writeHost(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
    uint16_t seek(uint16_t handle, uint32_t position);
    uint16_t size(uint16_t handle, uint32_t& bytes);
    uint16_t close(uint16_t handle);
    int openCount() const { return int(files_.size()); }

    // An environment variable; an unset one reads as empty.
    std::string getEnv(std::string_view name) const;
    const std::filesystem::path& directory() const { return dir_; }

    // The host path a DOS name stands for in the directory, if the name is one the
    // directory may hold (whether or not the file exists). Error code otherwise.
    uint16_t resolve(std::string_view name, std::filesystem::path& out) const;

private:
    struct File {
        std::FILE* fp;
        bool canRead, canWrite;
    };
    File* find(uint16_t handle);
    uint16_t nextHandle() const;

    Memory& memory_;
    std::filesystem::path dir_;
    std::map<std::string, std::string> env_;
    std::map<uint16_t, File> files_;
    std::function<void(std::string_view)> openWatcher_;
};

}  // namespace pc

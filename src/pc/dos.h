// DOS: the program's files, its environment and its end.
//
// Files live in one host directory, the program's current directory, or in two:
// a writable folder over a read-only one, which the program sees as one
// directory. A name is looked for in the writable folder first, then in the
// read-only one; a file the program creates is made in the writable folder (over
// one of the same name below), and a file of the read-only folder opens for
// reading only (error 5 otherwise). Names are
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
// Reads and writes move bytes between a file and the machine's memory.
// Time: every function costs the processor kCallCycles (DOS's own work), and
// reads and writes the disk's time for their bytes (pc/disk.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

class Cpu;
class Disk;
class Memory;

namespace dosError {
inline constexpr uint16_t kNone = 0, kFileNotFound = 2, kPathNotFound = 3, kTooManyOpenFiles = 4,
                          kAccessDenied = 5, kInvalidHandle = 6, kInvalidAccess = 12;
}

class Dos {
public:
    static constexpr int kMaxOpenFiles = 15;
    // The processor's cycles for one DOS call: the INT 21h dispatch, the file
    // table and the buffer work around the transfer (docs/time-model.md).
    static constexpr uint32_t kCallCycles = 4000;

    // `writable` empty: `directory` alone, read and written.
    Dos(Memory& memory, std::filesystem::path directory, std::map<std::string, std::string> environment,
        std::filesystem::path writable = {});
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    uint16_t open(std::string_view name, uint8_t mode, uint16_t& handle);
    uint16_t create(std::string_view name, uint16_t& handle);
    uint16_t read(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done);
    uint16_t readHost(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
    uint16_t write(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done);
    uint16_t writeHost(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
    uint16_t seek(uint16_t handle, uint32_t position);
    uint16_t size(uint16_t handle, uint32_t& bytes);
    uint16_t close(uint16_t handle);
    int openCount() const { return int(files_.size()); }

    // What DOS's work costs: the processor's cycles and the disk's time (either
    // may be absent: no cost).
    void setTiming(Cpu* cpu, Disk* disk) { cpu_ = cpu, disk_ = disk; }

    // An environment variable; an unset one reads as empty.
    std::string getEnv(std::string_view name) const;
    const std::filesystem::path& directory() const { return dir_; }

    // The host path a DOS name stands for in the directory, if the name is one the
    // directory may hold (whether or not the file exists): the file found in the
    // writable folder, else in the read-only one, else the name in the folder
    // new files go to. Error code otherwise.
    uint16_t resolve(std::string_view name, std::filesystem::path& out) const;

private:
    // The folder new files go to.
    const std::filesystem::path& writeDir() const { return writable_.empty() ? dir_ : writable_; }
    // The name checked as a DOS name, without its trailing blanks.
    static uint16_t checkName(std::string_view& name);
    // The file of `dir` that a checked name matches, or empty.
    static std::string match(const std::filesystem::path& dir, std::string_view name);
    // What resolve() finds, with the folder it lies in (dir_ or writable_).
    struct Located {
        std::filesystem::path path;
        const std::filesystem::path* folder = nullptr;
    };
    uint16_t locate(std::string_view name, Located& out) const;

    struct File {
        std::FILE* fp;
        bool canRead, canWrite;
        uint64_t number = 0;  // which file the disk moves bytes of
    };
    File* find(uint16_t handle);
    uint16_t nextHandle() const;
    void spendCall();
    void transferTime(const File& f, long offset, uint32_t bytes);

    Memory& memory_;
    std::filesystem::path dir_, writable_;
    std::map<std::string, std::string> env_;
    std::map<uint16_t, File> files_;
    uint64_t opened_ = 0;
    Cpu* cpu_ = nullptr;
    Disk* disk_ = nullptr;
};

}  // namespace pc

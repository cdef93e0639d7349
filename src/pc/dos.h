// DOS: the program's files, its environment and its end.
//
// Files live in the program's current directory: one host folder, or two, the
// show's own (read only) with a folder of the user's over it (`writable`): a
// name is looked up in the writable folder first, then in the other; files are
// created only in the writable folder, and a file of the other opens for
// reading only (error 5 otherwise). With no writable folder given, the one
// folder is both.
//
// Names are DOS names matched without regard to case; a name with a drive, a
// path separator or a control character never reaches outside the directory
// (error 3), "." and ".." are not files (error 5), a pattern with * or ? names
// none (error 2). A name is resolved beneath its folder (DosFolder): a link that
// leads elsewhere, an absolute link and a loop of links are refused (error 5),
// a link to nothing is a missing file for open and refused for create (5).
// Only regular files are files: a folder, a FIFO, a device or a socket is
// refused (5) without being opened for reading or writing.
//
// A file written is replaced only when it is closed after every write to it
// succeeded: create and every open for writing work on a temporary file beside
// the file's place (NAME.part-...; for an open, a copy made at the first write),
// which close syncs and renames into place, then syncs the folder. A write
// that stores fewer bytes than asked (a full disk, a file-size limit) marks
// the file failed: close then removes the temporary, the old file stays as it
// was, and close answers 5. Until it is closed, other opens of the name see
// the old file.
//
// Functions and their DOS error codes:
//   open (mode 0 read, 1 write, 2 both)  2 not found, 3 path not found,
//                                         4 too many open files, 5 access denied
//                                         (not a file, a refused link, a file
//                                         that cannot be opened so), 12 invalid
//                                         access code
//   create (a new file or an old one emptied)  3, 4, 5
//   read, write, seek (from the start), size   6 invalid handle, 5 (read of a
//                                         file opened to write, and so on)
//   close                                 6, 5 when the file could not be put
//                                         in place
// Reads and writes move bytes between a file and the machine's memory. At the
// program's exit DOS closes the files still open (putting written ones in
// place); at any other end (a run-time error stop, a restart, the host stopping
// the run) they are dropped, and a file being written keeps its old contents.
// Time: every function costs the processor kCallCycles (DOS's own work), and
// reads and writes the disk's time for their bytes (pc/disk.h).
// Every file opened is told to a watcher by the name the program gave (the host
// hears of it: what the program reads is where its parts begin).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "pc/dos_folder.h"
#include "pc/trace.h"

namespace pc {

class Cpu;
class Disk;
class Memory;

namespace dosError {
inline constexpr uint16_t kNone = 0, kFileNotFound = 2, kPathNotFound = 3, kTooManyOpenFiles = 4, kAccessDenied = 5,
                          kInvalidHandle = 6, kInvalidAccess = 12;
}

class Dos {
public:
    static constexpr int kMaxOpenFiles = 15;
    // The processor's cycles for one DOS call: the INT 21h dispatch, the file
    // table and the buffer work around the transfer (docs/time-model.md).
    static constexpr uint32_t kCallCycles = 4000;

    // `writable` empty: `directory` takes the files the program writes.
    Dos(Memory& memory, std::filesystem::path directory, std::map<std::string, std::string> environment,
        std::filesystem::path writable = {});
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    uint16_t open(std::string_view name, uint8_t mode, uint16_t& handle);
    // Called after each open that succeeded, with the name as the program gave it.
    void watchOpens(std::function<void(std::string_view name)> watcher) { openWatcher_ = std::move(watcher); }
    // Called before each open of a well-formed name is looked up, with the name
    // as the program gave it: a host may put the file in place first.
    void watchOpening(std::function<void(std::string_view name)> watcher) { openingWatcher_ = std::move(watcher); }
    uint16_t create(std::string_view name, uint16_t& handle);
    uint16_t read(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done);
    uint16_t readHost(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
    uint16_t write(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done);
    uint16_t writeHost(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
    uint16_t seek(uint16_t handle, uint32_t position);
    uint16_t size(uint16_t handle, uint32_t& bytes);
    uint16_t close(uint16_t handle);
    int openCount() const { return int(files_.size()); }

    // The program exits: every file still open is closed.
    void closeAll();
    // The program ends otherwise: every file still open is dropped.
    void dropAll();

    // What DOS's work costs: the processor's cycles and the disk's time (either
    // may be absent: no cost).
    void setTiming(Cpu* cpu, Disk* disk) { cpu_ = cpu, disk_ = disk; }
    // Every call from now on goes to the trace (its dos category).
    void setTrace(const Trace* trace) { trace_ = trace; }

    // An environment variable; an unset one reads as empty.
    std::string getEnv(std::string_view name) const;
    const std::filesystem::path& directory() const { return dir_; }

private:
    uint16_t openUntraced(std::string_view name, uint8_t mode, uint16_t& handle);
    uint16_t createUntraced(std::string_view name, uint16_t& handle);
    uint16_t readHostUntraced(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
    uint16_t writeHostUntraced(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
    uint16_t seekUntraced(uint16_t handle, uint32_t position);
    uint16_t sizeUntraced(uint16_t handle, uint32_t& bytes);
    uint16_t closeUntraced(uint16_t handle);
    bool traced() const { return trace_ && trace_->on(traceCategory::kDos); }
    // A transfer's line: `format` takes the handle, the count and the address.
    void say(const char* format, unsigned a, unsigned b, uint32_t address, uint16_t error, uint16_t done) const;
    struct File {
        Fd fd;  // what reads and writes use: the file, or its temporary
        bool canRead = false, canWrite = false;
        // Where a written file goes when it is closed.
        Fd folder;
        std::string name, temporary;    // temporary: empty until one is made
        bool copyAtFirstWrite = false;  // opened to write, nothing written yet
        mode_t modes = 0666;            // of the file it replaces
        bool replaces = false;          // an old file is there
        bool failed = false;            // a write fell short
        uint64_t number = 0;            // which file the disk moves bytes of
    };
    // Where a DOS name's file is: in which folder (the writable one first), under
    // which spelling, and the entry its links end at. A DOS error when the name
    // is not a file's.
    struct Found {
        bool inWritable = false;
        DosFolder::Entry entry;
    };
    uint16_t findExisting(std::string_view name, Found& found) const;
    uint16_t makeTemporary(File& f);
    // Puts a written file in place (or drops it when a write fell short).
    uint16_t closeFile(File& f);
    void dropFile(File& f);
    File* find(uint16_t handle);
    uint16_t nextHandle() const;
    void spendCall();
    void transferTime(const File& f, long offset, uint32_t bytes);

    Memory& memory_;
    std::filesystem::path dir_;
    DosFolder folder_, writable_;
    bool separateWritable_ = false;
    std::map<std::string, std::string> env_;
    std::map<uint16_t, File> files_;
    uint32_t temporaries_ = 0;
    uint64_t opened_ = 0;
    Cpu* cpu_ = nullptr;
    const Trace* trace_ = nullptr;
    Disk* disk_ = nullptr;
    std::function<void(std::string_view)> openWatcher_, openingWatcher_;
};

}  // namespace pc

// A file of single bytes with the runtime's I/O checking: every failed open,
// create, read, write, seek or close ends the program with the run-time error
// stop (the DOS error code; 100 for a short read, 101 for a short write).
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/far_ptr.h"

namespace show {

class ByteFile {
public:
    ByteFile() = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    // A moved-from file is closed; the handle goes with the move. Assigning over
    // an open file forgets its handle without closing it, as a fresh run's
    // reset does with a machine that is gone.
    ByteFile(ByteFile&& o) noexcept : handle_(o.handle_), open_(o.open_) { o.open_ = false; }
    ByteFile& operator=(ByteFile&& o) noexcept {
        handle_ = o.handle_;
        open_ = o.open_;
        o.open_ = false;
        return *this;
    }

    // Opens an existing file for reading.
    void reset(std::string_view name);
    // Creates the file anew (an old one is replaced).
    void rewrite(std::string_view name);
    void blockRead(pc::FarPtr destination, uint16_t count);
    void blockRead(void* destination, uint16_t count);
    void blockWrite(pc::FarPtr source, uint16_t count);
    void blockWrite(const void* source, uint16_t count);
    void seek(uint32_t position);
    uint32_t fileSize();
    void close();
    bool isOpen() const { return open_; }

    // True when a file of that name can be opened for reading; reports nothing.
    static bool exists(std::string_view name);

private:
    [[noreturn]] static void ioError(uint16_t code, uint16_t site);
    uint16_t handle_ = 0;
    bool open_ = false;
};

// True when a file of that name can be opened for reading; never an error.
bool fileExists(std::string_view name);

}  // namespace show

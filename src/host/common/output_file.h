// A file that appears whole or not at all: written under a temporary name in
// the folder it belongs in, and renamed into place by commit(). A write that
// fails is remembered, and commit() then reports it and leaves nothing behind;
// a file never committed is removed when the OutputFile goes.
#pragma once
#include <cstdio>
#include <string>

namespace host {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the file; false, with the reason in `error`, when its folder does not
    // take new files.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return fp_ != nullptr; }
    const std::string& path() const { return path_; }

    // Writes are buffered; the first that fails is kept for commit().
    void write(const void* data, size_t size);
    void print(const char* text) { write(text, std::char_traits<char>::length(text)); }
    // Back to a byte offset, to fill in a header written before its sizes.
    void seek(long offset);
    // The stream itself, for a library that writes through a FILE* (libpng).
    std::FILE* stream() { return fp_; }

    // Flushes and closes the file and puts it in place. False when anything could
    // not be written; `error` then says what, and the file is not there.
    bool commit(std::string& error);
    // Closes the file and removes it.
    void discard();

private:
    void fail(const char* what);

    std::FILE* fp_ = nullptr;
    std::string path_, temporary_, failure_;
};

}  // namespace host

#include "lib/datafile_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace studio {


std::optional<std::vector<uint8_t>> buildDatafile(const std::vector<Chunk>& chunks, std::string& error) {
    if (chunks.size() > kMaxChunks) {
        error = "a datafile holds at most 200 chunks, not " + std::to_string(chunks.size());
        return std::nullopt;
    }
    size_t total = kSignatureBytes + 1 + 2 * chunks.size();
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].size() > 65535) {
            error = "chunk " + std::to_string(i + 1) + " has " + std::to_string(chunks[i].size()) +
                    " bytes; a chunk holds at most 65535";
            return std::nullopt;
        }
        total += chunks[i].size();
    }
    std::vector<uint8_t> out(kDatafileSignature, kDatafileSignature + kSignatureBytes);
    out.reserve(total);
    out.push_back(uint8_t(chunks.size()));
    for (auto& c : chunks) {
        out.push_back(uint8_t(c.size()));
        out.push_back(uint8_t(c.size() >> 8));
    }
    for (auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        error = path + " is a folder";
        return false;
    }
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string tmpl = (dir / hidden).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write in " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    auto fail = [&](const std::string& what) {
        error = what + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(name.data());
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write " + path);
        }
        done += size_t(n);
    }
    // A new file gets the usual permissions, not the temporary file's 0600.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return fail("cannot set the permissions of " + path);
    if (::fsync(fd) != 0) return fail("cannot write " + path);
    if (::close(fd) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(name.data());
        return false;
    }
    if (std::rename(name.data(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(name.data());
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        error = "cannot read " + path + ": no such file";
        return false;
    }
    if (!fs::is_regular_file(path, ec)) {
        error = "cannot read " + path + ": not a regular file";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace studio

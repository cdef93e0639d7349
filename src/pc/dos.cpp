#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "pc/memory.h"

namespace fs = std::filesystem;

namespace pc {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool within(const fs::path& dir, const fs::path& p) {
    std::error_code ec;
    fs::path d = fs::weakly_canonical(dir, ec);
    fs::path c = fs::weakly_canonical(p, ec);
    if (ec) return false;
    fs::path parent = c.parent_path();
    return parent == d;
}

}  // namespace

Dos::Dos(Memory& memory, fs::path directory, std::map<std::string, std::string> environment)
    : memory_(memory), dir_(std::move(directory)) {
    // DOS keeps variable names in capitals.
    for (auto& [name, value] : environment) env_[upper(name)] = value;
}

Dos::~Dos() {
    for (auto& [h, f] : files_) std::fclose(f.fp);
}

std::string Dos::getEnv(std::string_view name) const {
    auto it = env_.find(upper(name));
    return it == env_.end() ? std::string() : it->second;
}

uint16_t Dos::resolve(std::string_view name, fs::path& out) const {
    // Trailing blanks are not part of a DOS name.
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return dosError::kFileNotFound;
    if (name.size() > 255) return dosError::kPathNotFound;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20) return dosError::kPathNotFound;
        if (c == '*' || c == '?') return dosError::kFileNotFound;  // a pattern names no one file
    }
    if (name == "." || name == "..") return dosError::kAccessDenied;
    // The file whose name matches without regard to case; when the host directory
    // holds several such names, the exact spelling wins, else the first in byte
    // order, so that the choice never depends on the order of the directory.
    std::string want = upper(name);
    std::string exact(name), best;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string file = it->path().filename().string();
        if (upper(file) != want) continue;
        if (file == exact) {
            best = file;
            break;
        }
        if (best.empty() || file < best) best = file;
    }
    out = dir_ / (best.empty() ? exact : best);
    return dosError::kNone;
}

uint16_t Dos::nextHandle() const {
    uint16_t h = 5;  // 0-4 are the standard devices
    while (files_.count(h)) ++h;
    return h;
}

uint16_t Dos::open(std::string_view name, uint8_t mode, uint16_t& handle) {
    if (mode > 2) return dosError::kInvalidAccess;
    fs::path p;
    if (uint16_t e = resolve(name, p)) return e;
    std::error_code ec;
    auto st = fs::status(p, ec);
    if (ec || !fs::exists(st)) return dosError::kFileNotFound;
    if (!fs::is_regular_file(st)) return dosError::kAccessDenied;
    if (fs::is_symlink(fs::symlink_status(p, ec)) && !within(dir_, p)) return dosError::kAccessDenied;
    if (int(files_.size()) >= kMaxOpenFiles) return dosError::kTooManyOpenFiles;
    const char* how = mode == 0 ? "rb" : "r+b";
    std::FILE* fp = std::fopen(p.c_str(), how);
    if (!fp) return dosError::kAccessDenied;
    handle = nextHandle();
    files_[handle] = File{fp, mode != 1, mode != 0};
    if (openWatcher_) openWatcher_(name);
    return dosError::kNone;
}

uint16_t Dos::create(std::string_view name, uint16_t& handle) {
    fs::path p;
    if (uint16_t e = resolve(name, p)) return e;
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    if (fs::exists(st)) {
        if (fs::is_directory(fs::status(p, ec))) return dosError::kAccessDenied;
        if (fs::is_symlink(st) && !within(dir_, p)) return dosError::kAccessDenied;
    }
    if (int(files_.size()) >= kMaxOpenFiles) return dosError::kTooManyOpenFiles;
    std::FILE* fp = std::fopen(p.c_str(), "w+b");
    if (!fp) return fs::is_directory(dir_, ec) ? dosError::kAccessDenied : dosError::kPathNotFound;
    handle = nextHandle();
    files_[handle] = File{fp, true, true};
    return dosError::kNone;
}

Dos::File* Dos::find(uint16_t handle) {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : &it->second;
}

uint16_t Dos::readHost(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    File* f = find(handle);
    if (!f) return dosError::kInvalidHandle;
    if (!f->canRead) return dosError::kAccessDenied;
    done = uint16_t(std::fread(buffer, 1, count, f->fp));
    return dosError::kNone;
}

uint16_t Dos::read(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done) {
    std::vector<uint8_t> buf(count);
    uint16_t e = readHost(handle, buf.data(), count, done);
    if (!e && done) memory_.writeBlock(linear, buf.data(), done);
    return e;
}

uint16_t Dos::writeHost(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    File* f = find(handle);
    if (!f) return dosError::kInvalidHandle;
    if (!f->canWrite) return dosError::kAccessDenied;
    done = uint16_t(std::fwrite(buffer, 1, count, f->fp));
    if (std::fflush(f->fp) != 0) done = 0;
    return dosError::kNone;
}

uint16_t Dos::write(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done) {
    std::vector<uint8_t> buf(count);
    memory_.readBlock(linear, buf.data(), count);
    return writeHost(handle, buf.data(), count, done);
}

uint16_t Dos::seek(uint16_t handle, uint32_t position) {
    File* f = find(handle);
    if (!f) return dosError::kInvalidHandle;
    if (std::fseek(f->fp, long(position), SEEK_SET) != 0) return dosError::kAccessDenied;
    return dosError::kNone;
}

uint16_t Dos::size(uint16_t handle, uint32_t& bytes) {
    File* f = find(handle);
    if (!f) return dosError::kInvalidHandle;
    long here = std::ftell(f->fp);
    std::fseek(f->fp, 0, SEEK_END);
    long end = std::ftell(f->fp);
    std::fseek(f->fp, here, SEEK_SET);
    bytes = uint32_t(std::min<long>(end, 0xFFFFFFFFL));
    return dosError::kNone;
}

uint16_t Dos::close(uint16_t handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return dosError::kInvalidHandle;
    int rc = std::fclose(it->second.fp);
    files_.erase(it);
    return rc == 0 ? dosError::kNone : dosError::kAccessDenied;
}

}  // namespace pc

/*
 * Carries out DOS file calls on host files and answers with DOS error codes. The plain calls near
 * the end wrap the Untraced ones, which do the work, and add a trace line. Names are looked up in
 * the writable folder first, then in the program's own. Written data goes to a temporary file
 * beside the target, and closeFile() renames it into place, so the old contents stay under the
 * name until then. A failure to store is remembered in the file and reported when it is closed,
 * not by the write.
 */
#include "pc/dos.h"

#include "pc/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "pc/cpu.h"
#include "pc/disk.h"
#include "pc/memory.h"

namespace fs = std::filesystem;

namespace pc {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A DOS name as the folders take it: trailing blanks are not part of it. An
// error for a name no folder may hold.
uint16_t checkName(std::string_view& name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return dosError::kFileNotFound;
    if (name.size() > 255) return dosError::kPathNotFound;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20) return dosError::kPathNotFound;
        if (c == '*' || c == '?') return dosError::kFileNotFound;  // a pattern names no one file
    }
    if (name == "." || name == "..") return dosError::kAccessDenied;
    return dosError::kNone;
}

// The DOS error for a name whose links could not be followed.
uint16_t locateError(int e, uint16_t missing) {
    // The caller chooses what a missing name means: findExisting() passes file not found,
    // createUntraced() path not found.
    switch (e) {
        case ENOENT:
        case ENOTDIR: return missing;
        case ENAMETOOLONG: return dosError::kPathNotFound;
        default: return dosError::kAccessDenied;  // outside, absolute, a loop, a folder, no permission
    }
}

// The system may take only part of a block, so this goes on until all is stored. On failure done
// still tells how much went out, which writeHostUntraced() passes on as its count.
bool writeAll(int fd, const uint8_t* p, size_t count, size_t& done) {
    done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

size_t readAll(int fd, uint8_t* p, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file and an error both end the loop, and the caller gets the count reached so
        // far.
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

}  // namespace

Dos::Dos(Memory& memory, fs::path directory, std::map<std::string, std::string> environment, fs::path writable)
    : memory_(memory), dir_(std::move(directory)), folder_(dir_) {
    separateWritable_ = !writable.empty();
    if (separateWritable_) writable_ = DosFolder(writable);
    // DOS keeps variable names in capitals.
    for (auto& [name, value] : environment) env_[upper(name)] = value;
}

// Files still open here are discarded, not stored: a file being replaced keeps its old contents.
// Storing them takes closeAll() first.
Dos::~Dos() { dropAll(); }

std::string Dos::getEnv(std::string_view name) const {
    auto it = env_.find(upper(name));
    std::string value = it == env_.end() ? std::string() : it->second;
    if (traced())
        trace_->say(traceCategory::kDos, "environment %.*s = \"%s\"", int(name.size()), name.data(), value.c_str());
    return value;
}

uint16_t Dos::findExisting(std::string_view name, Found& found) const {
    // The writable folder over the other: a name it holds is its, whatever
    // that entry turns out to be.
    const DosFolder* folders[2] = {separateWritable_ ? &writable_ : nullptr, &folder_};
    for (const DosFolder* folder : folders) {
        if (!folder) continue;
        auto spelling = folder->match(name);
        if (!spelling) continue;
        // Without a separate writable folder the one folder serves both purposes, so its files
        // count as writable. openUntraced() refuses write modes for the others.
        found.inWritable = folder == &writable_ || !separateWritable_;
        if (int e = folder->locate(*spelling, found.entry)) return locateError(e, dosError::kFileNotFound);
        if (!found.entry.exists) return dosError::kFileNotFound;  // a link to nothing
        if (!S_ISREG(found.entry.st.st_mode)) return dosError::kAccessDenied;
        return dosError::kNone;
    }
    return folder_.isOpen() ? dosError::kFileNotFound : dosError::kPathNotFound;
}

void Dos::spendCall() {
    if (cpu_) cpu_->spendCycles(kCallCycles);
}

void Dos::transferTime(const File& f, long offset, uint32_t bytes) {
    // The offset is negative when the position could not be read; then no disk time is charged.
    if (disk_ && offset >= 0) disk_->transfer(f.number, uint64_t(offset), bytes);
}

uint16_t Dos::nextHandle() const {
    // The lowest free number is taken: with 5, 6 and 8 open the next handle is 7. The callers
    // check kMaxOpenFiles beforehand.
    uint16_t h = 5;  // 0-4 are the standard devices
    while (files_.count(h)) ++h;
    return h;
}

uint16_t Dos::openUntraced(std::string_view name, uint8_t mode, uint16_t& handle) {
    spendCall();
    if (mode > 2) return dosError::kInvalidAccess;
    if (uint16_t e = checkName(name)) return e;
    // This watcher hears of a name before it is looked up, so also of files that turn out not to
    // exist; openWatcher_ below hears only of successful opens. Both get the name without its
    // trailing blanks.
    if (openingWatcher_) openingWatcher_(name);
    Found found;
    if (uint16_t e = findExisting(name, found)) return e;
    // A file of the read-only folder is only read; a file without write
    // permission has DOS's read-only attribute.
    if (mode != 0 && (!found.inWritable || (found.entry.st.st_mode & 0222) == 0)) return dosError::kAccessDenied;
    if (int(files_.size()) >= kMaxOpenFiles) return dosError::kTooManyOpenFiles;
    // Write-only mode also opens the host file for reading, because the first write has to copy
    // the old contents. The program itself is still kept from reading by canRead.
    int how = mode == 0 ? O_RDONLY : O_RDWR;
    // The links were followed by locate(), so a link found here now is refused. O_NONBLOCK keeps
    // the open from hanging if the name has become a pipe; it is taken off again once the file is
    // known to be a regular one.
    Fd fd(::openat(found.entry.folder.get(), found.entry.name.c_str(),
                   how | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT ? dosError::kFileNotFound : dosError::kAccessDenied;
    struct stat st {};
    // It may have changed since it was looked at: still only a file.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return dosError::kAccessDenied;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    File f;
    f.fd = std::move(fd);
    // Handles are used again after a close, these numbers are not, so the disk does not take a new
    // file under an old handle for the continuation of the last one.
    f.number = ++opened_;
    f.canRead = mode != 1;
    f.canWrite = mode != 0;
    if (f.canWrite) {
        // Opening for writing creates nothing yet. The folder, name and modes are kept for the
        // first write, and a file that is never written is closed without being replaced.
        f.copyAtFirstWrite = true;
        f.modes = st.st_mode & 0777;
        f.replaces = true;
        f.folder = std::move(found.entry.folder);
        f.name = found.entry.name;
    }
    handle = nextHandle();
    files_[handle] = std::move(f);
    if (openWatcher_) openWatcher_(name);
    return dosError::kNone;
}

uint16_t Dos::createUntraced(std::string_view name, uint16_t& handle) {
    spendCall();
    if (uint16_t e = checkName(name)) return e;
    const DosFolder& folder = separateWritable_ ? writable_ : folder_;
    if (!folder.isOpen()) return dosError::kPathNotFound;
    // If the folder has a match, its spelling is used so that the new file replaces that entry;
    // otherwise the name is taken as given.
    std::string spelling = folder.match(name).value_or(std::string(name));
    DosFolder::Entry entry;
    if (int e = folder.locate(spelling, entry)) return locateError(e, dosError::kPathNotFound);
    if (entry.exists && !S_ISREG(entry.st.st_mode)) return dosError::kAccessDenied;
    if (!entry.exists && entry.throughLink) return dosError::kAccessDenied;  // a link to nothing
    if (entry.exists) {
        // A file that may not be written (read-only to DOS) is not replaced either.
        if ((entry.st.st_mode & 0222) == 0) return dosError::kAccessDenied;
        // Renaming over a file needs permission on the folder, not on the file, so the file's own
        // permission is tried here. Without O_TRUNC the open leaves its contents alone.
        Fd probe(::openat(entry.folder.get(), entry.name.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!probe.valid()) return dosError::kAccessDenied;
    }
    // Checked before makeTemporary(), so that a refused call leaves no temporary behind.
    if (int(files_.size()) >= kMaxOpenFiles) return dosError::kTooManyOpenFiles;
    File f;
    f.canRead = f.canWrite = true;
    f.folder = std::move(entry.folder);
    f.name = entry.name;
    f.replaces = entry.exists;
    if (entry.exists) f.modes = entry.st.st_mode & 0777;
    if (uint16_t e = makeTemporary(f)) return e;
    f.number = ++opened_;
    handle = nextHandle();
    files_[handle] = std::move(f);
    return dosError::kNone;
}

uint16_t Dos::makeTemporary(File& f) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For SAVE.DAT in process 42 with the counter at 3 this is .SAVE.DAT.part-42-3. It lies in
        // the target's folder because a rename cannot cross file systems. O_EXCL makes the open
        // fail on a name already taken, and the next round tries the next number.
        std::string name = "." + f.name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(temporaries_++);
        // A new file gets the modes any new file gets; a replacement keeps the old one's.
        int fd = ::openat(f.folder.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno == ENOENT ? dosError::kPathNotFound : dosError::kAccessDenied;
        // The modes given to openat() are reduced by the process's umask; fchmod() sets the old
        // file's modes exactly.
        if (f.replaces) ::fchmod(fd, f.modes);
        f.fd.reset(fd);
        f.temporary = name;
        return dosError::kNone;
    }
    return dosError::kAccessDenied;
}

void Dos::dropFile(File& f) {
    f.fd.reset();
    if (!f.temporary.empty()) ::unlinkat(f.folder.get(), f.temporary.c_str(), 0);
    f.temporary.clear();
}

Dos::File* Dos::find(uint16_t handle) {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : &it->second;
}

uint16_t Dos::readHostUntraced(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    spendCall();
    done = 0;
    File* f = find(handle);
    if (!f) return dosError::kInvalidHandle;
    if (!f->canRead) return dosError::kAccessDenied;
    // The position is taken before the read moves it, since the disk needs the offset where the
    // transfer began.
    long at = long(::lseek(f->fd.get(), 0, SEEK_CUR));
    done = uint16_t(readAll(f->fd.get(), static_cast<uint8_t*>(buffer), count));
    transferTime(*f, at, done);
    return dosError::kNone;
}

uint16_t Dos::read(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done) {
    std::vector<uint8_t> buf(count);
    uint16_t e = readHostUntraced(handle, buf.data(), count, done);
    // Only the bytes read reach emulated memory; after a short read the rest of the program's
    // buffer keeps what it held.
    if (!e && done) memory_.writeBlock(linear, buf.data(), done);
    if (traced()) say("read handle %u, %u bytes to %05Xh", handle, count, linear, e, done);
    return e;
}

uint16_t Dos::writeHostUntraced(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    spendCall();
    done = 0;
    File* f = find(handle);
    if (!f) return dosError::kInvalidHandle;
    if (!f->canWrite) return dosError::kAccessDenied;
    // After a failure writes return no error but a count of 0, so the program sees a short write.
    // The error code comes from closeFile().
    if (f->failed) return dosError::kNone;  // nothing more is stored
    if (f->copyAtFirstWrite) {
        // The old contents go to the temporary first; the writes follow there.
        f->copyAtFirstWrite = false;
        // makeTemporary() puts a new descriptor into the file, so the old one is held here as the
        // source of the copy. If no temporary can be made it goes back, and reads and seeks on the
        // handle still work.
        Fd old = std::move(f->fd);
        off_t at = ::lseek(old.get(), 0, SEEK_CUR);
        if (makeTemporary(*f) != dosError::kNone) {
            f->fd = std::move(old);
            f->failed = true;
            return dosError::kNone;
        }
        uint8_t block[65536];
        off_t from = 0;
        // pread() keeps its own offset, so the copy starts at 0 wherever the program had sought
        // to. A file of 100000 bytes goes over as 65536, then 34464, then 0, which ends the loop;
        // the new descriptor is then set to the old position.
        for (;;) {
            ssize_t n = ::pread(old.get(), block, sizeof block, from);
            if (n < 0 && errno == EINTR) continue;
            size_t stored = 0;
            if (n < 0 || (n > 0 && !writeAll(f->fd.get(), block, size_t(n), stored))) {
                // The temporary is incomplete now; the flag keeps closeFile() from renaming it
                // over the good file.
                f->failed = true;
                return dosError::kNone;
            }
            if (n == 0) break;
            from += n;
        }
        ::lseek(f->fd.get(), at, SEEK_SET);
    }
    long at = long(::lseek(f->fd.get(), 0, SEEK_CUR));
    size_t stored = 0;
    if (!writeAll(f->fd.get(), static_cast<const uint8_t*>(buffer), count, stored)) f->failed = true;
    done = uint16_t(stored);
    transferTime(*f, at, done);
    return dosError::kNone;
}

uint16_t Dos::write(uint16_t handle, uint32_t linear, uint16_t count, uint16_t& done) {
    std::vector<uint8_t> buf(count);
    memory_.readBlock(linear, buf.data(), count);
    uint16_t e = writeHostUntraced(handle, buf.data(), count, done);
    if (traced()) say("write handle %u, %u bytes from %05Xh", handle, count, linear, e, done);
    return e;
}

uint16_t Dos::seekUntraced(uint16_t handle, uint32_t position) {
    spendCall();
    File* f = find(handle);
    if (!f) return dosError::kInvalidHandle;
    // A position past the end is accepted and does not change the size. Disk time for the jump
    // falls to the next transfer, which passes its offset.
    if (::lseek(f->fd.get(), off_t(position), SEEK_SET) < 0) return dosError::kAccessDenied;
    return dosError::kNone;
}

uint16_t Dos::sizeUntraced(uint16_t handle, uint32_t& bytes) {
    spendCall();
    File* f = find(handle);
    if (!f) return dosError::kInvalidHandle;
    struct stat st {};
    // The open descriptor is measured, not the name, so bytes written to the temporary count
    // before the file is closed.
    if (::fstat(f->fd.get(), &st) != 0) return dosError::kAccessDenied;
    // In 64 bits whatever off_t is where this is built.
    bytes = uint32_t(std::min<int64_t>(int64_t(st.st_size), 0xFFFFFFFF));
    return dosError::kNone;
}

uint16_t Dos::closeUntraced(uint16_t handle) {
    spendCall();
    auto it = files_.find(handle);
    if (it == files_.end()) return dosError::kInvalidHandle;
    File f = std::move(it->second);
    // The handle is free from here on, even if storing the file fails below.
    files_.erase(it);
    return closeFile(f);
}

uint16_t Dos::closeFile(File& f) {
    if (f.temporary.empty()) return dosError::kNone;  // read, or opened to write and never written
    // The order matters: the data is synced before the rename, so that the name does not come to
    // point at contents that are not yet on the disk. Any step that fails skips the rename, and
    // dropFile() removes the temporary.
    bool stored = !f.failed && ::fsync(f.fd.get()) == 0;
    // release() gives up the descriptor so that it is closed just once, here, where the result of
    // close() can be checked.
    int closed = ::close(f.fd.release());
    stored =
        stored && closed == 0 && ::renameat(f.folder.get(), f.temporary.c_str(), f.folder.get(), f.name.c_str()) == 0;
    if (!stored) {
        dropFile(f);
        return dosError::kAccessDenied;
    }
    f.temporary.clear();
    // The rename lasts once the folder is synced.
    Fd listing(::openat(f.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some file systems cannot sync a folder and answer EINVAL or EROFS, which is accepted. With
    // any other error the call reports failure although the new file already has its name.
    if (listing.valid() && ::fsync(listing.get()) != 0 && errno != EINVAL && errno != EROFS)
        return dosError::kAccessDenied;
    return dosError::kNone;
}

void Dos::closeAll() {
    // After the program's end: no time is spent.
    for (auto& [handle, f] : files_) closeFile(f);
    files_.clear();
}

void Dos::dropAll() {
    for (auto& [handle, f] : files_) dropFile(f);
    files_.clear();
}

// ---- The calls as the trace shows them ----

namespace {
std::string result(uint16_t error) { return error ? "error " + std::to_string(error) : "ok"; }
}  // namespace

void Dos::say(const char* format, unsigned a, unsigned b, uint32_t address, uint16_t error, uint16_t done) const {
    char what[160];
    // The format may use fewer than the three values; printf ignores the surplus, so calls without
    // a memory address pass 0.
    std::snprintf(what, sizeof what, format, a, b, address);
    if (error) trace_->say(traceCategory::kDos, "%s: error %u", what, error);
    else trace_->say(traceCategory::kDos, "%s: %u done", what, done);
}

uint16_t Dos::open(std::string_view name, uint8_t mode, uint16_t& handle) {
    uint16_t e = openUntraced(name, mode, handle);
    if (traced())
        trace_->say(traceCategory::kDos, "open \"%.*s\" mode %u: %s %u", int(name.size()), name.data(), mode,
                    e ? "error" : "handle", e ? e : handle);
    return e;
}

uint16_t Dos::create(std::string_view name, uint16_t& handle) {
    uint16_t e = createUntraced(name, handle);
    if (traced())
        trace_->say(traceCategory::kDos, "create \"%.*s\": %s %u", int(name.size()), name.data(),
                    e ? "error" : "handle", e ? e : handle);
    return e;
}

uint16_t Dos::readHost(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    uint16_t e = readHostUntraced(handle, buffer, count, done);
    // read() goes straight to readHostUntraced() and writes its own line with the address, so one
    // call gives one trace line.
    if (traced()) say("read handle %u, %u bytes", handle, count, 0, e, done);
    return e;
}

uint16_t Dos::writeHost(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    uint16_t e = writeHostUntraced(handle, buffer, count, done);
    if (traced()) say("write handle %u, %u bytes", handle, count, 0, e, done);
    return e;
}

uint16_t Dos::seek(uint16_t handle, uint32_t position) {
    uint16_t e = seekUntraced(handle, position);
    if (traced()) trace_->say(traceCategory::kDos, "seek handle %u to %u: %s", handle, position, result(e).c_str());
    return e;
}

uint16_t Dos::size(uint16_t handle, uint32_t& bytes) {
    uint16_t e = sizeUntraced(handle, bytes);
    if (traced())
        trace_->say(traceCategory::kDos, "size handle %u: %s %u", handle, e ? "error" : "bytes", e ? e : bytes);
    return e;
}

uint16_t Dos::close(uint16_t handle) {
    uint16_t e = closeUntraced(handle);
    if (traced()) trace_->say(traceCategory::kDos, "close handle %u: %s", handle, result(e).c_str());
    return e;
}

}  // namespace pc

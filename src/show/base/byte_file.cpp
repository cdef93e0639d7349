/*
 * Runs file operations on the current machine's DOS and turns a DOS error into a run-time stop, so
 * callers get no result to check. A reset or rewrite stores the DOS handle and marks the file
 * open; the transfers, seek, size and close test that mark before they use the handle. Each kind
 * of operation passes its own site to the stop, which tells them apart. The existence test keeps
 * to a handle of its own and stops nothing.
 */
#include "show/base/byte_file.h"

#include "show/base/machine_access.h"

namespace show {

namespace {
// Code locations reported by the run-time error stop, one per operation.
// clang-format off
enum Site : uint16_t { kReset = 0x1100, kRewrite = 0x1120, kRead = 0x1140, kWrite = 0x1160, kSeek = 0x1180,
                       kSize = 0x11A0, kClose = 0x11C0 };
// clang-format on
}  // namespace

void ByteFile::ioError(uint16_t code, uint16_t site) {
    machine().runtimeError(code, pc::FarPtr{pc::layout::kProgramCodeSeg, site});
}

// Opens and closes again at once, so no handle stays taken; a file that is there but cannot be
// opened counts as missing.
bool ByteFile::exists(std::string_view name) {
    pc::Dos& dos = machine().dos();
    uint16_t h = 0;
    if (dos.open(name, 0, h) != pc::dosError::kNone) return false;
    dos.close(h);
    return true;
}

bool fileExists(std::string_view name) { return ByteFile::exists(name); }

void ByteFile::reset(std::string_view name) {
    // A second open would overwrite the first handle, which could then no longer be closed through
    // this object.
    if (open_) ioError(pc::dosError::kAccessDenied, kReset);
    if (uint16_t e = machine().dos().open(name, 0, handle_)) ioError(e, kReset);
    open_ = true;
}

void ByteFile::rewrite(std::string_view name) {
    if (open_) ioError(pc::dosError::kAccessDenied, kRewrite);
    if (uint16_t e = machine().dos().create(name, handle_)) ioError(e, kRewrite);
    open_ = true;
}

void ByteFile::blockRead(pc::FarPtr destination, uint16_t count) {
    if (!open_) ioError(pc::runtimeErrorCode::kFileNotOpen, kRead);
    uint16_t done = 0;
    if (uint16_t e = machine().dos().read(handle_, destination.linear(), count, done)) ioError(e, kRead);
    // DOS reports no error at the end of the file, only a smaller count: 80 bytes asked with 50
    // left gives 50, and stops here.
    if (done != count) ioError(pc::runtimeErrorCode::kDiskRead, kRead);
}

void ByteFile::blockRead(void* destination, uint16_t count) {
    if (!open_) ioError(pc::runtimeErrorCode::kFileNotOpen, kRead);
    uint16_t done = 0;
    if (uint16_t e = machine().dos().readHost(handle_, destination, count, done)) ioError(e, kRead);
    if (done != count) ioError(pc::runtimeErrorCode::kDiskRead, kRead);
}

void ByteFile::blockWrite(pc::FarPtr source, uint16_t count) {
    if (!open_) ioError(pc::runtimeErrorCode::kFileNotOpen, kWrite);
    uint16_t done = 0;
    if (uint16_t e = machine().dos().write(handle_, source.linear(), count, done)) ioError(e, kWrite);
    if (done != count) ioError(pc::runtimeErrorCode::kDiskWrite, kWrite);
}

void ByteFile::blockWrite(const void* source, uint16_t count) {
    if (!open_) ioError(pc::runtimeErrorCode::kFileNotOpen, kWrite);
    uint16_t done = 0;
    if (uint16_t e = machine().dos().writeHost(handle_, source, count, done)) ioError(e, kWrite);
    if (done != count) ioError(pc::runtimeErrorCode::kDiskWrite, kWrite);
}

void ByteFile::seek(uint32_t position) {
    if (!open_) ioError(pc::runtimeErrorCode::kFileNotOpen, kSeek);
    if (uint16_t e = machine().dos().seek(handle_, position)) ioError(e, kSeek);
}

uint32_t ByteFile::fileSize() {
    if (!open_) ioError(pc::runtimeErrorCode::kFileNotOpen, kSize);
    uint32_t n = 0;
    if (uint16_t e = machine().dos().size(handle_, n)) ioError(e, kSize);
    return n;
}

void ByteFile::close() {
    if (!open_) ioError(pc::runtimeErrorCode::kFileNotOpen, kClose);
    // Cleared first, so the object counts as closed even when DOS refuses the close.
    open_ = false;
    if (uint16_t e = machine().dos().close(handle_)) ioError(e, kClose);
}

}  // namespace show

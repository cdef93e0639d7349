#include "show/base/xms_client.h"

#include "show/base/machine_access.h"

namespace show {

XmsClient xmsClient;

namespace {

// Calls the driver; true on success. On failure the driver's code is kept.
bool callXms(pc::Registers& r) {
    machine().farCall(xmsClient.xmsEntry, r);
    if (r.ax == 0) {
        xmsClient.xmsLastError = r.bl();
        return false;
    }
    return true;
}

// The move record lives on the program's stack for the length of the call; here
// it is a scratch area of the data segment.
constexpr uint16_t kMoveRecordOffset = 0x0100;

void move(uint32_t length, uint16_t srcHandle, uint32_t srcOffset, uint16_t dstHandle, uint32_t dstOffset) {
    xmsClient.xmsLastError = 0;
    if (!xmsClient.xmsPresent) return;
    pc::Memory& m = mem();
    pc::FarPtr rec{pc::layout::kProgramDataSeg, kMoveRecordOffset};
    uint32_t at = rec.linear();
    m.write32(at, length);
    m.write16(at + 4, srcHandle);
    m.write32(at + 6, srcOffset);
    m.write16(at + 10, dstHandle);
    m.write32(at + 12, dstOffset);
    pc::Registers r;
    r.setAh(0x0B);
    r.ds = rec.seg;
    r.si = rec.off;
    callXms(r);
}

}  // namespace

void resetXmsClient() { xmsClient = {}; }

void detectXmsDriver() {
    resetXmsClient();
    if (xmsInstalled()) {
        xmsClient.xmsPresent = 1;
        pc::Registers r;
        r.ax = 0x4310;
        machine().interrupt(0x2F, r);
        xmsClient.xmsEntry = pc::FarPtr{r.es, r.bx};
    } else {
        crt().writeLn("XMS not supported!");
    }
}

bool xmsInstalled() {
    pc::Registers r;
    r.ax = 0x4300;
    machine().interrupt(0x2F, r);
    return r.al() == 0x80;
}

namespace {
// Function 08h: AX is the largest free block, DX the total, both in KB. Either
// answer is 0 when the query fails or no driver is present.
struct FreeKb {
    uint16_t largest = 0, total = 0;
};
FreeKb queryFree() {
    xmsClient.xmsLastError = 0;
    if (!xmsClient.xmsPresent) return {};
    pc::Registers r;
    r.setAh(0x08);
    if (!callXms(r)) return {};
    return {r.ax, r.dx};
}
}  // namespace

uint16_t xmsTotalFreeKb() { return queryFree().total; }

uint16_t xmsLargestFreeKb() { return queryFree().largest; }

uint16_t xmsAllocate(uint16_t kb) {
    xmsClient.xmsLastError = 0;
    if (!xmsClient.xmsPresent) return 0;
    pc::Registers r;
    r.setAh(0x09);
    r.dx = kb;
    return callXms(r) ? r.dx : 0;
}

void xmsFree(uint16_t handle) {
    xmsClient.xmsLastError = 0;
    if (!xmsClient.xmsPresent) return;
    pc::Registers r;
    r.setAh(0x0A);
    r.dx = handle;
    callXms(r);
}

void xmsStore(pc::FarPtr source, uint16_t handle, uint32_t length) { move(length, 0, source.packed(), handle, 0); }

void xmsFetch(uint16_t handle, pc::FarPtr destination, uint32_t length) {
    move(length, handle, 0, 0, destination.packed());
}

}  // namespace show

// The extended memory manager (an XMS 3.0 driver).
//
// INT 2Fh: AX=4300h answers AL=80h when the driver is installed; AX=4310h gives its
//   entry point in ES:BX.
// Entry point, far-called with the function in AH. AX=0001h is success; AX=0000h
// is failure with the error code in BL:
//   00h version (AX=0300h, BX=internal revision, DX=1: HMA present)
//   08h query free: AX = largest free block, DX = total free, in KB
//       (both 0 and BL=A0h when nothing is free)
//   09h allocate DX KB: handle in DX (A0h no block that large, A1h no handle left;
//       a block of 0 KB takes a handle and no memory)
//   0Ah free handle DX (A2h invalid handle)
//   0Bh move, DS:SI -> 16-byte record: dword length (even), word source handle,
//       dword source offset, word destination handle, dword destination offset;
//       handle 0 addresses conventional memory as segment:offset
//       (A7h odd length, A3h/A5h bad handle, A4h/A6h bad offset or length)
//   any other function: 80h not implemented
// Free space is tracked in KB with first-fit placement, so freeing blocks out of
// order leaves holes and the largest free block can be smaller than the total.
// Other INT 2Fh functions go on to the handler that was there before. The size
// is at most 65535 KB, all that the 16-bit answers of 08h can tell.
// Time: a move costs the processor the driver's cycles for the call and for each
// word it copies, which depend on the processor (docs/time-model.md).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "pc/cpu.h"
#include "pc/traps.h"
#include "pc/vector_hook.h"

namespace pc {

class Machine;

class Xms {
public:
    static constexpr uint8_t kNotImplemented = 0x80, kAllAllocated = 0xA0, kNoHandles = 0xA1, kInvalidHandle = 0xA2,
                             kInvalidSourceHandle = 0xA3, kInvalidSourceOffset = 0xA4, kInvalidDestHandle = 0xA5,
                             kInvalidDestOffset = 0xA6, kInvalidLength = 0xA7;

    // The processor's cycles for a move of `bytes` (its entry and mode switches,
    // and the copy loop).
    static uint64_t moveCycles(CpuType cpu, uint32_t bytes);

    // totalKb 0: no driver is installed.
    Xms(Machine& machine, uint32_t totalKb, uint16_t handles);
    ~Xms();
    Xms(const Xms&) = delete;
    Xms& operator=(const Xms&) = delete;

    bool installed() const { return totalKb_ > 0; }
    FarPtr entry() const { return entryHandle_.address(); }
    uint32_t totalFreeKb() const;
    uint32_t largestFreeKb() const;
    size_t handlesInUse() const { return blocks_.size(); }
    // Bytes that moves have copied since power-on.
    uint64_t bytesMoved() const { return bytesMoved_; }

    void int2f(Registers& r);
    void call(Registers& r);

private:
    // The call itself (call() adds its line to the trace).
    void serve(Registers& r);
    struct Block {
        uint32_t startKb, sizeKb;
        std::vector<uint8_t> bytes;
    };
    void fail(Registers& r, uint8_t code) {
        r.ax = 0;
        r.setBl(code);
    }
    void move(Registers& r);

    Machine& m_;
    uint32_t totalKb_;
    uint16_t maxHandles_;
    std::map<uint32_t, uint32_t> free_;  // start KB -> size KB
    std::map<uint16_t, Block> blocks_;   // handle -> block
    uint16_t nextHandle_ = 1;
    uint64_t bytesMoved_ = 0;
    Traps::Handle entryHandle_;
    VectorHook int2f_;
};

}  // namespace pc

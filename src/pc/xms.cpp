/*
 * Serves extended memory to programs. A program finds the entry point through int2f() and
 * far-calls it, which reaches call() and then serve(). free_ maps the start of each free run to
 * its length in KB, and blocks_ maps each handle to its range and its own byte buffer; allocating
 * carves a range out of free_ and freeing merges it back. move() copies between blocks and
 * conventional memory and charges the CPU for the time.
 */
#include "pc/xms.h"

#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/ports_and_modes.h"

namespace pc {

// The total is capped at 65535 KB because sizes travel in 16-bit registers. free_ begins as one
// run at 0, or empty when there is no memory, so it never holds a run of length zero.
Xms::Xms(Machine& machine, uint32_t totalKb, uint16_t handles)
    : m_(machine), totalKb_(std::min<uint32_t>(totalKb, 65535)), maxHandles_(handles) {
    if (totalKb_) free_[0] = totalKb_;
    entryHandle_ = m_.traps().installIn(layout::kBiosSeg, [this](Registers& r) { call(r); });
    int2f_ = VectorHook(m_, vector::kMultiplex, [this](Registers& r) { int2f(r); });
}

Xms::~Xms() = default;

uint32_t Xms::totalFreeKb() const {
    uint32_t sum = 0;
    for (auto& [at, len] : free_) sum += len;
    return sum;
}

uint32_t Xms::largestFreeKb() const {
    uint32_t best = 0;
    for (auto& [at, len] : free_) best = std::max(best, len);
    return best;
}

void Xms::int2f(Registers& r) {
    if (installed() && r.ax == 0x4300) {
        r.setAl(0x80);
    } else if (installed() && r.ax == 0x4310) {
        r.es = entry().seg;
        r.bx = entry().off;
    } else {
        // Not ours; without a driver nothing answers and AL stays as it was.
        m_.farCall(int2f_.previous(), r);
    }
}

void Xms::call(Registers& r) {
    const Registers in = r;
    serve(r);
    if (m_.trace().on(traceCategory::kXms)) {
        const char* what = in.ah() == 0x00   ? "version"
                           : in.ah() == 0x08 ? "query free"
                           : in.ah() == 0x09 ? "allocate"
                           : in.ah() == 0x0A ? "free"
                           : in.ah() == 0x0B ? "move"
                                             : "not implemented";
        m_.trace().say(traceCategory::kXms, "%02Xh %s DX=%04X DS:SI=%04X:%04X: AX=%04X BL=%02Xh DX=%04X", in.ah(), what,
                       in.dx, in.ds, in.si, r.ax, r.bl(), r.dx);
    }
}

void Xms::serve(Registers& r) {
    switch (r.ah()) {
        case 0x00:
            r.ax = 0x0300;
            r.bx = 0x0350;
            r.dx = 0x0001;
            return;
        case 0x08: {
            // The two differ once free memory is split: free runs of 100 and 50 KB give AX = 100
            // and DX = 150.
            uint32_t largest = largestFreeKb(), total = totalFreeKb();
            r.ax = uint16_t(largest);
            r.dx = uint16_t(total);
            if (largest == 0) r.setBl(kAllAllocated);
            else r.setBl(0);
            return;
        }
        case 0x09: {
            // A request for 0 KB also uses up a handle, though it takes nothing from free_.
            if (blocks_.size() >= maxHandles_) return fail(r, kNoHandles);
            uint32_t want = r.dx, at = 0;
            if (want > 0) {
                // First fit, lowest address first. Taking 300 KB from a run of 1000 at 0 places
                // the block at 0 and leaves a run of 700 at 300; an exact fit leaves no run
                // behind.
                auto it = std::find_if(free_.begin(), free_.end(), [&](auto& f) { return f.second >= want; });
                if (it == free_.end()) return fail(r, kAllAllocated);
                at = it->first;
                uint32_t len = it->second;
                free_.erase(it);
                if (len > want) free_[at + want] = len - want;
            }
            // Numbering goes on from the last handle, so a freed number is not reused until the
            // count wraps. 0 is skipped because move() reads it as conventional memory. The search
            // ends because fewer than 65535 handles are in use here.
            uint16_t handle = nextHandle_;
            while (handle == 0 || blocks_.count(handle)) ++handle;
            nextHandle_ = uint16_t(handle + 1);
            blocks_[handle] = Block{at, want, std::vector<uint8_t>(size_t(want) * 1024, 0)};
            r.ax = 1;
            r.dx = handle;
            return;
        }
        case 0x0A: {
            auto it = blocks_.find(r.dx);
            if (it == blocks_.end()) return fail(r, kInvalidHandle);
            uint32_t at = it->second.startKb, len = it->second.sizeKb;
            blocks_.erase(it);
            // A block of 0 KB never took a range, so there is none to give back.
            if (len) {
                // Neighbouring runs are joined, or later large requests would fail on fragments.
                // Freeing 100 KB at 100 between runs of 100 at 0 and 50 at 200 first absorbs the
                // upper run, making 150, then extends the lower one to 250. The second lookup is
                // needed because the erase may have invalidated the first iterator.
                auto next = free_.lower_bound(at);
                if (next != free_.end() && at + len == next->first) {
                    len += next->second;
                    free_.erase(next);
                }
                auto prev = free_.lower_bound(at);
                if (prev != free_.begin() && std::prev(prev)->first + std::prev(prev)->second == at)
                    std::prev(prev)->second += len;
                else free_[at] = len;
            }
            r.ax = 1;
            return;
        }
        case 0x0B: return move(r);
        default: return fail(r, kNotImplemented);
    }
}

uint64_t Xms::moveCycles(CpuType cpu, uint32_t bytes) {
    // A 386 copies with REP MOVSD (4 clocks a doubleword) and waits a clock for
    // each of the two memory accesses: 3 clocks a word. A 286 has REP MOVSW (4
    // clocks a word) and one wait state on each access: 6 clocks a word. The
    // call itself (entry, A20, the switch out of real mode and back) is a few
    // hundred clocks on a 386 and more on a 286, which has to leave protected
    // mode through LOADALL.
    uint64_t words = (uint64_t(bytes) + 1) / 2;
    // For 32768 bytes, 16384 words, this is 49552 cycles on a 386 and 99304 otherwise.
    if (cpu == CpuType::i386) return 400 + 3 * words;
    return 1000 + 6 * words;
}

// Reads the move record at DS:SI, then checks both ends completely before copying, so a refused
// move changes no memory and costs no cycles here.
void Xms::move(Registers& r) {
    Memory& mem = m_.memory();
    uint32_t rec = FarPtr{r.ds, r.si}.linear();
    uint32_t length = mem.read32(rec);
    uint16_t srcHandle = mem.read16(rec + 4);
    uint32_t srcOffset = mem.read32(rec + 6);
    uint16_t dstHandle = mem.read16(rec + 10);
    uint32_t dstOffset = mem.read32(rec + 12);
    if (length & 1) return fail(r, kInvalidLength);

    Block* src = nullptr;
    Block* dst = nullptr;
    if (srcHandle) {
        auto it = blocks_.find(srcHandle);
        if (it == blocks_.end()) return fail(r, kInvalidSourceHandle);
        src = &it->second;
        // The sum is taken in 64 bits because offset plus length could wrap in 32 and pass. In a 1
        // KB block, offset 1000 with length 100 is a length error, while offset 2000 is an offset
        // error.
        if (uint64_t(srcOffset) + length > src->bytes.size())
            return fail(r, srcOffset > src->bytes.size() ? kInvalidSourceOffset : kInvalidLength);
    }
    if (dstHandle) {
        auto it = blocks_.find(dstHandle);
        if (it == blocks_.end()) return fail(r, kInvalidDestHandle);
        dst = &it->second;
        if (uint64_t(dstOffset) + length > dst->bytes.size())
            return fail(r, dstOffset > dst->bytes.size() ? kInvalidDestOffset : kInvalidLength);
    }
    // With handle 0 the offset field holds a packed far pointer, so the limit applies to its
    // linear address.
    if (!src && uint64_t(FarPtr::fromPacked(srcOffset).linear()) + length > kAddressSpace)
        return fail(r, kInvalidLength);
    if (!dst && uint64_t(FarPtr::fromPacked(dstOffset).linear()) + length > kAddressSpace)
        return fail(r, kInvalidLength);

    if (src && dst) {
        // Both handles may name the same block with overlapping ranges, which memmove allows and
        // memcpy does not.
        std::memmove(dst->bytes.data() + dstOffset, src->bytes.data() + srcOffset, length);
    } else if (src) {
        mem.writeBlock(FarPtr::fromPacked(dstOffset).linear(), src->bytes.data() + srcOffset, length);
    } else if (dst) {
        mem.readBlock(FarPtr::fromPacked(srcOffset).linear(), dst->bytes.data() + dstOffset, length);
    } else {
        mem.moveAscending(FarPtr::fromPacked(dstOffset).linear(), FarPtr::fromPacked(srcOffset).linear(), length, 1);
    }
    bytesMoved_ += length;
    // A move of length 0 gets this far too, succeeds and pays only the fixed cost of the call.
    m_.cpu().spendCycles(moveCycles(m_.cpu().type(), length));
    r.ax = 1;
    r.setBl(0);
}

}  // namespace pc

/*
 * Reads a datafile's container from memory in file order: signature, chunk count, size table,
 * chunks. A fault in one of the first three ends the reading at once, since what follows could not
 * be placed; the layout then keeps what was learnt so far. Once the table is whole, the chunk walk
 * goes to the end and reports each chunk that is cut short. chunkBytes turns an entry of that
 * layout into a pointer into the same bytes.
 */
#include "lib/datafile_reader.h"

#include <algorithm>
#include <cstdio>

#include "lib/datafile_writer.h"

namespace studio {

namespace {

std::string printable(uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", c);
    return buf;
}

}  // namespace

DatafileLayout readDatafileLayout(const std::vector<uint8_t>& bytes) {
    DatafileLayout d;
    d.fileSize = bytes.size();
    auto problem = [&](int chunk, uint64_t offset, std::string m) {
        d.problems.push_back({chunk, offset, std::move(m)});
    };
    auto note = [&](int chunk, uint64_t offset, std::string m) { d.notes.push_back({chunk, offset, std::move(m)}); };

    // The show compares the first 39 bytes of the signature, first to last.
    size_t compared = std::min<size_t>(bytes.size(), 39);
    size_t mismatch = compared;
    for (size_t i = 0; i < compared; ++i)
        if (bytes[i] != uint8_t(kDatafileSignature[i])) {
            mismatch = i;
            break;
        }
    if (mismatch < compared) {
        problem(0, mismatch,
                "the signature differs at byte " + std::to_string(mismatch) + ": " + printable(bytes[mismatch]) +
                    " where " + printable(uint8_t(kDatafileSignature[mismatch])) + " belongs");
        return d;
    }
    // Reached only if the bytes present match, so a file of 20 good bytes is reported as short at
    // offset 20, not as a wrong signature.
    if (bytes.size() < kSignatureBytes) {
        problem(0, bytes.size(), "the file ends inside the 40-byte signature");
        return d;
    }
    d.signatureMatches = true;
    d.fortiethIsSpace = bytes[39] == ' ';
    if (!d.fortiethIsSpace)
        note(0, 39, "the 40th signature byte is " + printable(bytes[39]) + ", not a space (never compared)");

    if (bytes.size() < kSignatureBytes + 1) {
        problem(0, kSignatureBytes, "the file ends before the chunk count");
        return d;
    }
    d.hasCount = true;
    d.count = bytes[kSignatureBytes];
    if (d.count > kMaxChunks) {
        problem(0, kSignatureBytes,
                "the chunk count is " + std::to_string(d.count) +
                    "; the size table has room for 200 (the show refuses it with error 2)");
        return d;
    }
    d.dataStart = kSignatureBytes + 1 + 2 * uint64_t(d.count);
    // Only whole sizes count: with 21 bytes after the count, 10 sizes are present.
    size_t sizesPresent = std::min<size_t>(d.count, (bytes.size() - (kSignatureBytes + 1)) / 2);
    d.tableComplete = sizesPresent == d.count;
    if (!d.tableComplete) {
        problem(0, bytes.size(),
                "the file ends inside the size table (" + std::to_string(sizesPresent) + " of " +
                    std::to_string(d.count) + " sizes present)");
        return d;
    }

    uint64_t offset = d.dataStart;
    for (unsigned i = 0; i < d.count; ++i) {
        ChunkEntry e;
        e.number = int(i + 1);
        // Low byte first: 34h 12h in the table is a size of 1234h.
        e.size = size_t(bytes[kSignatureBytes + 1 + 2 * i]) | (size_t(bytes[kSignatureBytes + 2 + 2 * i]) << 8);
        e.offset = offset;
        // The first test keeps the unsigned subtraction from wrapping. In a 1000-byte file, a
        // 300-byte chunk at offset 900 has 100 bytes available and is 200 short.
        e.available = offset >= bytes.size() ? 0 : size_t(std::min<uint64_t>(e.size, bytes.size() - offset));
        if (!e.complete()) {
            problem(e.number, offset + e.available,
                    "the file ends " + std::to_string(e.size - e.available) + " bytes short of the end of chunk " +
                        std::to_string(e.number) + " (" + std::to_string(e.size) + " bytes from offset " +
                        std::to_string(offset) + "); reading it stops the show with run-time error 100");
        }
        if (e.size == 0) note(e.number, offset, "chunk " + std::to_string(e.number) + " is empty");
        d.chunks.push_back(e);
        // Moves on by the size in the table even for a cut chunk, so later offsets stay as the
        // table gives them.
        offset += e.size;
    }
    d.dataEnd = offset;
    if (bytes.size() > offset)
        note(0, offset, std::to_string(bytes.size() - offset) + " bytes after the last chunk are never read");
    return d;
}

const uint8_t* chunkBytes(const std::vector<uint8_t>& file, const ChunkEntry& entry) {
    if (entry.available == 0) return nullptr;
    return file.data() + entry.offset;
}

}  // namespace studio

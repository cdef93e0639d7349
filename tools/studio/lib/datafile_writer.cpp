#include "lib/datafile_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace studio {

namespace {
constexpr char kSignature[] = "Corvanthelix Datafile V1.0              ";
}

std::optional<std::vector<uint8_t>> buildDatafile(const std::vector<Chunk>& chunks, std::string& error) {
    if (chunks.size() > 200) {
        error = "a datafile holds at most 200 chunks, not " + std::to_string(chunks.size());
        return std::nullopt;
    }
    std::vector<uint8_t> out(kSignature, kSignature + 40);
    out.push_back(uint8_t(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].size() > 65535) {
            error = "chunk " + std::to_string(i + 1) + " has " + std::to_string(chunks[i].size()) +
                    " bytes; a chunk holds at most 65535";
            return std::nullopt;
        }
        out.push_back(uint8_t(chunks[i].size()));
        out.push_back(uint8_t(chunks[i].size() >> 8));
    }
    for (auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.flush();
        if (!out) {
            error = "cannot write " + tmp;
            std::remove(tmp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        error = "cannot replace " + path + ": " + ec.message();
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

}  // namespace studio

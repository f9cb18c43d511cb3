// Writes inputs whose headers or blocks claim much more than their bytes hold, for
// bench/input_costs.sh: a WAV file whose data chunk stands behind a run of empty chunks, a plain
// WAV file of the same size, and an ACM stream of one sample whose every block ends at an invalid
// fill code in its last column.
//
// Usage: make_costly_inputs chunks out.wav bytes     empty JUNK chunks between fmt and data
//        make_costly_inputs plain out.wav bytes      one data chunk of zeros
//        make_costly_inputs invalid out.acm bytes levels rows
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/acm_writer.h"

namespace {

void put_le32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void put_id(std::vector<unsigned char>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}

// RIFF, fmt (16-bit mono, 44100 Hz) and the chunks before the data header; data_bytes of zeros
// behind it are written by the caller.
std::vector<unsigned char> wav_start(uint64_t total, std::size_t junk_chunks, uint32_t data_bytes)
{
    std::vector<unsigned char> out;
    put_id(out, "RIFF");
    put_le32(out, static_cast<uint32_t>(total - 8));
    put_id(out, "WAVE");
    put_id(out, "fmt ");
    put_le32(out, 16);
    const unsigned char fmt[16] = {1, 0, 1, 0, 0x44, 0xac, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0};
    out.insert(out.end(), fmt, fmt + 16);
    for (std::size_t i = 0; i < junk_chunks; ++i) {
        put_id(out, "JUNK");
        put_le32(out, 0);
    }
    put_id(out, "data");
    put_le32(out, data_bytes);
    return out;
}

bool write_all(const char* path, const std::vector<unsigned char>& head, uint64_t zeros)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    std::vector<unsigned char> block(1 << 20, 0);
    for (uint64_t left = zeros; left > 0 && ok;) {
        std::size_t n = left < block.size() ? static_cast<std::size_t>(left) : block.size();
        ok = std::fwrite(block.data(), 1, n, out) == n;
        left -= n;
    }
    return std::fclose(out) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s chunks|plain out.wav bytes, or invalid out.acm bytes levels rows\n", argv[0]);
        return 2;
    }
    const char* mode = argv[1];
    const char* path = argv[2];
    const uint64_t bytes = std::strtoull(argv[3], nullptr, 10);
    const uint64_t header = 44;
    if (bytes < header || bytes > UINT32_MAX) {
        std::fprintf(stderr, "bytes: 44 to 2^32 - 1\n");
        return 2;
    }
    bool ok = false;
    if (std::strcmp(mode, "chunks") == 0) {
        ok = write_all(path, wav_start(bytes, static_cast<std::size_t>((bytes - header) / 8), 0), 0);
    } else if (std::strcmp(mode, "plain") == 0) {
        auto data = static_cast<uint32_t>(bytes - header);
        ok = write_all(path, wav_start(bytes, 0, data), data);
    } else if (std::strcmp(mode, "invalid") == 0 && argc == 6) {
        int levels = std::atoi(argv[4]);
        int rows = std::atoi(argv[5]);
        if (levels < 0 || levels > 15 || rows < 1 || rows > 4095) {
            std::fprintf(stderr, "levels 0 to 15, rows 1 to 4095\n");
            return 2;
        }
        acm_stream_writer writer(levels, rows);
        writer.header(1);
        // Power 0, step 0, code 0 in every column but the last, then code 1 there: 25 + 5 * columns bits.
        while (static_cast<uint64_t>(writer.bits.data().size()) < bytes) {
            writer.bits.put_bits(0, 20);
            for (int c = 0; c + 1 < writer.columns; ++c)
                writer.bits.put_bits(0, 5);
            writer.bits.put_bits(1, 5);
        }
        std::vector<unsigned char> stream(writer.data().begin(), writer.data().end());
        ok = write_all(path, stream, 0);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode);
        return 2;
    }
    if (!ok) {
        std::perror("make_costly_inputs");
        return 1;
    }
    return 0;
}

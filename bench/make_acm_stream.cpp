// Writes the ACM stream that end_to_end.sh decodes: blocks of 64 rows by 2^7 columns whose
// columns go through a realistic mix of fill codes, and a raw file of as many zero samples.
//
// Usage: make_acm_stream out.acm zeros.raw samples [levels] [subblocks] [seed]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/acm_fill_mix.h"
#include "tests/support/acm_writer.h"
#include "tests/support/random.h"

namespace {

bool write_file(const char* path, const unsigned char* data, std::size_t size)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    bool ok = std::fwrite(data, 1, size, out) == size;
    // Closing flushes what stdio still buffers, so a failed close counts as a failed write. The
    // close comes first in the condition so that it also runs when ok is already false.
    return std::fclose(out) == 0 && ok;
}

bool write_zeros(const char* path, int64_t samples)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    std::vector<unsigned char> zeros(1 << 20, 0);
    bool ok = true;
    // Two bytes per sample, counted in 64 bits because INT32_MAX samples come to nearly 4 GiB.
    // 600000 samples make 1200000 bytes: one full piece of 1048576, then 151424. Zero samples
    // leave an empty file.
    for (int64_t left = samples * 2; left > 0 && ok;) {
        std::size_t n = left < static_cast<int64_t>(zeros.size()) ? static_cast<std::size_t>(left) : zeros.size();
        ok = std::fwrite(zeros.data(), 1, n, out) == n;
        left -= static_cast<int64_t>(n);
    }
    return std::fclose(out) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s out.acm zeros.raw samples [levels] [subblocks] [seed]\n", argv[0]);
        return 2;
    }
    int64_t samples = std::atoll(argv[3]);
    int levels = argc > 4 ? std::atoi(argv[4]) : 7;
    int subblocks = argc > 5 ? std::atoi(argv[5]) : 64;
    uint64_t seed = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1;
    // The header takes the sample count as an int32_t, and at least one row keeps block_size above
    // 0, without which the block loop below would not end.
    if (samples < 0 || samples > INT32_MAX || levels < 0 || levels > 15 || subblocks < 1 || subblocks > 4095) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }
    acm_stream_writer writer(levels, subblocks);
    writer.header(static_cast<int32_t>(samples));
    splitmix64 rng(seed);
    int64_t block_size = static_cast<int64_t>(subblocks) << levels;
    // Blocks are written whole, so the last may run past the count in the header: 10000 samples at
    // 64 rows by 128 columns take two blocks of 8192 values.
    for (int64_t written = 0; written < samples; written += block_size)
        write_mixed_block(writer, rng);
    if (!write_file(argv[1], writer.data().data(), writer.data().size()) || !write_zeros(argv[2], samples)) {
        std::perror("make_acm_stream");
        return 1;
    }
    // With zero samples the ratio prints as 0 instead of dividing by zero.
    std::printf("%lld samples, %zu bytes, %.3f bits per sample\n", static_cast<long long>(samples),
                writer.data().size(), samples ? 8.0 * static_cast<double>(writer.data().size()) / static_cast<double>(samples) : 0.0);
    return 0;
}

// An ACM file in the making, together with the samples that a reader must deliver from it.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/acm_writer.h"
#include "tests/support/plain_acm_subband_filter.h"
#include "tests/support/random.h"

// A delivered sample: the value shifted right by levels, cut to its low 16 bits.
inline int16_t acm_sample_of(int32_t value, int levels)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value >> levels) & 0xffff));
}

// An ACM file whose blocks hold exactly the given unpacked values: power 15 with step 1 makes
// every amplitude index its own value.
struct acm_stream {
    acm_stream_writer writer;
    std::vector<std::vector<int32_t>> blocks;

    acm_stream(int levels, int subblocks, int32_t count, uint16_t channels = 1, uint16_t rate = 22050)
        : writer(levels, subblocks)
    {
        writer.header(count, channels, rate);
    }

    void add(const std::vector<int32_t>& values, const std::vector<int>& codes = {})
    {
        blocks.push_back(writer.block(15, 1, std::vector<int>(values.begin(), values.end()), codes));
    }

    void add_random(splitmix64& rng, int count)
    {
        for (int b = 0; b < count; ++b) {
            std::vector<int32_t> values(static_cast<std::size_t>(writer.subblocks * writer.columns));
            for (int32_t& v : values)
                v = rng.between(-300, 300);
            add(values);
        }
    }

    // The samples that a reader must deliver: the blocks through the plain filter, so that a
    // fault of the fast one cannot show on both sides, each value shifted right by levels and
    // cut to 16 bits, then as many zero blocks as are needed.
    std::vector<int16_t> expected(int64_t count) const
    {
        plain_acm_subband_filter filter(writer.levels);
        std::vector<int16_t> out;
        std::size_t block_size = static_cast<std::size_t>(writer.subblocks * writer.columns);
        for (std::size_t b = 0; static_cast<int64_t>(out.size()) < count; ++b) {
            std::vector<int32_t> values = b < blocks.size() ? blocks[b] : std::vector<int32_t>(block_size, 0);
            filter.reconstruct(values.data(), writer.subblocks);
            for (int32_t v : values)
                out.push_back(acm_sample_of(v, writer.levels));
        }
        out.resize(static_cast<std::size_t>(count));
        return out;
    }
};

// The bytes of an ACM file of 20000 mono samples in 160 blocks of random values (3 levels, 16
// subblocks): an input long enough to fail part-way through.
inline bytes acm_stream_bytes()
{
    acm_stream stream(3, 16, 20000);
    splitmix64 rng(5);
    stream.add_random(rng, 160);
    return stream.writer.data();
}

// Limits that keep one fuzz input cheap where an honest ACM header asks for much work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// An ACM block holds up to 4095 << 15 values (512 MiB), and a header may promise 2^31 - 1
// samples, which decode from zero bits behind the end of the stream; a WAV data chunk may
// promise 4 GiB that the file does not hold, compared as zeros. All are honest and are checked
// end to end by the tests; under the fuzzers' instrumentation they take seconds per input, so
// inputs beyond these limits are passed over.
inline constexpr uint32_t fuzz_max_acm_block = 1u << 16; // values in one block
inline constexpr uint32_t fuzz_max_acm_count = 1u << 16; // samples
inline constexpr uint32_t fuzz_max_wav_missing = 1u << 17; // bytes a data chunk promises beyond the input

// True when data starts as an ACM file whose block or sample count exceeds the limits.
inline bool acm_beyond_fuzz_limits(const uint8_t* data, std::size_t size)
{
    const uint8_t signature[4] = {0x97, 0x28, 0x03, 0x01};
    if (size < 14 || std::memcmp(data, signature, 4) != 0)
        return false;
    uint32_t count = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    uint32_t shape = uint32_t(data[12]) | uint32_t(data[13]) << 8;
    uint32_t block = (shape >> 4) << (shape & 0x0f);
    return block > fuzz_max_acm_block || (count > fuzz_max_acm_count && count < 0x80000000u);
}

// True when data starts as a RIFF WAVE file whose data chunk promises more bytes than the input
// holds by more than the limit. The chunks are walked as the WAV reader walks them, word-aligned.
inline bool wav_beyond_fuzz_limits(const uint8_t* data, std::size_t size)
{
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    for (std::size_t at = 12; size - at >= 8;) {
        const uint8_t* p = data + at;
        uint64_t chunk = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        at += 8;
        if (std::memcmp(p, "data", 4) == 0)
            return chunk > size - at + fuzz_max_wav_missing;
        uint64_t next = at + chunk + (chunk & 1);
        if (next > size)
            return false;
        at = static_cast<std::size_t>(next);
    }
    return false;
}

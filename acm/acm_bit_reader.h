// The bits of an ACM stream, lowest bit of each byte first, through a 64-bit window over the
// input stream's read-ahead. Behind the end of the file come zero bits, as many as are asked.
#pragma once

#include <cassert>
#include <cstdint>

#include "sound/input_stream.h"

class acm_bit_reader {
public:
    // Reads stream from its position on; borrowed, and read by nothing else meanwhile.
    explicit acm_bit_reader(input_stream& stream);

    // Bits taken from the stream and not yet consumed; bit 0 is the next bit of the stream.
    // Bits at and above count are 0, or the stream's next bits, still counted in the stream.
    uint64_t window = 0;
    int count = 0; // valid low bits of window, 0..64

    // Makes count at least need (1..56), and 56 or more while 8 bytes are read ahead. Reads the
    // stream only here. A word load leaves count at 56 when it was 56: no whole byte fits above.
    void refill(int need)
    {
        assert(need >= 1 && need <= 56);
        if (stream->available() >= 8) {
            const unsigned char* bytes = stream->data();
            uint64_t word = 0;
            for (int i = 7; i >= 0; --i) // little-endian load; compilers make it one move
                word = word << 8 | bytes[i];
            window |= word << count;
            // At most 7 bytes, of the 8 just seen: the mask tells the compiler so, and the
            // stream's own check of the count drops out of this path.
            stream->advance(static_cast<unsigned>(63 - count) >> 3 & 7u);
            count |= 56;
        } else {
            refill_slowly(need);
        }
    }

    // The next n (1..16) bits, consumed.
    uint32_t take_bits(int n)
    {
        assert(n >= 1 && n <= 16);
        if (count < n)
            refill(n);
        auto value = static_cast<uint32_t>(window & ((uint64_t{1} << n) - 1));
        consume(n);
        return value;
    }

    // Drops the next n (0..63) bits, which refill has made valid.
    void consume(int n)
    {
        assert(n >= 0 && n < 64 && n <= count);
        window >>= n;
        count -= n;
    }

    // Drops the next n (0..64) bits, which refill has made valid, when the caller already holds
    // what stays: rest is window >> n (0 for n = 64).
    void consume(int n, uint64_t rest)
    {
        assert(n >= 0 && n <= 64 && n <= count);
        assert(rest == (n < 64 ? window >> n : 0));
        window = rest;
        count -= n;
    }

    // Bits consumed since construction, the zero bits behind the end of the file included.
    uint64_t bits_consumed() const
    {
        return 8 * static_cast<uint64_t>(stream->position() - start) + zero_bits - static_cast<uint64_t>(count);
    }

    // Whether a bit consumed so far lies behind the end of the file.
    bool past_end() const { return zero_bits > static_cast<uint64_t>(count); }

private:
    void refill_slowly(int need);

    input_stream* stream;
    int64_t start;           // the stream's position at construction
    uint64_t zero_bits = 0;  // bits made up behind the end of the file
};

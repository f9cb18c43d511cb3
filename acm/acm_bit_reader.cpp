// The bits of an ACM stream, lowest bit of each byte first, through a 64-bit window over the
// input stream's read-ahead. Behind the end of the file come zero bits, as many as are asked.
#include "acm/acm_bit_reader.h"

acm_bit_reader::acm_bit_reader(input_stream& in) : stream(&in), start(in.position()) {}

void acm_bit_reader::refill_slowly(int need)
{
    assert(need >= 1 && need <= 56);
    // Fewer than 8 bytes are at hand, which a refill keeps in front of the new ones.
    if (stream->refill() > 0 && stream->available() >= 8) {
        refill(need);
        return;
    }
    while (count <= 56 && stream->available() > 0) {
        window |= static_cast<uint64_t>(stream->data()[0]) << count;
        stream->advance(1);
        count += 8;
    }
    // Behind the end of the file, or after a read error: zero bits, as many as are wanted.
    // Every byte of the file is counted, so the bits above count are 0.
    if (count < need) {
        zero_bits += static_cast<uint64_t>(64 - count);
        count = 64;
    }
}

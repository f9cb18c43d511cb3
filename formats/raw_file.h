// Reader of headerless PCM: signed 16-bit little-endian words or unsigned 8-bit bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sound/messages.h"
#include "sound/sound_file.h"

class raw_file : public sound_file {
public:
    // width is 8 or 16 bits per sample.
    raw_file(const char* path, int width, diagnostics& channel = process_diagnostics());

    // Opens path and takes the file size as the sample count. Refuses a FIFO or a socket without
    // opening it, and any stream whose size cannot be told, with a diagnostic when report_errors
    // is set.
    int open(int report_errors) override;
protected:
    // Delivers the file's bytes in order from the stream position that the first read finds;
    // 8-bit bytes are widened. A file that ends before its length (cut short, or shrunk while
    // read) delivers zeros up to it, with its warning, and is not read again; a read error is
    // reported and ends the file. A partial 16-bit word at the end is no sample.
    int read_samples(int16_t* buffer, int count) override;
    // Lends the samples straight from the stream's read-ahead when they are 16-bit words of this
    // machine's byte order, at an even address, and all of the count are there; reads into buffer
    // otherwise.
    int view_samples(int16_t* buffer, int count, const int16_t*& samples) override;

    // read_samples over samples of element bytes each, which convert(from, n, out) turns into n
    // entries of buffer, of whatever type the read delivers (16-bit samples, or the samples at
    // their own resolution): the refills, the zeros behind the delivered samples, the early end
    // and the read error as read_samples describes them. Returns the number delivered.
    template <typename Sample, typename Convert>
    int read_elements(Sample* buffer, int count, std::size_t element, Convert convert);

    bool is_16bit = true;     // 16-bit words; else one byte per sample
    bool ended_early = false; // the file ended before its length: only zeros follow
};

template <typename Sample, typename Convert>
int raw_file::read_elements(Sample* buffer, int count, std::size_t element, Convert convert)
{
    int wanted = remaining < count ? static_cast<int>(remaining) : count;
    int got = 0;
    while (got < wanted && !ended_early) {
        if (stream.available() < element) {
            // Never more than the samples still to come: the file may go on behind them.
            int64_t needed = (remaining - got) * static_cast<int64_t>(element);
            stream.refill(needed - static_cast<int64_t>(stream.available()));
            if (stream.available() < element)
                break;
        }
        std::size_t take = stream.available() / element;
        if (take > static_cast<std::size_t>(wanted - got))
            take = static_cast<std::size_t>(wanted - got);
        convert(stream.data(), take, buffer + got);
        stream.advance(take * element);
        got += static_cast<int>(take);
    }
    if (got < count)
        std::fill(buffer + got, buffer + count, Sample{});
    if (got < wanted && stream.error() != 0) {
        fail_reading();
        return got;
    }
    if (got < wanted) {
        // The rest of the declared length counts as zeros, which are in the buffer already.
        ended_early = true;
        warn_once(warned_ends_early, messages::ends_early);
        got = wanted;
    }
    remaining -= got;
    return got;
}

// What takes the compared positions of every pass of a comparison besides its figures: a file of
// the differences, a picture of where the files differ.
#pragma once

#include <cstdint>
#include <span>

class block_sink {
public:
    block_sink() = default;
    virtual ~block_sink() = default;
    block_sink(const block_sink&) = delete;
    block_sink& operator=(const block_sink&) = delete;

    // Takes count positions (1 to block_samples) from position start of the compared streams, in
    // order, after the figures of the same pass; first and second hold count samples each, zeros
    // past the end of a file. 0 when it failed, which it has reported: the comparison stops.
    virtual int take(const int16_t* first, const int16_t* second, int count, int64_t start) = 0;
};

// The sinks of a comparison, each given every pass in turn.
using block_sinks = std::span<block_sink* const>;

// Gives one pass to every sink, in order; 0 as soon as one fails.
inline int feed_sinks(block_sinks sinks, const int16_t* first, const int16_t* second, int count, int64_t start)
{
    for (block_sink* sink : sinks)
        if (!sink->take(first, second, count, start))
            return 0;
    return 1;
}

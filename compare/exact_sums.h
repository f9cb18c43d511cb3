// The running sums of a wide pair (see holds_wide_samples): exact integers for integer samples,
// compensated sums of doubles for float ones.
#pragma once

#include <cstdint>

// A sum of squares in units of the finest step squared: below 2^127 for any count of positions
// (each square is below 2^64).
__extension__ typedef unsigned __int128 exact_sum;

// A running total of doubles with the rounding error of every addition kept apart (Neumaier's
// compensated summation): its value is within about 2^-52 of the exact sum of the terms added,
// relative to the sum of their magnitudes, however many there are. Zero at the start.
struct compensated_sum {
    double sum;
    double compensation;
};

inline void add_compensated(compensated_sum& total, double term)
{
    double t = total.sum + term;
    // The part of the smaller addend that the addition lost, exactly.
    if ((total.sum < 0 ? -total.sum : total.sum) >= (term < 0 ? -term : term))
        total.compensation += (total.sum - t) + term;
    else
        total.compensation += (term - t) + total.sum;
    total.sum = t;
}

inline double compensated_value(const compensated_sum& total)
{
    return total.sum + total.compensation;
}

// The sums of one channel of a wide pair; zero at the start. The exact ones are those of an
// integer pair, the compensated ones those of a pair with float samples.
struct wide_channel_sums {
    exact_sum squares;       // of the differences
    exact_sum first_squares; // of the first file's samples
    compensated_sum real_squares;
    compensated_sum real_first_squares;
};

// The offset search of --align: the maximum of the cross-correlation of two signals, found through
// a real-input FFT and decided among near-equal candidates by exact integer sums.
#pragma once

#include <cstddef>
#include <cstdint>

// What the search found. Offsets count frames: offset k sets frame n of the first signal against
// frame n + k of the second, so k > 0 means that the second starts k frames late.
struct alignment {
    int64_t offset = 0;       // of the largest correlation; among equal ones the smallest |k|, then k > 0
    double correlation = 0.0; // normalised at offset: the correlation over the overlapping frames divided
                              // by the square root of the product of both signals' energies over them;
                              // 0 when either energy is 0
    bool reliable = false;    // correlation is at least 0.5 and the maximum stood out
};

// The normalised correlation below which no offset is taken.
inline constexpr double least_reliable_correlation = 0.5;

// Offsets whose correlation the FFT cannot tell from the maximum and that are decided by exact
// sums; with more of them than this the signals are too flat to have an offset.
inline constexpr int most_candidates = 64;

// The smallest size from 4 up that is a multiple of 4 with no prime factor above 5, and at least
// n: a size at which the FFT runs fast. 0 when there is none below 2^62.
int64_t smooth_size(int64_t n);

// The signed 128-bit integer high * 2^64 + low, rounded to the nearest double (ties to even), as
// the exact sums of the search are.
double wide_to_double(int64_t high, uint64_t low);

// Searches the offsets from -range to range (0 or more) between the signals first (first_frames
// values) and second (second_frames values): each value is the sum of one frame's channels. An
// offset at which the signals do not overlap has correlation 0. Returns 0 when memory for the FFT
// ran out, which it does not report; 1 with result filled in.
int find_alignment(const int32_t* first, int64_t first_frames, const int32_t* second, int64_t second_frames,
                   int64_t range, alignment& result);

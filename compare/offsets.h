// --offset and --align: how the two compared streams are set against each other.
#pragma once

#include <cstdint>
#include <cstdio>

#include "compare/aligned_file.h"

// The offset of a comparison. It counts frames of the first file's channel count, or samples when
// that is unknown; offset N > 0 leaves out the first N frames of the second file, N < 0 the first
// |N| frames of the first file.
struct stream_offset {
    int64_t frames = 0;
    bool in_frames = false;     // the first file's channel count is known
    bool searched = false;      // --align searched for it
    bool found = false;         // --align found a reliable offset; without one frames is 0
    double correlation = 0.0;   // --align: the normalised correlation at the best offset it found
};

// The number of seconds at the start of each file that --align reads, besides its range.
inline constexpr int searched_seconds = 10;
// The most frames of --align's range on each side, and of the part it reads besides the range,
// whatever the rate says (2^23: 190 s at 44.1 kHz, 43.7 s at 192 kHz; a range cut to it is
// warned of). The search then holds at most 2^24 frames of each file at the samples' own
// resolution, for each channel of each file: 32 MiB of 16-bit samples, 64 MiB of 32-bit units
// for 24- and 32-bit samples, 128 MiB of doubles for float samples; and their frame sums
// (64 MiB a file), and transforms at most 3 x 2^23 points: the FFT's input and output of
// doubles, two half spectra and the transform's own plans and scratch, about 1.1 GB. A stereo
// pair at the cap peaks at 1.35 GB in all, of 24-bit samples at 1.48 GB, of floats at 1.74 GB.
inline constexpr int64_t most_searched_frames = int64_t{1} << 23;
// Frames per second of --align's range and search when the first file's rate is unknown.
inline constexpr uint32_t unknown_rate = 44100;

// What the command line asks for: an offset, or a search within align_seconds (above 0).
struct offset_request {
    bool offset_given = false;
    int64_t offset = 0;
    double align_seconds = 0.0;
};

// Sets first and second, made over the files after their format options, at the offset that the
// command gives or that --align finds (with a warning on the diagnostic stream when it finds none
// reliable); leaves them as they are without either option. 1, or 0 after a failure it has
// reported: memory that cannot be had, or a file that failed to read.
int set_offset(const offset_request& command, aligned_file& first, aligned_file& second, stream_offset& taken);

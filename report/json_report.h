// The report of --json: one JSON object on standard output, written by the JSON library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "compare/detail_figures.h"
#include "sound/sound_file.h"

// The figures of a comparison that the object holds besides the detailed ones.
struct json_figures {
    int32_t max_abs_first;
    int32_t max_abs_second;
    int32_t max_error;
    double mean_square;
    const char* verdict;
    int64_t offset = 0;         // --offset or --align: frames, or samples when the channels are unknown
    double correlation = NAN;   // --align: the normalised correlation of the best offset; NaN without it
};

// Prints the object and a newline on out. 0 when memory for it ran out, which it has reported.
int print_json(const sound_file& first, const sound_file& second, const json_figures& five,
               const detail_figures& figures, std::FILE* out);

// The bytes of text as valid UTF-8, each byte that belongs to no valid sequence replaced by
// U+FFFD; valid is cleared when one was.
std::string valid_utf8(const char* text, bool& valid);

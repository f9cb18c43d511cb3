// The report of --json: one JSON object on standard output, written by the JSON library (the
// objects of many channels by hand, as the library would write them).
#pragma once

#include <cstdio>
#include <string>

#include "compare/comparison.h"
#include "report/tolerances.h"
#include "sound/sound_file.h"

// Prints the object of the files and the figures of result, with the verdict, and a newline on
// out; result is detailed. 0 when memory for it ran out, which it has reported.
int print_json(const sound_file& first, const sound_file& second, const comparison& result, verdict judged,
               std::FILE* out);

// Adds the object of one channel's figures to text as it stands in the report's array of channels,
// as the library would write it there: indented by 4, its members by 6, without a comma or a line
// end after it. The maxima of a wide pair (wide set) are its exact values, an integral one
// written as an integer.
void add_channel_json(const channel_figures& f, std::string& text, bool wide = false);

// The bytes of text as valid UTF-8, each byte that belongs to no valid sequence replaced by
// U+FFFD; valid is cleared when one was.
std::string valid_utf8(const char* text, bool& valid);

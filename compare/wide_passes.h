// The loop over the passes of a wide pair (see holds_wide_samples): both files read at their own
// resolution, the figures taken on the samples' exact values.
#pragma once

#include <cstdio>

#include "compare/comparison.h"
#include "compare/passes.h"
#include "sound/sound_file.h"

// What compare_passes does for a pair that result, started and wide, was started for: reads both
// files to their ends in passes of block_samples, the shorter one padded with zeros, and gives
// each pass's exact values to the sinks (take_reals). Pairs of integer samples are read through
// read_units, brought to the finer file's unit and summed exactly; pairs with a float file
// through read_reals, summed with compensation. Fills the maxima (result.exact), the sum of
// squares and, when result is detailed, the detailed figures, with those of each channel
// finished (its sums put into per_channel). Prints the size-mismatch line on out unless out is
// null. 1, or 0 when a file failed to read, a sink failed (sink_failed set) or memory ran out,
// which has been reported.
int compare_wide_passes(comparison& result, sound_file& first, sound_file& second, std::FILE* out, block_sinks sinks,
                        bool& sink_failed);

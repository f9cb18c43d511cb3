// The difference of two runs of samples, saturated to 16 bits: what the file of --diff holds.
#pragma once

#include <cstdint>

// Writes first[i] - second[i] for count positions (0 or more) to difference, each saturated to
// -32768..32767; returns how many were saturated. difference may be first or second. On the
// copy of the vector loops that running_vector_code() names.
int subtract_saturated(const int16_t* first, const int16_t* second, int count, int16_t* difference);

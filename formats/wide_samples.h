// The samples of a WAV file wider than 16 bits, from the little-endian bytes that the file
// stores to their values at their own resolution: loops over a run of bytes in the stream's
// read-ahead, written for the compiler to turn into vector code.
#pragma once

#include <cstddef>
#include <cstdint>

// n integer samples of 3 bytes at from (left-justified, so a 20-bit sample is s / 256 as well)
// into out: as s, in units of 2^-8 of the 16-bit scale, or as s / 256.
void units_of_pcm24(const unsigned char* from, std::size_t n, int32_t* out);
void reals_of_pcm24(const unsigned char* from, std::size_t n, double* out);
// n integer samples of 4 bytes: as s, in units of 2^-16 of the 16-bit scale, or as s / 65536.
void units_of_pcm32(const unsigned char* from, std::size_t n, int32_t* out);
void reals_of_pcm32(const unsigned char* from, std::size_t n, double* out);
// n IEEE floats of 4 or 8 bytes as f * 32768. A sample whose value there is no finite number
// (NaN, an infinity, or a 64-bit float beyond the range of a double once scaled) is read as 0.
// Returns whether there was one.
bool reals_of_float32(const unsigned char* from, std::size_t n, double* out);
bool reals_of_float64(const unsigned char* from, std::size_t n, double* out);

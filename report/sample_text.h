// The text of a sample value or of a difference of the exact values of wide samples: the
// shortest decimal that reads back to the same double, in fixed notation.
#pragma once

#include <string>

// "12000" for an integral value, "0.00390625" for 1/256, "0.000000029802322387695312" for
// 2^-25: the fewest digits that read back to value, never with an exponent. value is finite.
std::string sample_value_text(double value);

// The longest such text, with room for its terminating zero: a finite double in fixed notation
// takes at most 309 digits before the point and 1074 after it.
inline constexpr int sample_text_size = 1400;

// The same text into text, sample_text_size chars, terminated by a zero, without taking memory.
void write_sample_value(double value, char (&text)[sample_text_size]);

// The text of a sample value or of a difference of the exact values of wide samples: the
// shortest decimal that reads back to the same double, in fixed notation.
#pragma once

#include <string>

// "12000" for an integral value, "0.00390625" for 1/256, "0.000000029802322387695312" for
// 2^-25: the fewest digits that read back to value, never with an exponent. value is finite.
std::string sample_value_text(double value);

// Every text that audiff-decode prints about its command line, so that code,
// tests and the manual page share one copy.
#pragma once

namespace decode_messages {
inline constexpr const char unknown_option[] = "Unknown option";
inline constexpr const char missing_value[] = "The option needs a value";
inline constexpr const char bad_rate[] = "Invalid sample rate";
inline constexpr const char bad_channels[] = "Invalid channel count";
inline constexpr const char missing_name[] = "Missing file name";
inline constexpr const char extra_operand[] = "Extra operand";
inline constexpr const char too_long[] = "The input holds more samples than a WAV file can";
} // namespace decode_messages

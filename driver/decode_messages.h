// Every text that audiff-decode prints about its command line and its output, so that code,
// tests and the manual page share one copy.
#pragma once

namespace decode_messages {
// What a failure of standard output as the output is reported against.
inline constexpr const char output_subject[] = "standard output";
inline constexpr const char unknown_option[] = "Unknown option";
inline constexpr const char missing_value[] = "The option needs a value";
inline constexpr const char bad_rate[] = "Invalid sample rate";
inline constexpr const char bad_channels[] = "Invalid channel count";
inline constexpr const char missing_name[] = "Missing file name";
inline constexpr const char extra_operand[] = "Extra operand";
inline constexpr const char same_file[] = "The output would overwrite the input";
inline constexpr const char too_long[] = "The input holds more samples than a WAV file can";
inline constexpr const char byte_rate[] = "No WAV header holds this sample rate with this channel count";
// Warnings: a value of the input's header that no WAV header can carry; the default is written.
inline constexpr const char input_channels[] = "The input's channel count cannot be written to a WAV file; 1 is written";
inline constexpr const char input_rate[] = "The input's sample rate cannot be written to a WAV file; 44100 is written";
} // namespace decode_messages

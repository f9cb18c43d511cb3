// Every text that the outputs print (the WAV writer and the safe destination),
// so that code, tests and the manual pages share one copy.
#pragma once

namespace output_messages {
// What a failure of standard output as an output is reported against.
inline constexpr const char output_subject[] = "standard output";
inline constexpr const char same_file[] = "The output would overwrite the input";
inline constexpr const char byte_rate[] = "No WAV header holds this sample rate with this channel count";
// Warnings: a value of the input's header that no WAV header can carry; the default is written.
inline constexpr const char input_channels[] = "The input's channel count cannot be written to a WAV file; 1 is written";
inline constexpr const char input_rate[] = "The input's sample rate cannot be written to a WAV file; 44100 is written";
} // namespace output_messages

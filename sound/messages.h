// Every text that the readers print, so that code and tests share one copy.
#pragma once

namespace messages {
inline constexpr const char not_wav[] = "Not a WAV file";
inline constexpr const char unsupported_wav[] = "Unsupported WAV format";
inline constexpr const char not_acm[] = "Not an ACM file";
inline constexpr const char unsupported_acm[] = "Unsupported ACM format";
inline constexpr const char no_memory[] = "Cannot allocate memory";
inline constexpr const char unknown_size[] = "Cannot tell the size of the file";
// Warnings: the input is read, but not as it declares.
inline constexpr const char ends_early[] = "The file ends before its declared length";
inline constexpr const char invalid_fill_code[] = "Invalid fill code in the stream";
inline constexpr const char not_finite[] = "The file holds samples that are not finite numbers; they are read as 0";
} // namespace messages

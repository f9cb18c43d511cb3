// Every text that the readers print, so that code and tests share one copy.
#pragma once

namespace messages {
inline constexpr const char not_wav[] = "Not a WAV file";
inline constexpr const char unsupported_wav[] = "Unsupported WAV format";
inline constexpr const char not_acm[] = "Not an ACM file";
inline constexpr const char unsupported_acm[] = "Unsupported ACM format";
inline constexpr const char no_memory[] = "Cannot allocate memory";
inline constexpr const char unknown_size[] = "Cannot tell the size of the file";
// A file that begins with the signature of a format that this build does not read, followed by
// the format's name in brackets, FLAC say.
inline constexpr const char unsupported_format[] = "Unsupported sound format";
// Warnings: the input is read, but not as it declares.
inline constexpr const char ends_early[] = "The file ends before its declared length";
inline constexpr const char invalid_fill_code[] = "Invalid fill code in the stream";
// A file read as raw samples under detection whose name ends in a sound format's extension:
// name_says, the format's name, read_as_raw.
inline constexpr const char name_says[] = "The name says ";
inline constexpr const char read_as_raw[] = ", but the file is read as raw samples";
inline constexpr const char not_finite[] = "The file holds samples that are not finite numbers; they are read as 0";
} // namespace messages

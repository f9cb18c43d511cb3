// Every text that the two programs print about their command lines and their runs, so that
// code, tests and the manual pages share one copy. Each manual page is checked against the
// texts of both programs and those of its own program.
#pragma once

#include <cinttypes>

// The texts of both programs.
namespace cli_messages {
// A long option that rejects the command line.
inline constexpr const char unknown_option[] = "Unknown option";
inline constexpr const char value_needed[] = "A value is needed";
inline constexpr const char takes_no_value[] = "Option takes no value";
} // namespace cli_messages

// audiff's texts.
namespace audiff_messages {
// A command line that is rejected.
inline constexpr const char two_names_needed[] = "Two file names are needed";
inline constexpr const char second_name_needed[] = "A second file name is needed";
inline constexpr const char invalid_type[] = "Invalid file type";
inline constexpr const char name_needed_after[] = "A file name is needed after";
inline constexpr const char invalid_value[] = "Invalid value of option";
inline constexpr const char offset_or_align[] = "--offset and --align exclude each other";
inline constexpr const char plot_needs_quiet[] = "--plot takes standard output only with --quiet, which leaves it free";
inline constexpr const char diff_needs_quiet[] = "The difference can go to standard output only with --quiet";
inline constexpr const char outputs_share_standard_output[] = "--diff and --plot cannot both write standard output";
// A run that fails before the comparison.
inline constexpr const char outputs_share_file[] = "--diff and --plot name the same file";
inline constexpr const char input_only_once[] = "Standard input can be read only once";
// A token after the second name, which is ignored.
inline constexpr const char ignored_argument[] = "An argument after the second file name is ignored";
// The line after the diagnostic of a file that could not be opened.
inline constexpr const char cannot_open[] = "Cannot open input file.\n";
// Warnings: the value of an option is used in place of the header's.
inline constexpr const char header_channels[] = "The header gives another channel count than --channels";
inline constexpr const char header_rate[] = "The header gives another sample rate than --rate";
} // namespace audiff_messages

// audiff's warnings that carry values, printed through their formats.
namespace audiff_formats {
inline constexpr const char different_channels[] = "Warning: The files have different numbers of channels: %d and %d\n";
inline constexpr const char different_rates[] = "Warning: The files have different sample rates: %" PRIu32 " and %" PRIu32 "\n";
} // namespace audiff_formats

// audiff-decode's texts.
namespace decode_messages {
// A command line that is rejected.
inline constexpr const char bad_rate[] = "Invalid sample rate";
inline constexpr const char bad_channels[] = "Invalid channel count";
inline constexpr const char missing_name[] = "Missing file name";
inline constexpr const char extra_operand[] = "Extra operand";
// An input that no WAV header can describe.
inline constexpr const char too_long[] = "The input holds more samples than a WAV file can";
// A warning: the input's samples lose their bits below the 16-bit scale.
inline constexpr const char wide_samples[] = "The samples are wider than 16 bits; they are written at 16 bits";
} // namespace decode_messages

// What the end-to-end tests of audiff-decode share: its fixed texts, with the release that the
// build names (AUDIFF_RELEASE), a way to run the built binary (AUDIFF_DECODE_BINARY), the
// samples' folder (AUDIFF_SOURCE_DIR) and the bytes of the WAV header that it must write.
#pragma once

#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace decode_cli_support {

inline const std::string usage_line = "Usage: audiff-decode [OPTION]... [-8|-16|-wav|-acm] input output.wav\n";
inline const std::string try_help = "Try 'audiff-decode --help' for more information.\n";
inline const std::string version_text = "audiff-decode " AUDIFF_RELEASE "\n"
                                        "Copyright (c) 2026 The audiff developers\n"
                                        "License: MIT. This is free software; there is NO WARRANTY.\n";
// What --help prints after the usage line.
inline const std::string help_text =
    "Writes the samples that audiff compares for input as a 16-bit PCM WAV file, so\n"
    "that 'audiff input output.wav' gives \"Max. error: 0\" for an input of 8 or 16\n"
    "bits. The input - is standard input, the output - standard output.\n"
    "\n"
    "The input is tried as WAV, then as ACM, and finally taken as raw 16-bit PCM,\n"
    "unless an option word right before it names its format (in any letter case):\n"
    "  -8             8-bit raw PCM, unsigned\n"
    "  -16            16-bit raw PCM, signed little-endian\n"
    "  -wav           WAV file\n"
    "  -acm           ACM file\n"
    "\n"
    "Options, anywhere on the line; a value follows '=' or is the next token:\n"
    "  --rate N       write the sample rate N (1 to 4294967295), not the input's\n"
    "  --channels N   write N channels (1 to 32767), not the input's\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --             end the options: every later token is a file name\n"
    "A raw input is written as 1 channel at 44100 Hz unless the options say.\n"
    "\n"
    "Exit status: 0 when the output was written, 1 on a failure, 2 for a wrong\n"
    "command line.\n";
inline const std::string samples_dir = std::string(AUDIFF_SOURCE_DIR) + "/samples/";

// On Windows the CR LF line ends of what audiff-decode prints in text mode read as LF: its
// messages, and its help and version on standard output, which otherwise holds the WAV file in
// binary mode.
inline process_result with_text_lines(process_result r)
{
    if (r.out.compare(0, 4, "RIFF") != 0)
        r.out = text_lines(std::move(r.out));
    r.err = text_lines(std::move(r.err));
    return r;
}

// The words that start the built audiff-decode, under the target's emulator in a cross build.
inline std::vector<std::string> decode_command()
{
    std::vector<std::string> words;
#ifdef AUDIFF_EMULATOR
    add_words(words, AUDIFF_EMULATOR);
#endif
    words.push_back(AUDIFF_DECODE_BINARY);
    return words;
}

// Runs the built audiff-decode, under the target's emulator in a cross build, as run_audiff runs
// audiff (see cli.h); no checker of AUDIFF_WRAPPER.
inline process_result decode(const std::vector<std::string>& args, const run_options& options = {})
{
    return with_text_lines(run_command(decode_command(), args, options));
}

// The 44-byte header of a 16-bit PCM WAV file of that many samples, as audiff-decode writes it.
inline bytes expected_header(uint32_t samples, uint16_t channels, uint32_t rate)
{
    return wav_header(wav_layout{.channels = channels, .sample_rate = rate}, 2 * std::size_t{samples});
}

inline std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

inline bytes concat(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bytes as_bytes(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

inline std::string warning(const char* text, const std::string& path)
{
    return std::string("Warning: ") + text + ": '" + path + "'\n";
}

} // namespace decode_cli_support

// The command line of audiff-decode: its long options in both forms, anywhere on the line, their
// values and the diagnostics of the values it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/decoder.h"
#include "tests/support/capture.h"

namespace {

const std::string usage = "Usage: audiff-decode [OPTION]... [-8|-16|-wav|-acm] input output.wav\n"
                          "Try 'audiff-decode --help' for more information.\n";

struct decode_line_case {
    std::vector<const char*> args; // after the program name
    const char* error;             // the first diagnostic line; null when the line is taken
    uint32_t sample_rate = 0;
    int channels = 0;
    const char* input = "in";
    const char* output = "out";
};

TEST(parse_decode_command_line, the_values_of_rate_and_channels_in_both_forms)
{
    const decode_line_case cases[] = {
        {{"--rate", "8000", "in", "out"}, nullptr, 8000},
        {{"--rate=8000", "in", "out"}, nullptr, 8000},
        {{"in", "--rate", "0008000", "out"}, nullptr, 8000},
        {{"in", "out", "--rate=4294967295"}, nullptr, UINT32_MAX},
        {{"--channels", "32767", "in", "out"}, nullptr, 0, 32767},
        {{"--channels=2", "--rate", "1", "--channels", "3", "in", "out"}, nullptr, 1, 3},
        // The word after the option is its value, whatever it looks like.
        {{"--rate", "--help", "in", "out"}, "Error: Invalid sample rate: '--help'\n"},
        {{"--channels", "-", "in", "out"}, "Error: Invalid channel count: '-'\n"},
        {{"--rate", "+8000", "in", "out"}, "Error: Invalid sample rate: '+8000'\n"},
        {{"--rate", " 8000", "in", "out"}, "Error: Invalid sample rate: ' 8000'\n"},
        {{"--rate=8000 ", "in", "out"}, "Error: Invalid sample rate: '8000 '\n"},
        {{"--rate=8e3", "in", "out"}, "Error: Invalid sample rate: '8e3'\n"},
        {{"--rate=0x1F40", "in", "out"}, "Error: Invalid sample rate: '0x1F40'\n"},
        {{"--rate=18446744073709551617", "in", "out"}, "Error: Invalid sample rate: '18446744073709551617'\n"},
        {{"--channels=+2", "in", "out"}, "Error: Invalid channel count: '+2'\n"},
        {{"--channels=32768", "in", "out"}, "Error: Invalid channel count: '32768'\n"},
        {{"--channels=2.0", "in", "out"}, "Error: Invalid channel count: '2.0'\n"},
        {{"--channels=", "in", "out"}, "Error: Invalid channel count: ''\n"},
        {{"in", "out", "--channels"}, "Error: A value is needed: '--channels'\n"},
        {{"in", "--rate", "out"}, "Error: Invalid sample rate: 'out'\n"},
        // Only the options' own words: no abbreviation, no other letter case, no value of a flag.
        {{"--rat=8000", "in", "out"}, "Error: Unknown option: '--rat=8000'\n"},
        {{"--RATE=8000", "in", "out"}, "Error: Unknown option: '--RATE=8000'\n"},
        {{"--channels2", "in", "out"}, "Error: Unknown option: '--channels2'\n"},
        {{"--help=1", "in", "out"}, "Error: Option takes no value: '--help=1'\n"},
        {{"in", "out", "--version="}, "Error: Option takes no value: '--version='\n"},
        {{"--=", "in", "out"}, "Error: Unknown option: '--='\n"},
        // After --, an option is a name.
        {{"--", "--rate=8000", "out"}, nullptr, 0, 0, "--rate=8000"},
        {{"in", "--", "--"}, nullptr, 0, 0, "in", "--"},
        {{"--", "-wav", "out"}, nullptr, 0, 0, "-wav", "out"},
        {{"-wav", "--", "out"}, nullptr, 0, 0, "--", "out"},
        // The faults of the long options come before those of the names, the first in token order.
        {{"in", "out", "extra", "--rate=0"}, "Error: Invalid sample rate: '0'\n"},
        {{"-x", "--bogus", "--rate=0", "in", "out"}, "Error: Unknown option: '--bogus'\n"},
        {{"in", "-x", "out"}, "Error: Unknown option: '-x'\n"},
        {{"in", "out", "-wav"}, "Error: Unknown option: '-wav'\n"},
    };
    for (const decode_line_case& c : cases) {
        std::vector<const char*> argv{"audiff-decode"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label = argv[1];
        diagnostics_capture capture;
        decode_command_line result;
        int accepted = parse_decode_command_line(static_cast<int>(argv.size()), argv.data(), result);
        std::string diagnostics = capture.take();
        if (c.error) {
            EXPECT_EQ(accepted, 0) << label;
            EXPECT_EQ(diagnostics, c.error + usage) << label;
            continue;
        }
        ASSERT_EQ(accepted, 1) << label;
        EXPECT_EQ(diagnostics, "") << label;
        EXPECT_EQ(result.sample_rate, c.sample_rate) << label;
        EXPECT_EQ(result.channels, c.channels) << label;
        EXPECT_STREQ(result.input, c.input) << label;
        EXPECT_STREQ(result.output, c.output) << label;
        EXPECT_FALSE(result.help || result.version) << label;
    }
}

// --help and --version win over every other option and fault wherever they stand before "--",
// the first of the two that stands.
TEST(parse_decode_command_line, help_and_version_end_the_line)
{
    struct action_case {
        std::vector<const char*> args;
        bool help;
        bool version;
        const char* error;
    };
    const action_case cases[] = {
        {{"--help", "--rate=0"}, true, false, nullptr},
        {{"--version", "--help"}, false, true, nullptr},
        {{"in", "out", "extra", "--help"}, true, false, nullptr},
        {{"--rate=0", "--help"}, true, false, nullptr},
        {{"--rate", "--help", "in", "out"}, false, false, "Error: Invalid sample rate: '--help'\n"},
        {{"in", "out", "--", "--help"}, false, false, "Error: Extra operand: '--help'\n"},
        // The word after an option word is the input, --help too.
        {{"-wav", "--help"}, false, false, "Error: Missing file name\n"},
    };
    for (const action_case& c : cases) {
        std::vector<const char*> argv{"audiff-decode"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        diagnostics_capture capture;
        decode_command_line result;
        int accepted = parse_decode_command_line(static_cast<int>(argv.size()), argv.data(), result);
        EXPECT_EQ(accepted, c.error ? 0 : 1) << c.args[0];
        EXPECT_EQ(capture.take(), c.error ? c.error + usage : "") << c.args[0];
        EXPECT_EQ(result.help, c.help) << c.args[0];
        EXPECT_EQ(result.version, c.version) << c.args[0];
    }
}

} // namespace

// The command-line grammar of audiff: names and option words, the long options and their values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

struct grammar_case {
    std::vector<const char*> args; // after the program name
    int accepted;
    const char* name1;
    file_type type1;
    const char* name2;
    file_type type2;
};

TEST(parse_command_line, grammar)
{
    const grammar_case cases[] = {
        {{}, 0, nullptr, type_auto, nullptr, type_auto},
        {{"a"}, 0, nullptr, type_auto, nullptr, type_auto},
        {{"-wav", "a"}, 0, nullptr, type_auto, nullptr, type_auto},
        {{"-wav"}, 0, nullptr, type_auto, nullptr, type_auto},
        {{"a", "-wav"}, 0, nullptr, type_auto, nullptr, type_auto},
        {{"-x", "a", "b"}, 0, nullptr, type_auto, nullptr, type_auto},
        {{"a", "-x", "b"}, 0, nullptr, type_auto, nullptr, type_auto},
        {{"a", "b"}, 1, "a", type_auto, "b", type_auto},
        {{"-8", "a", "-16", "b"}, 1, "a", type_raw8, "b", type_raw16},
        {{"-WAV", "a", "-Acm", "b"}, 1, "a", type_wav, "b", type_acm},
        {{"-acm", "-a", "-wav", "-b"}, 1, "-a", type_acm, "-b", type_wav},
        {{"a", "b", "c", "-d"}, 1, "a", type_auto, "b", type_auto},
        {{"a", "-16", "b", "c"}, 1, "a", type_auto, "b", type_raw16},
        // A lone "-" is a name, standard input, in an option place too.
        {{"-", "a", "b"}, 1, "-", type_auto, "a", type_auto},
        {{"a", "-"}, 1, "a", type_auto, "-", type_auto},
        {{"-wav", "-", "-16", "-"}, 1, "-", type_wav, "-", type_raw16},
        {{"--16", "a", "b"}, 0, nullptr, type_auto, nullptr, type_auto},
        {{"a", "--help", "b"}, 0, nullptr, type_auto, nullptr, type_auto},
    };
    for (const grammar_case& c : cases) {
        std::vector<const char*> argv{"audiff"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        command_line result;
        int accepted = parse_command_line(static_cast<int>(argv.size()), argv.data(), result);
        std::string label = "case with " + std::to_string(c.args.size()) + " tokens"
            + (c.args.empty() ? std::string() : std::string(", first ") + c.args[0]);
        ASSERT_EQ(accepted, c.accepted) << label;
        EXPECT_FALSE(result.help || result.version) << label;
        if (!accepted)
            continue;
        EXPECT_STREQ(result.name1, c.name1) << label;
        EXPECT_EQ(result.type1, c.type1) << label;
        EXPECT_STREQ(result.name2, c.name2) << label;
        EXPECT_EQ(result.type2, c.type2) << label;
    }
}

TEST(parse_command_line, long_options_before_the_first_name)
{
    struct long_case {
        std::vector<const char*> args;
        int accepted;
        bool help, version;
        const char* unknown;
    };
    const long_case cases[] = {
        {{"--help"}, 1, true, false, nullptr},
        {{"--version", "a", "b"}, 1, false, true, nullptr},
        {{"--help", "--version"}, 1, true, false, nullptr}, // the first decides
        {{"--version", "--bogus"}, 1, false, true, nullptr},
        {{"--bogus", "--help"}, 0, false, false, "--bogus"},
        {{"--help=yes"}, 0, false, false, "--help=yes"},
        {{"--HELP"}, 0, false, false, "--HELP"},
        {{"--"}, 0, false, false, "--"},
        {{"--detail", "--help"}, 1, true, false, nullptr},
        {{"--detail", "--bogus", "a", "b"}, 0, false, false, "--bogus"},
    };
    for (const long_case& c : cases) {
        std::vector<const char*> argv{"audiff"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        command_line result;
        EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), result), c.accepted) << c.args[0];
        EXPECT_EQ(result.help, c.help) << c.args[0];
        EXPECT_EQ(result.version, c.version) << c.args[0];
        if (c.unknown)
            EXPECT_STREQ(result.unknown, c.unknown) << c.args[0];
        else
            EXPECT_EQ(result.unknown, nullptr) << c.args[0];
    }
}

TEST(parse_command_line, report_options_stand_in_any_order_before_the_names)
{
    const std::vector<std::vector<const char*>> cases = {
        {"--detail", "a", "b"},
        {"--detail", "--detail", "-wav", "a", "b"},
    };
    for (const auto& args : cases) {
        std::vector<const char*> argv{"audiff"};
        argv.insert(argv.end(), args.begin(), args.end());
        command_line result;
        ASSERT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), result), 1) << args.size();
        EXPECT_TRUE(result.detail);
        EXPECT_STREQ(result.name1, "a");
        EXPECT_STREQ(result.name2, "b");
    }
    // After the first name it is no option, and no type word either.
    const char* argv[] = {"audiff", "a", "--detail", "b"};
    command_line result;
    EXPECT_EQ(parse_command_line(4, argv, result), 0);
    EXPECT_FALSE(result.detail);
}

TEST(parse_command_line, offset_and_align_values)
{
    struct value_case {
        std::vector<const char*> args;
        int accepted;
        bool offset_given;
        long long offset;
        double seconds;
        bool exclusive;
    };
    const value_case cases[] = {
        {{"--offset=30", "a", "b"}, 1, true, 30, 0.0, false},
        {{"--offset=-4096", "a", "b"}, 1, true, -4096, 0.0, false},
        {{"--offset=+7", "a", "b"}, 1, true, 7, 0.0, false},
        {{"--offset=0", "a", "b"}, 1, true, 0, 0.0, false},
        {{"--offset=-9223372036854775808", "a", "b"}, 1, true, INT64_MIN, 0.0, false},
        {{"--offset=9223372036854775808", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--offset=", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--offset=1.5", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--offset=-", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--offset= 3", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--align", "a", "b"}, 1, false, 0, 1.0, false},
        {{"--align=60", "a", "b"}, 1, false, 0, 60.0, false},
        {{"--align=0.25", "a", "b"}, 1, false, 0, 0.25, false},
        {{"--align=.5", "a", "b"}, 1, false, 0, 0.5, false},
        {{"--align=60.01", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--align=0", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--align=-1", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--align=1e1", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--align=0x10", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--align=", "a", "b"}, 0, false, 0, 0.0, false},
        {{"--offset=3", "--align", "a", "b"}, 0, true, 3, 1.0, true},
        {{"--align=2", "--detail", "--offset=-3", "a", "b"}, 0, true, -3, 2.0, true},
    };
    for (const value_case& c : cases) {
        std::vector<const char*> argv{"audiff"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        command_line result;
        std::string name = c.args[0] + std::string(" ") + c.args[1];
        EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), result), c.accepted) << name;
        EXPECT_EQ(result.offset_given, c.offset_given) << name;
        EXPECT_EQ(result.offset, c.offset) << name;
        EXPECT_EQ(result.align_seconds, c.seconds) << name;
        EXPECT_EQ(result.exclusive, c.exclusive) << name;
        EXPECT_EQ(result.unknown, nullptr) << name;
        EXPECT_EQ(result.bad_value != nullptr, !c.accepted && !c.exclusive) << name;
    }
}

} // namespace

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

// What each value option of audiff makes of its word: the field it sets, or the rejection of
// the line, as unknown (a form that is no option) or as a bad value.
TEST(parse_command_line, the_forms_of_each_option_and_the_fields_they_set)
{
    enum class outcome { taken, bad_value, unknown };
    struct form_case {
        const char* word;
        outcome expected;
        bool (*check)(const command_line&); // of a word that is taken
    };
    const form_case cases[] = {
        {"--channels=2", outcome::taken, [](const command_line& c) { return c.channels == 2; }},
        {"--channels=65535", outcome::taken, [](const command_line& c) { return c.channels == 65535; }},
        {"--channels=65536", outcome::bad_value, nullptr},
        {"--channels=", outcome::bad_value, nullptr},
        {"--channels", outcome::unknown, nullptr},
        {"--channels2", outcome::unknown, nullptr},
        {"--rate=4294967295", outcome::taken, [](const command_line& c) { return c.sample_rate == UINT32_MAX; }},
        {"--rate=0", outcome::bad_value, nullptr},
        {"--rate=+8000", outcome::bad_value, nullptr},
        {"--rate", outcome::unknown, nullptr},
        {"--max-error=0", outcome::taken,
         [](const command_line& c) { return c.limits.max_error.given && c.limits.max_error.limit == 0; }},
        {"--max-error=+3", outcome::taken, [](const command_line& c) {
             return c.limits.max_error.limit == 3 && std::strcmp(c.limits.max_error.text, "+3") == 0;
         }},
        {"--max-error=-1", outcome::bad_value, nullptr},
        {"--max-error", outcome::unknown, nullptr},
        {"--max-rmse=1e1", outcome::taken, [](const command_line& c) {
             return c.limits.max_rmse.limit == 10 && std::strcmp(c.limits.max_rmse.text, "1e1") == 0
                 && !c.limits.max_error.given && !c.limits.min_snr.given;
         }},
        {"--max-rmse=inf", outcome::bad_value, nullptr},
        {"--max-rmse=1e-999", outcome::taken, [](const command_line& c) {
             return c.limits.max_rmse.given && c.limits.max_rmse.limit == 0
                 && std::strcmp(c.limits.max_rmse.text, "1e-999") == 0;
         }},
        {"--max-rmse=0x1p-3", outcome::bad_value, nullptr},
        {"--max-rmse=1e999", outcome::bad_value, nullptr},
        {"--min-snr=-6.5", outcome::taken,
         [](const command_line& c) { return c.limits.min_snr.given && c.limits.min_snr.limit == -6.5; }},
        {"--min-snr=", outcome::bad_value, nullptr},
        {"--min-snr=-0x10", outcome::bad_value, nullptr},
        {"--min-snr", outcome::unknown, nullptr},
        {"--offset", outcome::unknown, nullptr},
        {"--aligned", outcome::unknown, nullptr},
        {"--align=", outcome::bad_value, nullptr},
        {"--plot=p.svg", outcome::taken, [](const command_line& c) { return std::strcmp(c.plot, "p.svg") == 0; }},
        {"--plot=-", outcome::taken, [](const command_line& c) { return std::strcmp(c.plot, "-") == 0; }},
        {"--plot", outcome::bad_value, nullptr},
        {"--plot=", outcome::bad_value, nullptr},
        {"--plots=p.svg", outcome::unknown, nullptr},
        {"--diff=d.wav", outcome::taken, [](const command_line& c) { return std::strcmp(c.diff, "d.wav") == 0; }},
        {"--diff", outcome::bad_value, nullptr},
        {"--diff=", outcome::bad_value, nullptr},
        {"--diffs=d.wav", outcome::unknown, nullptr},
        {"--json", outcome::taken, [](const command_line& c) { return c.json && !c.quiet && !c.detail; }},
        {"--quiet", outcome::taken, [](const command_line& c) { return c.quiet && !c.json; }},
        {"--quiet=1", outcome::unknown, nullptr},
        {"--detail=", outcome::unknown, nullptr},
        {"--version=1", outcome::unknown, nullptr},
    };
    for (const form_case& c : cases) {
        const char* argv[] = {"audiff", c.word, "a", "b"};
        command_line result;
        int accepted = parse_command_line(4, argv, result);
        EXPECT_EQ(accepted, c.expected == outcome::taken ? 1 : 0) << c.word;
        EXPECT_EQ(result.bad_value, c.expected == outcome::bad_value ? c.word : nullptr) << c.word;
        EXPECT_EQ(result.unknown, c.expected == outcome::unknown ? c.word : nullptr) << c.word;
        if (c.expected == outcome::taken) {
            EXPECT_TRUE(c.check(result)) << c.word;
            EXPECT_STREQ(result.name1, "a") << c.word;
            EXPECT_STREQ(result.name2, "b") << c.word;
        }
    }
}

// The last of an option given twice counts; a bad value rejects the line wherever it stands, but
// after --help or --version, which end the line.
TEST(parse_command_line, repeated_options_and_the_options_after_an_action)
{
    const char* twice[] = {"audiff", "--channels=2", "--rate=8000", "--channels=3", "--align", "--align=2", "a", "b"};
    command_line result;
    ASSERT_EQ(parse_command_line(8, twice, result), 1);
    EXPECT_EQ(result.channels, 3);
    EXPECT_EQ(result.sample_rate, 8000u);
    EXPECT_EQ(result.align_seconds, 2.0);

    const char* bad_then_help[] = {"audiff", "--max-error=x", "--help"};
    command_line rejected;
    EXPECT_EQ(parse_command_line(3, bad_then_help, rejected), 0);
    EXPECT_STREQ(rejected.bad_value, "--max-error=x");
    EXPECT_FALSE(rejected.help);

    const char* help_then_bad[] = {"audiff", "--help", "--max-error=x", "--offset=1", "--align"};
    command_line help;
    EXPECT_EQ(parse_command_line(5, help_then_bad, help), 1);
    EXPECT_TRUE(help.help);
    EXPECT_EQ(help.bad_value, nullptr);
    EXPECT_FALSE(help.limits.max_error.given);
    EXPECT_FALSE(help.exclusive);
}

} // namespace

// The block figures and the command-line grammar.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/comparator.h"

namespace {

// Checks the figures that accumulate_block forms over two blocks of samples, and which argument
// lists parse_command_line accepts and what it stores. accumulate_block returns the sum of squared
// differences of one call, but only raises the three maxima passed to it, so a caller sets them to
// 0 once and hands them on from block to block. The parser reads options first and then two names,
// each with an optional type word in front. Each table row runs on fresh variables, so no result
// leaks into the next.
struct block_case {
    const char* name;
    std::vector<int16_t> first;
    std::vector<int16_t> second;
    int pair_count;
    // 32 bits wide, since the magnitude of -32768 and a difference of up to 65535 do not fit in
    // 16.
    int32_t max_abs_first, max_abs_second, max_error;
    double sum;
};

TEST(accumulate_block, figures_at_the_extremes)
{
    // The widest difference is 32767 + 32768 = 65535, whose square 4294836225 is beyond a signed
    // 32-bit integer. "mixed" has the differences 2, -4 and 3, so its sum is 4 + 16 + 9 = 29.
    // Where pair_count is below the length, the 30000 behind it must not be seen.
    const block_case cases[] = {
        {"-32768 has magnitude 32768", {-32768}, {0}, 1, 32768, 0, 32768, 32768.0 * 32768.0},
        {"widest difference", {32767}, {-32768}, 1, 32767, 32768, 65535, 4294836225.0},
        {"widest difference reversed", {-32768}, {32767}, 1, 32768, 32767, 65535, 4294836225.0},
        {"identical", {5, -7, 0}, {5, -7, 0}, 3, 7, 7, 0, 0.0},
        {"mixed", {1, -2, 3}, {-1, 2, 0}, 3, 3, 2, 4, 4.0 + 16.0 + 9.0},
        {"pair_count 0 changes nothing", {30000}, {-30000}, 0, 0, 0, 0, 0.0},
        {"negative pair_count changes nothing", {30000}, {-30000}, -5, 0, 0, 0, 0.0},
        {"only the first pair_count positions", {1, 30000}, {0, 0}, 1, 1, 0, 1, 1.0},
    };
    for (const block_case& c : cases) {
        int32_t a = 0, b = 0, e = 0;
        double sum = accumulate_block(c.first.data(), c.second.data(), c.pair_count, a, b, e);
        // Exact comparison is right for these doubles: the sums are whole numbers far below 2^53.
        EXPECT_EQ(sum, c.sum) << c.name;
        EXPECT_EQ(a, c.max_abs_first) << c.name;
        EXPECT_EQ(b, c.max_abs_second) << c.name;
        EXPECT_EQ(e, c.max_error) << c.name;
    }
}

TEST(accumulate_block, keeps_larger_maxima_from_earlier_blocks)
{
    const int16_t first[] = {3};
    const int16_t second[] = {1};
    // Larger than anything in this block, whose magnitudes are 3 and 1 and whose difference is 2.
    // The return value 4 covers this call alone, so adding up the blocks is the caller's part.
    int32_t a = 100, b = 200, e = 300;
    EXPECT_EQ(accumulate_block(first, second, 1, a, b, e), 4.0);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(e, 300);
}

TEST(accumulate_block, full_block_of_widest_differences_is_exact)
{
    std::vector<int16_t> first(block_samples, 32767);
    std::vector<int16_t> second(block_samples, -32768);
    int32_t a = 0, b = 0, e = 0;
    double sum = accumulate_block(first.data(), second.data(), block_samples, a, b, e);
    // About 1.76 * 10^13: too large for 32 bits, yet below 2^53, so a double holds it without
    // rounding.
    EXPECT_EQ(sum, 4096.0 * 4294836225.0);
}

// In refused rows the names and types are placeholders that are not compared.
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
    // A type word counts for the name right behind it, in upper or lower case. That next token is
    // then a name even with a dash, so "-acm", "-a" names the file "-a", whereas a dash word that
    // is no type is refused. A type word without a name behind it fails too. Arguments after the
    // second name are ignored.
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
        // A new object for each row, so that names or flags of the row before cannot make this one
        // pass.
        command_line result;
        int accepted = parse_command_line(static_cast<int>(argv.size()), argv.data(), result);
        std::string label = "case with " + std::to_string(c.args.size()) + " tokens"
            + (c.args.empty() ? std::string() : std::string(", first ") + c.args[0]);
        ASSERT_EQ(accepted, c.accepted) << label;
        EXPECT_FALSE(result.help || result.version) << label;
        // The names are checked for accepted lines only; what a refused line leaves in them is not
        // laid down here.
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
    // --help and --version end the parsing: in "--version", "--bogus" the second word is never
    // reported. In the reverse order the unknown word comes first and refuses the line. --detail
    // does not end it, so what follows is still judged. Unlike type words, long options are
    // matched in their exact case.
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
    // Giving --detail twice is no error, and a type word may follow it, since that already belongs
    // to the first name.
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

} // namespace

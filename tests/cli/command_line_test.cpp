// The command-line grammar of audiff: the long options wherever they stand and their values, the
// type words and the names in the tokens that they leave, and the reason of every rejection.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "tests/support/capture.h"

namespace {

// A command line as parse_command_line reads it, with what the run prints of it on standard
// error: the reason of a rejected line, the warnings of the ignored tokens of an accepted one.
struct parsed_line {
    // These are pointers only; the characters belong to the string literals of the test tables,
    // which last as long as the program. The vector stays beside the command, so a pointer into
    // either one is still good when a test looks at the fields after parse has returned.
    std::vector<const char*> argv;
    command_line command;
    int accepted = 0;
    std::string err;
};

// Runs the parser on args and then the one report that fits its result, so that err holds what the
// user would see. The result goes into line, and nothing here resets line.command: each test
// passes a newly made parsed_line.
void parse(const std::vector<const char*>& args, parsed_line& line)
{
    // The program name takes index 0, so an empty args still gives a count of 1. Unlike the argv
    // of main, no null pointer follows the last token: the count alone tells the parser where the
    // tokens end.
    line.argv = {"audiff"};
    line.argv.insert(line.argv.end(), args.begin(), args.end());
    // The capture is made before the parser is called, so that text printed by the parser itself
    // would show up in err too, not only that of the reports below.
    diagnostics_capture capture;
    line.accepted = parse_command_line(static_cast<int>(line.argv.size()), line.argv.data(), line.command);
    // A rejected line gets its reason and an accepted one its warnings, never both. A line that
    // asks for help or the version gets neither, so ignored tokens on it go unmentioned: 'a' 'b'
    // 'c' '--version' leaves err empty.
    if (!line.accepted)
        report_rejection(line.command);
    else if (!line.command.help && !line.command.version)
        report_ignored_tokens(line.command);
    line.err = capture.take();
}

// Whether text is there and says expected.
bool same(const char* text, const char* expected)
{
    // The null test must come first, as strcmp on a null pointer is undefined. It also makes a
    // value that is not there compare as false, which the checks run on tokens after "--" count
    // on.
    return text && std::strcmp(text, expected) == 0;
}

// Writes the tokens as a command line for the failure messages, such as audiff '--plot' '' 'a'
// 'b'. The quotes keep an empty token visible and show whether a value came in a token of its own.
std::string label_of(const std::vector<const char*>& args)
{
    std::string label = "audiff";
    for (const char* arg : args)
        label += std::string(" '") + arg + "'";
    return label;
}

// The expected warnings, one whole line for each token in the order given; an empty list gives an
// empty string. It ends each line with a newline, so the results of several calls can be joined,
// as the test of the long options does.
std::string ignored(std::initializer_list<const char*> tokens)
{
    std::string lines;
    for (const char* token : tokens)
        lines += std::string("Warning: An argument after the second file name is ignored: '") + token + "'\n";
    return lines;
}

// The form shared by the rejections that quote what was wrong. The subject is the whole token, as
// in '--rate=0', or the option and its value joined by one space when they were two tokens:
// '--channels a'. An empty separate value therefore leaves a trailing space, as in '--offset '.
// The reasons about missing file names have another form and are spelled out where they are
// needed.
std::string error(const char* message, const char* subject)
{
    return std::string("Error: ") + message + ": '" + subject + "'\n";
}

// Which of the two applies depends on how many names were read: none gives the first, one gives
// the second. A line that ends right after a type word gives neither, but a message that names
// that word.
const std::string two_names = "Error: Two file names are needed\n";
const std::string second_name = "Error: A second file name is needed\n";

// The names, their types and what standard error says, for lines without a long option or
// with one that settles where the names are.
TEST(parse_command_line, names_type_words_and_the_reason_of_each_rejection)
{
    struct grammar_case {
        std::vector<const char*> args; // after the program name
        int accepted;
        std::string err;
        // Rows of rejected lines leave out the names and types, since the loop compares those only
        // for accepted lines.
        const char* name1 = nullptr;
        file_type type1 = type_auto;
        const char* name2 = nullptr;
        file_type type2 = type_auto;
    };
    // Type words match in any letter case but only whole: -WAV is taken, -wave is not. Where a
    // type word may stand, a token that begins with "-" and is more than that must be one, or the
    // line is rejected. So '-acm' '-a' '-wav' '-b' reads as type, name, type, name. The same token
    // can fail in two ways: '--16' is an unknown option before "--", while '--odd.pcm' after it is
    // an invalid file type.
    const grammar_case cases[] = {
        {{}, 0, two_names},
        {{"a"}, 0, second_name},
        {{"-wav", "a"}, 0, second_name},
        {{"-wav"}, 0, "Error: A file name is needed after '-wav'\n"},
        {{"a", "-Acm"}, 0, "Error: A file name is needed after '-Acm'\n"},
        {{"-x"}, 0, error("Invalid file type", "-x")},
        {{"-x", "a", "b"}, 0, error("Invalid file type", "-x")},
        {{"a", "-x", "b"}, 0, error("Invalid file type", "-x")},
        {{"-wave", "a", "b"}, 0, error("Invalid file type", "-wave")},
        {{"a", "b"}, 1, "", "a", type_auto, "b", type_auto},
        {{"-8", "a", "-16", "b"}, 1, "", "a", type_raw8, "b", type_raw16},
        {{"-WAV", "a", "-Acm", "b"}, 1, "", "a", type_wav, "b", type_acm},
        {{"-acm", "-a", "-wav", "-b"}, 1, "", "-a", type_acm, "-b", type_wav},
        // The tokens after the second name are ignored, each named on standard error.
        {{"a", "b", "c", "-d"}, 1, ignored({"c", "-d"}), "a", type_auto, "b", type_auto},
        {{"a", "-16", "b", "c"}, 1, ignored({"c"}), "a", type_auto, "b", type_raw16},
        {{"a", "b", "-16", "--json"}, 1, ignored({"-16", "--json"}), "a", type_auto, "b", type_auto},
        // A lone "-" is a name, standard input, where a type word may stand too.
        {{"-", "a", "b"}, 1, ignored({"b"}), "-", type_auto, "a", type_auto},
        {{"a", "-"}, 1, "", "a", type_auto, "-", type_auto},
        {{"-wav", "-", "-16", "-"}, 1, "", "-", type_wav, "-", type_raw16},
        // The token after a type word is its name, whatever it looks like.
        {{"-16", "--odd.pcm", "ref.wav"}, 1, "", "--odd.pcm", type_raw16, "ref.wav", type_auto},
        {{"-16", "-odd.raw", "ref.wav"}, 1, "", "-odd.raw", type_raw16, "ref.wav", type_auto},
        {{"-16", "--", "ref.wav"}, 1, "", "--", type_raw16, "ref.wav", type_auto},
        {{"-16", "-wav", "b"}, 1, "", "-wav", type_raw16, "b", type_auto},
        {{"-acm", "--help", "b"}, 1, "", "--help", type_acm, "b", type_auto},
        // The lone "--" is dropped; after it no token is a long option, and the type words keep
        // their places.
        {{"--", "a", "b"}, 1, "", "a", type_auto, "b", type_auto},
        {{"a", "--", "b"}, 1, "", "a", type_auto, "b", type_auto},
        {{"a", "b", "--"}, 1, "", "a", type_auto, "b", type_auto},
        {{"--", "-16", "a", "b"}, 1, "", "a", type_raw16, "b", type_auto},
        {{"a", "b", "--", "--"}, 1, ignored({"--"}), "a", type_auto, "b", type_auto},
        {{"--", "--odd.pcm", "b"}, 0, error("Invalid file type", "--odd.pcm")},
        {{"--", "--help", "a", "b"}, 0, error("Invalid file type", "--help")},
        {{"a", "--", "--detail"}, 0, error("Invalid file type", "--detail")},
        {{"--"}, 0, two_names},
        {{"--16", "a", "b"}, 0, error("Unknown option", "--16")},
    };
    for (const grammar_case& c : cases) {
        const std::string label = label_of(c.args);
        parsed_line line;
        parse(c.args, line);
        // A wrong result here ends the whole test, not just the row, because the comparisons of
        // names below would mean nothing.
        ASSERT_EQ(line.accepted, c.accepted) << label;
        EXPECT_EQ(line.err, c.err) << label;
        // Holds for rejected lines as well. It matters most for the rows where --help is a name
        // after a type word or stands after "--", as it must not act as an option there.
        EXPECT_FALSE(line.command.help || line.command.version) << label;
        // What a rejected line leaves in the name and type fields is not laid down by this test.
        if (!line.accepted)
            continue;
        EXPECT_STREQ(line.command.name1, c.name1) << label;
        EXPECT_EQ(line.command.type1, c.type1) << label;
        EXPECT_STREQ(line.command.name2, c.name2) << label;
        EXPECT_EQ(line.command.type2, c.type2) << label;
    }
}

// Each form of each long option before, between and after the two names: the same fields; after
// "--" the same tokens are no options, but ignored tokens after the names.
TEST(parse_command_line, each_long_option_before_between_and_after_the_names)
{
    // The check must be true with the option and false without it, because the loop also runs it
    // on a line where the tokens are not options. A check that the default values already meet
    // would fail there.
    struct option_case {
        std::vector<const char*> tokens;
        std::function<bool(const command_line&)> check;
    };
    // The limits and seconds compared with == are exactly representable in binary (1.5, 0.25,
    // -6.5, 0.5), so no tolerance is needed. In '--diff' '--' the second token is the value and
    // does not end the options.
    const option_case cases[] = {
        {{"--detail"}, [](const command_line& c) { return c.detail && !c.json && !c.quiet; }},
        {{"--json"}, [](const command_line& c) { return c.json && !c.detail; }},
        {{"--quiet"}, [](const command_line& c) { return c.quiet && !c.json; }},
        {{"--max-error=1.5"}, [](const command_line& c) {
             // A limit carries three things: that it was given, the number, and the text as typed
             // without the option's name, "1.5" here.
             return c.limits.max_error.given && c.limits.max_error.limit == 1.5
                 && same(c.limits.max_error.text, "1.5");
         }},
        {{"--max-error", "8"}, [](const command_line& c) {
             return c.limits.max_error.limit == 8 && same(c.limits.max_error.text, "8");
         }},
        {{"--max-rmse", "0.25"}, [](const command_line& c) { return c.limits.max_rmse.limit == 0.25; }},
        {{"--min-snr=-6.5"}, [](const command_line& c) { return c.limits.min_snr.limit == -6.5; }},
        {{"--min-snr", "-6.5"}, [](const command_line& c) {
             return c.limits.min_snr.limit == -6.5 && same(c.limits.min_snr.text, "-6.5");
         }},
        {{"--channels=2"}, [](const command_line& c) { return c.channels == 2; }},
        {{"--channels", "2"}, [](const command_line& c) { return c.channels == 2; }},
        {{"--rate", "8000"}, [](const command_line& c) { return c.sample_rate == 8000; }},
        {{"--offset=-30"}, [](const command_line& c) { return c.offset_given && c.offset == -30; }},
        {{"--offset", "-30"}, [](const command_line& c) { return c.offset_given && c.offset == -30; }},
        {{"--align"}, [](const command_line& c) { return c.align_seconds == 1.0; }},
        {{"--align=0.5"}, [](const command_line& c) { return c.align_seconds == 0.5; }},
        {{"--plot=p.svg"}, [](const command_line& c) { return same(c.plot, "p.svg"); }},
        {{"--plot", "-"}, [](const command_line& c) { return same(c.plot, "-"); }},
        {{"--diff", "--"}, [](const command_line& c) { return same(c.diff, "--"); }},
        {{"--diff", "-16"}, [](const command_line& c) { return same(c.diff, "-16"); }},
    };
    for (const option_case& c : cases) {
        // The place is the number of names before the option. With '--max-error' '8', place 1
        // gives 'a' '--max-error' '8' 'b', so the parser must skip exactly two tokens to find the
        // second name.
        for (std::size_t place = 0; place <= 2; ++place) {
            // Built anew for each place, since the insertion below changes it.
            std::vector<const char*> args = {"a", "b"};
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(place), c.tokens.begin(), c.tokens.end());
            const std::string label = label_of(args);
            parsed_line line;
            parse(args, line);
            ASSERT_EQ(line.accepted, 1) << label;
            // At place 2 the option stands after the second name, where a plain token would be
            // warned about; the empty text shows that options are not counted among the ignored
            // tokens.
            EXPECT_EQ(line.err, "") << label;
            EXPECT_TRUE(c.check(line.command)) << label;
            EXPECT_STREQ(line.command.name1, "a") << label;
            EXPECT_STREQ(line.command.name2, "b") << label;
        }
        // Both names must come before "--" here. With the tokens first, one such as --detail would
        // stand where a type word may, and the line would be rejected instead of accepted with
        // warnings.
        std::vector<const char*> args = {"a", "b", "--"};
        args.insert(args.end(), c.tokens.begin(), c.tokens.end());
        parsed_line line;
        parse(args, line);
        ASSERT_EQ(line.accepted, 1) << label_of(args);
        EXPECT_FALSE(c.check(line.command)) << label_of(args);
        std::string warnings;
        // An option with a separate value makes two warnings. For 'a' 'b' '--' '--diff' '--' the
        // first "--" is dropped, and then '--diff' and the second '--' are each named.
        for (const char* token : c.tokens)
            warnings += ignored({token});
        EXPECT_EQ(line.err, warnings) << label_of(args);
    }
}

// What each long option makes of its token and the next: the line taken, or the reason that
// rejects it.
TEST(parse_command_line, the_values_and_the_faults_of_each_long_option)
{
    struct form_case {
        std::vector<const char*> args;
        std::string err;                                  // empty when the line is taken
        // May be left out, which leaves an empty function; the loop tests for that before the
        // call, as calling an empty std::function throws.
        std::function<bool(const command_line&)> check{}; // of a line that is taken
    };
    // Shows that an option with a separate value took one token and no more: after '--plot'
    // 'p.svg' the names are still a and b.
    auto names_ab = [](const command_line& c) {
        return same(c.name1, "a") && same(c.name2, "b");
    };
    // The rows sit on both sides of each boundary: 65535 channels pass and 65536 do not; a rate
    // may be 4294967295 but not 0. A leading "+" is refused for --rate yet taken for --max-error.
    // An option's name must match whole, so --channels2 is unknown, not a bad value. In '--plot'
    // 'a' 'b' the option takes a as its value, which leaves b as the only name and gives the
    // reason for a missing second name.
    const form_case cases[] = {
        {{"--channels=65535", "a", "b"}, "", [](const command_line& c) { return c.channels == 65535; }},
        {{"--channels=65536", "a", "b"}, error("Invalid value of option", "--channels=65536")},
        {{"--channels=", "a", "b"}, error("Invalid value of option", "--channels=")},
        {{"--channels", "a", "b"}, error("Invalid value of option", "--channels a")},
        {{"--channels2", "a", "b"}, error("Unknown option", "--channels2")},
        {{"--rate=4294967295", "a", "b"}, "", [](const command_line& c) { return c.sample_rate == UINT32_MAX; }},
        {{"--rate=0", "a", "b"}, error("Invalid value of option", "--rate=0")},
        {{"--rate", "+8000", "a", "b"}, error("Invalid value of option", "--rate +8000")},
        {{"--max-error=0", "a", "b"}, "",
         [](const command_line& c) { return c.limits.max_error.given && c.limits.max_error.limit == 0; }},
        {{"--max-error=+3", "a", "b"}, "", [](const command_line& c) {
             return c.limits.max_error.limit == 3 && same(c.limits.max_error.text, "+3");
         }},
        {{"--max-error=0.00390625", "a", "b"}, "",
         [](const command_line& c) { return c.limits.max_error.limit == 1.0 / 256; }},
        {{"--max-error=-1", "a", "b"}, error("Invalid value of option", "--max-error=-1")},
        {{"--max-error", "a", "b"}, error("Invalid value of option", "--max-error a")},
        {{"--max-rmse=1e1", "a", "b"}, "", [](const command_line& c) {
             // The exponent form is read as 10 while the text stays "1e1", and the other two
             // limits remain not given.
             return c.limits.max_rmse.limit == 10 && same(c.limits.max_rmse.text, "1e1")
                 && !c.limits.max_error.given && !c.limits.min_snr.given;
         }},
        {{"--max-rmse=inf", "a", "b"}, error("Invalid value of option", "--max-rmse=inf")},
        {{"--max-rmse=1e-999", "a", "b"}, "", [](const command_line& c) {
             // A number too small for a double is taken as 0 and still counts as given, whereas
             // 1e999, too large for one, is rejected.
             return c.limits.max_rmse.given && c.limits.max_rmse.limit == 0
                 && same(c.limits.max_rmse.text, "1e-999");
         }},
        {{"--max-rmse=0x1p-3", "a", "b"}, error("Invalid value of option", "--max-rmse=0x1p-3")},
        {{"--max-rmse=1e999", "a", "b"}, error("Invalid value of option", "--max-rmse=1e999")},
        {{"--min-snr=", "a", "b"}, error("Invalid value of option", "--min-snr=")},
        {{"--min-snr=-0x10", "a", "b"}, error("Invalid value of option", "--min-snr=-0x10")},
        // The token after an option of a required value is that value, whatever it looks like.
        {{"--min-snr", "--json", "a", "b"}, error("Invalid value of option", "--min-snr --json")},
        {{"--max-error", "--help", "a", "b"}, error("Invalid value of option", "--max-error --help")},
        {{"--offset", "", "a", "b"}, error("Invalid value of option", "--offset ")},
        {{"--offset", "--", "a", "b"}, error("Invalid value of option", "--offset --")},
        {{"--aligned", "a", "b"}, error("Unknown option", "--aligned")},
        {{"--align=", "a", "b"}, error("Invalid value of option", "--align=")},
        // An optional value comes only with "=": the next token is a name.
        {{"--align", "2", "b"}, "", [](const command_line& c) {
             return c.align_seconds == 1.0 && same(c.name1, "2") && same(c.name2, "b");
         }},
        {{"--plot=-", "a", "b"}, "", [](const command_line& c) { return same(c.plot, "-"); }},
        {{"--plot", "a", "b"}, second_name},
        {{"--plot", "p.svg", "a", "b"}, "", [&](const command_line& c) {
             return same(c.plot, "p.svg") && names_ab(c);
         }},
        {{"--plot=", "a", "b"}, error("Invalid value of option", "--plot=")},
        {{"--plot", "", "a", "b"}, error("Invalid value of option", "--plot ")},
        {{"--plots=p.svg", "a", "b"}, error("Unknown option", "--plots=p.svg")},
        {{"--diff=d.wav", "a", "b"}, "", [](const command_line& c) { return same(c.diff, "d.wav"); }},
        {{"a", "b", "--diff"}, error("A value is needed", "--diff")},
        {{"a", "b", "--max-error"}, error("A value is needed", "--max-error")},
        {{"--diff=", "a", "b"}, error("Invalid value of option", "--diff=")},
        {{"--diffs=d.wav", "a", "b"}, error("Unknown option", "--diffs=d.wav")},
        // A flag takes no value.
        {{"--quiet=1", "a", "b"}, error("Option takes no value", "--quiet=1")},
        {{"a", "b", "--detail="}, error("Option takes no value", "--detail=")},
        {{"--version=1", "a", "b"}, error("Option takes no value", "--version=1")},
        {{"--help=yes"}, error("Option takes no value", "--help=yes")},
        {{"--HELP"}, error("Unknown option", "--HELP")},
        {{"--=", "a", "b"}, error("Unknown option", "--=")},
        {{"---", "a", "b"}, error("Unknown option", "---")},
        // The first fault of the long options in token order, before the grammar's.
        {{"--bogus", "--max-error=x", "a", "b"}, error("Unknown option", "--bogus")},
        {{"a", "--max-error=x", "b", "--bogus"}, error("Invalid value of option", "--max-error=x")},
        {{"-x", "a", "--bogus"}, error("Unknown option", "--bogus")},
        {{"a", "--quiet=0"}, error("Option takes no value", "--quiet=0")},
        {{"a", "b", "--bogus", "--", "--fine"}, error("Unknown option", "--bogus")},
    };
    for (const form_case& c : cases) {
        const std::string label = label_of(c.args);
        parsed_line line;
        parse(c.args, line);
        // The expected reason decides the expected result too: an empty err means that the line is
        // accepted. A row that is accepted with warnings can therefore not be written in this
        // table.
        EXPECT_EQ(line.accepted, c.err.empty() ? 1 : 0) << label;
        EXPECT_EQ(line.err, c.err) << label;
        if (line.accepted && c.check) {
            EXPECT_TRUE(c.check(line.command)) << label;
        }
    }
}

TEST(parse_command_line, offset_and_align_values)
{
    // The expected fields apply to rejected lines as well as accepted ones, so each row gives them
    // all. Seconds of 0.0 stand for no alignment asked for.
    struct value_case {
        std::vector<const char*> args;
        int accepted;
        bool offset_given;
        long long offset;
        double seconds;
        bool exclusive;
    };
    // An offset covers the full signed 64-bit range: -9223372036854775808 passes, and one above
    // the largest value fails. An alignment must be above 0 and at most 60, in plain decimals: .5
    // passes, 1e1 and 0x10 do not. A value that is refused leaves its field at the default, but
    // two options that exclude each other both keep theirs: '--offset=3' '--align' is rejected
    // with offset 3 and 1.0 seconds.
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
        {{"a", "b", "--offset", "-3", "--align"}, 0, true, -3, 1.0, true},
        // Options that exclude each other come before the grammar's faults.
        {{"--offset=3", "--align"}, 0, true, 3, 1.0, true},
    };
    for (const value_case& c : cases) {
        const std::string label = label_of(c.args);
        parsed_line line;
        parse(c.args, line);
        const command_line& result = line.command;
        EXPECT_EQ(line.accepted, c.accepted) << label;
        EXPECT_EQ(result.offset_given, c.offset_given) << label;
        EXPECT_EQ(result.offset, c.offset) << label;
        EXPECT_EQ(result.align_seconds, c.seconds) << label;
        EXPECT_EQ(result.exclusive, c.exclusive) << label;
        // Rows with exclusive set are rejected lines too, so they must be told apart before the
        // general case of a bad value.
        if (c.exclusive) {
            EXPECT_EQ(line.err, "Error: --offset and --align exclude each other\n") << label;
        } else if (!c.accepted) {
            // Quotes the first token as the culprit. A row with a bad value must therefore put
            // that option first and join its value with "=".
            EXPECT_EQ(line.err, error("Invalid value of option", c.args[0])) << label;
        }
    }
}

// --help and --version win over every other option and fault wherever they stand before "--",
// the first of them that stands; the last of an option given twice counts.
TEST(parse_command_line, help_and_version_win_and_repeated_options)
{
    struct action_case {
        std::vector<const char*> args;
        // Both false means that the line must be rejected, since the loop derives the expected
        // result from these two. An ordinary accepted line has no place in this table.
        bool help, version;
    };
    // The parser has to look past a fault for a later --help or --version: '--bogus' '--help' is
    // accepted. Between the two the earlier one wins and the other stays unset, even after a
    // fault, as in '--quiet=1' '--version' '--help'. In '--max-error' '--version' the second token
    // is used up as a value, a bad one, so the line is rejected.
    const action_case cases[] = {
        {{"--help"}, true, false},
        {{"--version", "a", "b"}, false, true},
        {{"--help", "--version"}, true, false},
        {{"--version", "--help"}, false, true},
        {{"--version", "--bogus"}, false, true},
        {{"--bogus", "--help"}, true, false},
        {{"--detail", "--help"}, true, false},
        {{"a", "--help", "b"}, true, false},
        {{"a", "b", "--version"}, false, true},
        {{"-x", "--help"}, true, false},
        {{"--max-error=x", "--help"}, true, false},
        {{"--offset=1", "--align", "--help"}, true, false},
        {{"a", "b", "c", "--version"}, false, true},
        // The value of an option is no option.
        {{"a", "b", "--max-error", "--version"}, false, false},
        {{"--quiet=1", "--version", "--help"}, false, true},
        {{"a", "b", "--max-error"}, false, false},
    };
    for (const action_case& c : cases) {
        const std::string label = label_of(c.args);
        parsed_line line;
        parse(c.args, line);
        EXPECT_EQ(line.accepted, c.help || c.version ? 1 : 0) << label;
        EXPECT_EQ(line.command.help, c.help) << label;
        EXPECT_EQ(line.command.version, c.version) << label;
        if (line.accepted) {
            // No report is run for such lines, so this shows that the parser itself prints nothing
            // about the faults it passed over.
            EXPECT_EQ(line.err, "") << label;
        }
    }

    parsed_line twice;
    // The two forms of --channels are mixed, and the later 3 replaces 2. The bare --align first
    // sets 1.0 second, then --align=2 replaces it; the token after the bare form is not taken as
    // its value. The names a and b are found between the options.
    parse({"--channels=2", "--rate=8000", "a", "--channels", "3", "b", "--align", "--align=2"}, twice);
    ASSERT_EQ(twice.accepted, 1);
    EXPECT_EQ(twice.command.channels, 3);
    // Given once, the rate is untouched by the repeats of the other options.
    EXPECT_EQ(twice.command.sample_rate, 8000u);
    EXPECT_EQ(twice.command.align_seconds, 2.0);
}

} // namespace

// End-to-end: the limits --max-error, --max-rmse and --min-snr, their exit status and lines, and
// --quiet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

// Runs the program on small raw files whose figures can be worked out by hand and checks exit
// status, standard output and standard error together. Status 0 means within the limits, 3 a
// broken limit or, under --quiet without a limit, files that differ, 2 a refused command line and
// 1 a file that cannot be opened. The fixture writes one pair of files for each test; the tables
// put their options in front of that pair, and the tests add files of their own for the edge
// cases.
class tolerance : public ::testing::Test {
protected:
    // Must stay declared above a and b: members are initialised in the order of declaration, and
    // both initialisers call dir.write.
    temp_dir dir;
    // Differences 0, 3, 0, 0: max. error 3, RMSE √(9/4) = 1.5, SNR 10·log10(525/9) = 17.6591679 dB.
    std::string a = dir.write("a.raw", pcm16({0, 10, -20, 5}));
    std::string b = dir.write("b.raw", pcm16({0, 13, -20, 5}));
};

struct limit_case {
    std::vector<std::string> options;
    int status;
    // Compared whole, so an empty string demands that nothing at all is written.
    std::string err;
};

TEST_F(tolerance, each_limit_at_below_and_above_the_figure)
{
    const std::string error_broken = "Beyond tolerance: max. error 3 > 2\n";
    const std::string rmse_broken = "Beyond tolerance: RMS error 1.5 > 1.49\n";
    const limit_case cases[] = {
        {{"--max-error=3"}, 0, ""},
        {{"--max-error=4"}, 0, ""},
        {{"--max-error=2"}, 3, error_broken},
        {{"--max-error=0"}, 3, "Beyond tolerance: max. error 3 > 0\n"},
        // A decimal limit, the text as it was typed; a value as the next token.
        {{"--max-error=2.999"}, 3, "Beyond tolerance: max. error 3 > 2.999\n"},
        {{"--max-error=3.0"}, 0, ""},
        {{"--max-error", "1.5e0"}, 3, "Beyond tolerance: max. error 3 > 1.5e0\n"},
        {{"--max-rmse", "1.49"}, 3, rmse_broken},
        {{"--max-rmse=1.5"}, 0, ""},
        {{"--max-rmse=1.51"}, 0, ""},
        {{"--max-rmse=1.49"}, 3, rmse_broken},
        {{"--max-rmse=1e-999"}, 3, "Beyond tolerance: RMS error 1.5 > 1e-999\n"},
        {{"--min-snr=17.659"}, 0, ""},
        {{"--min-snr=-40"}, 0, ""},
        {{"--min-snr=-1e-999"}, 0, ""},
        {{"--min-snr=17.66"}, 3, "Beyond tolerance: SNR 17.6591679 dB < 17.66 dB\n"},
        {{"--max-error=2", "--max-rmse=1.49", "--min-snr=17.66"}, 3,
         error_broken + rmse_broken + "Beyond tolerance: SNR 17.6591679 dB < 17.66 dB\n"},
        {{"--min-snr=10", "--max-rmse=1.49", "--max-error=9"}, 3, rmse_broken},
        {{"--max-error=3", "--max-rmse=1.5", "--min-snr=17"}, 0, ""},
    };
    for (const limit_case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(a);
        args.push_back(b);
        process_result r = run_audiff(args);
        std::string label = c.options[0] + (c.options.size() > 1 ? " and more" : "");
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.err, c.err) << label;
        // The report is printed as without the limits.
        EXPECT_EQ(r.out, report(info_line(a, "RAW16", 4), info_line(b, "RAW16", 4), false,
                                {20, 20, 3, "2.25", "     1.500"}))
            << label;
    }
}

TEST_F(tolerance, identical_pairs_are_within_every_limit)
{
    // Neither this file nor the silent one has any signal, so signal over error would be 0/0. A
    // pair without error has to pass even a minimum of 1000 dB.
    std::string empty = dir.write("empty.raw", bytes{});
    std::string silent = dir.write("silent.raw", pcm16({0, 0}));
    const std::vector<std::string> strict = {"--max-error=0", "--max-rmse=0", "--min-snr=1000"};
    for (const std::string& file : {a, empty, silent}) {
        std::vector<std::string> args = strict;
        args.push_back(file);
        args.push_back(file);
        process_result r = run_audiff(args);
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_EQ(r.err, "") << file;
    }
    // Zeros in the padding only: no error, yet not identical; within the limits all the same.
    std::string longer = dir.write("longer.raw", pcm16({0, 0, 0}));
    process_result r = run_audiff({"--max-error=0", "--max-rmse=0", silent, longer});
    EXPECT_EQ(r.status, 0);
    // A silent reference against a signal: SNR -inf.
    std::string loud = dir.write("loud.raw", pcm16({0, 1}));
    // The signal sum is 0 and the error sum 1, so 10·log10(0/1) is minus infinity, which lies
    // below any finite minimum.
    r = run_audiff({"--min-snr=-1000", silent, loud});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Beyond tolerance: SNR -inf dB < -1000 dB\n");
}

TEST_F(tolerance, quiet)
{
    // Once a limit is given, it alone decides the status: the files differ, yet --max-error=3
    // gives 0. The line about a broken limit is printed in spite of --quiet.
    const limit_case cases[] = {
        {{"--quiet"}, 3, ""},
        {{"--quiet", "--detail"}, 3, ""},
        {{"--quiet", "--max-error=3"}, 0, ""},
        {{"--max-error=2", "--quiet"}, 3, "Beyond tolerance: max. error 3 > 2\n"},
    };
    for (const limit_case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(a);
        args.push_back(b);
        process_result r = run_audiff(args);
        EXPECT_EQ(r.status, c.status) << c.options.size();
        EXPECT_EQ(r.out, "") << c.options.size();
        EXPECT_EQ(r.err, c.err) << c.options.size();
    }
    // Alone it tells identical files (0) from different ones (3), as cmp -s does; lengths count.
    EXPECT_EQ(run_audiff({"--quiet", a, a}).status, 0);
    std::string shorter = dir.write("shorter.raw", pcm16({0, 10, -20}));
    process_result r = run_audiff({"--quiet", a, shorter});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    // Diagnostics still go to standard error.
    r = run_audiff({"--quiet", a, dir.path("missing.raw")});
    // A status of its own, so that a script can tell a failure from files that differ (3).
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(cli_text::cannot_open), std::string::npos);
    // Without --quiet or a limit, different files still give 0.
    EXPECT_EQ(run_audiff({a, b}).status, 0);
}

TEST_F(tolerance, values_that_are_no_limits_reject_the_command_line)
{
    for (const char* option : {"--max-error=-1", "--max-error=", "--max-error= 3", "--max-error=1x",
                               "--max-rmse=-0.5", "--max-rmse=nan", "--max-rmse=inf", "--max-rmse=1x",
                               "--max-rmse=0x1p-3", "--max-rmse=1e999", "--min-snr=abc", "--min-snr=",
                               "--min-snr=0x10", "--min-snr=-1e999", "--quiet=1", "--max-error"}) {
        process_result r = run_audiff({option, a, b});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.out.rfind(cli_text::banner + "Usage:", 0), 0u) << option;
        // A flag takes no value; a value that is missing is the next token.
        std::string quoted = std::string(option) == "--max-error" ? "--max-error " + a : option;
        const char* message = std::string(option) == "--quiet=1" ? "Option takes no value" : "Invalid value of option";
        EXPECT_EQ(r.err, std::string("Error: ") + message + ": '" + quoted + "'\n") << option;
    }

}

} // namespace

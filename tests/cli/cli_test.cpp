// End-to-end: the built tool on small files, its standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

using cli_text::banner;
using cli_text::cannot_open;
using cli_text::usage;

// Starts the built tool as a separate process on small inputs and checks its standard output,
// standard error and exit status against exact text. A test writes its inputs into the fixture's
// temporary directory, runs the tool through this wrapper or through a shell, and compares the
// result with strings put together from the shared banner, usage and report helpers. Tables of
// cases pair the arguments with the expected text. The expected exit statuses are 0 for a finished
// comparison, 1 for a failed open or write, 2 for a rejected command line and 3 for an error
// beyond the tolerance.
process_result audiff(const std::vector<std::string>& args, const run_options& options = {})
{
    return run_audiff(args, options);
}

// The length is counted in samples, not bytes: a raw file of 6 bytes read as 16-bit samples has
// length 3.
std::string info(const std::string& path, const char* type, long long length)
{
    return info_line(path, type, length);
}

class cli : public ::testing::Test {
protected:
    // GoogleTest constructs a new fixture object for each test, so names such as a.raw can be
    // reused by several tests with different content.
    temp_dir dir;
};

// A rejected command line says why on standard error, in one line, and keeps the banner and the
// usage on standard output.
TEST_F(cli, rejected_command_lines_say_why_and_print_the_usage)
{
    std::string a = dir.write("a.raw", pcm16({1, 2}));
    struct rejected_case {
        std::vector<std::string> args;
        std::string err;
    };
    // The --plot case has two names on the line, yet the second is reported missing: the option
    // takes the first of them as its value. A value given as a separate word is quoted together
    // with its option, as in '--offset x'. The -wave case shows that a longer word beginning with
    // a valid type is still no type.
    const rejected_case cases[] = {
        {{}, "Error: Two file names are needed\n"},
        {{a}, "Error: A second file name is needed\n"},
        {{"-wav", a}, "Error: A second file name is needed\n"},
        {{"--plot", a, a}, "Error: A second file name is needed\n"},
        {{"-wav"}, "Error: A file name is needed after '-wav'\n"},
        {{a, "-16"}, "Error: A file name is needed after '-16'\n"},
        {{"-x", a, a}, "Error: Invalid file type: '-x'\n"},
        {{"-h"}, "Error: Invalid file type: '-h'\n"},
        {{"-wave", a, a}, "Error: Invalid file type: '-wave'\n"},
        {{a, "-raw", a}, "Error: Invalid file type: '-raw'\n"},
        {{a, "-x", a, a}, "Error: Invalid file type: '-x'\n"},
        {{a, a, "--bogus"}, "Error: Unknown option: '--bogus'\n"},
        {{a, a, "--max-error"}, "Error: A value is needed: '--max-error'\n"},
        {{a, "--quiet=1", a}, "Error: Option takes no value: '--quiet=1'\n"},
        {{"--offset", "x", a, a}, "Error: Invalid value of option: '--offset x'\n"},
    };
    for (const rejected_case& c : cases) {
        process_result r = audiff(c.args);
        // These cases stop before a file is opened, so the banner and the usage are the whole of
        // standard output. The expected message is streamed to tell which case failed.
        EXPECT_EQ(r.out, banner + usage) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2) << c.err;
    }
}

// Long options after the names count: the limit of a gate is never passed over.
TEST_F(cli, long_options_after_the_names_count)
{
    // The two files differ in the last sample alone, by |-200 - (-35)| = 165, which is the error
    // that the limits below are set against.
    std::string a = dir.write("a.raw", pcm16({0, 100, -200}));
    std::string b = dir.write("b.raw", pcm16({0, 100, -35}));
    process_result r = audiff({a, b, "--max-error=10"});
    EXPECT_EQ(r.err, "Beyond tolerance: max. error 165 > 10\n");
    EXPECT_EQ(r.status, 3);
    // Here the value is a word of its own and the option stands between the two names, so b must
    // still be taken as the second file.
    r = audiff({a, "--max-error", "8", b});
    EXPECT_EQ(r.err, "Beyond tolerance: max. error 165 > 8\n");
    EXPECT_EQ(r.status, 3);
    // The limit is inclusive: an error of 165 is not beyond 165, so the status is 0.
    r = audiff({a, b, "--max-error", "165", "--quiet"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Limits may be fractional. Rounded up to 165, this one would let the error of 165 pass.
    r = audiff({a, b, "--max-error=164.5"});
    EXPECT_EQ(r.err, "Beyond tolerance: max. error 165 > 164.5\n");
    EXPECT_EQ(r.status, 3);
    r = audiff({a, b, "--json"});
    EXPECT_EQ(r.out.substr(0, 2), "{\n");
    EXPECT_EQ(r.status, 0);
}

// A token after the second name is ignored, and named on standard error right after the banner.
TEST_F(cli, ignored_tokens_are_named_right_after_the_banner)
{
    std::string a = dir.write("a.raw", pcm16({1, -3}));
    const std::string whole = report(info(a, "RAW16", 2), info(a, "RAW16", 2), false, {3, 3, 0, "0", "     0.000"});
    const std::string warned = "Warning: An argument after the second file name is ignored: '";
    // The "--" gets no warning of its own, while the --json behind it is reported as an ignored
    // argument and no longer selects JSON output: the plain report is expected.
    process_result r = audiff({a, a, "extra", "-x", "--", "--json"});
    EXPECT_EQ(r.out, whole);
    EXPECT_EQ(r.err, warned + "extra'\n" + warned + "-x'\n" + warned + "--json'\n");
    EXPECT_EQ(r.status, 0);
#if !defined(_WIN32)
    // In sh -c the first word after the script becomes $0 and the rest become "$@", so the command
    // is run with its arguments unsplit. The redirection puts both streams into one pipe, which
    // makes their relative order visible.
    std::vector<std::string> words = {"-c", "\"$0\" \"$@\" 2>&1"};
    std::vector<std::string> tool = audiff_command();
    words.insert(words.end(), tool.begin(), tool.end());
    words.insert(words.end(), {a, a, "extra"});
    r = run_program("/bin/sh", words);
    // The report begins with the banner, so it is cut off there to place the warning between the
    // banner and the rest.
    EXPECT_EQ(r.out, banner + warned + "extra'\n" + whole.substr(banner.size()));
#endif
}

TEST_F(cli, options_select_readers_in_any_letter_case)
{
    std::string wav = dir.write("t.wav", wav_bytes(pcm16({100, -100})));
    // Two bytes are two samples under -8 but a single one under -16 or detection, so the length in
    // the info line tells which reader was used.
    std::string raw = dir.write("t.raw", {128, 129});
    struct option_case {
        std::vector<std::string> args;
        std::string info1, info2;
        std::string err = "";
    };
    // Under -16 the WAV file is read from its first byte, header included: 44 bytes of header and
    // 4 of data give 48 / 2 = 24 samples. In that case the type covers just the name after it, and
    // the second file goes through detection.
    const option_case cases[] = {
        {{"-WAV", wav, "-8", raw}, info(wav, "WAV", 2), info(raw, "RAW8", 2)},
        {{"-Wav", wav, "-16", raw}, info(wav, "WAV", 2), info(raw, "RAW16", 1)},
        {{"-16", wav, raw}, info(wav, "RAW16", 24), info(raw, "RAW16", 1)},
        {{wav, wav, "extra", "-x"}, info(wav, "WAV", 2), info(wav, "WAV", 2),
         "Warning: An argument after the second file name is ignored: 'extra'\n"
         "Warning: An argument after the second file name is ignored: '-x'\n"},
    };
    for (const option_case& c : cases) {
        process_result r = audiff(c.args);
        EXPECT_EQ(r.status, 0) << c.info1;
        EXPECT_EQ(r.err, c.err);
        // Just the banner and the two info lines are compared, as the choice of reader is what
        // matters here. The figures after them differ from case to case.
        EXPECT_EQ(r.out.substr(0, banner.size() + c.info1.size() + c.info2.size()), banner + c.info1 + c.info2);
    }
}

// The token after a type word is its name, whatever it looks like: a long option's form, or "--".
TEST_F(cli, a_name_beginning_with_minus_after_an_option_is_a_file)
{
    std::string wav = dir.write("t.wav", wav_bytes(pcm16({100, -100})));
    run_options inside;
    // The tool runs inside the temporary directory so that the bare name can be passed. With a
    // directory in front, the argument would no longer begin with a minus.
    inside.directory = dir.dir();
    for (const char* name : {"-odd.raw", "--odd.raw", "--json", "--"}) {
        dir.write(name, pcm16({100, -100}));
        process_result r = audiff({"-16", name, "-wav", wav}, inside);
        EXPECT_EQ(r.out, report(info(name, "RAW16", 2), info(wav, "WAV", 2), false, {100, 100, 0, "0", "     0.000"}))
            << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(r.status, 0) << name;
    }
}

TEST_F(cli, missing_files)
{
    std::string a = dir.write("a.raw", pcm16({1}));
    std::string missing = dir.path("missing.wav");
    const std::string no_such = "Error: No such file or directory: '" + missing + "'\n";
    struct missing_case {
        std::vector<std::string> args;
        std::string err;
    };
    // The order of the names matters: a missing second file is found after the first has been
    // opened, and the outcome must be the same.
    const missing_case cases[] = {
        // Under detection the reason is the one that -16 gives.
        {{missing, a}, no_such + cannot_open},
        {{a, missing}, no_such + cannot_open},
        {{"-wav", missing, a}, no_such + cannot_open},
        {{"-acm", missing, a}, no_such + cannot_open},
        {{"-8", missing, a}, no_such + cannot_open},
        {{"-16", missing, a}, no_such + cannot_open},
        {{a, "-wav", missing}, no_such + cannot_open},
        // The second file is never opened when the first fails.
        {{"-16", missing, "-16", missing}, no_such + cannot_open},
    };
    for (const missing_case& c : cases) {
        process_result r = audiff(c.args);
        // No info line appears even where the first file could be opened: both files must open
        // before anything follows the banner.
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(cli, comparisons)
{
    std::string three = dir.write("three.raw", pcm16({10, -20, 30}));
    // Against the three samples of the other file the last two are compared with zeros: the errors
    // are 0, 0, 1, 32768 and 5. Their squares sum to 1073741850, and dividing by the longer
    // length, 5, gives 2.14748e+08.
    std::string five = dir.write("five.raw", pcm16({10, -20, 31, -32768, 5}));
    // The opposite ends of the 16-bit range: the error of 65535 and the absolute value 32768 do
    // not fit a signed 16-bit integer, and the square 4294836225 does not fit a signed 32-bit one.
    std::string extremes1 = dir.write("x1.raw", pcm16({32767}));
    std::string extremes2 = dir.write("x2.raw", pcm16({-32768}));
    // Two empty files leave a mean over zero samples, 0 / 0, hence "nan" and still status 0.
    // Against three.raw the empty file counts as zeros: (100 + 400 + 900) / 3 = 466.667.
    std::string empty = dir.write("empty.raw", {});
    std::string wav = dir.write("three.wav", wav_bytes(pcm16({10, -20, 30})));
    // 8-bit samples are centred on 128 and scaled by 256, so these are 0, 256 and -256. Against
    // 10, -20 and 30 the errors are 10, 276 and 286, and 158072 / 3 = 52690.7.
    std::string wav8 = dir.write("three8.wav", wav_bytes({128, 129, 127}, {.bits_per_sample = 8}));
    struct comparison_case {
        std::vector<std::string> args;
        std::string expected;
    };
    const comparison_case cases[] = {
        {{three, five},
         report(info(three, "RAW16", 3), info(five, "RAW16", 5), true, {30, 32768, 32768, "2.14748e+08", " 14654.295"})},
        {{three, three}, report(info(three, "RAW16", 3), info(three, "RAW16", 3), false, {30, 30, 0, "0", "     0.000"})},
        {{wav, three}, report(info(wav, "WAV", 3), info(three, "RAW16", 3), false, {30, 30, 0, "0", "     0.000"})},
        {{extremes1, extremes2},
         report(info(extremes1, "RAW16", 1), info(extremes2, "RAW16", 1), false,
                {32767, 32768, 65535, "4.29484e+09", " 65535.000"})},
        {{empty, empty}, report(info(empty, "RAW16", 0), info(empty, "RAW16", 0), false, {0, 0, 0, "nan", "       nan"})},
        {{"-8", empty, three},
         report(info(empty, "RAW8", 0), info(three, "RAW16", 3), true, {0, 30, 30, "466.667", "    21.602"})},
        {{wav8, wav},
         report(info(wav8, "WAV", 3), info(wav, "WAV", 3), false, {256, 30, 286, "52690.7", "   229.544"})},
    };
    for (const comparison_case& c : cases) {
        process_result r = audiff(c.args);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(cli, unsupported_wav_stops_detection)
{
    // 40-bit samples: a WAV file that no reader of any build takes.
    std::string tag2 = dir.write("pcm40.wav", wav_bytes(bytes(10, 1), {.bits_per_sample = 40}));
    // Without a type word a file that is not recognised can end up as raw samples. A RIFF/WAVE
    // file must not: its header would be compared as sound, so the run fails just as it does under
    // -wav.
    process_result r = audiff({tag2, tag2});
    std::string line = "Error: Unsupported WAV format: '" + tag2 + "'\n";
    EXPECT_EQ(r.err, line + cannot_open);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.status, 1);

    r = audiff({"-wav", tag2, tag2});
    EXPECT_EQ(r.err, line + cannot_open);
    EXPECT_EQ(r.status, 1);
}

TEST_F(cli, a_directory_fails_like_a_failed_open)
{
    std::string a = dir.write("a.raw", pcm16({1}));
    for (const char* option : {"", "-8", "-16", "-wav", "-acm"}) {
        std::vector<std::string> args = {dir.dir(), a};
        // The empty string stands for detection and is not passed on, since it would reach the
        // tool as an argument of its own.
        if (*option)
            args.insert(args.begin(), option);
        process_result r = audiff(args);
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.err, "Error: Is a directory: '" + dir.dir() + "'\n" + cannot_open) << option;
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(cli, a_stream_of_unknown_size_is_refused_without_hanging)
{
    std::string a = dir.write("a.raw", pcm16({1}));
    run_options piped;
    // This is more than a Linux pipe holds by default (64 KiB), so the input cannot all be handed
    // over unless somebody reads it. The run must end even though the tool refuses the stream.
    piped.input = std::string(100000, 'x');
#if defined(_WIN32)
    // The skip returns from the test body, so the rest is still compiled on Windows but not run.
    GTEST_SKIP() << "Windows has no file name for standard input";
#endif
    // Under detection it is tried as ACM, then refused as -16 refuses it.
    for (const char* option : {"", "-8", "-16", "-wav"}) {
        // The -acm option is not in the list because the ACM reader needs no size: it takes a
        // stream and judges it by its content.
        std::vector<std::string> args = {"/dev/stdin", a};
        if (*option)
            args.insert(args.begin(), option);
        process_result r = audiff(args, piped);
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.err, "Error: Cannot tell the size of the file: '/dev/stdin'\n" + cannot_open) << option;
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(cli, the_null_device_is_an_empty_file)
{
    // The same device is opened once by detection, which settles on RAW16, and once as RAW8. With
    // no samples on either side the mean is 0 / 0, printed as "nan".
    process_result r = audiff({null_device, "-8", null_device});
    EXPECT_EQ(r.out, report(info(null_device, "RAW16", 0), info(null_device, "RAW8", 0), false,
                            {0, 0, 0, "nan", "       nan"}));
    EXPECT_EQ(r.status, 0);
}

TEST_F(cli, a_write_error_on_standard_output_fails_the_run)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no device that is always full (/dev/full)";
#endif
    std::string a = dir.write("a.raw", pcm16({1}));
    run_options full;
    // Writes to /dev/full fail with ENOSPC, the error whose text appears in the messages below.
    full.stdout_path = "/dev/full";
    process_result r = audiff({a, a}, full);
    EXPECT_EQ(r.err, "Error: No space left on device: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
    // The write error takes precedence over the rejected command line: the status is 1, not the 2
    // that the same arguments give when the usage can be written. Both messages appear, in the
    // order in which the errors arise.
    r = audiff({}, full);
    EXPECT_EQ(r.err, "Error: Two file names are needed\nError: No space left on device: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
}

// A standard stream closed at the start stays closed for the run: a closed standard output
// fails it with its message (status 1, never a silent 0), a closed standard error or input
// changes nothing else.
TEST_F(cli, closed_standard_streams)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a Windows program cannot be started with a standard descriptor closed";
#endif
    std::string a = dir.write("a.raw", pcm16({1, -3}));
    const std::string whole = report(info(a, "RAW16", 2), info(a, "RAW16", 2), false, {3, 3, 0, "0", "     0.000"});
    struct closed_case {
        std::vector<int> closed;
        std::string out, err;
        int status;
    };
    // POSIX gives a newly opened file the lowest free descriptor, so with 0 and 1 closed the input
    // files could land there and be taken for the standard streams. The bad descriptor error shows
    // that standard output is still closed. With 1 and 2 both closed there is nowhere to print it,
    // and the status alone reports the failure.
    const closed_case cases[] = {
        {{1}, "", "Error: Bad file descriptor: 'standard output'\n", 1},
        {{1, 2}, "", "", 1},
        {{0, 1}, "", "Error: Bad file descriptor: 'standard output'\n", 1},
        {{2}, whole, "", 0},
        {{0}, whole, "", 0},
    };
    for (const closed_case& c : cases) {
        run_options options;
        options.closed = c.closed;
        process_result r = audiff({a, a}, options);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.closed);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.closed);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.closed);
    }
}

TEST_F(cli, a_sparse_raw_file_above_4_gib_is_measured_whole)
{
    std::string path = dir.path("sparse.raw");
    // The cast makes the shift a 64-bit one, as 9 << 29 = 4831838208 overflows an int. Half of
    // that, 2415919104 samples, is also above the signed 32-bit maximum, so a size or count cut to
    // 32 bits would show in the info lines. The file is a hole that reads as zeros.
    write_sparse_file(path, {}, int64_t(9) << 29, {}); // 4.5 GiB
    process_result r = audiff({"-16", path, "-16", path});
    EXPECT_EQ(r.out, report(info(path, "RAW16", 2415919104LL), info(path, "RAW16", 2415919104LL), false,
                            {0, 0, 0, "0", "     0.000"}));
    EXPECT_EQ(r.status, 0);
}

// Names in any script reach the readers and the report whole, on Windows through the wide
// command line and file functions.
TEST_F(cli, file_names_outside_ascii)
{
    std::string raw = dir.write("\u00fc.raw", pcm16({10, -20, 30}));                      // ü
    // The second name also holds a blank, which must not split the argument. Its last sample is
    // off by one, so the mean square error is 1 / 3 and its root 0.577.
    std::string wav = dir.write("\u97f3\u58f0 \u0436.wav", wav_bytes(pcm16({10, -20, 31}))); // 音声 ж
    process_result r = audiff({raw, wav});
    EXPECT_EQ(r.out, report(info(raw, "RAW16", 3), info(wav, "WAV", 3), false, {30, 31, 1, "0.333333", "     0.577"}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The name must also come through whole in an error message, not just in the report.
    r = audiff({dir.path("\u00fc-missing.raw"), raw});
    EXPECT_EQ(r.err, "Error: No such file or directory: '" + dir.path("\u00fc-missing.raw") + "'\n" + cannot_open);
    EXPECT_EQ(r.status, 1);
}

} // namespace

// With both streams captured together, as logs and CI capture them, the lines come in the order
// in which the run makes them: the banner first, a warning where the reading meets it.
TEST_F(cli, lines_keep_their_order_when_both_streams_are_captured_together)
{
    std::string missing = dir.path("missing.wav");
    std::string a = dir.write("a.raw", pcm16({1, 2}));
    // The data chunk claims 6 bytes but holds 4, so the info line gives 3 samples while two can be
    // read. The missing third counts as zero on both sides, which leaves the error at 0.
    std::string cut = dir.write("cut.wav", wav_bytes(pcm16({1, 2}), {.data_size = 6}));
    struct order_case {
        std::vector<std::string> args;
        std::string combined;
        int status;
    };
    // C libraries normally buffer standard output fully when it goes to a pipe, but not standard
    // error. This order therefore needs pending output to be written out before each message. The
    // warning follows "Comparing..." because the missing data is noticed when the samples are
    // read, not when the header is.
    const order_case cases[] = {
        {{missing, a}, banner + "Error: No such file or directory: '" + missing + "'\n" + cannot_open, 1},
        {{cut, a},
         banner + info(cut, "WAV", 3) + info(a, "RAW16", 2) + "Comparing...\n" + cli_text::sizes_differ
             + "Warning: The file ends before its declared length: '" + cut + "'\n"
             + "Max. abs. value in the 1st file: 2\nMax. abs. value in the 2nd file: 2\nMax. error: 0\n"
               "Mean square error: 0\nRoot mean square error:      0.000\n",
         0},
    };
    for (const order_case& c : cases) {
#if defined(_WIN32)
        // cmd.exe joins them. It takes the command line as it stands, the words unquoted, as no
        // path here holds a blank, and the program's path with backslashes.
        std::string tool = AUDIFF_BINARY;
        // cmd.exe can take a forward slash in a command for the start of a switch.
        std::replace(tool.begin(), tool.end(), '/', '\\');
        std::vector<std::string> words = {"/c", tool};
        words.insert(words.end(), c.args.begin(), c.args.end());
        // As the last word of the command line this is read by cmd.exe as a redirection and does
        // not reach the tool as an argument.
        words.push_back("2>&1");
        process_result r = as_text(run_program("C:\\windows\\system32\\cmd.exe", words));
#else
        std::vector<std::string> words = {"-c", "\"$0\" \"$@\" 2>&1"};
        std::vector<std::string> tool = audiff_command();
        words.insert(words.end(), tool.begin(), tool.end());
        words.insert(words.end(), c.args.begin(), c.args.end());
        process_result r = run_program("/bin/sh", words);
#endif
        EXPECT_EQ(r.out, c.combined);
        // Both streams were joined inside the shell, so text left here would mean that a line had
        // escaped the redirection.
        EXPECT_EQ(r.err, "");
        // The shell ends with the status of the last command it ran, so this is still the tool's
        // own exit status.
        EXPECT_EQ(r.status, c.status);
    }
}

// End-to-end: the long options, standard input as a name, and the warnings of files whose
// channels or rates differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/audiff.h"
#include "tests/support/acm_stream.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

using cli_text::banner;
using cli_text::cannot_open;
using cli_text::usage;

// Runs the built tool on small made-up sound files and compares its output, messages and exit
// status with exact expected text. Each case writes its inputs into the fixture's folder, runs the
// tool there or as a child process, and builds the expected report from the same paths, because
// the information lines repeat names as given on the command line. GoogleTest makes a new fixture
// object for each test, so files and names are not shared between them. Tests with tables keep the
// inputs fixed and vary just the arguments or the way standard input is supplied.
class real_input : public ::testing::Test {
protected:
    temp_dir dir;
};

// The report of two files of equal samples whose largest magnitude is max.
std::string equal_report(const std::string& info1, const std::string& info2, long max)
{
    // Equal files have the same peak twice and errors of zero, so max is all that varies. It is a
    // magnitude: a sample of -32768 needs 32768 here, one more than int16_t can hold. The root is
    // padded to ten characters, as in " 14705.993" further down; a shorter string would not match
    // the report. The flag is true where the two lengths differ.
    return report(info1, info2, false, {max, max, 0, "0", "     0.000"});
}

// --help prints its text alone, --version its line, and either wins wherever it stands; an
// unknown option rejects the line.
TEST_F(real_input, long_options)
{
    // Compared with the output byte for byte, so any change to the tool's help has to be repeated
    // here, spaces included. The loop further down also holds each line of it to fewer than 80
    // characters.
    const std::string help_text =
        "Usage: audiff [OPTION]... [-TYPE] FILE1 [-TYPE] FILE2\n"
        "Compares two sound files: the largest absolute sample of each, the largest\n"
        "absolute difference at the same position, the mean square error and its root.\n"
        "\n"
        "A file is tried as WAV, then as ACM, and finally taken as raw 16-bit PCM,\n"
        "unless a type word right before its name gives its format (in any letter case):\n"
        "  -8                8-bit raw PCM, unsigned\n"
        "  -16               16-bit raw PCM, signed little-endian\n"
        "  -wav              WAV file\n"
        "  -acm              ACM file\n"
        "The file name - is standard input (a file named - is ./-).\n"
        "\n"
        "Options, anywhere on the line; a value follows '=' or is the next token:\n"
        "  --detail          where and how much the files differ, after the report\n"
        "  --json            the report as one JSON object, alone on standard output\n"
        "  --quiet           nothing on standard output; alone: exit status 3 when the\n"
        "                    files differ\n"
        "  --max-error=N     exit status 3 and a line on standard error when the max.\n"
        "                    error is above N (a decimal number)\n"
        "  --max-rmse=X      the same when the root mean square error is above X\n"
        "  --min-snr=DB      the same when the SNR is below DB dB\n"
        "  --channels=N      the channel count of both files (1 to 65535), in place of\n"
        "                    their headers'\n"
        "  --rate=HZ         the sample rate of both files, in place of their headers'\n"
        "  --offset=N        compare with the 2nd file N frames late (N < 0: the 1st)\n"
        "  --align[=S]       compare at the offset within S seconds (default 1, at most\n"
        "                    60) at which the files correlate best; not with --offset\n"
        "  --plot=FILE.svg   write an SVG picture of where the files differ;\n"
        "                    the name - (standard output) only with --quiet\n"
        "  --diff=FILE.wav   write file1 - file2 as a WAV file: 16-bit and clipped for\n"
        "                    two files of 8 or 16 bits, else 32-bit float; the name -\n"
        "                    (standard output) only with --quiet\n"
        "  --help            print this help and exit\n"
        "  --version         print the version and exit\n"
        "  --                end the options: no later token is a long option\n"
        "\n"
        "Exit status: 0 when the report was printed (within the limits, when given),\n"
        "1 when a file could not be opened or read or an output could not be written,\n"
        "2 for a wrong command line, 3 when a limit was broken (with --quiet alone: when\n"
        "the files differ).\n"
        "\n"
        "The manual page, 'man audiff' (audiff.txt beside audiff.exe on Windows), tells\n"
        "every figure, message and rule.\n";
    std::string a = dir.write("a.raw", pcm16({1}));
    // The first list names its type because the loop deduces the element type from it; the bare
    // braces after it could not supply one. The third list puts --help after an unknown option and
    // before --version, and the help is still what comes out.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {a, a, "--help"},
                                                 {"-x", "--bogus", "--help", "--version"}, {a, "--help", "--json"}}) {
        process_result r = run_audiff(args);
        EXPECT_EQ(r.out, help_text) << args.size();
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // It fits a terminal of 80 columns.
    for (std::size_t at = 0, end; (end = help_text.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LT(end - at, 80u) << help_text.substr(at, end - at);

    // Here --version stands before --help and wins, the reverse of the list above: of the two, the
    // one that comes first on the line decides. A value on --quiet, which the help lists without
    // one, does not prevent it either.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version", a, a}, {a, a, "--version"},
                                                 {"--quiet=1", "--version", "--help"}}) {
        process_result r = run_audiff(args);
#if defined(AUDIFF_SNDFILE_VERSION)
        // Adjacent string literals are joined by the compiler, so both macros must expand to
        // quoted strings, not to bare numbers.
        EXPECT_EQ(r.out, "audiff " AUDIFF_RELEASE "\nFormats through libsndfile " AUDIFF_SNDFILE_VERSION "\n");
#else
        EXPECT_EQ(r.out, "audiff " AUDIFF_RELEASE "\nBuilt without libsndfile: WAV, ACM and raw samples only\n");
#endif
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }

    // "--Help" shows that long options are matched by letter case, unlike type words (-ACM is
    // accepted below). "---" must not be taken for the "--" that ends the options.
    for (const char* unknown : {"--bogus", "--Help", "---"}) {
        // The places 0, 1 and 2 are before, between and after the two file names. The arguments
        // are built anew each time, so a line holds exactly one unknown option.
        for (std::size_t place = 0; place <= 2; ++place) {
            std::vector<std::string> args = {a, a};
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(place), unknown);
            process_result r = run_audiff(args);
            // The usage follows the banner with no information line, although both names are of a
            // readable file.
            EXPECT_EQ(r.out, banner + usage) << unknown;
            EXPECT_EQ(r.err, "Error: Unknown option: '" + std::string(unknown) + "'\n") << unknown;
            EXPECT_EQ(r.status, 2) << unknown;
        }
    }
    // A lone "--" is dropped.
    process_result r = run_audiff({"--", a, a});
    EXPECT_EQ(r.out, equal_report(info_line(a, "RAW16", 1), info_line(a, "RAW16", 1), 1));
    EXPECT_EQ(r.status, 0);
}

TEST_F(real_input, a_warning_when_channels_or_rates_differ)
{
    // The files built from these two samples differ in their headers alone, so a warning comes
    // from the declared channels or rate and not from the data. The peak is 4, from -4.
    const bytes samples = pcm16({3, -4});
    // Fields that are not named keep the defaults of the layout; the expected "1 and 2" relies on
    // the default channel count being 1.
    std::string mono = dir.write("mono.wav", wav_bytes(samples, {.sample_rate = 22050}));
    std::string stereo = dir.write("stereo.wav", wav_bytes(samples, {.channels = 2, .sample_rate = 22050}));
    std::string fast = dir.write("fast.wav", wav_bytes(samples, {.sample_rate = 44100}));
    std::string fast_stereo = dir.write("fast_stereo.wav", wav_bytes(samples, {.channels = 2, .sample_rate = 44100}));
    std::string none = dir.write("none.wav", wav_bytes(samples, {.channels = 0, .sample_rate = 0}));
    std::string raw = dir.write("raw.raw", samples);
    acm_stream silence(0, 1, 2, 2, 8000); // two blocks of one 0: two samples, stereo, 8000 Hz
    silence.add({0});
    silence.add({0});
    std::string acm = dir.write("silence.acm", silence.writer.data());
    // The numbers stand in the order of the files on the command line, which is why the swapped
    // pair needs a text of its own. When both warnings apply, channels come before rates.
    const std::string channels12 = "Warning: The files have different numbers of channels: 1 and 2\n";
    const std::string rates = "Warning: The files have different sample rates: 22050 and 44100\n";
    struct warning_case {
        std::vector<std::string> args;
        std::string err;
    };
    const warning_case cases[] = {
        {{mono, stereo}, channels12},
        {{stereo, mono}, "Warning: The files have different numbers of channels: 2 and 1\n"},
        {{mono, fast}, rates},
        {{mono, fast_stereo}, channels12 + rates},
        {{mono, mono}, ""},
        {{mono, raw}, ""},          // a raw file declares nothing
        {{raw, "-wav", stereo}, ""},
        {{none, stereo}, ""},       // a count and a rate of 0 give none
        {{stereo, acm}, "Warning: The files have different sample rates: 22050 and 8000\n"},
        {{mono, "-acm", acm}, channels12 + "Warning: The files have different sample rates: 22050 and 8000\n"},
    };
    for (const warning_case& c : cases) {
        process_result r = run_audiff(c.args);
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args.back();
        // A warning leaves the exit status at 0, even where both are printed.
        EXPECT_EQ(r.status, 0) << c.args.back();
    }
    // Standard output is as it was; under one stream for both the warnings come between the
    // information lines and "Comparing...".
    process_result r = run_audiff({mono, fast_stereo});
    // The information line counts samples over all channels: the stereo file holds one frame and
    // is still listed with 2.
    EXPECT_EQ(r.out, equal_report(info_line(mono, "WAV", 2), info_line(fast_stereo, "WAV", 2), 4));
    // The tool runs inside this process so that one stream can serve as both its output and its
    // error stream; the file then keeps the exact order in which the two were written.
    std::FILE* both = temporary_file_of({});
    ASSERT_TRUE(both);
    std::vector<const char*> argv = {"audiff", mono.c_str(), fast_stereo.c_str()};
    EXPECT_EQ(run(static_cast<int>(argv.size()), argv.data(), both, both), 0);
    // The text has to be taken before the stream is closed, since the temporary file is reached
    // through it.
    std::string combined = text_of(both); // a file in binary mode: LF on every system
    std::fclose(both);
    EXPECT_EQ(combined, banner + info_line(mono, "WAV", 2) + info_line(fast_stereo, "WAV", 2) + channels12 + rates
                            + "Comparing...\nMax. abs. value in the 1st file: 4\nMax. abs. value in the 2nd file: 4\n"
                              "Max. error: 0\nMean square error: 0\nRoot mean square error:      0.000\n");
}

// Feeds the bytes through options.input and gives "-" as either the first or the second file, so
// that detection and the type words are tried on standard input as they are on named files.
TEST_F(real_input, standard_input_through_a_pipe)
{
    const std::vector<int16_t> values = {100, -200, 300, -32768, 5};
    const bytes samples = pcm16(values);
    std::string raw = dir.write("ref.raw", samples);
    const bytes wav = wav_bytes(samples);
    acm_stream stream(2, 2, 8);
    stream.add({10, -3, 4, 7, -2, 5, 0, 1}); // decodes to 2, 6, 5, 12, 2, 7, 10, -8
    const bytes acm = stream.writer.data();
    std::string acm_ref = dir.write("acm_ref.raw", pcm16({2, 6, 5, 12, 2, 7, 10, -8}));
    const std::string wav_info = info_line("-", "WAV", 5);
    // The same two bytes as the input of "raw under -8", so the pair must come out equal. The peak
    // of 32768 shows the scaling of unsigned 8-bit samples: 0 becomes (0 - 128) * 256 = -32768,
    // and 255 becomes 127 * 256 = 32512.
    std::string w8 = dir.write("w8.wav", wav_bytes({0, 255}, {.bits_per_sample = 8}));
    struct pipe_case {
        const char* name;
        bytes input;
        std::vector<std::string> args;
        std::string out;
    };
    // Positions past the end of the shorter file count as differences from 0, and the mean is
    // taken over the longer length. In the empty case the squares of 100, -200, 300, -32768 and 5
    // add up to 1073881849; divided by 5 that is 214776369.8, printed as 2.14776e+08, with the
    // root 14655.251. In the case after -16, 44 header bytes and 10 sample bytes make 54 bytes,
    // hence 27 samples.
    const pipe_case cases[] = {
        {"WAV, detected", wav, {"-", raw}, equal_report(wav_info, info_line(raw, "RAW16", 5), 32768)},
        {"WAV, second", wav, {raw, "-"}, equal_report(info_line(raw, "RAW16", 5), wav_info, 32768)},
        {"WAV under -wav", wav, {"-wav", "-", raw}, equal_report(wav_info, info_line(raw, "RAW16", 5), 32768)},
        // The 44-byte header as 22 words, then the samples: figures from numpy.
        {"WAV after -16 is raw", wav, {raw, "-16", "-"},
         report(info_line(raw, "RAW16", 5), info_line("-", "RAW16", 27), true,
                {32768, 32768, 32768, "2.16266e+08", " 14705.993"})},
        {"ACM, detected", acm, {"-", acm_ref}, equal_report(info_line("-", "ACM", 8), info_line(acm_ref, "RAW16", 8), 12)},
        {"ACM under -acm", acm, {acm_ref, "-ACM", "-"},
         equal_report(info_line(acm_ref, "RAW16", 8), info_line("-", "ACM", 8), 12)},
        {"raw, detected", samples, {"-", raw}, equal_report(info_line("-", "RAW16", 5), info_line(raw, "RAW16", 5), 32768)},
        {"raw under -8", {0, 255}, {"-8", "-", "-wav", w8},
         equal_report(info_line("-", "RAW8", 2), info_line(w8, "WAV", 2), 32768)},
        {"empty", {}, {"-", raw}, report(info_line("-", "RAW16", 0), info_line(raw, "RAW16", 5), true,
                                         {0, 32768, 32768, "2.14776e+08", " 14655.251"})},
    };
    for (const pipe_case& c : cases) {
        run_options options;
        // Copied by iterators, so that the zero bytes in headers and samples do not cut the input
        // short as they would in a C string.
        options.input.assign(c.input.begin(), c.input.end());
        process_result r = run_audiff(c.args, options);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// The second "-" is refused whether the types are detected or given by type words. The banner
// stands alone on standard output: not even the first file gets its information line.
TEST_F(real_input, standard_input_once_only_and_a_file_named_minus)
{
    std::string raw = dir.write("ref.raw", pcm16({1}));
    run_options options;
    // If "./-" were taken for standard input, these two bytes would be read as the raw sample
    // 0x6261 = 25185 instead of 1, and the report below would not match.
    options.input = "ab";
    process_result r = run_audiff({"-", "-"}, options);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "Error: Standard input can be read only once\n" + cannot_open);
    EXPECT_EQ(r.status, 1);
    r = run_audiff({"-16", "-", "-wav", "-"}, options);
    EXPECT_EQ(r.err, "Error: Standard input can be read only once\n" + cannot_open);

    // A file named - is ./-; standard input is not read then.
    dir.write("-", pcm16({1}));
    run_options in_dir = options;
    // Both names are relative, so the tool has to start in the folder that holds them.
    in_dir.directory = dir.dir();
    r = run_audiff({"./-", "ref.raw"}, in_dir);
    EXPECT_EQ(r.out, equal_report(info_line("./-", "RAW16", 1), info_line("ref.raw", "RAW16", 1), 1));
    EXPECT_EQ(r.status, 0);
}

#if !defined(_WIN32)
// Standard input that is a file is read in place, through a new descriptor for each reader that
// detection tries: each of them starts at the beginning, not where the one before stopped.
TEST_F(real_input, standard_input_from_a_file_is_read_whole_by_every_reader)
{
    // These 28 bytes are more than the 12 that the WAV attempt reads and the 14 of an ACM header.
    // A reader that went on where an earlier one stopped would therefore find fewer than 14
    // samples, and the information line would show it.
    const bytes samples = pcm16({100, -200, 300, -32768, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23});
    std::string raw = dir.write("ref.raw", samples);
    std::string wav = dir.write("ref.wav", wav_bytes(samples));
    acm_stream stream(2, 2, 8);
    stream.add({10, -3, 4, 7, -2, 5, 0, 1}); // decodes to 2, 6, 5, 12, 2, 7, 10, -8
    std::string acm = dir.write("ref.acm", stream.writer.data());
    std::string acm_ref = dir.write("acm_ref.raw", pcm16({2, 6, 5, 12, 2, 7, 10, -8}));
    struct file_case {
        const char* name;
        std::string input;
        std::vector<std::string> args;
        std::string out;
    };
    const file_case cases[] = {
        {"raw, first", raw, {"-", raw}, equal_report(info_line("-", "RAW16", 14), info_line(raw, "RAW16", 14), 32768)},
        {"raw, second", raw, {raw, "-"}, equal_report(info_line(raw, "RAW16", 14), info_line("-", "RAW16", 14), 32768)},
        {"WAV", wav, {raw, "-"}, equal_report(info_line(raw, "RAW16", 14), info_line("-", "WAV", 14), 32768)},
        {"ACM", acm, {"-", acm_ref}, equal_report(info_line("-", "ACM", 8), info_line(acm_ref, "RAW16", 8), 12)},
    };
    for (const file_case& c : cases) {
        run_options options;
        // The tool gets the file itself as standard input here, not a pipe filled from
        // options.input as in the test above.
        options.stdin_path = c.input;
        process_result r = run_audiff(c.args, options);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// "-" comes first on purpose: with descriptor 0 free, POSIX gives that number to the next file
// opened, so a file opened earlier could take the place of standard input.
TEST_F(real_input, a_closed_standard_input)
{
    std::string raw = dir.write("ref.raw", pcm16({1}));
    run_options options;
    options.closed = {0};
    process_result r = run_audiff({"-", raw}, options);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "Error: Bad file descriptor: 'standard input'\n" + cannot_open);
    EXPECT_EQ(r.status, 1);
}

// Points TMPDIR at an empty folder of its own, so that whatever the tool leaves behind shows up in
// the listing. It checks a successful run, a run that fails after the input was supplied, and a
// folder that does not exist.
TEST_F(real_input, the_copy_lies_in_the_temporary_folder_and_goes)
{
    std::string raw = dir.write("ref.raw", pcm16({7, 8}));
    std::string folder = dir.path("tmp");
    std::filesystem::create_directory(folder);
    run_options options;
    const bytes wav = wav_bytes(pcm16({7, 8}));
    options.input.assign(wav.begin(), wav.end());
    // env sets the variable for the tool alone and leaves this process as it was. The assignment
    // must stay at index 1, because the last part of the test replaces it there.
    std::vector<std::string> words = {"/usr/bin/env", "TMPDIR=" + folder};
    // The command can be several words, when the tool runs under a checker or an emulator; all of
    // them go after the assignment.
    std::vector<std::string> tool = audiff_command();
    words.insert(words.end(), tool.begin(), tool.end());
    process_result r = as_text(run_command(words, {"-", raw}, options));
    EXPECT_EQ(r.out, equal_report(info_line("-", "WAV", 2), info_line(raw, "RAW16", 2), 8));
    // Checked after the tool has exited, so an empty listing means that the run removed its own
    // copy.
    EXPECT_EQ(listing(folder), std::vector<std::string>{});
    // A file that the first reader refuses: the copy goes too.
    r = as_text(run_command(words, {"-acm", "-", raw}, options));
    // The input is still the WAV file from above, which -acm makes the ACM reader refuse. Without
    // this status the empty listing below could come from a run that succeeded.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(listing(folder), std::vector<std::string>{});

    // This folder is never created, so the copy cannot be made. The tool reports the failure under
    // the name 'standard input', not under the folder's path, and stops before any information
    // line.
    words[1] = "TMPDIR=" + dir.path("missing");
    r = as_text(run_command(words, {"-", raw}, options));
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(r.err, "Error: No such file or directory: 'standard input'\n" + cannot_open);
    EXPECT_EQ(r.status, 1);
}
#endif

} // namespace

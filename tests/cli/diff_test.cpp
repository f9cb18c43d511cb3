// End-to-end: --diff=FILE.wav, the difference a - b read back by Python's wave module and set
// against the samples, position by position; the saturated positions that --detail and --json
// count; where the file may go and where not, and what stays after a comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/temporary_prefixes.h"
#include "tests/support/acm_stream.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

using cli_text::banner;

using cli_text::usage;
const std::string standard_output_taken = "The difference can go to standard output only with --quiet";

// What Python's wave module reads from a WAV file.
struct read_back {
    int channels = 0;
    int rate = 0;
    int width = 0;
    long frames = 0;
    std::vector<int16_t> samples; // every sample of the whole frames
    std::string error;            // Python's complaint, when it had one
};

bool python_missing()
{
#if defined(_WIN32)
    return true; // the host's python3 is no program that a Windows program can start
#else
    return run_program("/bin/sh", {"-c", "command -v python3"}).status != 0;
#endif
}

read_back read_with_python(const std::string& path)
{
    const std::string script = "import array, sys, wave\n"
                               "w = wave.open(sys.argv[1], 'rb')\n"
                               "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())\n"
                               "a = array.array('h', w.readframes(w.getnframes()))\n"
                               "if sys.byteorder == 'big': a.byteswap()\n"
                               "print(' '.join(map(str, a)))\n";
    process_result python = run_program("/usr/bin/env", {"python3", "-c", script, path});
    read_back r;
    if (python.status != 0) {
        r.error = python.err;
        return r;
    }
    std::istringstream in(python.out);
    in >> r.channels >> r.rate >> r.width >> r.frames;
    for (int value; in >> value;)
        r.samples.push_back(static_cast<int16_t>(value));
    return r;
}

// a - b of the zero-padded signals, clamped to 16 bits.
std::vector<int16_t> saturated_difference(std::vector<int16_t> a, std::vector<int16_t> b)
{
    std::size_t n = std::max(a.size(), b.size());
    a.resize(n);
    b.resize(n);
    std::vector<int16_t> d(n);
    for (std::size_t i = 0; i < n; ++i)
        d[i] = static_cast<int16_t>(std::clamp(int32_t{a[i]} - int32_t{b[i]}, -32768, 32767));
    return d;
}

// The bytes of the 16-bit PCM WAV file of the samples.
bytes wav_of(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate)
{
    bytes file = wav_header(wav_layout{.channels = channels, .sample_rate = rate}, 2 * samples.size());
    bytes data = pcm16(samples);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

std::vector<int16_t> noise(std::size_t count, uint64_t seed)
{
    splitmix64 rng(seed);
    std::vector<int16_t> samples(count);
    for (int16_t& s : samples)
        s = static_cast<int16_t>(rng.between(-32768, 32767));
    return samples;
}

// The lines of the detailed report from "Differing positions:" on.
std::string detail_lines(const std::string& out)
{
    std::size_t at = out.find("Differing positions:");
    return at == std::string::npos ? "no detailed report in: " + out : out.substr(at);
}

class diff_file : public ::testing::Test {
protected:
    temp_dir dir;
};

TEST_F(diff_file, holds_a_minus_b_at_every_compared_position)
{
    if (python_missing())
        GTEST_SKIP() << "no python3 to read the WAV file back";
    const std::vector<int16_t> stereo_a = {0, 100, 32767, -32768, 5, 6};
    const std::vector<int16_t> stereo_b = {0, -28, -32768, 32767, 5, 6, 7, -8};
    const std::vector<int16_t> long_a = noise(3 * 4096 + 1001, 1); // over several passes
    const std::vector<int16_t> long_b = noise(4096 + 7, 2);
    wav_layout stereo{.channels = 2, .sample_rate = 44100};
    struct diff_case {
        const char* name;
        std::vector<std::string> options;
        bytes first, second;
        std::vector<int16_t> a, b; // the samples that the files hold
        int channels, rate;        // of the file written
    };
    const diff_case cases[] = {
        {"stereo, the first shorter: -b behind its end", {}, wav_bytes(pcm16(stereo_a), stereo),
         wav_bytes(pcm16(stereo_b), stereo), stereo_a, stereo_b, 2, 44100},
        {"mono, the first longer by passes: a behind the second's end", {}, wav_bytes(pcm16(long_a)), pcm16(long_b),
         long_a, long_b, 1, 8000},
        {"the second longer by passes", {}, wav_bytes(pcm16(long_b), stereo), pcm16(long_a), long_b, long_a, 2, 44100},
        {"a raw first file: 1 channel at 44100 Hz", {}, pcm16(stereo_b), wav_bytes(pcm16(stereo_a), stereo), stereo_b,
         stereo_a, 1, 44100},
        {"--channels and --rate", {"--channels=2", "--rate=22050"}, pcm16(stereo_a), pcm16(stereo_b), stereo_a, stereo_b,
         2, 22050},
        {"equal files", {"--detail"}, pcm16(long_a), pcm16(long_a), long_a, long_a, 1, 44100},
        {"two empty files", {}, bytes{}, bytes{}, {}, {}, 1, 44100},
    };
    const std::string out = dir.path("diff.wav");
    for (const diff_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string a = dir.write("a.bin", c.first);
        std::string b = dir.write("b.bin", c.second);
        std::vector<std::string> args = {"--diff=" + out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(a);
        args.push_back(b);
        process_result r = run_audiff(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::vector<int16_t> expected = saturated_difference(c.a, c.b);
        read_back w = read_with_python(out);
        ASSERT_EQ(w.error, "");
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.width, 2);
        // Whole frames only: a partial last frame is not read as one.
        std::size_t frames = expected.size() / static_cast<std::size_t>(c.channels);
        ASSERT_EQ(w.frames, static_cast<long>(frames));
        EXPECT_EQ(w.samples, std::vector<int16_t>(expected.begin(), expected.begin() + static_cast<long>(frames * c.channels)));
        EXPECT_EQ(read_file(out), wav_of(expected, static_cast<uint16_t>(c.channels), static_cast<uint32_t>(c.rate)));
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"a.bin", "b.bin", "diff.wav"}));
    }
}

// Two files that end before their declared length in the same pass: the rest counts as zeros, so
// the difference still holds every position that its header declares.
TEST_F(diff_file, files_that_end_early_still_give_every_declared_position)
{
    const std::vector<int16_t> a = noise(5000, 3);
    const std::vector<int16_t> b = noise(5000, 4);
    constexpr int64_t declared = 10000;
    std::string first = dir.write("a.wav", wav_bytes(pcm16(a), {.data_size = 2 * declared}));
    std::string second = dir.write("b.wav", wav_bytes(pcm16(b), {.data_size = 2 * declared}));
    const std::string out = dir.path("diff.wav");
    process_result r = run_audiff({"--diff=" + out, first, second});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Warning: The file ends before its declared length: '" + first + "'\n"
                     "Warning: The file ends before its declared length: '" + second + "'\n");
    std::vector<int16_t> padded_a = a;
    padded_a.resize(declared);
    EXPECT_EQ(read_file(out), wav_of(saturated_difference(padded_a, b), 1, 8000));
}

// 32767 - -32768 is held at 32767, -32768 - 32767 at -32768, and both are counted: by --detail
// after the PSNR line and as diff_clipped in --json, null there without --diff.
TEST_F(diff_file, saturated_positions_are_held_at_the_ends_and_counted)
{
    std::string a = dir.write("a.raw", pcm16({32767, -32768, 100, 0, -32768, 32767}));
    std::string b = dir.write("b.raw", pcm16({-32768, 32767, 100, 1, 0, -1}));
    const std::vector<int16_t> expected = {32767, -32768, 0, -1, -32768, 32767};
    std::string out = dir.path("diff.wav");
    process_result r = run_audiff({"--detail", "--diff=" + out, a, b});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(out), wav_of(expected, 1, 44100));
    std::string lines = detail_lines(r.out);
    // RMSE √((32767² + 32768² + 1 + 32768² + 32768²) / 6) = 42302.790, PSNR 20·log10(32767/RMSE).
    EXPECT_NE(lines.find("\nPSNR:                -2.219 dB\nClipped differences: 3\n"), std::string::npos) << lines;
    EXPECT_EQ(detail_lines(run_audiff({"--detail", a, b}).out).find("Clipped"), std::string::npos);
    if (python_missing())
        return;
    const std::string check = "import json, sys\n"
                              "print(json.load(open(sys.argv[1]))['diff_clipped'])\n";
    for (bool with_diff : {true, false}) {
        std::vector<std::string> args = {"--json", a, b};
        if (with_diff)
            args.insert(args.begin(), "--diff=" + out);
        process_result json = run_audiff(args);
        EXPECT_EQ(json.status, 0);
        std::string report = dir.write("report.json", bytes(json.out.begin(), json.out.end()));
        EXPECT_EQ(run_program("/usr/bin/env", {"python3", "-c", check, report}).out, with_diff ? "3\n" : "None\n");
    }
}

// A difference of several of the background writer's buffers (2 MiB each), made straight in them
// as the passes go: every sample read back from the file is the saturated a - b, computed here,
// from the first to the last, through the hand-overs between the buffers and the threads. The
// files are stereo noise with saturating pairs at both ends here and there, the second shorter,
// so that the difference ends with a alone.
TEST_F(diff_file, a_long_difference_is_right_at_every_position)
{
    const std::size_t count = 7 * 1024 * 1024 / 2 + 2 * 4321; // about 7 MiB of samples
    splitmix64 rng(29);
    std::vector<int16_t> a(count);
    std::vector<int16_t> b(count - 2 * 1234);
    for (std::size_t i = 0; i < count; ++i) {
        a[i] = static_cast<int16_t>(rng.between(-3000, 3000));
        if (i < b.size())
            b[i] = static_cast<int16_t>(a[i] + rng.between(-500, 500));
        if (i < b.size() && rng.between(0, 999) == 0) {
            // Past either end by a little: 32767 - -32768 and the like.
            bool top = rng.between(0, 1) == 0;
            a[i] = static_cast<int16_t>(top ? 32767 - rng.between(0, 300) : -32768 + rng.between(0, 300));
            b[i] = static_cast<int16_t>(top ? -32768 + rng.between(0, 300) : 32767 - rng.between(0, 300));
        }
    }
    const std::vector<int16_t> expected = saturated_difference(a, b);
    ASSERT_GT(expected.size() * 2, 3 * 2 * 1024 * 1024u);
    ASSERT_GT(std::count(expected.begin(), expected.end(), int16_t{32767}), 1000);
    ASSERT_GT(std::count(expected.begin(), expected.end(), int16_t{-32768}), 1000);
    std::string first = dir.write("a.wav", wav_of(a, 2, 44100));
    std::string second = dir.write("b.wav", wav_of(b, 2, 44100));
    std::string out = dir.path("diff.wav");
    process_result r = run_audiff({"--quiet", "--diff=" + out, first, second});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 3);
    bytes file = read_file(out);
    ASSERT_EQ(file.size(), 44 + 2 * expected.size());
    EXPECT_EQ(bytes(file.begin(), file.begin() + 44),
              wav_header(wav_layout{.channels = 2, .sample_rate = 44100}, 2 * expected.size()));
    std::size_t wrong = 0;
    std::size_t first_wrong = expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto sample = static_cast<int16_t>(static_cast<uint16_t>(file[44 + 2 * i] | file[45 + 2 * i] << 8));
        if (sample != expected[i]) {
            first_wrong = std::min(first_wrong, i);
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u) << "the first at sample " << first_wrong << " of " << expected.size();
}

// The file stays after every comparison, also one that ends with status 3, and takes the place
// of a file of its name.
TEST_F(diff_file, is_kept_after_a_comparison_beyond_tolerance)
{
    std::string a = dir.write("a.raw", pcm16({1, 2, 3}));
    std::string b = dir.write("b.raw", pcm16({1, 9, 3, 4}));
    const bytes expected = wav_of({0, -7, 0, -4}, 1, 44100);
    std::string out = dir.write("diff.wav", {'o', 'l', 'd'});
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--max-error=3"}, {"--quiet"}, {"--min-snr=90", "--json"}}) {
        SCOPED_TRACE(options[0]);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--diff=" + out, a, b});
        process_result r = run_audiff(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(read_file(out), expected);
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"a.raw", "b.raw", "diff.wav"}));
        write_file(out, {'o', 'l', 'd'});
    }
    EXPECT_EQ(run_audiff({"--max-error=7", "--diff=" + out, a, b}).status, 0);
    EXPECT_EQ(read_file(out), expected);
}

// An input is never replaced, under its own name or another: the run stops before the files are
// opened, and nothing changes.
TEST_F(diff_file, an_input_is_never_the_target)
{
    const bytes samples = pcm16({1, 2, 3});
    std::string a = dir.write("a.raw", samples);
    std::string b = dir.write("b.raw", samples);
    std::vector<std::string> targets = {a, b, dir.path("./b.raw")};
    std::filesystem::create_hard_link(b, dir.path("hard.raw"));
    targets.push_back(dir.path("hard.raw"));
#if !defined(_WIN32) // a symbolic link needs a privilege on Windows; Wine makes none
    std::filesystem::create_symlink("a.raw", dir.path("link.raw"));
    targets.push_back(dir.path("link.raw"));
#endif
    const std::vector<std::string> before = listing(dir.dir());
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        process_result r = run_audiff({"--diff=" + target, a, "-16", b});
        EXPECT_EQ(r.err, "Error: The output would overwrite the input: '" + target + "'\n");
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(a), samples);
        EXPECT_EQ(read_file(b), samples);
        EXPECT_EQ(listing(dir.dir()), before);
    }
#if !defined(_WIN32)
    // Standard input open on the target, as after < b.raw.
    auto with_input = [&](const std::string& input, const std::string& target) {
        std::vector<std::string> words = {"-c", "exec \"$@\" < \"$0\"", input};
        std::vector<std::string> tool = audiff_command();
        words.insert(words.end(), tool.begin(), tool.end());
        words.insert(words.end(), {"--diff=" + target, a, "-16", "-"});
        return run_program("/bin/sh", words);
    };
    process_result r = with_input(b, b);
    EXPECT_EQ(r.err, "Error: The output would overwrite the input: '" + b + "'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(b), samples);
    EXPECT_EQ(listing(dir.dir()), before);
    // Standard input on another file is no input of the target's.
    r = with_input(b, dir.path("new.wav"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.path("new.wav")), wav_of({0, 0, 0}, 1, 44100));
#endif
}

// A target that is no output is refused with the system's reason before the inputs are opened:
// here they are missing, and their error would come first otherwise.
TEST_F(diff_file, a_folder_is_refused_before_the_inputs_are_opened)
{
    std::string missing = dir.path("missing.raw");
    std::filesystem::create_directory(dir.path("folder"));
    const std::vector<std::string> before = listing(dir.dir());
    for (const std::string& target : {dir.path("folder"), dir.path("folder/"), dir.path("none/")}) {
        SCOPED_TRACE(target);
        process_result r = run_audiff({"--diff=" + target, missing, missing});
        std::string reason = target == dir.path("none/") ? "No such file or directory" : "Is a directory";
        EXPECT_EQ(r.err, "Error: " + reason + ": '" + target + "'\n");
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(listing(dir.dir()), before);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path("folder")));
    }
}

// The WAV file goes to standard output only when nothing else does, with --quiet; else the
// command line is rejected (status 2, the usage text), also for the names of standard output and
// for the file that standard output writes.
TEST_F(diff_file, standard_output_only_with_quiet)
{
    std::string a = dir.write("a.raw", pcm16({5, -5}));
    std::string b = dir.write("b.raw", pcm16({1, 1, 2}));
    const bytes expected = wav_of({4, -6, -2}, 1, 44100);
    std::vector<std::string> names = {"-"};
#if !defined(_WIN32)
    names.push_back("/dev/stdout");
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--json"}, {"--detail"}}) {
            std::vector<std::string> args = options;
            args.insert(args.end(), {"--diff=" + name, a, b});
            process_result r = run_audiff(args);
            EXPECT_EQ(r.err, "Error: " + standard_output_taken + ": '" + name + "'\n");
            EXPECT_EQ(r.out, (options.empty() || options[0] != "--json" ? banner : "") + usage);
            EXPECT_EQ(r.status, 2);
        }
        // Binary on standard output, read without any translation of line ends.
        process_result r = run_command(audiff_command(), {"--quiet", "--diff=" + name, a, b});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(bytes(r.out.begin(), r.out.end()), expected);
    }
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"a.raw", "b.raw"}));
    // Standard output sent to the target's file: the report would be lost under the WAV file.
    run_options to_target;
    to_target.stdout_path = dir.path("report.txt");
    process_result r = run_audiff({"--diff=" + to_target.stdout_path, a, b}, to_target);
    EXPECT_EQ(r.err, "Error: " + standard_output_taken + ": '" + to_target.stdout_path + "'\n");
    EXPECT_EQ(r.status, 2);
    bytes report = read_file(to_target.stdout_path);
    EXPECT_EQ(text_lines(std::string(report.begin(), report.end())), banner + usage);
}

// A channel count or rate of the first file that no WAV header holds is said, and the file gets
// 1 channel or 44100 Hz in its place.
TEST_F(diff_file, values_that_no_wav_header_holds_fall_back_with_a_warning)
{
    std::string a = dir.write("a.raw", pcm16({4, 4, 4, 4}));
    std::string b = dir.write("b.raw", pcm16({1, 2, 3, 4}));
    const std::string channels_warning =
        "Warning: The input's channel count cannot be written to a WAV file; 1 is written: '" + a + "'\n";
    const std::string rate_warning =
        "Warning: The input's sample rate cannot be written to a WAV file; 44100 is written: '" + a + "'\n";
    struct fallback_case {
        std::vector<std::string> options;
        std::string err;
        uint16_t channels;
        uint32_t rate;
    };
    const fallback_case cases[] = {
        {{"--channels=32767", "--rate=65537"}, "", 32767, 65537},
        {{"--channels=32768", "--rate=8000"}, channels_warning, 1, 8000},
        {{"--channels=2", "--rate=1073741823"}, "", 2, 1073741823},
        {{"--channels=2", "--rate=1073741824"}, rate_warning, 2, 44100},
        {{"--channels=65535", "--rate=4294967295"}, channels_warning + rate_warning, 1, 44100},
    };
    std::string out = dir.path("diff.wav");
    for (const fallback_case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--diff=" + out, a, b});
        process_result r = run_audiff(args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(out), wav_of({3, 2, 1, 0}, c.channels, c.rate));
    }
}

TEST_F(diff_file, an_empty_name_rejects_the_command_line)
{
    std::string a = dir.write("a.raw", pcm16({1}));
    struct empty_case {
        std::vector<std::string> args;
        std::string err;
    };
    // The name alone takes the next token as its value: then a second file name is missing.
    const empty_case cases[] = {
        {{"--diff=", a, a}, "Error: Invalid value of option: '--diff='\n"},
        {{"--diff", "", a, a}, "Error: Invalid value of option: '--diff '\n"},
        {{"--diff", a, a}, "Error: A second file name is needed\n"},
        {{a, a, "--diff"}, "Error: A value is needed: '--diff'\n"},
    };
    for (const empty_case& c : cases) {
        process_result r = run_audiff(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, banner + usage);
        EXPECT_EQ(r.status, 2);
    }
    process_result r = run_audiff({"--diffs=x.wav", a, a});
    EXPECT_EQ(r.err, "Error: Unknown option: '--diffs=x.wav'\n");
    EXPECT_EQ(r.status, 2);
}

// More compared positions than a WAV file holds (2147483629) are refused before the comparison
// reads a sample: an ACM header that declares 2^31 - 1 samples, as the first file or the second.
TEST_F(diff_file, a_difference_longer_than_a_wav_file_is_refused)
{
    acm_stream huge(3, 16, INT32_MAX);
    splitmix64 rng(3);
    huge.add_random(rng, 2);
    std::string acm = dir.write("huge.acm", huge.writer.data());
    std::string raw = dir.write("short.raw", pcm16({1, 2, 3}));
    std::string out = dir.write("old.wav", {'o', 'l', 'd'});
    const std::vector<std::string> before = listing(dir.dir());
    for (bool acm_first : {true, false}) {
        SCOPED_TRACE(acm_first ? "first" : "second");
        process_result r = run_audiff({"--diff=" + out, acm_first ? acm : raw, acm_first ? raw : acm});
        EXPECT_EQ(r.err, "Error: The difference holds more samples than a WAV file can: '" + out + "'\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("Max. error"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(out), (bytes{'o', 'l', 'd'}));
        EXPECT_EQ(listing(dir.dir()), before);
    }
}

#if !defined(_WIN32)
// A write that fails (here at a file-size limit) stops the comparison with the system's reason
// and status 1, and leaves neither the file nor its temporary file; an old file stays.
TEST_F(diff_file, a_failed_write_leaves_nothing)
{
    // 6 MiB of difference against a limit of 3 MiB: the writer's second buffer fails.
    std::string a = dir.write("a.raw", many_samples(3 << 20));
    std::string b = dir.write("b.raw", pcm16({1}));
    std::string old = dir.write("old.wav", {'o', 'l', 'd'});
    const std::vector<std::string> before = listing(dir.dir());
    run_options limited;
    limited.file_size_limit = 3 << 20;
    for (const std::string& target : {dir.path("new.wav"), old}) {
        SCOPED_TRACE(target);
        process_result r = run_audiff({"--diff=" + target, a, b}, limited);
        EXPECT_EQ(r.err, "Error: File too large: '" + target + "'\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("Max. error"), std::string::npos) << r.out;
        EXPECT_EQ(listing(dir.dir()), before);
        EXPECT_EQ(read_file(old), (bytes{'o', 'l', 'd'}));
    }
}

// How many temporary files of audiff (the writer's and the copy of standard input) a folder
// holds: named after audiff, not after audiff-decode.
int temporaries_in(const std::string& folder)
{
    int count = 0;
    for (const std::string& name : listing(folder))
        count += name.rfind(audiff_temporary_prefix, 0) == 0 && name.rfind(decode_temporary_prefix, 0) != 0;
    return count;
}

// SIGINT, SIGTERM or SIGHUP in the middle of the comparison removes the temporary file of the
// difference, and the copy of standard input beside it when there is one, and the run ends as
// the signal ends it. The second file is an ACM stream through a FIFO that the test feeds and
// holds open, so that the tool waits in the middle of the comparison when the signal comes.
TEST_F(diff_file, a_signal_removes_the_temporary_files)
{
    // About 1 MiB of blocks, more than the tool reads ahead and a FIFO holds together, of a
    // stream that declares twice as many samples.
    acm_stream acm(3, 16, 2 * 4096 * 128, 1, 22050);
    splitmix64 rng(17);
    for (int b = 0; b < 4096; ++b) {
        std::vector<int32_t> values(128);
        for (int32_t& v : values)
            v = rng.between(-30000, 30000);
        acm.add(values);
    }
    const bytes stream = acm.writer.data();
    std::string fifo = dir.path("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string old = dir.write("old.wav", {'o', 'l', 'd'});
    std::string first = dir.write("first.raw", pcm16({1, 2, 3}));
    for (bool from_standard_input : {false, true}) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(testing::Message() << strsignal(signal_number) << (from_standard_input ? ", standard input" : ""));
            // Open for reading too, so that neither this open nor the tool's waits for the other.
            int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(writer, 0);
            // The copy of a standard input that is a pipe goes to TMPDIR, the test's folder.
            std::vector<std::string> words = {"TMPDIR=" + dir.dir()};
#ifdef AUDIFF_EMULATOR
            add_words(words, AUDIFF_EMULATOR);
#endif
            words.insert(words.end(), {AUDIFF_BINARY, "--diff=" + old, from_standard_input ? "-" : first, fifo});
            run_options fed;
            fed.timeout = std::chrono::seconds(20);
            if (from_standard_input)
                fed.input = std::string("\1\0\2\0\3\0", 6);
            int seen = 0;
            std::thread feeder;
            // The feeder waits apart, as the input of standard input is written only after this.
            fed.started = [&](long pid) {
                feeder = std::thread([&, pid] {
                    bool fed_all = feed_fifo(writer, stream.data(), stream.size(), std::chrono::seconds(10));
                    int expected = from_standard_input ? 2 : 1;
                    for (int wait = 0; fed_all && wait < 1000 && (seen = temporaries_in(dir.dir())) < expected; ++wait)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    kill(static_cast<pid_t>(pid), signal_number);
                });
            };
            process_result r = run_program("/usr/bin/env", words, fed);
            feeder.join();
            close(writer);
            EXPECT_EQ(seen, from_standard_input ? 2 : 1);
            EXPECT_EQ(r.status, 128 + signal_number) << r.err;
            EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"first.raw", "in.fifo", "old.wav"}));
            EXPECT_EQ(read_file(old), (bytes{'o', 'l', 'd'}));
        }
    }
}

// A report written to a pipe that nobody reads any more (as under | head) ends the run with
// SIGPIPE, which takes the temporary file of the difference with it.
TEST_F(diff_file, a_broken_pipe_removes_the_temporary_file)
{
    if (python_missing())
        GTEST_SKIP() << "no python3 to start the tool on a pipe without a reader";
    // Python's child starts with SIGPIPE at its default action, whatever the test ignores.
    const std::string script = "import os, subprocess, sys\n"
                               "r, w = os.pipe()\n"
                               "os.close(r)\n"
                               "print(subprocess.run(sys.argv[1:], stdout=w).returncode)\n";
    std::string a = dir.write("a.raw", pcm16({1, 2, 3}));
    std::string b = dir.write("b.raw", pcm16({3, 2, 1}));
    std::vector<std::string> words = {"python3", "-c", script};
    std::vector<std::string> tool = audiff_command();
    words.insert(words.end(), tool.begin(), tool.end());
    words.insert(words.end(), {"--diff=" + dir.path("diff.wav"), a, b});
    process_result r = run_program("/usr/bin/env", words);
    EXPECT_EQ(r.out, std::to_string(-SIGPIPE) + "\n") << r.err;
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"a.raw", "b.raw"}));
}
#endif

} // namespace

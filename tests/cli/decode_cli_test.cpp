// End-to-end: the built audiff-decode, its output read back by audiff and by an independent WAV
// reader, the channels and rate it writes, inputs that end early, and the RF64 form past 4 GiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "output/messages.h"
#include "sound/messages.h"
#include "tests/support/acm_stream.h"
#include "tests/support/cli.h"
#include "tests/support/decode_cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace decode_cli_support;

namespace {

using output_messages::input_channels;
using output_messages::input_rate;
using messages::ends_early;

class decode_cli : public ::testing::Test {
protected:
    temp_dir dir;
};

// Runs audiff-decode with the options, then the input and the output.
process_result decode_to(std::vector<std::string> options, const std::string& input, const std::string& output)
{
    options.push_back(input);
    options.push_back(output);
    return decode(options);
}

// For every bundled sample under every option that reads it, audiff finds the output equal to
// the input: the same length and the same report as the input against itself.
TEST_F(decode_cli, round_trip_of_every_sample_under_every_type)
{
    struct round_trip {
        const char* sample;
        const char* option; // empty for detection
        const char* type_name;
    };
    std::vector<round_trip> cases;
    for (const char* sample : {"tone16.wav", "tone8.wav", "tone.acm", "tone_noise.raw"}) {
        cases.push_back({sample, "", nullptr});
        cases.push_back({sample, "-8", "RAW8"});
        cases.push_back({sample, "-16", "RAW16"});
    }
    cases.push_back({"tone16.wav", "-wav", "WAV"});
    cases.push_back({"tone8.wav", "-WAV", "WAV"});
    cases.push_back({"tone.acm", "-acm", "ACM"});
    // Inputs of no sample and of an odd byte.
    dir.write("empty.raw", {});
    dir.write("odd.raw", {1, 2, 3});
    const std::string out = dir.path("out.wav");
    for (const round_trip& c : cases) {
        std::string input = samples_dir + c.sample;
        SCOPED_TRACE(std::string(c.sample) + " " + c.option);
        std::vector<std::string> args = {input, out};
        std::vector<std::string> self = {input, input};
        if (*c.option) {
            args.insert(args.begin(), c.option);
            self.insert(self.begin(), c.option);
            self.insert(self.begin() + 2, c.option);
        }
        process_result r = decode(args);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        process_result reference = run_audiff(self);
        ASSERT_EQ(reference.status, 0);
        // The reference's third line names the input a second time; the output is a WAV file
        // of the same length: "<path>\t<type>\t<length> samples".
        std::vector<std::string> lines = split_lines(reference.out);
        ASSERT_GE(lines.size(), 3u);
        lines[2] = out + "\tWAV" + lines[2].substr(lines[2].rfind('\t'));
        std::string expected;
        for (const std::string& line : lines)
            expected += line + "\n";
        std::vector<std::string> check = self;
        check.back() = out;
        if (*c.option)
            check.erase(check.end() - 2);
        process_result compared = run_audiff(check);
        EXPECT_EQ(compared.out, expected);
        EXPECT_NE(compared.out.find("Max. error: 0\n"), std::string::npos);
        EXPECT_EQ(compared.status, 0);
    }
    ASSERT_EQ(decode({dir.path("empty.raw"), out}).status, 0);
    EXPECT_EQ(read_file(out), expected_header(0, 1, 44100));
    ASSERT_EQ(decode({dir.path("odd.raw"), out}).status, 0);
    EXPECT_EQ(read_file(out), concat(expected_header(1, 1, 44100), {1, 2}));
}

// Python's wave module reads what was written: the channels, the rate, the sample width and the
// frames, also when the samples do not fill the last frame.
TEST_F(decode_cli, an_independent_reader_reads_the_output)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the host's python3 is no program that a Windows program can start";
#endif
    if (run_program("/bin/sh", {"-c", "command -v python3"}).status != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::string script = "import sys, wave\n"
                               "w = wave.open(sys.argv[1], 'rb')\n"
                               "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())\n"
                               "print(w.readframes(w.getnframes()).hex())\n";
    acm_stream acm(3, 8, 100, 2, 11025);
    splitmix64 rng(11);
    acm.add_random(rng, 2);
    std::vector<int16_t> stereo = {1, -1, 32767, -32768, 256, -257};
    struct reader_case {
        const char* name;
        std::vector<std::string> options;
        bytes content;
        int channels;
        uint32_t rate;
        std::vector<int16_t> samples;
    };
    const reader_case cases[] = {
        {"raw 16-bit, defaults", {"-16"}, pcm16(stereo), 1, 44100, stereo},
        {"raw 16-bit as stereo", {"--channels", "2", "--rate=22050"}, pcm16(stereo), 2, 22050, stereo},
        {"raw 8-bit", {"-8"}, {0, 128, 255}, 1, 44100, {-32768, 0, 32512}},
        {"WAV, 3 channels at 48000 Hz", {}, wav_bytes(pcm16(stereo), {.channels = 3, .sample_rate = 48000}), 3,
         48000, stereo},
        {"ACM, stereo at 11025 Hz", {"-acm"}, acm.writer.data(), 2, 11025, acm.expected(100)},
        {"5 samples in 2 channels", {"--channels", "2"}, pcm16({1, 2, 3, 4, 5}), 2, 44100, {1, 2, 3, 4, 5}},
        {"no samples", {"--rate", "8000"}, {}, 1, 8000, {}},
    };
    const std::string out = dir.path("out.wav");
    for (const reader_case& c : cases) {
        SCOPED_TRACE(c.name);
        process_result r = decode_to(c.options, dir.write("in.bin", c.content), out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        process_result python = run_program("/usr/bin/env", {"python3", "-c", script, out});
        ASSERT_EQ(python.status, 0) << python.err;
        // Whole frames only: a partial last frame is not read as one.
        std::size_t frames = c.samples.size() / static_cast<std::size_t>(c.channels);
        std::vector<int16_t> whole(c.samples.begin(), c.samples.begin() + static_cast<long>(frames * c.channels));
        std::string hex;
        for (unsigned char b : pcm16(whole)) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        EXPECT_EQ(python.out, std::to_string(c.channels) + " " + std::to_string(c.rate) + " 2 "
                                  + std::to_string(frames) + "\n" + hex + "\n");
        EXPECT_EQ(read_file(out), concat(expected_header(static_cast<uint32_t>(c.samples.size()),
                                                         static_cast<uint16_t>(c.channels), c.rate),
                                         pcm16(c.samples)));
    }
}

// The channels and the rate: the options, the header's values, and the defaults with a warning
// where the header's values cannot be written.
TEST_F(decode_cli, channels_and_rate_come_from_the_options_the_header_or_the_defaults)
{
    acm_stream acm_stereo(0, 1, 2, 2, 22050);
    acm_stream acm_blank(0, 1, 2, 0, 0);
    for (int block = 0; block < 2; ++block) {
        acm_stereo.add({0});
        acm_blank.add({0});
    }
    const bytes two = pcm16({5, -5});
    struct format_case {
        const char* name;
        std::vector<std::string> options;
        bytes content;
        uint16_t channels;
        uint32_t rate;
        std::vector<const char*> warnings;
    };
    const format_case cases[] = {
        {"raw: the defaults", {}, two, 1, 44100, {}},
        {"raw with both options", {"--channels=2", "--rate", "8000"}, two, 2, 8000, {}},
        {"WAV header", {}, wav_bytes(two, {.channels = 2, .sample_rate = 48000}), 2, 48000, {}},
        {"--rate over the WAV header", {"--rate", "44100"}, wav_bytes(two, {.channels = 2, .sample_rate = 48000}),
         2, 44100, {}},
        {"--channels over the WAV header", {"--channels", "1"}, wav_bytes(two, {.channels = 2}), 1, 8000, {}},
        {"WAV of 0 channels", {}, wav_bytes(two, {.channels = 0}), 1, 8000, {input_channels}},
        {"WAV of 40000 channels", {}, wav_bytes(two, {.channels = 40000}), 1, 8000, {input_channels}},
        {"WAV at 0 Hz", {}, wav_bytes(two, {.sample_rate = 0}), 1, 44100, {input_rate}},
        {"WAV whose byte rate overflows", {}, wav_bytes(two, {.channels = 2, .sample_rate = 0x80000000}), 2, 44100,
         {input_rate}},
        {"--channels over a header of 0 channels", {"--channels", "3"}, wav_bytes(two, {.channels = 0}), 3, 8000, {}},
        {"ACM header", {}, acm_stereo.writer.data(), 2, 22050, {}},
        {"ACM of 0 channels at 0 Hz", {"-acm"}, acm_blank.writer.data(), 1, 44100, {input_channels, input_rate}},
        {"the highest rate for 1 channel", {"--rate", "2147483647"}, two, 1, 2147483647, {}},
        {"the highest rate for 32767 channels", {"--channels", "32767", "--rate", "65538"}, two, 32767, 65538, {}},
    };
    const std::string out = dir.path("out.wav");
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = dir.write("in.bin", c.content);
        process_result r = decode_to(c.options, input, out);
        std::string warnings;
        for (const char* w : c.warnings)
            warnings += warning(w, input);
        EXPECT_EQ(r.err, warnings);
        ASSERT_EQ(r.status, 0);
        bytes written = read_file(out);
        ASSERT_GE(written.size(), 44u);
        EXPECT_EQ(bytes(written.begin(), written.begin() + 44), expected_header(2, c.channels, c.rate));
    }

    // A rate whose byte rate no header holds, from --rate: refused before anything is written.
    std::filesystem::remove(out);
    std::string input = dir.write("in.bin", two);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--rate", "2147483648"}, {"--channels", "32767", "--rate", "65539"}}) {
        process_result r = decode_to(options, input, out);
        EXPECT_EQ(r.err, "Error: No WAV header holds this sample rate with this channel count\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(listing(dir.dir()), std::vector<std::string>{"in.bin"});
    }
}

// An input that ends before its declared length gives its whole declared length, zeros behind
// the end, after the warning: on a file and on a pipe alike.
TEST_F(decode_cli, a_truncated_input_is_padded_with_zeros_to_its_declared_length)
{
    struct truncated_case {
        const char* name;
        const char* option;
        bytes content;
        std::vector<int16_t> samples;
        uint32_t rate = 8000;
    };
    std::vector<int16_t> first(100);
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<int16_t>(i * 331);
    std::vector<int16_t> padded = first;
    padded.resize(10000);
    // An ACM stream of 2 blocks whose header claims 5: the rest decodes from zero bits.
    acm_stream acm(3, 4, 5 * 32);
    splitmix64 rng(3);
    acm.add_random(rng, 2);
    const truncated_case cases[] = {
        {"16-bit WAV", "-wav", wav_bytes(pcm16({100, -200, 300}), {.data_size = 12}), {100, -200, 300, 0, 0, 0}},
        {"16-bit WAV cut in the first of many blocks", "-wav", wav_bytes(pcm16(first), {.data_size = 20000}), padded},
        {"16-bit WAV ending in half a sample", "-wav", wav_bytes({1, 2, 3}, {.data_size = 8}), {0x0201, 0, 0, 0}},
        {"8-bit WAV", "-wav", wav_bytes({0, 255}, {.bits_per_sample = 8, .data_size = 5}), {-32768, 32512, 0, 0, 0}},
        {"ACM", "-acm", acm.writer.data(), acm.expected(5 * 32), 22050},
    };
    for (const truncated_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = dir.write("cut.in", c.content);
        bytes expected = concat(expected_header(static_cast<uint32_t>(c.samples.size()), 1, c.rate), pcm16(c.samples));
        std::string out = dir.path("out.wav");
        process_result to_file = decode({input, out});
        EXPECT_EQ(to_file.err, warning(ends_early, input));
        EXPECT_EQ(to_file.status, 0);
        EXPECT_EQ(read_file(out), expected);
        process_result to_pipe = decode({c.option, input, "-"});
        EXPECT_EQ(to_pipe.err, warning(ends_early, input));
        EXPECT_EQ(to_pipe.status, 0);
        EXPECT_EQ(as_bytes(to_pipe.out), expected);
        // audiff measures the two as equal, lengths included.
        process_result compared = run_audiff({input, out});
        EXPECT_NE(compared.out.find("Max. error: 0\n"), std::string::npos);
        EXPECT_EQ(compared.out.find(cli_text::sizes_differ), std::string::npos);
    }
}

// A wide input is written as it always was, at 16 bits (integers by their top 16 bits, floats
// times 32768, rounded to nearest and clipped), after a warning that names it, to a file and to
// a pipe alike.
TEST_F(decode_cli, wide_inputs_are_written_at_16_bits_after_a_warning)
{
    struct wide_input {
        const char* name;
        bytes content;
        std::vector<int16_t> samples;
    };
    bytes data24;
    std::vector<int16_t> top24;
    for (int32_t v : {0x123456, -0x123456, 0x7fffff, -0x800000, 0xff}) {
        auto word = static_cast<uint32_t>(v);
        for (int shift : {0, 8, 16})
            data24.push_back(static_cast<unsigned char>(word >> shift));
        top24.push_back(static_cast<int16_t>(v >> 8));
    }
    bytes data_float;
    std::vector<int16_t> rounded;
    for (float f : {0.5f, -0.25f, 2.0f, -3.0f, 0.1f}) {
        put_le32(data_float, std::bit_cast<uint32_t>(f));
        rounded.push_back(static_cast<int16_t>(std::clamp(std::nearbyint(f * 32768.0), -32768.0, 32767.0)));
    }
    const wide_input cases[] = {
        {"24-bit", wav_bytes(data24, {.bits_per_sample = 24}), top24},
        {"float32", wav_bytes(data_float, {.format_tag = 3, .bits_per_sample = 32}), rounded},
    };
    for (const wide_input& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = dir.write("wide.wav", c.content);
        bytes expected = concat(expected_header(static_cast<uint32_t>(c.samples.size()), 1, 8000), pcm16(c.samples));
        std::string out = dir.path("out.wav");
        for (const std::string& output : {out, std::string("-")}) {
            process_result r = decode({input, output});
            EXPECT_EQ(r.err, warning(decode_messages::wide_samples, input));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(output == "-" ? as_bytes(r.out) : read_file(out), expected);
        }
    }
}

// An invalid fill code drops its block, and the reader goes on behind it: audiff's pass ends at
// the code, padded with zeros, and the next pass goes on with what follows. The output holds the
// declared length as audiff passes it against a file of that length: the first block, then the
// zeros of the pass; what the dropped block pushed behind the declared length is not written, so
// here alone audiff finds a difference.
TEST_F(decode_cli, an_invalid_fill_code_gives_the_passes_of_the_comparison)
{
    acm_stream_writer writer(2, 2);
    writer.header(24);
    writer.block(15, 1, {3000, -200, 45, 7, -2600, 310, -4, 0});
    writer.block(15, 1, {-1000, 20, 3, -60, 700, -5, 0, 9}, {1});
    writer.block(15, 1, {5, 5, 5, 5, 5, 5, 5, 5});
    std::string input = dir.write("bad.acm", writer.data());
    acm_stream first_block(2, 2, 8);
    first_block.add({3000, -200, 45, 7, -2600, 310, -4, 0});
    std::vector<int16_t> samples = first_block.expected(8);
    samples.resize(24, 0);
    std::string out = dir.path("out.wav");
    process_result r = decode({input, out});
    EXPECT_EQ(r.err, "Warning: Invalid fill code in the stream: '" + input + "'\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(out), concat(expected_header(24, 1, 22050), pcm16(samples)));
    // audiff sets the samples pushed behind against the output's end, and reports them.
    process_result compared = run_audiff({input, out});
    EXPECT_EQ(compared.out.find(cli_text::sizes_differ), std::string::npos);
    EXPECT_EQ(compared.out.find("Max. error: 0\n"), std::string::npos);
}

// A pipe holds no size: it is read once, as ACM, as audiff reads it, and -16 refuses it.
TEST_F(decode_cli, an_acm_stream_through_a_pipe)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no file name for standard input";
#endif
    acm_stream acm(2, 8, 3 * 32, 2, 16000);
    splitmix64 rng(9);
    acm.add_random(rng, 3);
    run_options piped;
    bytes stream = acm.writer.data();
    piped.input.assign(stream.begin(), stream.end());
    process_result r = decode({"/dev/stdin", "-"}, piped);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(as_bytes(r.out), concat(expected_header(3 * 32, 2, 16000), pcm16(acm.expected(3 * 32))));
    r = decode({"-16", "/dev/stdin", dir.path("out.wav")}, piped);
    EXPECT_EQ(r.err, "Error: Cannot tell the size of the file: '/dev/stdin'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

// Standard input that cannot seek is copied first, as audiff copies it: every format and the
// detection read it from a pipe, and the output is that of the same bytes in a file.
TEST_F(decode_cli, standard_input_through_a_pipe)
{
    const std::vector<int16_t> values = {100, -200, 300, -32768, 5, 32767};
    const bytes samples = pcm16(values);
    const bytes stereo_wav = wav_bytes(samples, {.channels = 2, .sample_rate = 8000});
    acm_stream stream(2, 2, 8);
    stream.add({10, -3, 4, 7, -2, 5, 0, 1}); // decodes to 2, 6, 5, 12, 2, 7, 10, -8
    struct pipe_case {
        const char* name;
        bytes input;
        std::vector<std::string> args;
        bytes expected;
    };
    const pipe_case cases[] = {
        {"WAV, detected", stereo_wav, {"-", "-"}, concat(expected_header(6, 2, 8000), samples)},
        {"WAV under -wav, with --rate", stereo_wav, {"--rate", "16000", "-wav", "-", "-"},
         concat(expected_header(6, 2, 16000), samples)},
        {"WAV after -16 is raw", stereo_wav, {"-16", "-", "-"}, concat(expected_header(28, 1, 44100), stereo_wav)},
        {"ACM, detected", stream.writer.data(), {"-", "-"},
         concat(expected_header(8, 1, 22050), pcm16({2, 6, 5, 12, 2, 7, 10, -8}))},
        {"raw under -8", {0, 128, 255}, {"-8", "-", "-"}, concat(expected_header(3, 1, 44100), pcm16({-32768, 0, 32512}))},
        {"empty", {}, {"-", "-"}, expected_header(0, 1, 44100)},
    };
    for (const pipe_case& c : cases) {
        run_options piped;
        piped.input.assign(c.input.begin(), c.input.end());
        process_result r = decode(c.args, piped);
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(as_bytes(r.out), c.expected) << c.name;
    }
    // Into a file, which audiff then finds equal to the input.
    run_options piped;
    piped.input.assign(stereo_wav.begin(), stereo_wav.end());
    std::string out = dir.path("out.wav");
    process_result r = decode({"-", out}, piped);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(out), concat(expected_header(6, 2, 8000), samples));
    std::string in = dir.write("in.wav", stereo_wav);
    process_result compared = run_audiff({in, out});
    EXPECT_NE(compared.out.find("Max. error: 0\n"), std::string::npos) << compared.out;
}

} // namespace

// Bytes of a file from offset on, at most count of them.
bytes read_range(const std::string& path, int64_t offset, std::size_t count)
{
    std::ifstream in(file_path(path), std::ios::binary);
    in.seekg(offset);
    bytes got(count);
    in.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(count));
    got.resize(static_cast<std::size_t>(in.gcount()));
    return got;
}

// Past the 4 GiB that the 32-bit sizes count, the output is RF64, its sizes in the ds64 chunk: a
// sparse raw input of 3 samples more than a WAV file holds ((2^32 - 1 - 36) / 2) is written whole
// and read back by audiff, and by libsndfile through sox where sox is installed. Standard output,
// a pipe, gets the same header.
TEST_F(decode_cli, an_output_past_4_gib_is_rf64)
{
    const int64_t samples = (int64_t{UINT32_MAX} - 36) / 2 + 3;
    const auto data_bytes = static_cast<uint64_t>(2 * samples);
    const bytes first = pcm16({1000, -1000, 7});
    const bytes last = pcm16({-32768, 32767});
    const std::string input = dir.path("zeros.raw");
    write_sparse_file(input, first, 2 * samples, last);
    const std::string out = dir.path("big.wav");
    process_result r = decode({"-16", input, "--channels=2", "--rate=48000", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const bytes header = rf64_header({.channels = 2, .sample_rate = 48000}, data_bytes);
    ASSERT_EQ(header.size(), 80u);
    EXPECT_EQ(std::filesystem::file_size(file_path(out)), 80 + data_bytes);
    EXPECT_EQ(read_range(out, 0, 80 + first.size()), concat(header, first));
    EXPECT_EQ(read_range(out, static_cast<int64_t>(80 + data_bytes - last.size()), 100), last);

    process_result compared = run_audiff({out, "-16", input});
    EXPECT_EQ(compared.out, report(info_line(out, "RF64", samples), info_line(input, "RAW16", samples), false,
                                   {32768, 32768, 0, "0", "     0.000"}));
    EXPECT_EQ(compared.err, "");
    EXPECT_EQ(compared.status, 0);

#if !defined(_WIN32)
    if (run_program("/bin/sh", {"-c", "command -v sox"}).status == 0) {
        // sox's own WAV reader takes no RF64; its pseudo-format through libsndfile does.
        process_result info = run_program("/bin/sh", {"-c", "sox -V3 -t sndfile \"$1\" -n trim 0 1s 2>&1", "sh", out});
        EXPECT_NE(info.out.find("Channels       : 2\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Sample Rate    : 48000\n"), std::string::npos) << info.out;
        // Its samples are frames.
        EXPECT_NE(info.out.find(" = " + std::to_string(samples / 2) + " samples "), std::string::npos) << info.out;
        process_result tail = run_program(
            "/bin/sh", {"-c", "sox -t sndfile \"$1\" -t raw - trim \"$2\"s", "sh", out, std::to_string(samples / 2 - 2)});
        EXPECT_EQ(as_bytes(tail.out), concat(bytes(4, 0), last)) << tail.err; // the last two frames
    }
    std::filesystem::remove(file_path(out));

    // The first bytes of standard output, through a pipe that closes behind them.
    std::vector<std::string> words = {"-c", "\"$@\" | head -c 86", "sh"};
    std::vector<std::string> tool = decode_command();
    words.insert(words.end(), tool.begin(), tool.end());
    for (const char* arg : {"-16", input.c_str(), "--channels=2", "--rate=48000", "-"})
        words.push_back(arg);
    process_result piped = run_program("/bin/sh", words);
    EXPECT_EQ(as_bytes(piped.out), concat(header, first));
#endif
}

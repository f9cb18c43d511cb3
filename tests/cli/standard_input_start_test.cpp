// End-to-end: standard input that is a file which an earlier program left part-way through, as
// in (dd bs=1000 skip=1 count=0; audiff - ref) < file. Both programs read it from where it stood:
// its length counts from there, under every reader, chosen by detection or by an option word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/acm_stream.h"
#include "tests/support/cli.h"
#include "tests/support/decode_cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

#if !defined(_WIN32)
namespace {

using namespace decode_cli_support;

constexpr std::size_t prefix_bytes = 1000;
constexpr std::size_t frames = 5000;

// Runs the program that words start through sh with standard input open on input, after dd has
// moved it forward by blocks of 1000 bytes, reading none.
process_result run_after_dd(const std::string& input, int blocks, std::vector<std::string> words,
                            const std::vector<std::string>& args)
{
    std::vector<std::string> shell = {
        "-c", "dd bs=1000 skip=" + std::to_string(blocks) + " count=0 2>/dev/null || exit 125; exec \"$0\" \"$@\""};
    shell.insert(shell.end(), words.begin(), words.end());
    shell.insert(shell.end(), args.begin(), args.end());
    run_options options;
    options.stdin_path = input;
    return run_program("/bin/sh", shell, options);
}

// 1000 bytes that no reader takes for a header, and that would be samples far from the others.
bytes with_prefix(const bytes& body)
{
    bytes out(prefix_bytes + body.size(), 0x7f);
    std::copy(body.begin(), body.end(), out.begin() + prefix_bytes);
    return out;
}

class standard_input_start : public ::testing::Test {
protected:
    temp_dir dir;
    // 5000 samples of 100, and a reference whose first 16 are 104: an error of 4, and a mean
    // square error of 16 * 16 / 5000 that a length of 5500 would make 0.0465455.
    std::vector<int16_t> samples = std::vector<int16_t>(frames, 100);
    bytes raw16 = pcm16(samples);
    std::string ref16 = dir.write("ref16.raw", [] {
        std::vector<int16_t> near(frames, 100);
        for (std::size_t i = 0; i < 16; ++i)
            near[i] = 104;
        return pcm16(near);
    }());
    // 5000 bytes of 129 (the sample 256), and a reference whose first 16 are 130 (512).
    bytes raw8 = bytes(frames, 129);
    std::string ref8 = dir.write("ref8.raw", [] {
        bytes near(frames, 129);
        for (std::size_t i = 0; i < 16; ++i)
            near[i] = 130;
        return near;
    }());
    std::string acm_ref = dir.write("acm_ref.raw", pcm16({2, 6, 5, 12, 2, 7, 10, -8}));
    bytes acm = [] {
        acm_stream stream(2, 2, 8);
        stream.add({10, -3, 4, 7, -2, 5, 0, 1}); // decodes to 2, 6, 5, 12, 2, 7, 10, -8
        return stream.writer.data();
    }();
};

TEST_F(standard_input_start, audiff_counts_the_length_from_where_standard_input_stands)
{
    const std::string in16 = dir.write("in16.raw", with_prefix(raw16));
    const std::string in_wav = dir.write("in.wav", with_prefix(wav_bytes(raw16)));
    const std::string in8 = dir.write("in8.raw", with_prefix(raw8));
    const std::string in_acm = dir.write("in.acm", with_prefix(acm));
    const figures near16 = {100, 104, 4, "0.0512", "     0.226"};
    const figures near8 = {256, 512, 256, "209.715", "    14.482"};
    const figures same_acm = {12, 12, 0, "0", "     0.000"};
    struct start_case {
        const char* name;
        std::string input;
        int blocks; // of 1000 bytes that dd skips
        std::vector<std::string> args;
        std::string out;
    };
    const start_case cases[] = {
        {"-16", in16, 1, {"-16", "-", "-16", ref16},
         report(info_line("-", "RAW16", 5000), info_line(ref16, "RAW16", 5000), false, near16)},
        {"-16, second", in16, 1, {"-16", ref16, "-16", "-"},
         report(info_line(ref16, "RAW16", 5000), info_line("-", "RAW16", 5000), false, {104, 100, 4, "0.0512", "     0.226"})},
        {"raw by detection", in16, 1, {"-", ref16},
         report(info_line("-", "RAW16", 5000), info_line(ref16, "RAW16", 5000), false, near16)},
        {"-wav", in_wav, 1, {"-wav", "-", ref16},
         report(info_line("-", "WAV", 5000), info_line(ref16, "RAW16", 5000), false, near16)},
        {"WAV by detection", in_wav, 1, {"-", ref16},
         report(info_line("-", "WAV", 5000), info_line(ref16, "RAW16", 5000), false, near16)},
        {"-8", in8, 1, {"-8", "-", "-8", ref8},
         report(info_line("-", "RAW8", 5000), info_line(ref8, "RAW8", 5000), false, near8)},
        {"-acm", in_acm, 1, {"-acm", "-", acm_ref},
         report(info_line("-", "ACM", 8), info_line(acm_ref, "RAW16", 8), false, same_acm)},
        {"ACM by detection", in_acm, 1, {"-", acm_ref},
         report(info_line("-", "ACM", 8), info_line(acm_ref, "RAW16", 8), false, same_acm)},
        // At the end, or past it: nothing is left.
        {"at the end", in16, 11, {"-16", "-", "-16", ref16},
         report(info_line("-", "RAW16", 0), info_line(ref16, "RAW16", 5000), true,
                {0, 104, 104, "10002.6", "   100.013"})},
        {"past the end", in16, 20, {"-16", "-", "-16", ref16},
         report(info_line("-", "RAW16", 0), info_line(ref16, "RAW16", 5000), true,
                {0, 104, 104, "10002.6", "   100.013"})},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        process_result r = as_text(run_after_dd(c.input, c.blocks, audiff_command(), c.args));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(standard_input_start, audiff_decode_writes_what_follows_where_standard_input_stands)
{
    const std::string in16 = dir.write("in16.raw", with_prefix(raw16));
    const std::string in_wav = dir.write("in.wav", with_prefix(wav_bytes(raw16)));
    const std::string in_acm = dir.write("in.acm", with_prefix(acm));
    const bytes acm_samples = pcm16({2, 6, 5, 12, 2, 7, 10, -8});
    struct start_case {
        const char* name;
        std::string input;
        int blocks;
        std::vector<std::string> options; // before "-"
        bytes written;
    };
    const start_case cases[] = {
        {"-16", in16, 1, {"-16"}, concat(expected_header(frames, 1, 44100), raw16)},
        {"raw by detection", in16, 1, {}, concat(expected_header(frames, 1, 44100), raw16)},
        {"-wav", in_wav, 1, {"-wav"}, concat(expected_header(frames, 1, 8000), raw16)},
        {"WAV by detection", in_wav, 1, {}, concat(expected_header(frames, 1, 8000), raw16)},
        {"-acm", in_acm, 1, {"-acm"}, concat(expected_header(8, 1, 22050), acm_samples)},
        {"ACM by detection", in_acm, 1, {}, concat(expected_header(8, 1, 22050), acm_samples)},
        {"past the end", in16, 20, {"-16"}, expected_header(0, 1, 44100)},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.path("out.wav");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-", out});
        process_result r = with_text_lines(run_after_dd(c.input, c.blocks, decode_command(), args));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(out), c.written);
    }
}

} // namespace
#endif

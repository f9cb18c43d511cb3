// audiff-decode in process: read errors made through the files in memory, an output
// whose folder disappears before the rename, and the header at the limits of its fields.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/decoder.h"
#include "output/wav_output.h"
#include "tests/support/memory_source.h"
#include "tests/support/acm_stream.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/in_process.h"
#include "tests/support/memory_stream.h"

namespace {

run_output run_tool(const std::vector<std::string>& args)
{
    return run_in_process(run_decode, "audiff-decode", args);
}

} // namespace

// A read error half-way fails the run with the reader's diagnostic; a file output is abandoned
// with its temporary file, and an old file under the name stays as it was.
TEST(decode_run, a_read_error_fails_and_leaves_no_file)
{
    bytes raw = many_samples(200000);
    struct failing_case {
        const char* name;
        const char* option;
        bytes content;
        int64_t error_at;
    };
    const failing_case cases[] = {
        {"raw 16-bit, past the first output buffer", "-16", raw, 300000},
        {"raw 8-bit, at once", "-8", raw, 1},
        {"WAV", "-wav", wav_bytes(raw), 60000},
        {"ACM", "-acm", acm_stream_bytes(), 300},
    };
    temp_dir dir;
    const bytes old = {'o', 'l', 'd'};
    std::string target = dir.write("old.wav", old);
    for (const failing_case& c : cases) {
        for (const char* output : {"new.wav", "old.wav", "-"}) {
            SCOPED_TRACE(std::string(c.name) + " to " + output);
            const memory_file file = memory_file_of("b.in", c.content, c.error_at);
            memory_files_guard seam(file);
            run_output r = run_tool({c.option, "b.in", *output == '-' ? std::string("-") : dir.path(output)});
            EXPECT_EQ(r.err, "Error: Input/output error: 'b.in'\n");
            EXPECT_EQ(r.status, exit_failed);
            EXPECT_EQ(listing(dir.dir()), std::vector<std::string>{"old.wav"});
            EXPECT_EQ(read_file(target), old);
            // Standard output keeps the whole buffers written before the error, the header first;
            // the one being filled is dropped.
            if (*output == '-') {
                EXPECT_EQ(r.out.size() % wav_output::buffer_size, 0u);
                EXPECT_EQ(r.out.empty(), c.error_at < static_cast<int64_t>(wav_output::buffer_size));
                EXPECT_EQ(r.out.substr(0, r.out.empty() ? 0 : 4), r.out.empty() ? "" : "RIFF");
            } else {
                EXPECT_EQ(r.out, "");
            }
        }
    }
}

// The same inputs without the error: the whole output, named as asked.
TEST(decode_run, the_same_inputs_decode_whole_without_the_error)
{
    bytes raw = many_samples(200000);
    const memory_file file = memory_file_of("b.in", raw);
    memory_files_guard seam(file);
    run_output r = run_tool({"-16", "b.in", "-"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, exit_success);
    ASSERT_EQ(r.out.size(), 44 + raw.size());
    EXPECT_EQ(bytes(r.out.begin() + 44, r.out.end()), raw);
}

// The target's folder is removed with the temporary file in it before the output is finished:
// the rename fails, and that is a failure with the target's name.
TEST(decode_run, a_folder_removed_before_the_rename_fails_the_output)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows removes no folder that holds an open file";
#endif
    temp_dir dir;
    std::string folder = dir.path("sub");
    std::filesystem::create_directory(folder);
    std::string target = folder + "/out.wav";
    diagnostics_capture capture;
    {
        wav_output output;
        ASSERT_EQ(output.open(target.c_str(), stdout), 1);
        EXPECT_EQ(listing(folder).size(), 1u); // the temporary file, under another name
        EXPECT_EQ(listing(folder)[0].find("out.wav"), std::string::npos);
        const unsigned char header[wav_header_size] = {};
        ASSERT_EQ(output.write_bytes(header, sizeof header), 1);
        std::filesystem::remove_all(folder);
        EXPECT_EQ(output.finish(), 0);
    }
    EXPECT_EQ(capture.take(), "Error: No such file or directory: '" + target + "'\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

// An output abandoned without finish removes its temporary file.
TEST(decode_run, an_unfinished_output_leaves_nothing)
{
    temp_dir dir;
    std::string target = dir.path("out.wav");
    {
        wav_output output;
        ASSERT_EQ(output.open(target.c_str(), stdout), 1);
        const int16_t samples[3] = {1, 2, 3};
        ASSERT_EQ(output.write_samples(samples, 3), 1);
        EXPECT_EQ(listing(dir.dir()).size(), 1u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

// Samples written in pieces that straddle the buffer's end come out whole and in order.
TEST(decode_run, samples_cross_the_output_buffer_intact)
{
    temp_dir dir;
    std::string target = dir.path("out.raw");
    std::vector<int16_t> samples(wav_output::buffer_size + 12345);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7919);
    {
        wav_output output;
        ASSERT_EQ(output.open(target.c_str(), stdout), 1);
        const unsigned char odd[1] = {0xab};
        ASSERT_EQ(output.write_bytes(odd, 1), 1); // every later sample straddles or lands off an even offset
        for (std::size_t at = 0; at < samples.size();) {
            int n = static_cast<int>(std::min<std::size_t>(4093, samples.size() - at));
            ASSERT_EQ(output.write_samples(samples.data() + at, n), 1);
            at += static_cast<std::size_t>(n);
        }
        ASSERT_EQ(output.finish(), 1);
    }
    bytes expected = {0xab};
    bytes words = pcm16(samples);
    expected.insert(expected.end(), words.begin(), words.end());
    EXPECT_EQ(read_file(target), expected);
}

TEST(decode_run, header_fields_at_their_limits)
{
    static_assert(max_wav_samples == 2147483629);
    static_assert(max_wav_channels == 32767);
    struct header_case {
        int64_t samples;
        int channels;
        uint32_t rate;
        uint32_t riff_size, byte_rate, block_align, data_size;
    };
    const header_case cases[] = {
        {0, 1, 44100, 36, 88200, 2, 0},
        {5, 2, 8000, 46, 32000, 4, 10},
        {max_wav_samples, 1, 2147483647, 0xfffffffe, 0xfffffffe, 2, 0xffffffda},
        {max_wav_samples, max_wav_channels, 65538, 0xfffffffe, 65538u * 65534u, 65534, 0xffffffda},
    };
    for (const header_case& c : cases) {
        unsigned char h[wav_header_size];
        make_wav_header(h, c.samples, c.channels, c.rate);
        auto le32 = [&](int at) {
            return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
        };
        auto le16 = [&](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8; };
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "RIFF");
        EXPECT_EQ(le32(4), c.riff_size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 8), "WAVEfmt ");
        EXPECT_EQ(le32(16), 16u);
        EXPECT_EQ(le16(20), 1u);
        EXPECT_EQ(le16(22), static_cast<uint32_t>(c.channels));
        EXPECT_EQ(le32(24), c.rate);
        EXPECT_EQ(le32(28), c.byte_rate);
        EXPECT_EQ(le16(32), c.block_align);
        EXPECT_EQ(le16(34), 16u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 36), 4), "data");
        EXPECT_EQ(le32(40), c.data_size);
    }
    // The rules that keep every field true.
    EXPECT_TRUE(wav_can_hold_channels(1));
    EXPECT_TRUE(wav_can_hold_channels(max_wav_channels));
    EXPECT_FALSE(wav_can_hold_channels(0));
    EXPECT_FALSE(wav_can_hold_channels(max_wav_channels + 1));
    EXPECT_TRUE(wav_can_hold_rate(1, 1));
    EXPECT_TRUE(wav_can_hold_rate(2147483647, 1));
    EXPECT_FALSE(wav_can_hold_rate(2147483648, 1));
    EXPECT_FALSE(wav_can_hold_rate(0, 1));
    EXPECT_TRUE(wav_can_hold_rate(65538, max_wav_channels));
    EXPECT_FALSE(wav_can_hold_rate(65539, max_wav_channels));
}

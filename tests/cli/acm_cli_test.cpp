// End-to-end: ACM files against WAV and raw files, and ACM headers that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/acm_stream.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

using cli_text::banner;
using cli_text::cannot_open;
using cli_text::sizes_differ;

process_result audiff(const std::vector<std::string>& args, const run_options& options = {})
{
    return run_audiff(args, options);
}

std::string info(const std::string& path, const char* type, long long length)
{
    return info_line(path, type, length);
}

// The report of two files whose samples agree at every position.
std::string agreeing_report(const std::string& info1, const std::string& info2, bool differ, int max_abs)
{
    std::string m = std::to_string(max_abs);
    return banner + info1 + info2 + "Comparing...\n" + (differ ? sizes_differ : "")
        + "Max. abs. value in the 1st file: " + m + "\nMax. abs. value in the 2nd file: " + m
        + "\nMax. error: 0\nMean square error: 0\nRoot mean square error:      0.000\n";
}

int max_abs(const std::vector<int16_t>& samples)
{
    int m = 0;
    for (int16_t s : samples)
        m = std::max(m, std::abs(static_cast<int>(s)));
    return m;
}

class acm_cli : public ::testing::Test {
protected:
    temp_dir dir;
    splitmix64 rng{20261222};
};

// Each stream is set against a WAV or raw file that holds the samples it must deliver.
TEST_F(acm_cli, decodes_to_the_samples_of_the_reference)
{
    struct stream_case {
        const char* name;
        int levels, subblocks;
        int32_t count;
        int blocks_written;
        bool as_wav;
    };
    const stream_case cases[] = {
        {"count a multiple of the block size", 3, 5, 200, 5, true},
        {"count not a multiple of the block size", 3, 5, 190, 5, false},
        {"odd subblocks, deep levels", 9, 3, 3000, 2, true},
        {"one value per block, no filter", 0, 1, 17, 17, false},
        {"stream ends early: zero blocks follow", 4, 4, 300, 2, false},
    };
    for (const stream_case& c : cases) {
        acm_stream stream(c.levels, c.subblocks, c.count);
        stream.add_random(rng, c.blocks_written);
        std::vector<int16_t> expected = stream.expected(c.count);
        std::string acm = dir.write("case.acm", stream.writer.data());
        // At the stream's rate: no warning of different rates.
        std::string reference = c.as_wav ? dir.write("case.wav", wav_bytes(pcm16(expected), {.sample_rate = 22050}))
                                         : dir.write("case.raw", pcm16(expected));
        process_result r = audiff({acm, reference});
        EXPECT_EQ(r.out, agreeing_report(info(acm, "ACM", c.count), info(reference, c.as_wav ? "WAV" : "RAW16", c.count),
                                         false, max_abs(expected)))
            << c.name;
        const bool ends_early = c.count > c.blocks_written * (c.subblocks << c.levels);
        EXPECT_EQ(r.err, ends_early ? "Warning: The file ends before its declared length: '" + acm + "'\n" : "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST_F(acm_cli, figures_against_a_noisy_reference)
{
    acm_stream stream(2, 2, 8);
    stream.add({10, -3, 4, 7, -2, 5, 0, 1});
    std::string acm = dir.write("a.acm", stream.writer.data());
    // The stream decodes to 2, 6, 5, 12, 2, 7, 10, -8.
    std::string raw = dir.write("b.raw", pcm16({2, 6, 5, 12, 2, 7, 10, -5, 9}));
    process_result r = audiff({"-ACM", acm, "-16", raw});
    EXPECT_EQ(r.out, banner + info(acm, "ACM", 8) + info(raw, "RAW16", 9) + "Comparing...\n" + sizes_differ
                         + "Max. abs. value in the 1st file: 12\nMax. abs. value in the 2nd file: 12\nMax. error: 9\n"
                           "Mean square error: 10\nRoot mean square error:      3.162\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(acm_cli, an_invalid_fill_code_shifts_the_rest_by_a_pass)
{
    // Blocks of exactly one pass: the failed refill delivers nothing in its pass, the next pass
    // unpacks the block behind the invalid code, and the last block comes from zero bits.
    acm_stream stream(6, 64, 3 * 4096);
    stream.add_random(rng, 1);
    std::vector<int> codes(5, acm_auto_code);
    codes.push_back(25);
    stream.writer.block(15, 1, std::vector<int>(4096, 1), codes);
    stream.add_random(rng, 1);
    std::vector<int16_t> decoded = stream.expected(3 * 4096);
    std::vector<int16_t> reference(decoded.begin(), decoded.begin() + 4096);
    reference.resize(2 * 4096, 0);
    reference.insert(reference.end(), decoded.begin() + 4096, decoded.end());
    std::string acm = dir.write("a.acm", stream.writer.data());
    std::string raw = dir.write("b.raw", pcm16(reference));
    process_result r = audiff({acm, raw});
    EXPECT_EQ(r.out, agreeing_report(info(acm, "ACM", 3 * 4096), info(raw, "RAW16", 4 * 4096), true, max_abs(reference)));
    EXPECT_EQ(r.err, "Warning: Invalid fill code in the stream: '" + acm + "'\nWarning: The file ends before its declared length: '"
                         + acm + "'\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(acm_cli, channels_and_rate_change_nothing_and_count_0_is_empty)
{
    acm_stream mono(3, 2, 40, 1, 8000);
    acm_stream stereo(3, 2, 40, 2, 44100);
    mono.add_random(rng, 3);
    for (const auto& b : mono.blocks)
        stereo.add(b);
    std::string a = dir.write("mono.acm", mono.writer.data());
    std::string b = dir.write("stereo.acm", stereo.writer.data());
    process_result r = audiff({a, b});
    EXPECT_EQ(r.out, agreeing_report(info(a, "ACM", 40), info(b, "ACM", 40), false, max_abs(mono.expected(40))));
    EXPECT_EQ(r.err, "Warning: The files have different numbers of channels: 1 and 2\n"
                     "Warning: The files have different sample rates: 8000 and 44100\n");
    EXPECT_EQ(r.status, 0);

    acm_stream empty(3, 2, 0);
    std::string e = dir.write("empty.acm", empty.writer.data());
    r = audiff({e, "-acm", e});
    EXPECT_EQ(r.out, banner + info(e, "ACM", 0) + info(e, "ACM", 0)
                         + "Comparing...\nMax. abs. value in the 1st file: 0\nMax. abs. value in the 2nd file: 0\n"
                           "Max. error: 0\nMean square error: nan\nRoot mean square error:        nan\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(acm_cli, refused_headers)
{
    auto header = [](int32_t count, int levels, int subblocks) {
        acm_stream_writer writer(levels, subblocks);
        writer.header(count);
        return writer.data();
    };
    std::string other = dir.write("other.raw", pcm16({1}));
    struct refused_case {
        const char* name;
        bytes content;
        const char* message;
    };
    bytes thirteen = header(1, 2, 2);
    thirteen.pop_back();
    const refused_case cases[] = {
        {"negative count", header(-1, 2, 2), "Unsupported ACM format"},
        {"no rows and a count of 1", header(1, 3, 0), "Unsupported ACM format"},
        {"13 bytes", thirteen, "Not an ACM file"},
        {"wrong signature", bytes(14, 0), "Not an ACM file"},
    };
    for (const refused_case& c : cases) {
        std::string path = dir.write("bad.acm", c.content);
        process_result r = audiff({"-acm", path, other});
        EXPECT_EQ(r.out, banner) << c.name;
        EXPECT_EQ(r.err, "Error: " + std::string(c.message) + ": '" + path + "'\n" + cannot_open) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        // Detection goes on and takes the file as raw 16-bit, with a warning for its name.
        r = audiff({path, other});
        EXPECT_EQ(r.err, "Warning: The name says ACM, but the file is read as raw samples: '" + path + "'\n") << c.name;
        std::string raw_info = info(path, "RAW16", static_cast<long long>(c.content.size() / 2));
        EXPECT_EQ(r.out.substr(banner.size(), raw_info.size()), raw_info) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// Neither under the sanitizers, whose shadow memory does not fit under the limit, nor under an
// emulator (a cross build): qemu-user ignores a test's limit on the address space, and would not
// start under one so low itself; nor under Wine, which ignores a job's memory limit.
#if !defined(AUDIFF_SANITIZED) && !defined(AUDIFF_EMULATOR) && !defined(_WIN32)
TEST_F(acm_cli, a_block_too_large_for_memory_fails_the_open_and_detection)
{
    // 4095 rows of 32768 values: a block buffer of 512 MiB, above the limit set for the tool.
    acm_stream_writer writer(15, 4095);
    writer.header(1);
    std::string path = dir.write("huge.acm", writer.data());
    std::string other = dir.write("other.raw", pcm16({1}));
    run_options limited;
    limited.address_space_limit = 256L << 20;
    // The header is valid: the file is an ACM file that does not fit, under -acm and under
    // detection alike, and never measured as raw bytes.
    const std::string no_memory = "Error: Cannot allocate memory: '" + path + "'\n" + cannot_open;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-acm", path, other},
                                                 std::vector<std::string>{path, other},
                                                 std::vector<std::string>{other, path}}) {
        SCOPED_TRACE(args[0]);
        process_result r = audiff(args, limited);
        EXPECT_EQ(r.out, banner);
        EXPECT_EQ(r.err, no_memory);
        EXPECT_EQ(r.status, 1);
    }
}
#endif

} // namespace

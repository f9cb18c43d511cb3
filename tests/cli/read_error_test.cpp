// A read error while the files are compared is a failure, not an end: the whole program, run on
// files whose reads fail part-way through the files in memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/audiff.h"
#include "tests/support/memory_source.h"
#include "tests/support/acm_stream.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/in_process.h"
#include "tests/support/memory_stream.h"

namespace {

run_output run_tool(const std::vector<std::string>& args)
{
    return run_in_process(run, "audiff", args);
}

struct failing_case {
    const char* name;
    const char* option; // empty for detection
    const char* type_name;
    bytes content;
    int64_t length;    // samples
    int64_t error_at;  // offset of the failing read
};

} // namespace

TEST(read_error, stops_the_comparison_without_a_report)
{
    bytes raw = many_samples(50000);
    const failing_case cases[] = {
        {"raw 16-bit", "-16", "RAW16", raw, 50000, 30000},
        {"raw 8-bit", "-8", "RAW8", raw, 100000, 1},
        {"WAV, under detection", "", "WAV", wav_bytes(raw), 50000, 60000},
        {"WAV, before its first sample", "-wav", "WAV", wav_bytes(raw), 50000, 44},
        {"ACM", "-acm", "ACM", acm_stream_bytes(), 20000, 300},
    };
    bytes reference = many_samples(100);
    for (const failing_case& c : cases) {
        for (bool failing_first : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (failing_first ? ", first" : ", second"));
            const memory_file files[2] = {memory_file_of("b.raw", c.content, c.error_at),
                                          memory_file_of("reference.raw", reference)};
            memory_files_guard seam(files);
            std::vector<std::string> failing = {"b.raw"};
            if (*c.option)
                failing.insert(failing.begin(), c.option);
            std::vector<std::string> args = {"-16", "reference.raw"};
            args.insert(failing_first ? args.begin() : args.end(), failing.begin(), failing.end());
            run_output r = run_tool(args);

            std::string failing_info = info_line("b.raw", c.type_name, c.length);
            std::string reference_info = info_line("reference.raw", "RAW16", 100);
            std::string info = failing_first ? failing_info + reference_info : reference_info + failing_info;
            EXPECT_EQ(r.out, cli_text::banner + info + "Comparing...\n" + cli_text::sizes_differ);
            EXPECT_EQ(r.err, "Error: Input/output error: 'b.raw'\n");
            EXPECT_EQ(r.status, exit_failed);
        }
    }
}

TEST(read_error, in_a_header_is_reported_as_such_under_an_explicit_type)
{
    bytes wav = wav_bytes(many_samples(10));
    const memory_file file = memory_file_of("b.wav", wav, 20);
    memory_files_guard seam(file);
    run_output explicit_type = run_tool({"-wav", "b.wav", "-wav", "b.wav"});
    run_output as_acm = run_tool({"-acm", "b.wav", "-acm", "b.wav"});
    EXPECT_EQ(explicit_type.err, "Error: Input/output error: 'b.wav'\n" + cli_text::cannot_open);
    EXPECT_EQ(explicit_type.status, exit_failed);
    // The first 14 bytes come: the ACM reader finds no signature in them.
    EXPECT_EQ(as_acm.err, "Error: Not an ACM file: 'b.wav'\n" + cli_text::cannot_open);
}

// Under detection a read error in any header read stops the detection there, with the error and
// "Cannot open input file.": the file is never taken for the next format in line, whichever
// attempt meets the error (the WAV attempt reads the first 12 bytes of an ACM file too).
TEST(read_error, in_a_header_stops_the_detection)
{
    struct header_case {
        const char* name;
        const char* option; // empty for detection
        bytes content;
        int64_t header_bytes;
    };
    const header_case cases[] = {
        {"WAV under detection", "", wav_bytes(many_samples(10)), 44},
        {"ACM under detection", "", acm_stream_bytes(), 14},
        {"ACM under -acm", "-acm", acm_stream_bytes(), 14},
    };
    for (const header_case& c : cases) {
        for (int64_t at = 0; at < c.header_bytes; ++at) {
            SCOPED_TRACE(testing::Message() << c.name << ", error at " << at);
            const memory_file file = memory_file_of("b.raw", c.content, at);
            memory_files_guard seam(file);
            std::vector<std::string> args = {"b.raw", "-16", "b.raw"};
            if (*c.option)
                args.insert(args.begin(), c.option);
            run_output r = run_tool(args);
            EXPECT_EQ(r.out, cli_text::banner);
            EXPECT_EQ(r.err, "Error: Input/output error: 'b.raw'\n" + cli_text::cannot_open);
            EXPECT_EQ(r.status, exit_failed);
        }
    }
}

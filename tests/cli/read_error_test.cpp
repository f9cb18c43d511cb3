// A read error while the files are compared is a failure, not an end: the whole program, run on
// files whose reads fail part-way through the input layer's test seam.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/comparator.h"
#include "sound/input_stream_testing.h"
#include "tests/support/acm_stream.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"

namespace {

std::string text_of(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text.push_back(static_cast<char>(c));
    return text;
}

struct run_output {
    std::string out, err;
    int status;
};

run_output run_tool(const std::vector<std::string>& args)
{
    std::vector<const char*> argv = {"audiff"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::FILE* out = temporary_file_of({});
    std::FILE* err = temporary_file_of({});
    int status = run(static_cast<int>(argv.size()), argv.data(), out, err);
    run_output r{text_of(out), text_of(err), status};
    std::fclose(out);
    std::fclose(err);
    return r;
}

bytes many_samples(std::size_t count)
{
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(i * 37);
    return pcm16(samples);
}

bytes acm_stream_bytes()
{
    acm_stream stream(3, 16, 20000);
    splitmix64 rng(5);
    stream.add_random(rng, 160);
    return stream.writer.data();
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
            memory_file files[2];
            files[0].path = "b.raw";
            files[0].data = c.content.data();
            files[0].size = c.content.size();
            files[0].error_at = c.error_at;
            files[1].path = "reference.raw";
            files[1].data = reference.data();
            files[1].size = reference.size();
            set_memory_files(files, 2);
            std::vector<std::string> failing = {"b.raw"};
            if (*c.option)
                failing.insert(failing.begin(), c.option);
            std::vector<std::string> args = {"-16", "reference.raw"};
            args.insert(failing_first ? args.begin() : args.end(), failing.begin(), failing.end());
            run_output r = run_tool(args);
            set_memory_files(nullptr, 0);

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
    memory_file file;
    file.path = "b.wav";
    file.data = wav.data();
    file.size = wav.size();
    file.error_at = 20;
    set_memory_files(&file, 1);
    run_output explicit_type = run_tool({"-wav", "b.wav", "-wav", "b.wav"});
    run_output as_acm = run_tool({"-acm", "b.wav", "-acm", "b.wav"});
    set_memory_files(nullptr, 0);
    EXPECT_EQ(explicit_type.err, "Error: Input/output error: 'b.wav'\n" + cli_text::cannot_open);
    EXPECT_EQ(explicit_type.status, exit_failed);
    // The first 14 bytes come: the ACM reader finds no signature in them.
    EXPECT_EQ(as_acm.err, "Error: Not an ACM file: 'b.wav'\n" + cli_text::cannot_open);
}

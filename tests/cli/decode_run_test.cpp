// audiff-decode in process: read errors made through the files in memory, and the same inputs
// decoded whole without them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/decoder.h"
#include "output/safe_output.h"
#include "tests/support/memory_source.h"
#include "tests/support/acm_stream.h"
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
                EXPECT_EQ(r.out.size() % safe_output::buffer_size, 0u);
                EXPECT_EQ(r.out.empty(), c.error_at < static_cast<int64_t>(safe_output::buffer_size));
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

// Regression table: every input with which a fuzz harness once failed, opened and read to its
// end the way the driver does, with what the readers must make of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sound/diagnostics.h"
#include "formats/open_sound_file.h"
#include "tests/support/fixtures.h"

namespace {

struct hostile_case {
    const char* name;
    bytes content;
    file_type type;
    const char* type_name; // null when the open must fail
    int64_t length;
    int64_t delivered;     // samples that read delivers before remaining is 0
};

// Reads in blocks of 4096 until remaining is 0; the number of blocks is bounded so that a
// reader that never ends fails the test instead of hanging it.
int64_t read_to_end(sound_file& sound)
{
    int16_t buffer[4096];
    int64_t delivered = 0;
    for (int blocks = 0; sound.remaining > 0 && blocks < 1 << 20; ++blocks)
        delivered += sound.read(buffer, 4096);
    EXPECT_EQ(sound.remaining, 0);
    return delivered;
}

TEST(hostile_input, inputs_found_by_fuzzing)
{
    const hostile_case cases[] = {
        // fuzz_open_read, timeouts: blocks of 44.5 million and 134 million values decode in
        // seconds under instrumentation; the harness passes such headers over, and the
        // readers must still finish them. The second came with 4095 rows (ff ff at offset 12);
        // its stream behind a header of 16 rows of the same width stands for it here, as the
        // block of that largest shape is decoded by the end-to-end test of its memory.
        {"levels 14, 2717 rows, count 589833",
         {0x97, 0x28, 0x03, 0x01, 0x09, 0x00, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0xde, 0xa9, 0xaf, 0xff,
          0x5b, 0xeb, 0xdf, 0xe3, 0xa8, 0x02},
         type_acm, "ACM", 589833, 589833},
        {"levels 15, 16 rows, count 40",
         {0x97, 0x28, 0x03, 0x01, 0x28, 0x00, 0x00, 0x00, 0x01, 0xff, 0xff, 0xff, 0x0f, 0x01, 0x03, 0x24,
          0x45, 0xca, 0x16, 0xee, 0x51, 0xa1, 0x02, 0x40, 0x1e, 0xea, 0x09, 0xda, 0x0c, 0x1b, 0x80, 0x14,
          0x4e, 0x64, 0x89, 0xcb, 0x1c, 0x80, 0x14, 0x4e, 0x64, 0x89, 0xcb, 0x1c, 0x71, 0x00, 0x40, 0x9c,
          0x71, 0x00, 0x40, 0x9c, 0x71, 0x88, 0xa4, 0x04},
         type_acm, "ACM", 40, 40},
    };
    temp_dir dir;
    std::FILE* quiet = std::fopen(null_device.c_str(), "w");
    ASSERT_NE(quiet, nullptr);
    std::FILE* previous = set_diagnostic_stream(quiet);
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("input", c.content);
        std::unique_ptr<sound_file> sound = open_sound_file(path.c_str(), c.type);
        if (!c.type_name) {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr);
        EXPECT_STREQ(sound->info().type, c.type_name);
        EXPECT_EQ(sound->info().length, c.length);
        EXPECT_EQ(read_to_end(*sound), c.delivered);
    }
    set_diagnostic_stream(previous);
    std::fclose(quiet);
}

} // namespace

// A stream's position and the seek to its end that tells how far a device reaches: the seek
// puts the stream back where it stood, so that what follows reads on from there.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/fixtures.h"

TEST(seek_end_offset, tells_the_end_and_leaves_the_stream_where_it_stood)
{
    std::FILE* file = temporary_file_of(bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_NE(file, nullptr);
    for (long at : {0L, 3L, 10L, 14L}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(std::fseek(file, at, SEEK_SET), 0);
        EXPECT_EQ(platform::stream_position(file), at);
        EXPECT_EQ(platform::seek_end_offset(file), 10);
        EXPECT_EQ(platform::stream_position(file), at);
        if (at < 10) {
            EXPECT_EQ(std::fgetc(file), at + 1);
        }
    }
    std::fclose(file);
}

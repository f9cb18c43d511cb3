// The test hook that forces the portable copy of the vector loops, on which the oracle tests of
// each copy rely (tests/oracle/each_vector_code.h): forced, and the choice given back.
#include <gtest/gtest.h>

#include "platform/vector_code.h"
#include "platform/vector_code_testing.h"

TEST(vector_code, test_hook_forces_the_portable_copy_and_gives_the_choice_back)
{
    const vector_code chosen = running_vector_code();
    force_portable_vector_code(true);
    EXPECT_EQ(running_vector_code(), vector_code::portable);
    force_portable_vector_code(true);
    EXPECT_EQ(running_vector_code(), vector_code::portable);
    force_portable_vector_code(false);
    EXPECT_EQ(running_vector_code(), chosen);
}


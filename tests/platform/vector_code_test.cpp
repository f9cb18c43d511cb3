// The choice of the copy of the vector loops, and the test hook that forces the portable one.
#include <gtest/gtest.h>

#include "platform/vector_code.h"
#include "platform/vector_code_testing.h"

namespace {

bool processor_runs_avx2()
{
#if AUDIFF_HAS_AVX2_COPY
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

TEST(vector_code, runs_the_avx2_copy_exactly_where_the_build_has_one_and_the_processor_runs_it)
{
    EXPECT_EQ(running_vector_code(), processor_runs_avx2() ? vector_code::avx2 : vector_code::portable);
}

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

} // namespace

// Runs each test of a suite on every copy of the vector loops: the portable one, forced through
// the test hook, and the AVX2 one, skipped (and reported so) where the build or processor has
// none, failed where the processor has it and it was not chosen.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/vector_code.h"
#include "platform/vector_code_testing.h"

// The fixture of such a suite: class my_suite : public on_each_vector_code {};, its tests
// written with TEST_P, then
// INSTANTIATE_TEST_SUITE_P(each_code, my_suite, every_vector_code, vector_code_param_name);
class on_each_vector_code : public testing::TestWithParam<vector_code> {
protected:
    void SetUp() override
    {
        if (GetParam() == vector_code::avx2 && running_vector_code() != vector_code::avx2) {
            // Skipped only where the build or the processor has none: a choice that falls to
            // the portable copy on a processor with AVX2 fails here.
#if AUDIFF_HAS_AVX2_COPY
            ASSERT_FALSE(__builtin_cpu_supports("avx2")) << "the processor runs AVX2, but the portable copy was chosen";
#endif
            GTEST_SKIP() << "no AVX2 copy of the vector loops runs here (build or processor)";
        }
        force_portable_vector_code(GetParam() == vector_code::portable);
    }
    void TearDown() override { force_portable_vector_code(false); }
};

inline const char* vector_code_name(vector_code code)
{
    return code == vector_code::avx2 ? "avx2" : "portable";
}

// How a test's parameter reads in gtest's output.
inline void PrintTo(vector_code code, std::ostream* out)
{
    *out << vector_code_name(code);
}

inline const auto every_vector_code = testing::Values(vector_code::portable, vector_code::avx2);

inline std::string vector_code_param_name(const testing::TestParamInfo<vector_code>& info)
{
    return vector_code_name(info.param);
}

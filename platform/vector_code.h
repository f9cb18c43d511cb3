// Which copy of the vector kernels runs: chosen once from the processor, shared by every kernel.
//
// The two kernels are written in two styles, each for its reason:
// - the block figures of the comparison (compare/block_figures.cpp) use the SSE2 and AVX2
//   intrinsics: their core is pmaddwd (16-bit products summed in pairs into 32-bit lanes), which
//   the compilers' generic vector types cannot express. Their portable copy is SSE2 on x86-64 and
//   plain code, one position at a time, on every other processor.
// - the subband filter of the ACM decoder (acm/acm_subband_filter.cpp) uses the compilers'
//   vector types (vector_size), since it needs only 32-bit adds and shifts: its portable copy is
//   4 lanes of 16 bytes, which the compiler turns into SSE2 on x86-64 and into the vector
//   instructions of s390x or ARM where the target has them, and its AVX2 copy is 8 lanes.
// A new kernel takes the filter's style unless it needs an instruction that has no generic form;
// either way it gets a portable copy and, under AUDIFF_HAS_AVX2_COPY, an AVX2 one chosen through
// running_vector_code(), and an oracle test that holds both copies against plain code
// (tests/oracle/).
#pragma once

// Whether this build holds a second copy of the vector kernels compiled for AVX2. That takes
// x86-64 and the GCC and clang extensions that compile one function for another instruction set
// (AUDIFF_AVX2_TARGET on its declaration) and ask the processor what it has.
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define AUDIFF_HAS_AVX2_COPY 1
#define AUDIFF_AVX2_TARGET __attribute__((target("avx2")))
#else
#define AUDIFF_HAS_AVX2_COPY 0
#endif

// The copies of the vector kernels. portable is compiled for the build's own target (see above
// for what each kernel makes of it); avx2 exists where AUDIFF_HAS_AVX2_COPY is 1. Both give the
// same results, bit for bit.
enum class vector_code { portable, avx2 };

// The copy that runs: avx2 when this build has it and the processor runs AVX2, else portable.
// The processor is asked once, on the first call.
vector_code running_vector_code();

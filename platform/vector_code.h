// Which copy of the vector loops runs: chosen once from the processor, shared by every loop.
#pragma once

// Whether this build holds a second copy of the vector loops compiled for AVX2. That takes
// x86-64 and the GCC and clang extensions that compile one function for another instruction set
// (AUDIFF_AVX2_TARGET on its declaration) and ask the processor what it has.
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define AUDIFF_HAS_AVX2_COPY 1
#define AUDIFF_AVX2_TARGET __attribute__((target("avx2")))
#else
#define AUDIFF_HAS_AVX2_COPY 0
#endif

// The copies of the vector loops. portable is compiled for the build's own target (SSE2 on
// x86-64, plain code where there are no vector loops); avx2 exists where AUDIFF_HAS_AVX2_COPY is 1.
// Both give the same results, bit for bit.
enum class vector_code { portable, avx2 };

// The copy that runs: avx2 when this build has it and the processor runs AVX2, else portable.
// The processor is asked once, on the first call.
vector_code running_vector_code();

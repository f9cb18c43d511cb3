// Which copy of the vector loops runs: chosen once from the processor, shared by every loop.
#include "platform/vector_code.h"

#include "platform/vector_code_testing.h"

namespace {

vector_code processor_vector_code()
{
#if AUDIFF_HAS_AVX2_COPY
    // Needed where this runs before the constructors that set up the processor check.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return vector_code::avx2;
#endif
    return vector_code::portable;
}

bool portable_forced = false; // set only through the test hook

} // namespace

vector_code running_vector_code()
{
    static const vector_code found = processor_vector_code();
    return portable_forced ? vector_code::portable : found;
}

void force_portable_vector_code(bool forced)
{
    portable_forced = forced;
}

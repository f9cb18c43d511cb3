// The test hook of the vector loops, for tests and benchmarks only: the tool never includes it.
#pragma once

// With forced true, running_vector_code() gives vector_code::portable from then on; with forced
// false, the processor's choice again. Not to be called while another thread runs the loops.
void force_portable_vector_code(bool forced);

// The tool with its vector loops held on their portable copy, for the benchmarks' portable rows.
// Built only with the benchmarks; never installed.
#include "cli/audiff.h"
#include "cli/entry_point.h"
#include "platform/vector_code_testing.h"

int main(int argc, char** argv)
{
    force_portable_vector_code(true);
    return start_program(argc, argv, run);
}

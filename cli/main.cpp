// Entry point of audiff.
#include "cli/audiff.h"
#include "cli/entry_point.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    // The status that start_program returns becomes the program's exit status.
    return start_program(argc, argv, run);
}

// Entry point of audiff.
#include <cstdio>

#include "driver/comparator.h"
#include "sound/platform.h"

#if defined(_WIN32)
// A Windows program gets its command line as wide strings; the tool reads UTF-8.
int wmain(int argc, wchar_t** argv)
{
    platform::utf8_arguments arguments(argc, argv);
    if (!arguments.argv) {
        std::fputs("Error: Cannot allocate memory\n", stderr);
        return exit_failed;
    }
    platform::use_utf8_console();
    return run(argc, arguments.argv, stdout, stderr);
}
#else
int main(int argc, char** argv)
{
    return run(argc, argv, stdout, stderr);
}
#endif

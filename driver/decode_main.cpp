// Entry point of audiff-decode.
#include <cstdio>

#include "driver/decoder.h"
#include "sound/platform.h"

#if defined(_WIN32)
// A Windows program gets its command line as wide strings; the tool reads UTF-8.
int wmain(int argc, wchar_t** argv)
{
    platform::utf8_arguments arguments(argc, argv);
    if (!arguments.argv) {
        std::fputs("Error: Cannot allocate memory\n", stderr);
        return 1;
    }
    platform::use_utf8_console();
    return run_decode(argc, arguments.argv, stdout, stderr);
}
#else
int main(int argc, char** argv)
{
    return run_decode(argc, argv, stdout, stderr);
}
#endif

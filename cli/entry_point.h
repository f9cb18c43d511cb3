// What the entry points of audiff and audiff-decode share: standard descriptors that are never
// closed, writes past the file-size limit that fail instead of ending the program, the umask
// read while no other thread runs, the command line as UTF-8 on every system, and the standard
// streams, handed to the program's run function.
#pragma once

#include <cstdio>

#include "cli/exit_status.h"
#include "platform/platform.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

using run_function = int (*)(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

#if defined(_WIN32)
// A Windows program gets its command line as wide strings; the tools read UTF-8.
inline int start_program(int argc, wchar_t** argv, run_function run)
{
    platform::open_closed_standard_descriptors();
    platform::fail_writes_past_file_size_limit();
    platform::read_creation_mask();
    platform::utf8_arguments arguments(argc, argv);
    if (!arguments.argv) {
        report_error(messages::no_memory, nullptr);
        return exit_failed;
    }
    platform::use_utf8_console();
    return run(argc, arguments.argv, stdout, stderr);
}
#else
inline int start_program(int argc, char** argv, run_function run)
{
    // Before any file is opened: none may take the number of a closed standard stream.
    platform::open_closed_standard_descriptors();
    // Before the copy of standard input is written, and any thread starts.
    platform::fail_writes_past_file_size_limit();
    platform::read_creation_mask();
    return run(argc, argv, stdout, stderr);
}
#endif

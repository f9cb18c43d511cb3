// The diagnostic printers: one line on the error stream for each failure.
#include "sound/diagnostics.h"

#include <cerrno>
#include <cstring>

namespace {
std::FILE* diagnostic_stream = nullptr; // null stands for stderr, which is no constant
}

std::FILE* set_diagnostic_stream(std::FILE* stream)
{
    std::FILE* previous = diagnostic_stream ? diagnostic_stream : stderr;
    diagnostic_stream = stream;
    return previous;
}

void report_error(const char* message, const char* subject)
{
    std::FILE* out = diagnostic_stream ? diagnostic_stream : stderr;
    if (subject)
        std::fprintf(out, "Error: %s: '%s'\n", message, subject);
    else
        std::fprintf(out, "Error: %s\n", message);
}

void report_system_error(const char* subject)
{
    report_error(std::strerror(errno), subject);
}

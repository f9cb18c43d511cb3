// The diagnostic printers: one line on the error stream for each failure or warning. Whatever
// the output stream holds is flushed first, so that under a combined capture of both streams the
// lines come in the order in which the run makes them.
#include "sound/diagnostics.h"

#include <cerrno>
#include <cstring>

namespace {

std::FILE* diagnostic_stream = nullptr; // null stands for stderr, which is no constant
std::FILE* output_stream = nullptr;

std::FILE* flushed_diagnostic_stream()
{
    if (output_stream)
        std::fflush(output_stream);
    return diagnostic_stream ? diagnostic_stream : stderr;
}

void report(const char* kind, const char* message, const char* subject)
{
    std::FILE* out = flushed_diagnostic_stream();
    if (subject)
        std::fprintf(out, "%s: %s: '%s'\n", kind, message, subject);
    else
        std::fprintf(out, "%s: %s\n", kind, message);
}

} // namespace

std::FILE* set_diagnostic_stream(std::FILE* stream)
{
    std::FILE* previous = diagnostic_stream ? diagnostic_stream : stderr;
    diagnostic_stream = stream;
    return previous;
}

std::FILE* set_output_stream(std::FILE* stream)
{
    std::FILE* previous = output_stream;
    output_stream = stream;
    return previous;
}

void report_error(const char* message, const char* subject)
{
    report("Error", message, subject);
}

void report_system_error(const char* subject)
{
    // The flush may change errno: the text is taken first.
    report_error(std::strerror(errno), subject);
}

int report_stream_failure(std::FILE* stream, const char* subject)
{
    int error = errno != 0 ? errno : EIO;
    std::FILE* output = output_stream;
    // Flushing the failed stream before the line would try its write once more.
    if (output == stream)
        output_stream = nullptr;
    report_error(std::strerror(error), subject);
    output_stream = output;
    return 0;
}

void report_warning(const char* message, const char* subject)
{
    report("Warning", message, subject);
}

void report_line(const char* text)
{
    std::fputs(text, flushed_diagnostic_stream());
}

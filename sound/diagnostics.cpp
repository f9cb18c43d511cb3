// The diagnostic channels: lines written as they come, or kept in order and handed on.
#include "sound/diagnostics.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "sound/messages.h"

// A channel works in one of two modes, chosen by error_stream: when it is set, text goes out at
// once behind a flush of output_stream; when it is null, text is appended to kept. The printers
// build on write, which adds the kind and subject, or on write_text, which passes text through
// unchanged. hand_to later empties kept into another channel, and the free functions forward to
// one process-wide channel.
void diagnostics::write_text(const char* text)
{
    if (error_stream) {
        if (output_stream)
            std::fflush(output_stream);
        std::fputs(text, error_stream);
        return;
    }
    try {
        kept += text;
    } catch (const std::bad_alloc&) {
        // A failed append leaves kept as it was, so only this text is missing; hand_to reports the
        // loss.
        lost = true;
    }
}

void diagnostics::write(const char* kind, const char* message, const char* subject)
{
    if (error_stream) {
        if (output_stream)
            std::fflush(output_stream);
        if (subject)
            std::fprintf(error_stream, "%s: %s: '%s'\n", kind, message, subject);
        else
            std::fprintf(error_stream, "%s: %s\n", kind, message);
        return;
    }
    // A kept line is whole or not there at all.
    try {
        // For example "Error", "Not a WAV file" and "a.wav" become "Error: Not a WAV file:
        // 'a.wav'" and a newline.
        std::string text = std::string(kind) + ": " + message;
        if (subject)
            text += std::string(": '") + subject + "'";
        text += '\n';
        kept += text;
    } catch (const std::bad_alloc&) {
        lost = true;
    }
}

void diagnostics::error(const char* message, const char* subject)
{
    write("Error", message, subject);
}

void diagnostics::system_error(const char* subject)
{
    // The flush may change errno: the text is taken first.
    error(std::strerror(errno), subject);
}

int diagnostics::stream_failure(std::FILE* stream, const char* subject)
{
    // Read before any other library call can change errno.
    int number = errno != 0 ? errno : EIO;
    std::FILE* output = output_stream;
    // Flushing the failed stream before the line would try its write once more.
    if (output == stream)
        output_stream = nullptr;
    error(std::strerror(number), subject);
    // Put back once the line is out, so that later lines flush the output again.
    output_stream = output;
    return 0;
}

void diagnostics::warning(const char* message, const char* subject)
{
    write("Warning", message, subject);
}

void diagnostics::line(const char* text)
{
    write_text(text);
}

void diagnostics::hand_to(diagnostics& to)
{
    if (!kept.empty()) {
        // The text already has its prefixes and newlines, so it goes through write_text; a target
        // that keeps lines appends it to its own.
        to.write_text(kept.c_str());
        kept.clear();
        kept.shrink_to_fit();
    }
    // Told after the kept lines, once however many were lost.
    if (lost) {
        to.error(messages::no_memory, "the diagnostics");
        lost = false;
    }
}

std::FILE* diagnostics::set_error_stream(std::FILE* stream)
{
    std::FILE* previous = error_stream;
    error_stream = stream;
    return previous;
}

std::FILE* diagnostics::set_output_stream(std::FILE* stream)
{
    std::FILE* previous = output_stream;
    output_stream = stream;
    return previous;
}

diagnostics& process_diagnostics()
{
    // Constructed on the first call, so it is ready even for code that runs during static
    // initialisation.
    static diagnostics channel(stderr, nullptr);
    return channel;
}

void report_error(const char* message, const char* subject)
{
    process_diagnostics().error(message, subject);
}

void report_system_error(const char* subject)
{
    process_diagnostics().system_error(subject);
}

int report_stream_failure(std::FILE* stream, const char* subject)
{
    return process_diagnostics().stream_failure(stream, subject);
}

void report_warning(const char* message, const char* subject)
{
    process_diagnostics().warning(message, subject);
}

void report_line(const char* text)
{
    process_diagnostics().line(text);
}

std::FILE* set_diagnostic_stream(std::FILE* stream)
{
    // The process channel always writes: a null stream stands for standard error.
    return process_diagnostics().set_error_stream(stream ? stream : stderr);
}

std::FILE* set_output_stream(std::FILE* stream)
{
    return process_diagnostics().set_output_stream(stream);
}

// The diagnostic printers: one line on the error stream for each failure or warning. A channel
// writes its lines as they come, whatever its output stream holds written out first, so that
// under a combined capture of both streams the lines come in the order in which the run makes
// them; or it keeps them in memory, in order, until they are handed on, so that work that runs
// beside other work (a file read ahead on a thread, one of many pairs) prints its lines whole and
// in its own order.
#pragma once

#include <cstdio>
#include <string>

class diagnostics {
public:
    // Lines written to err as they come, out (null for none) written out before each.
    diagnostics(std::FILE* err, std::FILE* out) : error_stream(err), output_stream(out) {}
    // Lines kept in memory until handed on.
    diagnostics() = default;
    diagnostics(const diagnostics&) = delete;
    diagnostics& operator=(const diagnostics&) = delete;

    // Prints "Error: <message>: '<subject>'", or "Error: <message>" when subject is null.
    void error(const char* message, const char* subject);
    // error with the C library's text for the current errno as the message.
    void system_error(const char* subject);
    // Reports that an operation on stream (a write, a flush, a close) failed, against subject:
    // the C library's text for errno, or for EIO where the operation left errno 0, since a stream
    // can fail without setting it (a failure earlier on the stream, whose errno is gone). The
    // stream is not written again to report it, even when it is the output stream. Returns 0.
    int stream_failure(std::FILE* stream, const char* subject);
    // Prints "Warning: <message>: '<subject>'": an input that is not read as it declares. A
    // warning changes no figure and no exit status; each reader prints each of its warnings at
    // most once for a file.
    void warning(const char* message, const char* subject);
    // Prints text as it stands, a whole line with its newline.
    void line(const char* text);

    // Whether the lines are kept in memory.
    bool keeps_lines() const { return !error_stream; }
    // Hands the kept lines, in order, to the channel to, and forgets them; nothing for a channel
    // that writes as it goes. When memory for a line ran out, the lines that could not be kept
    // are told as one line that says so.
    void hand_to(diagnostics& to);

    // Where the lines go, for the process's channel, which the callers that own the streams set
    // (a program's run, a test, a fuzzer). Each returns what was set before.
    std::FILE* set_error_stream(std::FILE* stream);
    std::FILE* set_output_stream(std::FILE* stream);

private:
    void write(const char* kind, const char* message, const char* subject);
    void write_text(const char* text);

    std::FILE* error_stream = nullptr;  // null: the lines are kept
    std::FILE* output_stream = nullptr; // written out before each line
    std::string kept;                   // the kept lines, in order
    bool lost = false;                  // a line could not be kept for want of memory
};

// The channel of the process, on standard error unless a caller set another stream; the
// printers below write to it, as does every reader and comparison that is given no channel of
// its own.
diagnostics& process_diagnostics();

// The process channel's printers, as diagnostics' members describe them.
void report_error(const char* message, const char* subject);
void report_system_error(const char* subject);
int report_stream_failure(std::FILE* stream, const char* subject);
void report_warning(const char* message, const char* subject);
void report_line(const char* text);

// The stream that the process channel writes to: standard error unless a caller such as a test
// or a fuzzer has redirected it. Returns the stream that was in use before.
std::FILE* set_diagnostic_stream(std::FILE* stream);

// The stream of the results, flushed before every line of the process channel; null for none.
// Returns the one that was set before.
std::FILE* set_output_stream(std::FILE* stream);

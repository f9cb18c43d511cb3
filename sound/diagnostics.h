// The diagnostic printers: one line on the error stream for each failure or warning. Whatever
// the output stream holds is flushed first, so that under a combined capture of both streams the
// lines come in the order in which the run makes them.
#pragma once

#include <cstdio>

// Prints "Error: <message>: '<subject>'", or "Error: <message>" when subject is null.
void report_error(const char* message, const char* subject);

// report_error with the C library's text for the current errno as the message.
void report_system_error(const char* subject);

// Reports that an operation on stream (a write, a flush, a close) failed, against subject: the
// C library's text for errno, or for EIO where the operation left errno 0, since a stream can
// fail without setting it (a failure earlier on the stream, whose errno is gone). The stream is
// not written again to report it, even when it is the output stream. Returns 0.
int report_stream_failure(std::FILE* stream, const char* subject);

// Prints "Warning: <message>: '<subject>'": an input that is not read as it declares. A warning
// changes no figure and no exit status; each reader prints each of its warnings at most once.
void report_warning(const char* message, const char* subject);

// Prints text as it stands, a whole line with its newline.
void report_line(const char* text);

// The stream that the printers write to: standard error unless a caller such as a test or
// a fuzzer has redirected it. Returns the stream that was in use before.
std::FILE* set_diagnostic_stream(std::FILE* stream);

// The stream of the results, flushed before every diagnostic; null for none. Returns the one
// that was set before.
std::FILE* set_output_stream(std::FILE* stream);

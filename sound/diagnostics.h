// The diagnostic printers: one line on the error stream for each failure.
#pragma once

#include <cstdio>

// Prints "Error: <message>: '<subject>'", or "Error: <message>" when subject is null.
void report_error(const char* message, const char* subject);

// report_error with the C library's text for the current errno as the message.
void report_system_error(const char* subject);

// The stream that the printers write to: standard error unless a caller such as a test or
// a fuzzer has redirected it. Returns the stream that was in use before.
std::FILE* set_diagnostic_stream(std::FILE* stream);

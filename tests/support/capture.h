// Captures what the diagnostic printers write while a piece of code runs.
#pragma once

#include <cstdio>
#include <string>

#include "sound/diagnostics.h"
#include "tests/support/fixtures.h"

class diagnostics_capture {
public:
    diagnostics_capture() : stream(temporary_file_of({})), previous(set_diagnostic_stream(stream)) {}
    ~diagnostics_capture()
    {
        set_diagnostic_stream(previous);
        std::fclose(stream);
    }
    diagnostics_capture(const diagnostics_capture&) = delete;
    diagnostics_capture& operator=(const diagnostics_capture&) = delete;

    // Everything written so far; the capture starts afresh afterwards.
    std::string take()
    {
        std::string text = text_of(stream);
        std::fclose(stream);
        stream = temporary_file_of({});
        set_diagnostic_stream(stream);
        return text;
    }

private:
    std::FILE* stream;
    std::FILE* previous;
};

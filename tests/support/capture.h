// Captures what the diagnostic printers write while a piece of code runs.
#pragma once

#include <cstdio>
#include <string>

#include "sound/diagnostics.h"

class diagnostics_capture {
public:
    diagnostics_capture() : stream(std::tmpfile()), previous(set_diagnostic_stream(stream)) {}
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
        std::fflush(stream);
        std::rewind(stream);
        std::string text;
        for (int c; (c = std::fgetc(stream)) != EOF;)
            text.push_back(static_cast<char>(c));
        std::fclose(stream);
        stream = std::tmpfile();
        set_diagnostic_stream(stream);
        return text;
    }

private:
    std::FILE* stream;
    std::FILE* previous;
};

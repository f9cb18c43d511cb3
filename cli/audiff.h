// audiff: the exit statuses and the whole run.
#pragma once

#include <cstdio>

#include "cli/exit_status.h"

// What the banner prints after its title.
extern const char version_text[];

// The one line that --version prints.
extern const char version_line[];

// The whole program: banner, command line, both files, comparison and report. Returns the
// exit status. Diagnostics go to err.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

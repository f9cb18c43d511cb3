// audiff: the exit statuses and the whole run.
#pragma once

#include <cstdio>

// What the banner prints after its title.
extern const char version_text[];

// Exit statuses of a run.
inline constexpr int exit_compared = 0;        // the five report lines were printed
inline constexpr int exit_failed = 1;          // a file could not be opened or read, or output failed
inline constexpr int exit_usage = 2;           // the command line was rejected
inline constexpr int exit_beyond_tolerance = 3; // a limit was broken; with --quiet alone, the files differ

// The one line that --version prints.
extern const char version_line[];

// The whole program: banner, command line, both files, comparison and report. Returns the
// exit status. Diagnostics go to err.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// The exit statuses of both programs; the last is audiff's alone.
#pragma once

// audiff: the report was printed; audiff-decode: the output was written whole; either: --help
// or --version.
inline constexpr int exit_success = 0;
// A file could not be opened or read, or an output failed.
inline constexpr int exit_failed = 1;
// The command line was rejected.
inline constexpr int exit_usage = 2;
// audiff: a limit was broken; with --quiet alone, the files differ.
inline constexpr int exit_beyond_tolerance = 3;

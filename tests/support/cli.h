// What the end-to-end tests share: the tool's fixed texts and a way to run the built tool.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace cli_text {
inline const std::string banner = "Sound signal comparator v1.0 beta  Copyright (C) 2026 The audiff developers\n";
inline const std::string cannot_open = "Cannot open input file.\n";
inline const std::string sizes_differ = "The files are of different sizes. The gap is filled with zero.\n";
} // namespace cli_text

// The information line of a file: path, format and length, separated by tabs.
inline std::string info_line(const std::string& path, const char* type, long long length)
{
    return path + "\t" + type + "\t" + std::to_string(length) + " samples\n";
}

// Runs the built tool. AUDIFF_WRAPPER, when set, runs it under a checker, e.g.
//   AUDIFF_WRAPPER="valgrind --error-exitcode=1 -q"
// whose reports then land on standard error and whose status becomes the exit status.
inline process_result run_audiff(const std::vector<std::string>& args, const run_options& options = {})
{
    std::vector<std::string> words;
    if (const char* value = std::getenv("AUDIFF_WRAPPER")) {
        std::istringstream in(value);
        for (std::string word; in >> word;)
            words.push_back(word);
    }
    if (words.empty())
        return run_program(AUDIFF_BINARY, args, options);
    // The checker is found on the PATH through env.
    words.push_back(AUDIFF_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", words, options);
}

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
inline const std::string usage = "Usage: AUDIFF [-file_type1] file_name1 [-file_type2] file_name2\n"
                                 "   Audiff trys to open a file as WAV, then as ACM, and finally as RAW16.\n"
                                 "   Use file_type parameter(s) to specify file(s) format explicitly:\n"
                                 "     -8     8-bit raw PCM sound\n"
                                 "     -16   16-bit raw PCM file\n"
                                 "     -ACM  ACM file\n"
                                 "     -WAV  WAV file.\n";
inline const std::string sizes_differ = "The files are of different sizes. The gap is filled with zero.\n";
} // namespace cli_text

// The information line of a file: path, format and length, separated by tabs.
inline std::string info_line(const std::string& path, const char* type, long long length)
{
    return path + "\t" + type + "\t" + std::to_string(length) + " samples\n";
}

// The five report lines' values as the tool prints them.
struct figures {
    long max1, max2, error;
    const char* mse;  // as %g prints it
    const char* rmse; // as %10.3f prints it
};

// Everything that a run which compared two files prints on standard output.
inline std::string report(const std::string& info1, const std::string& info2, bool sizes_differ, const figures& f)
{
    return cli_text::banner + info1 + info2 + "Comparing...\n" + (sizes_differ ? cli_text::sizes_differ : "")
        + "Max. abs. value in the 1st file: " + std::to_string(f.max1) + "\n"
        + "Max. abs. value in the 2nd file: " + std::to_string(f.max2) + "\n"
        + "Max. error: " + std::to_string(f.error) + "\n"
        + "Mean square error: " + f.mse + "\n"
        + "Root mean square error: " + f.rmse + "\n";
}

// Adds the words of a command's text, split at blanks, to words.
inline void add_words(std::vector<std::string>& words, const char* text)
{
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
}

// The words that start the built tool: AUDIFF_WRAPPER, when set, runs it under a checker, e.g.
//   AUDIFF_WRAPPER="valgrind --error-exitcode=1 -q"
// whose reports then land on standard error and whose status becomes the exit status. In a cross
// build AUDIFF_EMULATOR names the target's emulator (e.g. "qemu-s390x -L /usr/s390x-linux-gnu"),
// which then runs the tool.
inline std::vector<std::string> audiff_command()
{
    std::vector<std::string> words;
    if (const char* value = std::getenv("AUDIFF_WRAPPER"))
        add_words(words, value);
#ifdef AUDIFF_EMULATOR
    add_words(words, AUDIFF_EMULATOR);
#endif
    words.push_back(AUDIFF_BINARY);
    return words;
}

// The tool prints text only: on Windows its CR LF line ends are read as LF.
inline process_result as_text(process_result r)
{
    r.out = text_lines(std::move(r.out));
    r.err = text_lines(std::move(r.err));
    return r;
}

// Runs the command that words start, the built program last, with args after them.
inline process_result run_command(std::vector<std::string> words, const std::vector<std::string>& args,
                                  const run_options& options = {})
{
    if (words.size() == 1)
        return run_program(words[0], args, options);
    // The checker is found on the PATH through env. A test running under an emulator itself runs
    // env, a program of the host, natively.
    words.insert(words.end(), args.begin(), args.end());
    // A checker or an emulator runs the program tens of times slower: so much more time before
    // it counts as hanging.
    run_options slowed = options;
    slowed.timeout *= 10;
    return run_program("/usr/bin/env", words, slowed);
}

// Runs the built tool as audiff_command() starts it.
inline process_result run_audiff(const std::vector<std::string>& args, const run_options& options = {})
{
    return as_text(run_command(audiff_command(), args, options));
}

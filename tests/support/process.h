// Runs a program with arguments and captures what it prints and how it ends.
#pragma once

#include <string>
#include <vector>

struct process_result {
    std::string out;
    std::string err;
    int status = -1; // the exit status, or 128 + signal number when a signal ended it
    long max_rss_kib = 0; // the peak resident memory of the program, in KiB
};

struct run_options {
    std::string input;               // written to standard input, which is a pipe
    std::string stdout_path;         // when not empty, standard output goes to this file instead
    long address_space_limit = 0;    // bytes; 0 for no limit
    std::string directory;           // when not empty, the working directory of the program
};

process_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const run_options& options = {});

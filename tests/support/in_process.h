// Runs a program's whole run function in the test's own process, with standard output and
// standard error in temporary files, so that the files in memory can stand in for files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

struct run_output {
    std::string out, err;
    int status;
};

// Calls run(argc, argv, out, err) as main would, with program as argv[0].
template <typename run_function>
run_output run_in_process(run_function run, const char* program, const std::vector<std::string>& args)
{
    std::vector<const char*> argv = {program};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::FILE* out = temporary_file_of({});
    std::FILE* err = temporary_file_of({});
    int status = run(static_cast<int>(argv.size()), argv.data(), out, err);
    run_output r{text_of(out), text_of(err), status};
    std::fclose(out);
    std::fclose(err);
    return r;
}

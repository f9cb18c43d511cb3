// Runs a program with arguments and captures what it prints and how it ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct process_result {
    // The status of a program that was killed for running past its time-out: no exit status
    // (0..255) and no 128 + signal number.
    static constexpr int timed_out_status = -2;

    std::string out;
    std::string err;
    int status = -1; // the exit status, or 128 + signal number when a signal ended it
    bool timed_out = false; // the time-out ran out: the program was killed, status is timed_out_status
    long max_rss_kib = 0; // the peak resident memory of the program, in KiB
};

struct run_options {
    std::string input;               // written to standard input, which is a pipe
    std::string stdin_path;          // when not empty, standard input is this file instead; POSIX only
    std::string stdout_path;         // when not empty, standard output goes to this file instead
    bool stdout_kept = false;        // stdout_path is opened for reading and writing as it is, not
                                     // emptied (as the shell's 1<> opens it)
    long address_space_limit = 0;    // bytes; 0 for no limit
    long file_size_limit = 0;        // bytes that a file may grow to (ulimit -f); 0 for no limit;
                                     // POSIX only
    std::vector<int> closed;         // standard descriptors (0, 1, 2) that the program starts
                                     // without, as after <&- >&- 2>&-; POSIX only
    // Called with the program's process id once it runs, before its output is read: to feed a
    // FIFO that it reads, say, or to send it a signal. POSIX only.
    std::function<void(long pid)> started;
    std::string directory;           // when not empty, the working directory of the program
    // After this the program and every process of its process group are killed, so that a
    // program that hangs fails its test instead of stalling the run.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

// The text with each CR LF turned into LF: what a program prints through a stream in text mode
// on Windows, as it reads on other systems. A LF without a CR, which text mode never writes,
// becomes the two characters \n there, so that no comparison passes it by. Elsewhere the text as
// it is.
std::string text_lines(std::string text);

// Runs the program in a process group of its own (on Windows a job object) until it ends or its
// time-out runs out. A time-out is also told on standard error of the test and at the end of
// result.err.
process_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const run_options& options = {});

#if !defined(_WIN32)
// Writes size bytes at data to a FIFO's descriptor (non-blocking), waiting while the reader
// catches up; false when a write fails or the reader takes nothing more for the time given.
bool feed_fifo(int fd, const void* data, std::size_t size, std::chrono::milliseconds patience);
#endif

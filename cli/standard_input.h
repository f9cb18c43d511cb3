// Standard input as a file: read in place when it can seek, else copied first.
#pragma once

#include <cstdint>
#include <cstdio>

// The part of the temporary folder's free space that the copy of standard input leaves free:
// 1/16 of it as the copy starts, so that a copy without end stops before the disk is full.
inline constexpr unsigned free_space_kept = 16;

// Copies in to its end into out, while out takes at most room bytes: 0 when all of it went; else
// the errno that stopped the copy: ENOSPC when in holds more than room, else a read's or a
// write's.
int copy_input(std::FILE* in, std::FILE* out, uint64_t room);

// Makes the name "-" stand for a file that every reader can open, measure and seek: standard
// input itself when it is a regular file or a block device, else a copy of all of it in the
// system's temporary folder, which stops with ENOSPC's error before the folder's free space
// falls below 1/free_space_kept of what it was. The copy is removed when the object goes, and
// when a signal ends the run (the temporary-file writer's removal).
class standard_input_copy {
public:
    standard_input_copy() = default;
    ~standard_input_copy();
    standard_input_copy(const standard_input_copy&) = delete;
    standard_input_copy& operator=(const standard_input_copy&) = delete;

    // 1 when "-" can be read from now on; 0 after printing why not, the system's text with the
    // subject "standard input".
    int prepare();

private:
    char* path = nullptr; // the copy, made with malloc; null while there is none
};

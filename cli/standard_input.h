// Standard input as a file: read in place when it can seek, else copied first.
#pragma once

// Makes the name "-" stand for a file that every reader can open, measure and seek: standard
// input itself when it is a regular file or a block device, else a copy of all of it in the
// system's temporary folder. The copy is removed when the object goes, and when a signal ends
// the run (the temporary-file writer's removal).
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

// What the common part of the platform layer (platform.cpp) and the part of one system
// (posix.cpp or windows.cpp, of which a build compiles one) ask of each other. Only these
// files include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform::detail {

// ---- Files: names, kinds, reads ----

// What "-" stands for when it is not standard input itself: the file that
// set_standard_input_file gave; null for standard input. Given by the common part.
const char* standard_input_file();

// Whether c separates the parts of a path: '/', on Windows '\\' too.
bool is_separator(char c);

// Whether a name ends in a separator: it names a folder or nothing. Given by the common part.
bool ends_in_separator(const char* name);

// Seeks the stream as fseek does, with a 64-bit offset; 0, or -1 with errno set.
int seek_to(std::FILE* file, int64_t offset, int whence);

// The stream's position as ftell gives it, in 64 bits; -1 with errno set.
int64_t stream_offset(std::FILE* file);

// ---- Temporary files, which an interruption removes ----

// The number of this process, which goes into the names of its temporary files.
unsigned long process_number();

// Puts in place, once, what removes the waiting temporary files when an interruption ends the
// program.
void install_removal_handlers();

// Makes the file path, which did not exist, open for binary writing, and arms its removal. Null
// with errno set; exists set when a file of that name was there.
std::FILE* create_new_file(const char* path, bool& exists);

// ---- The writer's side: start-up, the output's name, writes ----

// The descriptor under the stream; negative for a stream that has none (in memory).
int descriptor_of(std::FILE* stream);

// One write of count bytes (at most write_chunk) to the descriptor; what the system's write
// returns.
long long write_some(int fd, const unsigned char* bytes, std::size_t count);

// Bytes written at most at once: what a signed 32-bit count (Windows) holds, in whole pages.
inline constexpr std::size_t write_chunk = std::size_t{1} << 30;

} // namespace platform::detail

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

// A temporary file that an interruption removes, from the moment it is made until it takes its
// name or is removed; given by the common part. The nodes form a list that only grows: none is
// ever freed or taken out of it, so that a handler that walks the list, on any thread and at any
// moment, meets only nodes that are there, and needs neither a lock nor memory of its own. A
// node whose file has taken its name or gone is free again for the next file. One thread at a
// time takes, fills and gives back nodes (platform.h: create_file_beside).
struct waiting_file;

// A node, free or new, that holds the names of path and no file yet: for the thread that took
// it alone. Null with errno set (ENOMEM; EINVAL for a path that the system cannot name).
waiting_file* take_waiting_file(const char* path);

// The file of the node is being made: a handler that meets the node waits until end_creating,
// since the file may be there or not. On POSIX the calling thread holds the interruptions back
// from here until end_creating, so that no handler waits on the thread that would end the wait.
void begin_creating(waiting_file& file);

// After begin_creating: the file was made (made; from now on an interruption removes it), or
// not.
void end_creating(waiting_file& file, bool made);

// Frees the node for the next file: the file is gone, or was never made.
void give_back(waiting_file& file);

// Frees the node of path, whose file has taken its name or gone; nothing for a path that no
// node holds.
void forget_waiting_file(const char* path);

// Whether outputs_done was called: a handler then ends nothing. Only a lock-free atomic load:
// safe in a signal's handler. Given by the common part.
bool outputs_are_done();

// For a handler: takes every node whose file an interruption removes, and hands the system's
// name of each to remove. Only atomic operations that need no lock: safe in a signal's handler.
void remove_waiting_files(void (*remove)(const void* name));

// The system's name of path, which a handler hands to its removal: the bytes that it takes,
// written to name when room holds them; 0 when the system cannot name path. Given by each
// system, as is what follows.
std::size_t removal_name(const char* path, void* name, std::size_t room);

// The number of this process, which goes into the names of its temporary files.
unsigned long process_number();

// Puts in place, once, what removes the waiting temporary files when an interruption ends the
// program.
void install_removal_handlers();

// Makes the file path, which did not exist, open for binary writing, with waiting as its node
// from begin_creating to end_creating. Null with errno set; exists set when a file of that name
// was there.
std::FILE* create_new_file(const char* path, waiting_file& waiting, bool& exists);

// ---- The writer's side: start-up, the output's name, writes ----

// The descriptor under the stream; negative for a stream that has none (in memory).
int descriptor_of(std::FILE* stream);

// One write of count bytes (at most write_chunk) to the descriptor; what the system's write
// returns.
long long write_some(int fd, const unsigned char* bytes, std::size_t count);

// Bytes written at most at once: what a signed 32-bit count (Windows) holds, in whole pages.
inline constexpr std::size_t write_chunk = std::size_t{1} << 30;

} // namespace platform::detail

// The few C library services that the tool needs beyond standard C++, in one place.
#pragma once

#include <cstdint>
#include <cstdio>

// Compares two ASCII strings without regard to letter case; <0, 0 or >0 like strcmp.
int _stricmp(const char* a, const char* b);

// A copy of s made with malloc, to be released with free; null when memory runs out.
char* _strdup(const char* s);

// Opens path for binary reading. A directory is refused like a failed fopen, with errno set to
// EISDIR, since reading one would fail later and silently. Returns null with errno set on failure.
std::FILE* open_input_stream(const char* path);

// The size in bytes of an open stream, found by seeking to its end; the stream is left at its
// start. Returns -1 when the size cannot be told (a pipe, a FIFO, a terminal).
int64_t stream_size(std::FILE* file);

// The offset of the stream's position from the start of the file, or -1 when it cannot be told.
int64_t stream_tell(std::FILE* file);

// Moves the stream forward by offset bytes from its position; 1 on success, 0 on failure.
int skip_forward(std::FILE* file, uint32_t offset);

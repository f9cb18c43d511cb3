// The few services that the tool needs beyond standard C++, in one place. The common part is in
// platform.cpp; what each system does its own way is in posix.cpp or windows.cpp, of which a
// build compiles one: the only files that include the operating system's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a path or an open file is.
enum class file_kind { regular, block_device, character_device, fifo, socket, directory, other };

// Whether a file of this kind has a size that can be told before it is read. A FIFO or a socket
// has none: the readers that need a size refuse them without opening them, since opening a FIFO
// waits for a writer and a second opening would wait for one that never comes.
inline bool kind_has_size(file_kind kind)
{
    return kind != file_kind::fifo && kind != file_kind::socket;
}

namespace platform {

// ---- Strings ----

// Compares two ASCII strings without regard to letter case; <0, 0 or >0 like strcmp.
int _stricmp(const char* a, const char* b);

// A copy of s made with malloc, to be released with free; null when memory runs out.
char* _strdup(const char* s);

// ---- Files: names, kinds, reads ----

// Opens path, in UTF-8, for binary reading; null with errno set on failure. The name "-" stands
// for standard input (a new descriptor of it), or for the file that set_standard_input_file gave.
std::FILE* open_for_reading(const char* path);

// What path names, looked at without opening it. 1, or 0 with errno set. "-" as above.
int path_kind(const char* path, file_kind& kind);

// Whether path is the name of standard input: "-". A file of that name is reached as "./-".
bool is_standard_input(const char* path);

// From now on "-" stands for the file at path (UTF-8; borrowed until the next call): the copy of
// a standard input that cannot seek. Null puts standard input itself back.
void set_standard_input_file(const char* path);

// What the open stream is. 1, or 0 with errno set.
int stream_kind(std::FILE* file, file_kind& kind);

// The size of a regular file from the system's record of it; -1 when it cannot be told.
int64_t regular_file_size(std::FILE* file);

// The offset that a seek to the end reaches, the stream then put back where it stood; -1 when
// a seek fails.
int64_t seek_end_offset(std::FILE* file);

// The stream's position, in 64 bits: where it stands from the start of the file; -1 when it
// cannot be told (a pipe, a terminal).
int64_t stream_position(std::FILE* file);

// Moves the stream forward by count bytes from its position; 1, or 0 with errno set.
int seek_forward(std::FILE* file, uint64_t count);

// Moves the stream to offset bytes from the start of its file; 1, or 0 with errno set.
int seek_to_offset(std::FILE* file, int64_t offset);

// Reads up to count bytes of file into to, and reads again when a signal interrupts a read
// (EINTR), on every system. Returns the number of bytes read: count, or fewer at the end of the
// file, with error 0, or on a read error, with error set to its errno (EIO when the system gave
// none). A descriptor that would block (EAGAIN) is such an error: it is no end of the file.
std::size_t read_bytes(std::FILE* file, void* to, std::size_t count, int& error);

// Whether a and b name one and the same file (the same device and file number); false when
// either cannot be looked at.
bool same_file(const char* a, const char* b);

// Who a file is, whatever its names: the device and the file number (on Windows the volume's
// serial number and the file index), with its kind. Two names, or a name and an open stream, are
// one file when both numbers are equal.
struct file_identity {
    uint64_t volume = 0;
    uint64_t index = 0;
    file_kind kind = file_kind::other;
};

inline bool same_identity(const file_identity& a, const file_identity& b)
{
    return a.volume == b.volume && a.index == b.index;
}

// The identity of what path names, behind any links; "-" as open_for_reading takes it. 1, or 0
// with errno set when it cannot be looked at.
int path_identity(const char* path, file_identity& identity);

// The identity of the file that the stream is open on; 1, or 0 with errno set (a stream without
// a descriptor, or on Windows a pipe, which the system gives no file index).
int stream_identity(std::FILE* stream, file_identity& identity);

// Makes the stream read and write bytes as they are, with no newline translation, where a
// system has one.
void set_binary_mode(std::FILE* stream);

// ---- Temporary files, which an interruption removes ----

// The system's folder for temporary files, in UTF-8 with a separator at its end, made with
// malloc: TMPDIR or /tmp, on Windows the folder that GetTempPathW names. Null with errno set.
char* temporary_folder();

// The bytes that the file system of folder (UTF-8) still has for an unprivileged writer: 1 with
// bytes set, 0 when the system cannot tell.
int free_space(const char* folder, uint64_t& bytes);

// From now on the names of the temporary files that create_file_beside makes begin with prefix
// (borrowed: a string that lives as long as the program), so that a file left behind tells which
// program made it. Each program sets its own as it starts; before that they begin with ".tmp-".
void set_temporary_prefix(const char* prefix);

// Creates a file that did not exist, in the folder of target (the current folder when target
// names none), named the temporary prefix and six hexadecimal digits, open for binary writing,
// readable and writable by its owner alone (0600) while it waits: the copy of standard input in a
// shared temporary folder is no one else's to read. Returns the stream and sets created to its
// path, made with malloc; null with errno set when it cannot be made.
// Until replace_file or remove_file takes it, the file is also removed when SIGINT, SIGTERM,
// SIGHUP or SIGPIPE (on Windows Ctrl+C, Ctrl+Break or the closing of the console) ends the
// program, which then ends as that signal ends it; a signal that was ignored at start-up stays
// ignored. This holds for every such file that waits, however many wait at once (the copy of
// standard input and the outputs of a comparison, say). One thread at a time makes, names and
// removes these files, and the signals' handler runs on that thread: every other thread that the
// programs start holds the signals back (interruptions_held).
std::FILE* create_file_beside(const char* target, char*& created);

// Gives the file named from the name to, replacing whatever file to named; 1, or 0 with errno set.
// The file first takes the permissions of the regular file that it replaces, and its owner and
// group as far as the process may give them (the set-user-ID and set-group-ID bits go where the
// owner or the group could not be kept), or, where no such file was, the permissions of any new
// file: 0666 less the umask that read_creation_mask read. Nothing of modes on Windows.
int replace_file(const char* from, const char* to);

// Removes the file that path names; 1, or 0 with errno set.
int remove_file(const char* path);

// Says that the run's outputs are whole and in place, after their last replace_file: from now on
// SIGINT, SIGTERM, SIGHUP and SIGPIPE (on Windows Ctrl+C and Ctrl+Break) no longer end the
// program, which ends as a finished run does, with its own status, and removes what still waits
// (the copy of standard input) on its way. Before this call, or in a run that never makes it (a
// comparison without outputs), such a signal ends the program as it always does.
void outputs_done();

// Holds SIGINT, SIGTERM, SIGHUP and SIGPIPE back from the calling thread while it lives, and
// gives the thread its mask back as it was. A thread started meanwhile inherits the held mask for
// its whole life, so that these signals reach only the thread that makes the temporary files,
// where their handler can tell which files wait. Nothing on Windows, where the handler of the
// console's events has a thread of its own.
class interruptions_held {
public:
    interruptions_held();
    ~interruptions_held();
    interruptions_held(const interruptions_held&) = delete;
    interruptions_held& operator=(const interruptions_held&) = delete;

private:
#if !defined(_WIN32)
    alignas(alignof(std::max_align_t)) unsigned char previous[128]; // the system's signal set
#endif
};

// ---- The writer's side: start-up, the output's name, writes ----

// Gives each of the standard descriptors 0, 1 and 2 that is closed the null device, so that no
// file opened later takes its number and is written as standard output or error. It is open
// read-only on 1 and 2 and write-only on 0, so that every use fails as on a closed descriptor
// (EBADF). Nothing on Windows: its C runtime holds 0, 1 and 2 as open from start-up even for a
// program started without the standard handles, so that no file takes their numbers.
void open_closed_standard_descriptors();

// From now on a write that would make a file larger than the process's limit on file sizes
// (ulimit -f) fails with EFBIG instead of ending the program (SIGXFSZ). Both programs make this
// call as they start, so that the copy of standard input, too, fails as a write and is removed.
// Nothing on Windows, which has no such limit.
void fail_writes_past_file_size_limit();

// Reads the umask, whose permissions replace_file gives a file under a new name. The system
// tells it only by setting it, so that it is set for a moment: called as a program starts, before
// any thread or file is made; again only to read a mask that has changed. Where no call was made,
// replace_file makes the first. Nothing on Windows.
void read_creation_mask();

// What an output name stands for.
enum class output_kind {
    standard_output, // the program's own standard output: /dev/stdout, /dev/fd/1, /proc/self/fd/1
    in_place,        // an existing file that is no regular file (a device, a FIFO, a socket,
                     // another /dev/fd/N), which cannot be replaced: written as it is
    replaced,        // a missing name or a regular file: a new file takes the name once whole
};

// Finds what name stands for as an output, following symbolic links: for `replaced`, sets
// final to the name behind every link, made with malloc (the link stays and its target is
// replaced), else to null. 1, or 0 with errno set when name is no output: EISDIR for a folder;
// for a name that ends in a separator and is no folder, the system's reason (ENOENT, ENOTDIR);
// ELOOP for a loop of links; ENOMEM.
int find_output(const char* name, output_kind& kind, char*& final);

// The absolute name of the file that name (a name behind which no link lies, as find_output
// gives it) stands for, made with malloc: the real path of the file, or for a name that no file
// has yet the real path of its folder and its last part, so that two names of one file to be are
// equal. Null with errno set when the folder cannot be found. On Windows the full path, letter
// case as given.
char* resolved_path(const char* name);

// Whether two names that resolved_path gave are one: on Windows without regard to letter case.
bool same_resolved_path(const char* a, const char* b);

// Opens path, in UTF-8, for binary writing as it is: made when it is missing, else neither
// emptied nor moved, so that what it is can be looked at before a byte of it changes. Null with
// errno set.
std::FILE* open_in_place(const char* path);

// Empties the file that the stream is open on when it is a regular file; a device or a FIFO is
// left as it is. 1, or 0 with errno set.
int empty_regular_file(std::FILE* stream);

// Whether the stream is open on a regular file that path names too (the same device and file
// number; on Windows the same volume and file index); false for a terminal, a pipe, a device, a
// stream without a descriptor, and when either cannot be looked at.
bool stream_is_file(std::FILE* stream, const char* path);

// Writes count bytes to the stream, behind whatever its own buffer held (written out first),
// straight to its descriptor: a write that a signal interrupts (EINTR) is made again, and one
// that writes part of the bytes is followed by one for the rest. 1, or 0 with errno set; EAGAIN
// (a non-blocking output that is full) is such a failure. A stream without a descriptor (in
// memory) is written through the C library.
int write_fully(std::FILE* stream, const void* data, std::size_t count);

// Asks the file system to set aside room for the first bytes of the regular file open as stream,
// without changing its size, so that the writes that fill it cost less; nothing where it cannot
// (on Linux only).
void reserve_room(std::FILE* stream, int64_t bytes);

// ---- The command line and the console on Windows ----

#if defined(_WIN32)
// The command line as UTF-8, converted from the wide strings that a Windows program gets, so
// that file names in any script reach the readers whole. argv is null when memory ran out.
class utf8_arguments {
public:
    utf8_arguments(int argc, wchar_t** wide_argv);
    ~utf8_arguments();
    utf8_arguments(const utf8_arguments&) = delete;
    utf8_arguments& operator=(const utf8_arguments&) = delete;

    char** argv = nullptr; // argc strings and a null, in one block from malloc

private:
    void* storage = nullptr;
};

// Makes the console show the UTF-8 that the tool prints.
void use_utf8_console();
#endif

} // namespace platform

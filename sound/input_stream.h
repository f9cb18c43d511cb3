// The input stream: the byte source of a file opened once, read ahead into memory in page-placed
// blocks and lent out as views, with the end of the file told apart from a read error. The
// readers and the ACM bit reader all read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/allocation.h"
#include "platform/byte_source.h"
#include "platform/platform.h"

// Where paths lead: the file system, or what a test puts in its place.
struct source_opener {
    // What path names, looked at without opening it: 1 with kind set, or 0 with errno set.
    int (*look)(const char* path, file_kind& kind);
    // Opens path: a source from new (std::nothrow), or null with errno set (EISDIR for a
    // directory, ENOMEM).
    byte_source* (*open)(const char* path);
};

// From now on look_at_path and input_stream::open go through opener, which is borrowed until the
// next call; null puts back the file system's (platform::path_kind and open_file_source).
void set_source_opener(const source_opener* opener);

// Looks at what path names without opening it. 1 with kind set, or 0 with errno set when the
// path cannot be looked at (it does not exist, say).
int look_at_path(const char* path, file_kind& kind);

class input_stream {
public:
    // Bytes asked of the system at a time, at most, unless open is given another count.
    static constexpr std::size_t read_size = 256 * 1024;
    // Bytes that a refill keeps in front of the new ones, at most.
    static constexpr std::size_t keep_room = 16;
    // Zero bytes that can be read behind end, in every state.
    static constexpr std::size_t zero_tail = 16;
    // Stands for "as many as the buffer takes" in refill.
    static constexpr int64_t unlimited = INT64_MAX;

    input_stream() = default;
    ~input_stream();
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;

    // Opens path for binary reading, finds its kind and size and makes the read-ahead buffer of
    // read_bytes (a multiple of 4096). 1, or 0 with errno set: EISDIR for a directory, which
    // could not be read; ENOMEM when memory runs out. Called once.
    int open(const char* path, std::size_t read_bytes = read_size);

    file_kind kind = file_kind::other;
    // Bytes in the file, found at open: the size of a regular file, how far a block or
    // character device seeks (0 for /dev/null), from where the source stood (see
    // byte_source::size); -1 for a FIFO, a socket, or when it cannot be told.
    int64_t size = -1;

    // The bytes read ahead and not yet taken: available() of them from data() on, with at least
    // zero_tail bytes of value 0 readable behind them.
    const unsigned char* data() const { return next; }
    std::size_t available() const { return static_cast<std::size_t>(end - next); }

    // Takes the next n bytes of those. More than available() is a fault of the caller, which
    // fails the stream as a read error (EINVAL) that takes all of them.
    void advance(std::size_t n)
    {
        if (n > available()) [[unlikely]] {
            fail_misuse();
            return;
        }
        next += n;
    }

    // Reads more: moves the bytes not taken (at most keep_room of them) in front of the new ones
    // and reads at most max_bytes (1 or more) behind them, fewer at the end of the file or on a
    // read error. Returns the number of new bytes; 0 once the file has ended or failed. A call
    // with more than keep_room bytes not taken is a fault of the caller: it fails the stream as a
    // read error (EINVAL) that takes those bytes, and reads nothing.
    std::size_t refill(int64_t max_bytes = unlimited);

    // Reads more as refill() does, as far as the buffer takes, for a reader that walks many small
    // records through the view (the chunks of a WAV file), and yet ends and fails the stream only
    // where reads of the bytes that it takes would: a short read does not end the file (the next
    // refill asks again), and a read error is held back until a refill needs the bytes behind
    // those that came, or dropped when skip passes over them. The same precondition as refill.
    std::size_t read_ahead();

    // Copies the next count bytes to destination, reading no more than needed; returns how many
    // came, fewer only at the end of the file or on a read error.
    std::size_t read(void* destination, std::size_t count);

    // Passes over the next count bytes; 1, or 0 on a read error or a failed seek. Passing the
    // end of a regular file is no error here: the reads behind it find the end.
    int skip(uint64_t count);

    // The offset from the start of the file of the byte at next: where the stream stands, for a
    // reader that seeks.
    int64_t position() const { return end_offset - static_cast<int64_t>(end - next); }

    // Moves to offset bytes from origin (the start of the file, position(), or its end), for a
    // reader that moves about in its file (see byte_source::seek), and drops the bytes read ahead,
    // unless the place lies among them (ahead of position()). A file that had ended reads again
    // from there. Returns the new position, or -1 with errno set and the stream as it was: ESPIPE
    // for a file that cannot seek (a FIFO, a socket), EINVAL for a place before the start, and
    // the stream's own error once it has failed. A failed seek does not fail the stream.
    int64_t seek(int64_t offset, seek_origin origin);

    // The file has given its last byte: refill reads nothing more.
    bool ended() const { return has_ended; }
    // The errno of the read that failed, or 0 while none has; refill reads nothing more after one.
    // A seek that skip could not make and a call against a precondition above fail it too.
    int error() const { return error_number; }

private:
    // Records a read error; the first one stays.
    void fail(int number);
    // Records a call against a precondition: EINVAL, the bytes not taken dropped.
    void fail_misuse();

    const unsigned char* next = nullptr; // the first byte not taken
    const unsigned char* end = nullptr;  // behind the last byte read ahead
    bool has_ended = false;
    int error_number = 0;

    // What refill and read_ahead do; ahead for the second.
    std::size_t fill_from_source(int64_t max_bytes, bool ahead);
    // Reads up to count bytes from the source at `to`; fewer at the end or on an error, which it
    // records, or holds back when ahead is set (and then a short read is no end).
    std::size_t read_source(unsigned char* to, std::size_t count, bool ahead);
    int held_error = 0; // the errno of a read ahead, raised by the next refill

    std::unique_ptr<byte_source> source;
    c_array<unsigned char> storage;
    // A page boundary inside storage with keep_room bytes before it. A refill lands at the same
    // offset within its page as the file offset that it starts at: the kernel copies much more
    // slowly into a buffer whose address is a little off the file offset.
    unsigned char* pages = nullptr;
    std::size_t capacity = 0; // bytes asked of the system at a time, at most
    int64_t end_offset = 0; // offset in the file of the byte at end
};

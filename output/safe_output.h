// The destination of one output file, whatever it holds: chosen and checked against the inputs
// before any input is read, written through a buffer (on a thread of its own for a large file),
// and, where a new file replaces the target, present under its name only once it is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "output/write_behind.h"
#include "platform/allocation.h"
#include "platform/platform.h"

// What safe_output::guard decided about a target.
enum class output_choice {
    chosen,   // the target may be written
    refused,  // no output, or an input under its name: the diagnostic has been printed
    rejected, // standard output (or its file) while the report needs it: nothing printed, the caller says why
};

// Until finish succeeds, a file target exists only as a temporary file beside it, which the
// destructor removes (as does an interruption: see platform::create_file_beside).
class safe_output {
public:
    // Bytes gathered before they are written.
    static constexpr std::size_t buffer_size = 256 * 1024;
    // Bytes of each of the two buffers of write_in_background.
    static constexpr std::size_t background_buffer_size = 2 * 1024 * 1024;

    safe_output() = default;
    ~safe_output();
    safe_output(const safe_output&) = delete;
    safe_output& operator=(const safe_output&) = delete;

    // The output guard, before any input is read. It decides what target stands for:
    // standard output for "-" and for a name of the program's own standard output (/dev/stdout);
    // target itself, written in place, when it exists and is no regular file (a device, a FIFO,
    // another /dev/fd/N), which cannot be replaced; otherwise the file behind any symbolic links,
    // which a new file will replace. The answer is refused when target is no output (a folder, a
    // name ending in a separator); then rejected when it is standard output, or the file that
    // standard output writes, while report_needs_standard_output; then refused when it would
    // overwrite one of inputs (the same name, another name of the same file, or standard output
    // open on that file, and for the input "-" standard input open on the target), or would write
    // standard input itself: the regular file, FIFO or pipe that it reads. The inputs are kept
    // (borrowed) for the checks of open and finish, which the names alone cannot settle.
    output_choice guard(const char* target, std::initializer_list<const char*> inputs, std::FILE* standard_output,
                        bool report_needs_standard_output);
    // Whether this output and other, both chosen, would write one file: the same name, two names
    // of one file, or one resolved name (behind the links) of a file that does not exist yet.
    bool same_target(const safe_output& other) const;
    // Whether the output writes, under a name of its own, the file or FIFO that standard output
    // writes: standard output as well, for all it holds.
    bool writes_file_of_standard_output() const;
    // The target as guard was given it.
    const char* name() const { return target; }
    // Whether the chosen output is the program's own standard output.
    bool writes_standard_output() const { return kind == platform::output_kind::standard_output; }
    // Opens the chosen destination: a new temporary file beside the file to replace, where it
    // is one. A target written in place is opened as it is and emptied (where it is a regular
    // file) only once it has proved to be none of the inputs and not standard input: a name such
    // as /dev/fd/3 says what it is only once the inputs are open. 1, or 0 after a diagnostic,
    // with nothing written.
    int open();
    // Asks for room for the file's bytes ahead of the writes, where a new file is written.
    void reserve(int64_t bytes);
    // From now on, where a new file is written, a full buffer goes out on a thread of its own
    // while the next one fills (when the system gives a thread and memory for the second buffer).
    // Only before anything is queued.
    void write_in_background();
    // Queues bytes; 1, or 0 after a diagnostic, when the output failed.
    int write_bytes(const unsigned char* data, std::size_t count);
    // Room at the end of the queue, for bytes made in place: at least minimum (1 to buffer_size),
    // the queue being written out first when less is free. Sets available to all the room there
    // and returns its start, or null after a diagnostic when the output failed. The caller writes
    // there and queues what it wrote with add. The room lies in a buffer from malloc, as many
    // bytes past its start as were queued since the queue was last written out: aligned for
    // 16-bit words when every piece queued before had an even size.
    unsigned char* room(std::size_t minimum, std::size_t& available)
    {
        if (capacity - buffered < minimum && !flush_buffer())
            return nullptr;
        available = capacity - buffered;
        return buffer.get() + buffered;
    }
    // Queues count bytes (at most room's available) written at the room it gave.
    void add(std::size_t count) { buffered += count; }
    // Writes out what is queued and closes the destination; a temporary file then takes the
    // name of the file it replaces, unless that file has become one of the inputs or standard
    // input. 1, or 0 after a diagnostic, with the temporary file removed.
    int finish();

private:
    // What guard decides first: 1, or 0 after a diagnostic when target is no output.
    int choose(const char* target, std::FILE* standard_output);
    // 1, or 0 after a diagnostic when the chosen output would overwrite input.
    int check_input(const char* input) const;
    // 1, or 0 after a diagnostic when the file of identity is one of the inputs or standard input.
    int check_identity(const platform::file_identity& identity) const;
    int flush_buffer();
    // Reports the current errno against the name the user gave; returns 0.
    int fail();
    // Reports the failure of a write, flush or close of file; returns 0.
    int stream_failed();

    const char* subject = nullptr;       // the target as given, or "standard output"
    const char* target = nullptr;
    platform::output_kind kind = platform::output_kind::replaced;
    std::FILE* standard_output = nullptr;
    std::unique_ptr<char, c_free> replaced; // the name behind the links that the output replaces
    std::unique_ptr<char, c_free> resolved; // its absolute name (resolved_path), null if unknown
    // The inputs that guard was given, borrowed; more than two are not kept.
    static constexpr std::size_t max_inputs = 2;
    const char* inputs[max_inputs] = {};
    std::size_t input_count = 0;
    std::FILE* file = nullptr;           // the open destination
    bool owns_file = false;              // file is closed by this object (not standard output)
    std::unique_ptr<char, c_free> temporary; // the temporary file's path, while it exists
    c_array<unsigned char> buffer;
    std::size_t capacity = buffer_size;  // of buffer (and spare)
    std::size_t buffered = 0;
    // With write_in_background: the buffer that the writer's thread holds, and that thread.
    c_array<unsigned char> spare;
    std::unique_ptr<write_behind> behind;
    bool failed = false;
};

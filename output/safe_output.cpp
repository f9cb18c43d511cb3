// The destination of one output file: the guard, the temporary file beside the target and its
// rename, the buffer and the writer's thread.
#include "output/safe_output.h"

#include <cstring>
#include <new>
#include <utility>

#include "output/messages.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

safe_output::~safe_output()
{
    // The writer's thread lets go of the file first.
    behind.reset();
    if (file && owns_file)
        std::fclose(file);
    if (temporary)
        platform::remove_file(temporary.get());
}

int safe_output::fail()
{
    failed = true;
    report_system_error(subject);
    return 0;
}

int safe_output::stream_failed()
{
    failed = true;
    return report_stream_failure(file, subject);
}

namespace {

// Whether writing the file of identity could destroy what a reader of it reads: a regular file,
// a block device or a FIFO (a pipe). A terminal, the null device or a socket gives back nothing
// of what is written to it.
bool holds_what_is_read(const platform::file_identity& identity)
{
    return identity.kind == file_kind::regular || identity.kind == file_kind::block_device
        || identity.kind == file_kind::fifo;
}

} // namespace

output_choice safe_output::guard(const char* given_target, std::initializer_list<const char*> given_inputs,
                                 std::FILE* given_standard_output, bool report_needs_standard_output)
{
    input_count = 0;
    for (const char* input : given_inputs)
        if (input_count < max_inputs)
            inputs[input_count++] = input;
    if (!choose(given_target, given_standard_output))
        return output_choice::refused;
    // The output and the report would share the stream, or the file that standard output writes
    // would be replaced under the report.
    if (report_needs_standard_output && (writes_standard_output() || writes_file_of_standard_output()))
        return output_choice::rejected;
    for (const char* input : given_inputs)
        if (!check_input(input))
            return output_choice::refused;
    // What the name stands for now: an input behind another name, or standard input. A name that
    // nothing stands for yet (/dev/fd/3 before the inputs are open) is looked at again by open.
    platform::file_identity identity;
    bool known = writes_standard_output() ? platform::stream_identity(standard_output, identity)
                                          : platform::path_identity(target, identity);
    if (known && !check_identity(identity))
        return output_choice::refused;
    return output_choice::chosen;
}

bool safe_output::same_target(const safe_output& other) const
{
    if (!target || !other.target || writes_standard_output() || other.writes_standard_output())
        return false;
    if (std::strcmp(target, other.target) == 0 || platform::same_file(target, other.target))
        return true;
    // Two names of a file that does not exist yet (x.wav and ./x.wav, a dangling link and the
    // name it points to) resolve to one.
    return resolved && other.resolved && platform::same_resolved_path(resolved.get(), other.resolved.get());
}

bool safe_output::writes_file_of_standard_output() const
{
    if (!target || writes_standard_output())
        return false;
    platform::file_identity written;
    platform::file_identity named;
    return platform::stream_identity(standard_output, written) && holds_what_is_read(written)
        && platform::path_identity(target, named) && platform::same_identity(written, named);
}

int safe_output::choose(const char* given_target, std::FILE* given_standard_output)
{
    target = given_target;
    subject = target;
    standard_output = given_standard_output;
    if (std::strcmp(target, "-") == 0) {
        subject = output_messages::output_subject;
        kind = platform::output_kind::standard_output;
        return 1;
    }
    char* found = nullptr;
    if (!platform::find_output(target, kind, found))
        return fail();
    replaced.reset(found);
    // Where the folder cannot be found the names are compared as they are; the making of the
    // file says why it cannot be made.
    if (replaced)
        resolved.reset(platform::resolved_path(replaced.get()));
    return 1;
}

int safe_output::check_input(const char* input) const
{
    // A terminal or a pipe as standard output is never the input; a file can be (1<>input). The
    // input "-" is standard input, which may be open on the target (<target).
    bool same = false;
    if (platform::is_standard_input(input))
        same = kind != platform::output_kind::standard_output && platform::stream_is_file(stdin, target);
    else if (kind == platform::output_kind::standard_output)
        same = platform::stream_is_file(standard_output, input);
    else
        same = std::strcmp(input, target) == 0 || platform::same_file(input, target);
    if (!same)
        return 1;
    report_error(output_messages::same_file, subject);
    return 0;
}

int safe_output::check_identity(const platform::file_identity& identity) const
{
    bool same = false;
    platform::file_identity other;
    // Standard input, whether or not "-" is an input: the file or the pipe that it reads. A
    // terminal or the null device on both sides harms nothing.
    if (holds_what_is_read(identity) && platform::stream_identity(stdin, other))
        same = platform::same_identity(identity, other);
    for (std::size_t i = 0; i < input_count && !same; ++i)
        same = holds_what_is_read(identity) && platform::path_identity(inputs[i], other)
            && platform::same_identity(identity, other);
    if (!same)
        return 1;
    report_error(output_messages::same_file, subject);
    return 0;
}

int safe_output::open()
{
    // A file-size limit makes a write fail, which is reported, instead of ending the program
    // with the temporary file left behind.
    platform::fail_writes_past_file_size_limit();
    buffer = allocate_array<unsigned char>(capacity);
    if (!buffer) {
        failed = true;
        report_error(messages::no_memory, nullptr);
        return 0;
    }
    switch (kind) {
    case platform::output_kind::standard_output:
        file = standard_output;
        platform::set_binary_mode(file);
        return 1;
    case platform::output_kind::in_place: {
        // Opened as it is: what the name stands for is known only now that the inputs are open,
        // and it is emptied only once it has proved to be none of them.
        file = platform::open_in_place(target);
        if (!file)
            return fail();
        owns_file = true;
        platform::file_identity identity;
        if (platform::stream_identity(file, identity) && !check_identity(identity)) {
            failed = true;
            return 0;
        }
        return platform::empty_regular_file(file) ? 1 : fail();
    }
    case platform::output_kind::replaced:
        break;
    }
    char* created = nullptr;
    file = platform::create_file_beside(replaced.get(), created);
    if (!file)
        return fail();
    owns_file = true;
    temporary.reset(created);
    return 1;
}

void safe_output::reserve(int64_t bytes)
{
    if (file && temporary)
        platform::reserve_room(file, bytes);
}

void safe_output::write_in_background()
{
    if (!file || !temporary || behind || buffered > 0)
        return;
    // Larger buffers than for writes in line: fewer hand-overs between the threads.
    c_array<unsigned char> first = allocate_array<unsigned char>(background_buffer_size);
    spare = allocate_array<unsigned char>(background_buffer_size);
    behind.reset(new (std::nothrow) write_behind);
    if (!first || !spare || !behind || !behind->start(file)) {
        behind.reset();
        spare.reset();
        return;
    }
    buffer = std::move(first);
    capacity = background_buffer_size;
}

int safe_output::flush_buffer()
{
    if (behind) {
        // The block before must be out before its buffer is filled again.
        if (!behind->wait())
            return stream_failed();
        if (buffered > 0) {
            behind->hand(buffer.get(), buffered);
            std::swap(buffer, spare);
        }
    } else if (buffered > 0 && !platform::write_fully(file, buffer.get(), buffered)) {
        return stream_failed();
    }
    buffered = 0;
    return 1;
}

int safe_output::write_bytes(const unsigned char* data, std::size_t count)
{
    while (count > 0) {
        if (buffered == capacity && !flush_buffer())
            return 0;
        std::size_t n = capacity - buffered < count ? capacity - buffered : count;
        std::memcpy(buffer.get() + buffered, data, n);
        buffered += n;
        data += n;
        count -= n;
    }
    return 1;
}

int safe_output::finish()
{
    if (failed || !file)
        return 0;
    if (!flush_buffer())
        return 0;
    if (behind && !behind->wait())
        return stream_failed();
    behind.reset();
    if (std::fflush(file) != 0 || std::ferror(file))
        return stream_failed();
    if (owns_file) {
        std::FILE* closing = file;
        file = nullptr;
        owns_file = false;
        if (std::fclose(closing) != 0) {
            failed = true;
            return report_stream_failure(nullptr, subject);
        }
    }
    if (temporary) {
        // The file that the rename replaces is looked at once more: it may have become an input's
        // since the guard chose it.
        platform::file_identity identity;
        if (platform::path_identity(replaced.get(), identity) && !check_identity(identity)) {
            failed = true;
            return 0;
        }
        if (!platform::replace_file(temporary.get(), replaced.get()))
            return fail();
        temporary.reset();
    }
    return 1;
}

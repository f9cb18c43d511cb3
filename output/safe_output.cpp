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

output_choice safe_output::guard(const char* given_target, std::initializer_list<const char*> inputs,
                                 std::FILE* given_standard_output, bool report_needs_standard_output)
{
    if (!choose(given_target, given_standard_output))
        return output_choice::refused;
    // The output and the report would share the stream, or the file that standard output writes
    // would be replaced under the report.
    if (report_needs_standard_output
        && (writes_standard_output() || platform::stream_is_file(standard_output, target)))
        return output_choice::rejected;
    for (const char* input : inputs)
        if (!check_input(input))
            return output_choice::refused;
    return output_choice::chosen;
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
    case platform::output_kind::in_place:
        file = std::fopen(target, "wb");
        owns_file = file != nullptr;
        return file ? 1 : fail();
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
        if (!platform::replace_file(temporary.get(), replaced.get()))
            return fail();
        temporary.reset();
    }
    return 1;
}

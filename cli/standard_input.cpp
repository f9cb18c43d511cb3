// Standard input as a file: read in place when it can seek, else copied first.
#include "cli/standard_input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "sound/diagnostics.h"

namespace {

constexpr char input_subject[] = "standard input";

// Reports the errno that failed the copy, EIO where there was none.
int fail(int number)
{
    errno = number != 0 ? number : EIO;
    report_system_error(input_subject);
    return 0;
}

} // namespace

int copy_input(std::FILE* in, std::FILE* out, uint64_t room)
{
    static unsigned char buffer[64 * 1024];
    uint64_t copied = 0;
    for (;;) {
        int read_error = 0;
        std::size_t got = platform::read_bytes(in, buffer, sizeof buffer, read_error);
        if (got > room - copied) {
            // What fits goes on: the file is whole up to the room.
            std::size_t fits = static_cast<std::size_t>(room - copied);
            if (fits > 0 && !platform::write_fully(out, buffer, fits))
                return errno != 0 ? errno : EIO;
            return ENOSPC;
        }
        if (got > 0 && !platform::write_fully(out, buffer, got))
            return errno != 0 ? errno : EIO;
        copied += got;
        if (read_error != 0)
            return read_error;
        if (got < sizeof buffer)
            return 0;
    }
}

standard_input_copy::~standard_input_copy()
{
    if (!path)
        return;
    platform::set_standard_input_file(nullptr);
    platform::remove_file(path);
    std::free(path);
}

int standard_input_copy::prepare()
{
    file_kind kind = file_kind::other;
    if (platform::path_kind("-", kind) && (kind == file_kind::regular || kind == file_kind::block_device))
        return 1;
    char* folder = platform::temporary_folder();
    if (!folder)
        return fail(errno);
    // The copy is made beside a name in the temporary folder.
    std::size_t length = std::strlen(folder);
    auto target = static_cast<char*>(std::malloc(length + sizeof "-"));
    if (!target) {
        std::free(folder);
        return fail(ENOMEM);
    }
    std::memcpy(target, folder, length);
    std::memcpy(target + length, "-", sizeof "-");
    std::FILE* copy = platform::create_file_beside(target, path);
    int error = errno;
    std::free(target);
    if (!copy) {
        std::free(folder);
        return fail(error);
    }
    // Without a free space to go by, the file system's own ENOSPC ends the copy.
    uint64_t available = 0;
    uint64_t room = platform::free_space(folder, available) ? available - available / free_space_kept : UINT64_MAX;
    std::free(folder);

    platform::set_binary_mode(stdin);
    error = copy_input(stdin, copy, room);
    int close_error = std::fclose(copy) == 0 ? 0 : errno;
    if (error != 0)
        return fail(error);
    if (close_error != 0)
        return fail(close_error);
    platform::set_standard_input_file(path);
    return 1;
}

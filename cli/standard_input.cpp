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
    std::free(folder);
    std::FILE* copy = platform::create_file_beside(target, path);
    int error = errno;
    std::free(target);
    if (!copy)
        return fail(error);

    platform::set_binary_mode(stdin);
    static unsigned char buffer[64 * 1024];
    int read_error = 0;
    bool written = true;
    for (;;) {
        std::size_t got = platform::read_bytes(stdin, buffer, sizeof buffer, read_error);
        if (got > 0 && !platform::write_fully(copy, buffer, got)) {
            written = false;
            break;
        }
        if (got < sizeof buffer)
            break;
    }
    error = errno;
    bool closed = std::fclose(copy) == 0;
    if (!closed && written)
        error = errno;
    if (read_error != 0)
        return fail(read_error);
    if (!written || !closed)
        return fail(error);
    platform::set_standard_input_file(path);
    return 1;
}

// Fuzz harness: the whole program through run(), with a command line taken from the input.
//
// The input is up to max_tokens arguments separated by NUL bytes. Behind an empty argument
// (two NUL bytes in a row) the rest of the input becomes the file "x". The arguments may name
// the files a.wav, b.raw, c.acm, empty, x and the folder d, all held in memory; any other name
// names nothing in the empty folder where the runs happen; a file that a run writes there (the
// picture of --plot) is removed after it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "cli/audiff.h"
#include "fuzz/fuzz_limits.h"
#include "tests/support/memory_source.h"

namespace {

constexpr std::size_t max_tokens = 8;

const unsigned char wav[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                             16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0,
                             'd', 'a', 't', 'a', 4, 0, 0, 0, 0x10, 0x00, 0x00, 0x80};
const unsigned char raw[] = {1, 0, 0xff, 0x7f, 0, 0x80, 7};
// An ACM header: 5 samples, 1 channel, 8000 Hz, levels 2 and 2 rows, then a few stream bytes.
const unsigned char acm[] = {0x97, 0x28, 0x03, 0x01, 5, 0, 0, 0, 1, 0, 0x40, 0x1f, 0x22, 0x00,
                             0x35, 0x12, 0x00, 0x5b, 0xc1, 0x07};

// The files that the arguments may name, all in memory (tests/support/memory_source.h); x
// gets the input's bytes on every run.
memory_file files[] = {
    {.path = "a.wav", .data = wav, .size = sizeof wav},
    {.path = "b.raw", .data = raw, .size = sizeof raw},
    {.path = "c.acm", .data = acm, .size = sizeof acm},
    {.path = "empty"},
    {.path = "d", .kind = file_kind::directory},
    {.path = "x"},
};
memory_file& file_x = files[5];

char folder_path[] = "/tmp/fuzz_run-XXXXXX";

void remove_folder()
{
    rmdir(folder_path);
}

// Makes an empty folder, removed at exit, and returns its descriptor. The runs happen inside it,
// so that any other name an argument gives names nothing.
int make_folder()
{
    if (!mkdtemp(folder_path) || std::atexit(remove_folder) != 0)
        std::abort();
    return ::open(folder_path, O_RDONLY | O_DIRECTORY);
}

// Removes the files that a run made in the working folder (the picture of --plot), so that
// every run starts in an empty folder.
void empty_working_folder()
{
    DIR* folder = opendir(".");
    if (!folder)
        std::abort();
    while (const dirent* entry = readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            unlink(entry->d_name);
    closedir(folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::vector<std::string> tokens(1, "audiff");
    std::size_t at = 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    while (at < size && tokens.size() <= max_tokens) {
        const void* end = std::memchr(bytes + at, 0, size - at);
        std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - (bytes + at)) : size - at;
        if (length == 0) {
            ++at;
            break;
        }
        std::string token(bytes + at, length);
        // Only plain names: a path elsewhere could name a device that blocks.
        if (token.find('/') != std::string::npos)
            return 0;
        tokens.push_back(token);
        at += length + 1;
    }
    std::size_t x_at = at < size ? at : size;
    if (acm_beyond_fuzz_limits(data + x_at, size - x_at) || wav_beyond_fuzz_limits(data + x_at, size - x_at))
        return 0;
    std::vector<const char*> argv;
    for (const std::string& t : tokens)
        argv.push_back(t.c_str());
    argv.push_back(nullptr);

    // The run happens inside the folder; libFuzzer's own relative paths need the working
    // folder back afterwards.
    int home = ::open(".", O_RDONLY | O_DIRECTORY);
    static int folder = make_folder();
    static std::FILE* null_out = std::fopen("/dev/null", "w");
    if (home < 0 || folder < 0 || !null_out || fchdir(folder) != 0)
        std::abort();
    file_x.data = data + x_at;
    file_x.size = size - x_at;
    set_memory_files(files, sizeof files / sizeof files[0]);
    int status = run(static_cast<int>(tokens.size()), argv.data(), null_out, null_out);
    set_memory_files(nullptr, 0);
    empty_working_folder();
    // A limit that the files break, or --quiet with files that differ, is a status of its own.
    if (status != exit_success && status != exit_failed && status != exit_usage && status != exit_beyond_tolerance)
        __builtin_trap();
    if (fchdir(home) != 0)
        std::abort();
    close(home);
    return 0;
}

// The part of the platform layer that is the same on every system, built on the few services
// that each system gives its own way (platform/system.h: posix.cpp or windows.cpp).
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/allocation.h"
#include "platform/system.h"

namespace platform {

using namespace detail;

// ---- Strings ----

int _stricmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int ca = static_cast<unsigned char>(*a);
        int cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

char* _strdup(const char* s)
{
    std::size_t size = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, s, size);
    return copy;
}

// ---- Files: names, kinds, reads ----
namespace {

const char* given_standard_input_file = nullptr; // what "-" stands for, when not standard input itself

} // namespace

const char* detail::standard_input_file()
{
    return given_standard_input_file;
}

bool detail::ends_in_separator(const char* name)
{
    std::size_t length = std::strlen(name);
    return length > 0 && is_separator(name[length - 1]);
}

bool is_standard_input(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

void set_standard_input_file(const char* path)
{
    given_standard_input_file = path;
}

int64_t seek_end_offset(std::FILE* file)
{
    int64_t start = stream_offset(file);
    if (start < 0 || seek_to(file, 0, SEEK_END) != 0)
        return -1;
    int64_t end = stream_offset(file);
    if (end < 0 || seek_to(file, start, SEEK_SET) != 0)
        return -1;
    return end;
}

int64_t stream_position(std::FILE* file)
{
    return stream_offset(file);
}

int seek_forward(std::FILE* file, uint64_t count)
{
    if (count > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return 0;
    }
    return seek_to(file, static_cast<int64_t>(count), SEEK_CUR) == 0 ? 1 : 0;
}

int seek_to_offset(std::FILE* file, int64_t offset)
{
    return seek_to(file, offset, SEEK_SET) == 0 ? 1 : 0;
}

std::size_t read_bytes(std::FILE* file, void* to, std::size_t count, int& error)
{
    auto* at = static_cast<unsigned char*>(to);
    std::size_t done = 0;
    error = 0;
    // Each call asks the system anew: the end or the error that an earlier call met is forgotten.
    std::clearerr(file);
    while (done < count) {
        errno = 0;
        done += std::fread(at + done, 1, count - done, file);
        if (done == count || !std::ferror(file))
            break; // all of it, or the end of the file
        if (errno != EINTR) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        // A signal came in before the system had read anything: the read is asked again, with
        // the bytes that came before it kept.
        std::clearerr(file);
    }
    return done;
}

// ---- Temporary files, which an interruption removes ----

struct detail::waiting_file : malloc_allocated {
    // What becomes of the file, and who may touch the names.
    enum : int {
        unused,   // no file: the next file takes the node
        filling,  // the thread that took the node writes its names; nothing else reads them
        creating, // the file is being made: a handler waits
        armed,    // the file waits: an interruption removes it
        taken,    // a handler is removing it
    };
    std::atomic<int> state{filling};
    // The node that headed the list before this one; set before it joins the list, never
    // changed.
    waiting_file* next = nullptr;
    // One block from malloc, of room bytes, owned by the node: the system's name of the file,
    // which a handler hands to the removal, from the start of the block (aligned as malloc
    // aligns); the path in UTF-8, which replace_file and remove_file look for, at path.
    unsigned char* names = nullptr;
    std::size_t room = 0;
    const char* path = nullptr;
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<waiting_file*>::is_always_lock_free,
              "a signal's handler may only use atomics that need no lock");

// The list of nodes, newest first.
std::atomic<waiting_file*> waiting_files{nullptr};

// Set by outputs_done.
std::atomic<bool> outputs_finished{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal's handler may only use atomics that need no lock");

} // namespace

waiting_file* detail::take_waiting_file(const char* path)
{
    std::size_t name_size = removal_name(path, nullptr, 0);
    if (name_size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    std::size_t path_size = std::strlen(path) + 1;
    waiting_file* file = nullptr;
    for (waiting_file* node = waiting_files.load(std::memory_order_acquire); node && !file; node = node->next) {
        int expected = waiting_file::unused;
        if (node->state.compare_exchange_strong(expected, waiting_file::filling, std::memory_order_acquire))
            file = node;
    }
    if (!file) {
        file = new (std::nothrow) waiting_file;
        if (!file) {
            errno = ENOMEM;
            return nullptr;
        }
        file->next = waiting_files.load(std::memory_order_relaxed);
        while (!waiting_files.compare_exchange_weak(file->next, file, std::memory_order_release,
                                                    std::memory_order_relaxed)) {
        }
    }
    if (file->room < name_size + path_size) {
        std::free(file->names);
        file->names = static_cast<unsigned char*>(std::malloc(name_size + path_size));
        file->room = file->names ? name_size + path_size : 0;
        if (!file->names) {
            give_back(*file);
            errno = ENOMEM;
            return nullptr;
        }
    }
    removal_name(path, file->names, name_size);
    std::memcpy(file->names + name_size, path, path_size);
    file->path = reinterpret_cast<const char*>(file->names + name_size);
    return file;
}

void detail::begin_creating(waiting_file& file)
{
    file.state.store(waiting_file::creating, std::memory_order_release);
}

void detail::end_creating(waiting_file& file, bool made)
{
    file.state.store(made ? waiting_file::armed : waiting_file::filling, std::memory_order_release);
}

void detail::give_back(waiting_file& file)
{
    // A node that a handler took stays taken: the program is ending.
    int expected = waiting_file::armed;
    if (!file.state.compare_exchange_strong(expected, waiting_file::unused, std::memory_order_acq_rel)
        && expected != waiting_file::taken)
        file.state.store(waiting_file::unused, std::memory_order_release);
}

void detail::forget_waiting_file(const char* path)
{
    for (waiting_file* node = waiting_files.load(std::memory_order_acquire); node; node = node->next) {
        int expected = waiting_file::armed;
        if (node->state.load(std::memory_order_acquire) == expected && std::strcmp(node->path, path) == 0)
            node->state.compare_exchange_strong(expected, waiting_file::unused, std::memory_order_acq_rel);
    }
}

bool detail::outputs_are_done()
{
    return outputs_finished.load(std::memory_order_acquire);
}

void outputs_done()
{
    // The handlers go in place too where no file ever waited, so that no signal from here on
    // ends the program, whose outputs are written in place or on standard output then.
    outputs_finished.store(true, std::memory_order_release);
    install_removal_handlers();
}

void detail::remove_waiting_files(void (*remove)(const void* name))
{
    for (waiting_file* node = waiting_files.load(std::memory_order_acquire); node; node = node->next) {
        int state = node->state.load(std::memory_order_acquire);
        // A file being made is there or not only once its making ends, on another thread.
        while (state == waiting_file::creating)
            state = node->state.load(std::memory_order_acquire);
        if (state == waiting_file::armed
            && node->state.compare_exchange_strong(state, waiting_file::taken, std::memory_order_acquire))
            remove(node->names);
    }
}

namespace {

// What the name of each temporary file begins with (set_temporary_prefix).
const char* temporary_prefix = ".tmp-";

// The hexadecimal digits behind the prefix.
constexpr std::size_t name_digits = 6;

// Room from malloc for a path in the folder of target: target's folder part, up to and with its
// last separator ("/x" gives "/", "x" gives ""; on Windows "c:\\x" gives "c:\\"), copied, and
// name bytes behind it. Sets folder to the folder part's length; null with errno ENOMEM when
// memory runs out.
char* path_beside(const char* target, std::size_t name, std::size_t& folder)
{
    folder = 0;
    for (std::size_t i = 0; target[i] != 0; ++i)
        if (is_separator(target[i]))
            folder = i + 1;
    auto path = static_cast<char*>(std::malloc(folder + name));
    if (!path) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(path, target, folder);
    return path;
}

// A number for a temporary name that no other process, and this one a moment ago, is likely to
// have chosen: the clock, the process and a count, mixed by the finaliser of splitmix64.
uint64_t name_stamp()
{
    static uint64_t serial = 0;
    uint64_t x = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())
        ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x2545f4914f6cdd1dull
        ^ (static_cast<uint64_t>(process_number()) << 32) ^ ++serial * 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

} // namespace

void set_temporary_prefix(const char* prefix)
{
    temporary_prefix = prefix;
}

std::FILE* create_file_beside(const char* target, char*& created)
{
    created = nullptr;
    std::size_t folder = 0;
    std::size_t name = std::strlen(temporary_prefix) + name_digits + 1;
    char* path = path_beside(target, name, folder);
    if (!path)
        return nullptr;
    install_removal_handlers();
    // Names are tried until one is free; a file made by another program is never opened.
    std::FILE* file = nullptr;
    bool exists = true;
    for (int attempt = 0; attempt < 100 && !file && exists; ++attempt) {
        std::snprintf(path + folder, name, "%s%06x", temporary_prefix, static_cast<unsigned>(name_stamp() & 0xffffffu));
        waiting_file* waiting = take_waiting_file(path);
        if (!waiting)
            break;
        file = create_new_file(path, *waiting, exists);
        if (!file) {
            int error = errno;
            give_back(*waiting);
            errno = error;
        }
    }
    if (!file) {
        int error = errno;
        std::free(path);
        errno = error;
        return nullptr;
    }
    created = path;
    return file;
}

// ---- The writer's side: start-up, the output's name, writes ----

int write_fully(std::FILE* stream, const void* data, std::size_t count)
{
    if (std::fflush(stream) != 0)
        return 0;
    int fd = descriptor_of(stream);
    if (fd < 0) {
        errno = 0;
        if (std::fwrite(data, 1, count, stream) == count)
            return 1;
        if (errno == 0)
            errno = EIO;
        return 0;
    }
    auto bytes = static_cast<const unsigned char*>(data);
    while (count > 0) {
        long long n = write_some(fd, bytes, count < write_chunk ? count : write_chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        if (n == 0) {
            errno = EIO;
            return 0;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return 1;
}

} // namespace platform

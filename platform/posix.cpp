// The platform layer's services on a POSIX system: Linux, the BSDs, macOS. The same services in
// the same order as windows.cpp, under the same headings as platform.h.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/allocation.h"
#include "platform/system.h"

namespace platform {

using namespace detail;

// ---- Files: names, kinds, reads ----
namespace {

file_kind kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return file_kind::regular;
    if (S_ISBLK(mode))
        return file_kind::block_device;
    if (S_ISCHR(mode))
        return file_kind::character_device;
    if (S_ISFIFO(mode))
        return file_kind::fifo;
    if (S_ISSOCK(mode))
        return file_kind::socket;
    if (S_ISDIR(mode))
        return file_kind::directory;
    return file_kind::other;
}

} // namespace

bool detail::is_separator(char c)
{
    return c == '/';
}

int detail::seek_to(std::FILE* file, int64_t offset, int whence)
{
    return fseeko(file, static_cast<off_t>(offset), whence);
}

int64_t detail::stream_offset(std::FILE* file)
{
    return static_cast<int64_t>(ftello(file));
}

std::FILE* open_for_reading(const char* path)
{
    if (is_standard_input(path)) {
        if (standard_input_file())
            return std::fopen(standard_input_file(), "rb");
        // The descriptors of standard input share one position: each reader that tries it starts
        // where the program found it, not where the reader before stopped (-1: it cannot seek).
        static const off_t start = lseek(0, 0, SEEK_CUR);
        int descriptor = fcntl(0, F_DUPFD_CLOEXEC, 0);
        if (descriptor < 0)
            return nullptr;
        if (start >= 0 && lseek(descriptor, start, SEEK_SET) < 0) {
            close(descriptor);
            return nullptr;
        }
        std::FILE* file = fdopen(descriptor, "rb");
        if (!file)
            close(descriptor);
        return file;
    }
    return std::fopen(path, "rb");
}

int path_kind(const char* path, file_kind& kind)
{
    struct stat info;
    if (is_standard_input(path) && !standard_input_file()) {
        if (fstat(0, &info) != 0)
            return 0;
        kind = kind_of_mode(info.st_mode);
        return 1;
    }
    if (stat(is_standard_input(path) ? standard_input_file() : path, &info) != 0)
        return 0;
    kind = kind_of_mode(info.st_mode);
    return 1;
}

int stream_kind(std::FILE* file, file_kind& kind)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
        return 0;
    kind = kind_of_mode(info.st_mode);
    return 1;
}

int64_t regular_file_size(std::FILE* file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

bool same_file(const char* a, const char* b)
{
    struct stat first;
    struct stat second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

namespace {

file_identity identity_of(const struct stat& info)
{
    file_identity identity;
    identity.volume = static_cast<uint64_t>(info.st_dev);
    identity.index = static_cast<uint64_t>(info.st_ino);
    identity.kind = kind_of_mode(info.st_mode);
    return identity;
}

} // namespace

int path_identity(const char* path, file_identity& identity)
{
    struct stat info;
    if (is_standard_input(path) && !standard_input_file()) {
        if (fstat(0, &info) != 0)
            return 0;
    } else if (stat(is_standard_input(path) ? standard_input_file() : path, &info) != 0) {
        return 0;
    }
    identity = identity_of(info);
    return 1;
}

int stream_identity(std::FILE* stream, file_identity& identity)
{
    int fd = fileno(stream);
    struct stat info;
    if (fd < 0) {
        errno = EBADF;
        return 0;
    }
    if (fstat(fd, &info) != 0)
        return 0;
    identity = identity_of(info);
    return 1;
}

void set_binary_mode(std::FILE*) {}

// ---- Temporary files, which an interruption removes ----
namespace {

bool removal_handlers_installed = false;

// SIGPIPE too: a report written to a pipe that nobody reads any more (| head) ends the program
// while a file is waiting.
constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Removes a waiting file; its name is its path.
void unlink_name(const void* name)
{
    unlink(static_cast<const char*>(name));
}

// Only async-signal-safe calls: lock-free atomics, unlink, signal and raise. The signal raised
// again is held back while this handler runs and ends the program, with the default action,
// once it returns. It runs on the thread that makes the files, the only one that does not hold
// the interruptions back (interruptions_held), so that no file is being made behind it. Once the
// outputs are done it returns at once: the run ends by itself, as a finished run.
void remove_and_end(int signal_number)
{
    if (outputs_are_done())
        return;
    remove_waiting_files(unlink_name);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The mask of new files' permissions (read_creation_mask), and whether it was read.
mode_t creation_mask = 022;
bool creation_mask_read = false;

// Gives the file made at path, before it replaces target, the permissions, owner and group of
// the regular file that target names (platform.h: replace_file), else those of a new file. It is
// opened without following a link, so that nothing but the file made here changes; what fails
// here leaves the file as it was made (0600), and the rename tells whether it is still there.
void take_over_mode(const char* path, const char* target)
{
    if (!creation_mask_read)
        read_creation_mask();
    int fd = -1;
    do
        fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    struct stat made;
    struct stat old;
    if (fstat(fd, &made) == 0 && S_ISREG(made.st_mode)) {
        mode_t mode = 0666 & ~creation_mask;
        if (stat(target, &old) == 0 && S_ISREG(old.st_mode)) {
            mode = old.st_mode & 07777;
            // Only a privileged process gives a file away; any may give it a group it is in.
            if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid)
                && fchown(fd, old.st_uid, old.st_gid) != 0) {
                mode &= ~static_cast<mode_t>(S_ISUID);
                if (old.st_gid != made.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
                    mode &= ~static_cast<mode_t>(S_ISGID);
            }
        }
        static_cast<void>(fchmod(fd, mode));
    }
    close(fd);
}

} // namespace

interruptions_held::interruptions_held()
{
    static_assert(sizeof(sigset_t) <= sizeof previous && alignof(sigset_t) <= alignof(std::max_align_t));
    sigset_t held;
    sigemptyset(&held);
    for (int s : interruptions)
        sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, new (previous) sigset_t);
}

interruptions_held::~interruptions_held()
{
    pthread_sigmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(previous)), nullptr);
}

std::size_t detail::removal_name(const char* path, void* name, std::size_t room)
{
    std::size_t size = std::strlen(path) + 1;
    if (name && room >= size)
        std::memcpy(name, path, size);
    return size;
}

unsigned long detail::process_number()
{
    return static_cast<unsigned long>(getpid());
}

void detail::install_removal_handlers()
{
    if (removal_handlers_installed)
        return;
    removal_handlers_installed = true;
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    sigemptyset(&action.sa_mask);
    for (int s : interruptions)
        sigaddset(&action.sa_mask, s);
    for (int s : interruptions) {
        struct sigaction previous {};
        // What the caller ignores (nohup, a background job) stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(s, &action, nullptr);
    }
}

// The file is its owner's alone (0600) until replace_file gives it the permissions of the file
// that it replaces.
std::FILE* detail::create_new_file(const char* path, waiting_file& waiting, bool& exists)
{
    exists = false;
    int fd = -1;
    {
        interruptions_held held;
        begin_creating(waiting);
        do
            fd = ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        int error = errno;
        end_creating(waiting, fd >= 0);
        errno = error;
    }
    if (fd < 0) {
        exists = errno == EEXIST;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        int error = errno;
        close(fd);
        unlink(path);
        errno = error;
    }
    return file;
}

char* temporary_folder()
{
    const char* given = std::getenv("TMPDIR");
    const char* base = given && *given ? given : "/tmp";
    std::size_t length = std::strlen(base);
    auto folder = static_cast<char*>(std::malloc(length + 2));
    if (!folder) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(folder, base, length);
    folder[length] = '/';
    folder[length + 1] = 0;
    return folder;
}

int free_space(const char* folder, uint64_t& bytes)
{
    struct statvfs space;
    if (statvfs(folder, &space) != 0)
        return 0;
    uint64_t blocks = space.f_bavail;
    uint64_t size = space.f_frsize;
    bytes = size != 0 && blocks > UINT64_MAX / size ? UINT64_MAX : blocks * size;
    return 1;
}

int replace_file(const char* from, const char* to)
{
    take_over_mode(from, to);
    if (std::rename(from, to) != 0)
        return 0;
    forget_waiting_file(from);
    return 1;
}

int remove_file(const char* path)
{
    if (unlink(path) != 0)
        return 0;
    forget_waiting_file(path);
    return 1;
}

// ---- The writer's side: start-up, the output's name, writes ----
namespace {

// Most links followed from one name; the system's own limit (ELOOP) is of this size.
constexpr int max_links = 40;

using c_string = std::unique_ptr<char, c_free>;

// The folder part of path, up to and without its last '/' ("/" for "/x", "." for "x"), made
// with malloc; null when memory runs out.
c_string folder_of(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return c_string(_strdup("."));
    std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    c_string folder(static_cast<char*>(std::malloc(length + 1)));
    if (folder) {
        std::memcpy(folder.get(), path, length);
        folder.get()[length] = 0;
    }
    return folder;
}

// Whether the folder part of path is this process's folder of open descriptors (/proc/self/fd,
// /dev/fd where it is a folder) and its last part a number: then sets number.
bool names_a_descriptor(const char* path, long& number)
{
    const char* last = std::strrchr(path, '/');
    last = last ? last + 1 : path;
    if (*last == 0 || std::strspn(last, "0123456789") != std::strlen(last) || std::strlen(last) > 9)
        return false;
    c_string folder = folder_of(path);
    if (!folder)
        return false;
    c_string real(realpath(folder.get(), nullptr));
    if (!real)
        return false;
    for (const char* descriptors : {"/proc/self/fd", "/dev/fd"}) {
        c_string real_descriptors(realpath(descriptors, nullptr));
        if (real_descriptors && std::strcmp(real.get(), real_descriptors.get()) == 0) {
            number = std::strtol(last, nullptr, 10);
            return true;
        }
    }
    return false;
}

// The text of the symbolic link path, which lstat found to hold size bytes (0 for the links of
// /proc), made with malloc; null with errno set.
c_string link_text(const char* path, off_t size)
{
    for (std::size_t room = size > 0 ? static_cast<std::size_t>(size) + 1 : 256;; room *= 2) {
        c_string text(static_cast<char*>(std::malloc(room)));
        if (!text) {
            errno = ENOMEM;
            return text;
        }
        ssize_t n = readlink(path, text.get(), room);
        if (n < 0)
            return nullptr;
        if (static_cast<std::size_t>(n) < room) {
            text.get()[n] = 0;
            return text;
        }
    }
}

// The name that the link at path points to, relative to path's folder where it is relative.
c_string link_target(const char* path, off_t size)
{
    c_string text = link_text(path, size);
    if (!text || text.get()[0] == '/')
        return text;
    const char* slash = std::strrchr(path, '/');
    std::size_t folder = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
    std::size_t length = std::strlen(text.get());
    c_string joined(static_cast<char*>(std::malloc(folder + length + 1)));
    if (!joined) {
        errno = ENOMEM;
        return joined;
    }
    std::memcpy(joined.get(), path, folder);
    std::memcpy(joined.get() + folder, text.get(), length + 1);
    return joined;
}

} // namespace

void open_closed_standard_descriptors()
{
    // The lowest free number is the one that open takes: each closed one in turn, from 0 up.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void fail_writes_past_file_size_limit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void read_creation_mask()
{
    creation_mask = umask(0);
    umask(creation_mask);
    creation_mask_read = true;
}

int find_output(const char* name, output_kind& kind, char*& final)
{
    final = nullptr;
    struct stat info;
    if (ends_in_separator(name)) {
        if (stat(name, &info) == 0)
            errno = S_ISDIR(info.st_mode) ? EISDIR : ENOTDIR;
        return 0;
    }
    c_string current(_strdup(name));
    if (!current) {
        errno = ENOMEM;
        return 0;
    }
    for (int links = 0;; ++links) {
        // An entry of the descriptors' folder is followed no further: behind it is an open
        // file, under a name that may be no path at all ("pipe:[...]").
        long number = -1;
        if (names_a_descriptor(current.get(), number)) {
            kind = number == 1 ? output_kind::standard_output : output_kind::in_place;
            return 1;
        }
        if (lstat(current.get(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        if (links == max_links) {
            errno = ELOOP;
            return 0;
        }
        current = link_target(current.get(), info.st_size);
        if (!current)
            return 0;
    }
    if (stat(current.get(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return 0;
        }
        if (!S_ISREG(info.st_mode)) {
            kind = output_kind::in_place;
            return 1;
        }
    }
    // A regular file, or a name that does not stand for one yet: the making of the file tells
    // why it cannot be made, if it cannot.
    kind = output_kind::replaced;
    final = current.release();
    return 1;
}

bool stream_is_file(std::FILE* stream, const char* path)
{
    int fd = fileno(stream);
    struct stat open_file;
    struct stat named;
    return fd >= 0 && fstat(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) && stat(path, &named) == 0
        && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

char* resolved_path(const char* name)
{
    if (char* real = realpath(name, nullptr))
        return real;
    if (errno != ENOENT)
        return nullptr;
    // No file has the name yet: its folder's real path and its last part.
    c_string folder = folder_of(name);
    if (!folder) {
        errno = ENOMEM;
        return nullptr;
    }
    c_string real_folder(realpath(folder.get(), nullptr));
    if (!real_folder)
        return nullptr;
    const char* slash = std::strrchr(name, '/');
    const char* last = slash ? slash + 1 : name;
    std::size_t folder_length = std::strlen(real_folder.get());
    // The root is "/" alone: no second separator after it.
    bool separator = folder_length == 0 || real_folder.get()[folder_length - 1] != '/';
    std::size_t last_length = std::strlen(last);
    auto joined = static_cast<char*>(std::malloc(folder_length + separator + last_length + 1));
    if (!joined) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(joined, real_folder.get(), folder_length);
    if (separator)
        joined[folder_length] = '/';
    std::memcpy(joined + folder_length + separator, last, last_length + 1);
    return joined;
}

bool same_resolved_path(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

std::FILE* open_in_place(const char* path)
{
    int fd = -1;
    do
        fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int empty_regular_file(std::FILE* stream)
{
    int fd = fileno(stream);
    struct stat info;
    if (fstat(fd, &info) != 0)
        return 0;
    if (!S_ISREG(info.st_mode))
        return 1;
    int done = -1;
    do
        done = ftruncate(fd, 0);
    while (done != 0 && errno == EINTR);
    return done == 0;
}

int detail::descriptor_of(std::FILE* stream)
{
    return fileno(stream);
}

long long detail::write_some(int fd, const unsigned char* bytes, std::size_t count)
{
    return write(fd, bytes, count);
}

void reserve_room(std::FILE* stream, int64_t bytes)
{
#if defined(__linux__)
    int fd = descriptor_of(stream);
    if (fd >= 0 && bytes > 0)
        static_cast<void>(fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)));
#else
    static_cast<void>(stream);
    static_cast<void>(bytes);
#endif
}

// ---- The command line and the console on Windows ----
// Nothing here: a POSIX program gets its command line as the bytes that were given, UTF-8 where
// the names are, and its terminal shows them as they are.

} // namespace platform

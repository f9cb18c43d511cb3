// The few services that the tool needs beyond standard C++, in one place: the only file that
// includes the operating system's headers.
#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(_WIN32)
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/allocation.h"

namespace platform {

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

namespace {

const char* standard_input_file = nullptr; // what "-" stands for, when not standard input itself

} // namespace

bool is_standard_input(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

void set_standard_input_file(const char* path)
{
    standard_input_file = path;
}

namespace {

// The name of a temporary file made beside a target, with room for its six hex digits.
constexpr char temporary_name[] = ".audiff-decode-XXXXXX";

// Room from malloc for a path in the folder of target: target's folder part, up to and with its
// last separator ("/x" gives "/", "x" gives ""; on Windows "c:\\x" gives "c:\\"), copied, and
// sizeof temporary_name bytes behind it. Sets folder to the folder part's length; null with
// errno ENOMEM when memory runs out.
char* path_beside(const char* target, std::size_t& folder)
{
    const char* slash = std::strrchr(target, '/');
#if defined(_WIN32)
    const char* backslash = std::strrchr(target, '\\');
    if (!slash || (backslash && backslash > slash))
        slash = backslash;
#endif
    folder = slash ? static_cast<std::size_t>(slash - target) + 1 : 0;
    auto path = static_cast<char*>(std::malloc(folder + sizeof temporary_name));
    if (!path) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(path, target, folder);
    return path;
}

} // namespace

// ---- The temporary file that an interruption removes ----
namespace {

// Room for the path of a temporary file that an interruption removes: a longer path is no file
// name that the system takes (PATH_MAX), on Windows one of 32767 UTF-16 units at most.
#if defined(_WIN32)
constexpr std::size_t removal_room = 3 * 32768;
#elif defined(PATH_MAX)
constexpr std::size_t removal_room = PATH_MAX;
#else
constexpr std::size_t removal_room = 4096;
#endif

// The temporary files that may wait at once: the copy of standard input and the outputs of a
// comparison (the difference and the picture, whose files wait together at its end).
constexpr int removal_slots = 3;

// Set beforehand, so that the handler only reads memory that is already there: the path (and
// on Windows its UTF-16 form) first, then the flag, a lock-free atomic, which is all that a
// signal's handler may share with the program (on Windows the handler runs in a thread of its
// own). One of each for every slot.
char removal_path[removal_slots][removal_room];
#if defined(_WIN32)
wchar_t removal_wide_path[removal_slots][32768];
#endif
std::atomic<bool> removal_armed[removal_slots];
static_assert(std::atomic<bool>::is_always_lock_free);
bool removal_handlers_installed = false;

// Makes path a file that an interruption removes, in a free slot, unless every slot holds a
// waiting file or the path does not fit.
void arm_removal(const char* path)
{
    std::size_t size = std::strlen(path) + 1;
    if (size > removal_room)
        return;
    for (int s = 0; s < removal_slots; ++s) {
        if (removal_armed[s].load())
            continue;
        std::memcpy(removal_path[s], path, size);
#if defined(_WIN32)
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, removal_wide_path[s], 32768) <= 0)
            return;
#endif
        removal_armed[s].store(true);
        return;
    }
}

// After path was given its name or removed: an interruption leaves it.
void disarm_removal(const char* path)
{
    for (int s = 0; s < removal_slots; ++s)
        if (removal_armed[s].load() && std::strcmp(removal_path[s], path) == 0)
            removal_armed[s].store(false);
}

#if defined(_WIN32)

// Runs in a thread of its own; FALSE passes the event on to the system's handler, which ends
// the program. The file was opened with FILE_SHARE_DELETE, so it goes while still open.
BOOL WINAPI remove_on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        for (int s = 0; s < removal_slots; ++s)
            if (removal_armed[s].exchange(false))
                DeleteFileW(removal_wide_path[s]);
    return FALSE;
}

void install_removal_handlers()
{
    if (removal_handlers_installed)
        return;
    removal_handlers_installed = true;
    SetConsoleCtrlHandler(remove_on_console_event, TRUE);
}

#else

// SIGPIPE too: a report written to a pipe that nobody reads any more (| head) ends the program
// while a file is waiting.
constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Only async-signal-safe calls: unlink, signal and raise. The signal raised again is held back
// while this handler runs and ends the program, with the default action, once it returns.
void remove_and_end(int signal_number)
{
    for (int s = 0; s < removal_slots; ++s)
        if (removal_armed[s].exchange(false))
            unlink(removal_path[s]);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_removal_handlers()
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

// Holds the interruptions back while it lives: a file is made and armed as one step.
class interruptions_held {
public:
    interruptions_held()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int s : interruptions)
            sigaddset(&held, s);
        sigprocmask(SIG_BLOCK, &held, &previous);
    }
    ~interruptions_held() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    interruptions_held(const interruptions_held&) = delete;
    interruptions_held& operator=(const interruptions_held&) = delete;

private:
    sigset_t previous;
};

#endif

} // namespace

#if defined(_WIN32)

namespace {

// The path as UTF-16, in memory from malloc; null when it is no valid UTF-8 (errno EINVAL) or
// memory runs out (errno ENOMEM).
std::unique_ptr<wchar_t, void (*)(void*)> wide_path(const char* path)
{
    std::unique_ptr<wchar_t, void (*)(void*)> none(nullptr, &std::free);
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (count <= 0) {
        errno = EINVAL;
        return none;
    }
    std::unique_ptr<wchar_t, void (*)(void*)> wide(
        static_cast<wchar_t*>(std::malloc(static_cast<std::size_t>(count) * sizeof(wchar_t))), &std::free);
    if (!wide) {
        errno = ENOMEM;
        return none;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.get(), count);
    return wide;
}

file_kind kind_of_mode(unsigned short mode)
{
    switch (mode & _S_IFMT) {
    case _S_IFREG:
        return file_kind::regular;
    case _S_IFCHR:
        return file_kind::character_device; // the console, NUL
    case _S_IFIFO:
        return file_kind::fifo; // a pipe
    case _S_IFDIR:
        return file_kind::directory;
    default:
        return file_kind::other;
    }
}

// Whether the path lies in the named pipes' namespace (\\.\pipe\...), where opening a name to look
// at it would connect to the pipe and use it up.
bool names_a_pipe(const wchar_t* path)
{
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    return separator(path[0]) && separator(path[1]) && (path[2] == L'.' || path[2] == L'?') && separator(path[3])
        && _wcsnicmp(path + 4, L"pipe", 4) == 0 && separator(path[8]);
}

// What a name that stat does not find is when it opens: a device such as NUL or CON. False when
// it is none, and for a named pipe, which is not opened here.
bool device_kind(const wchar_t* path, file_kind& kind)
{
    if (names_a_pipe(path))
        return false;
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type != FILE_TYPE_CHAR)
        return false;
    kind = file_kind::character_device;
    return true;
}

// Whether path names a folder.
bool is_folder(const wchar_t* path)
{
    struct _stat64 info;
    return _wstat64(path, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

} // namespace

utf8_arguments::utf8_arguments(int argc, wchar_t** wide_argv)
{
    // One block: the pointers, then the strings.
    std::size_t bytes = (static_cast<std::size_t>(argc) + 1) * sizeof(char*);
    for (int i = 0; i < argc; ++i)
        bytes += static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], -1, nullptr, 0, nullptr, nullptr));
    storage = std::malloc(bytes);
    if (!storage)
        return;
    char** pointers = static_cast<char**>(storage);
    char* text = reinterpret_cast<char*>(pointers + argc + 1);
    char* end = static_cast<char*>(storage) + bytes;
    for (int i = 0; i < argc; ++i) {
        pointers[i] = text;
        int n = WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], -1, text, static_cast<int>(end - text), nullptr, nullptr);
        text += n > 0 ? n : 0;
        if (n <= 0)
            *text++ = 0;
    }
    pointers[argc] = nullptr;
    argv = pointers;
}

utf8_arguments::~utf8_arguments()
{
    std::free(storage);
}

void use_utf8_console()
{
    SetConsoleOutputCP(CP_UTF8);
}

std::FILE* open_for_reading(const char* path)
{
    if (is_standard_input(path)) {
        if (standard_input_file)
            return open_for_reading(standard_input_file);
        // The descriptors of standard input share one position: each reader that tries it starts
        // where the program found it, not where the reader before stopped (-1: it cannot seek).
        static const __int64 start = _lseeki64(0, 0, SEEK_CUR);
        int descriptor = _dup(0);
        if (descriptor < 0)
            return nullptr;
        if (start >= 0 && _lseeki64(descriptor, start, SEEK_SET) < 0) {
            _close(descriptor);
            return nullptr;
        }
        _setmode(descriptor, _O_BINARY);
        std::FILE* file = _fdopen(descriptor, "rb");
        if (!file)
            _close(descriptor);
        return file;
    }
    auto wide = wide_path(path);
    if (!wide)
        return nullptr;
    std::FILE* file = _wfopen(wide.get(), L"rb");
    // A folder does not open, with EACCES; it is told as such, as other systems tell it.
    if (!file && errno == EACCES && is_folder(wide.get()))
        errno = EISDIR;
    return file;
}

int path_kind(const char* path, file_kind& kind)
{
    struct _stat64 info;
    if (is_standard_input(path)) {
        if (standard_input_file)
            return path_kind(standard_input_file, kind);
        if (_fstat64(0, &info) != 0)
            return 0;
        kind = kind_of_mode(info.st_mode);
        return 1;
    }
    auto wide = wide_path(path);
    if (!wide)
        return 0;
    if (_wstat64(wide.get(), &info) != 0) {
        int error = errno;
        if (device_kind(wide.get(), kind))
            return 1;
        errno = error;
        return 0;
    }
    kind = kind_of_mode(info.st_mode);
    return 1;
}

namespace {

unsigned long process_number()
{
    return GetCurrentProcessId();
}

// Makes the file path, which did not exist, open for writing, and arms its removal. Null with
// errno set; exists set when a file of that name was there.
std::FILE* create_new_file(const char* path, bool& exists)
{
    exists = false;
    auto wide = wide_path(path);
    if (!wide)
        return nullptr;
    // Made anew, never opened over a file that exists; shared for deletion, so that the handler
    // of an interruption can remove it while it is open.
    HANDLE handle = CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        errno = exists ? EEXIST
            : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
            ? ENOENT
            : error == ERROR_DISK_FULL ? ENOSPC
                                       : EACCES;
        return nullptr;
    }
    arm_removal(path);
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!file) {
        int error = errno;
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(handle);
        _wremove(wide.get());
        disarm_removal(path);
        errno = error;
    }
    return file;
}

} // namespace

int replace_file(const char* from, const char* to)
{
    auto wide_from = wide_path(from);
    auto wide_to = wide_path(to);
    if (!wide_from || !wide_to)
        return 0;
    if (MoveFileExW(wide_from.get(), wide_to.get(), MOVEFILE_REPLACE_EXISTING) == 0) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            errno = ENOENT;
        else
            errno = is_folder(wide_to.get()) ? EISDIR : EACCES;
        return 0;
    }
    disarm_removal(from);
    return 1;
}

int remove_file(const char* path)
{
    auto wide = wide_path(path);
    if (!wide || _wremove(wide.get()) != 0)
        return 0;
    disarm_removal(path);
    return 1;
}

namespace {

// The volume and the file number of what path names; false when it cannot be looked at.
bool file_identity(const char* path, BY_HANDLE_FILE_INFORMATION& info)
{
    auto wide = wide_path(path);
    if (!wide)
        return false;
    HANDLE handle = CreateFileW(wide.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
}

} // namespace

bool same_file(const char* a, const char* b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return file_identity(a, first) && file_identity(b, second)
        && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh
        && first.nFileIndexLow == second.nFileIndexLow;
}

void set_binary_mode(std::FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

#else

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

std::FILE* open_for_reading(const char* path)
{
    if (is_standard_input(path)) {
        if (standard_input_file)
            return std::fopen(standard_input_file, "rb");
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
    if (is_standard_input(path) && !standard_input_file) {
        if (fstat(0, &info) != 0)
            return 0;
        kind = kind_of_mode(info.st_mode);
        return 1;
    }
    if (stat(is_standard_input(path) ? standard_input_file : path, &info) != 0)
        return 0;
    kind = kind_of_mode(info.st_mode);
    return 1;
}

namespace {

unsigned long process_number()
{
    return static_cast<unsigned long>(getpid());
}

// Makes the file path, which did not exist, open for writing, and arms its removal. Null with
// errno set; exists set when a file of that name was there. The file gets the permissions of
// any new file: 0666 less the umask, which the system applies.
std::FILE* create_new_file(const char* path, bool& exists)
{
    exists = false;
    int fd = -1;
    {
        interruptions_held held;
        do
            fd = ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            arm_removal(path);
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
        disarm_removal(path);
        errno = error;
    }
    return file;
}

} // namespace

int replace_file(const char* from, const char* to)
{
    if (std::rename(from, to) != 0)
        return 0;
    disarm_removal(from);
    return 1;
}

int remove_file(const char* path)
{
    if (unlink(path) != 0)
        return 0;
    disarm_removal(path);
    return 1;
}

bool same_file(const char* a, const char* b)
{
    struct stat first;
    struct stat second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

void set_binary_mode(std::FILE*) {}

#endif

namespace {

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

char* temporary_folder()
{
#if defined(_WIN32)
    wchar_t wide[MAX_PATH + 2];
    DWORD length = GetTempPathW(MAX_PATH + 2, wide);
    if (length == 0 || length > MAX_PATH + 1) {
        errno = ENOENT;
        return nullptr;
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    auto folder = static_cast<char*>(std::malloc(static_cast<std::size_t>(bytes > 0 ? bytes : 1)));
    if (!folder) {
        errno = ENOMEM;
        return nullptr;
    }
    if (bytes <= 0 || WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder, bytes, nullptr, nullptr) <= 0) {
        std::free(folder);
        errno = EINVAL;
        return nullptr;
    }
    return folder; // GetTempPathW ends it in a backslash
#else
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
#endif
}

std::FILE* create_file_beside(const char* target, char*& created)
{
    created = nullptr;
    std::size_t folder = 0;
    char* path = path_beside(target, folder);
    if (!path)
        return nullptr;
    install_removal_handlers();
    // Names are tried until one is free; a file made by another program is never opened.
    std::FILE* file = nullptr;
    bool exists = true;
    for (int attempt = 0; attempt < 100 && !file && exists; ++attempt) {
        std::snprintf(path + folder, sizeof temporary_name, ".audiff-decode-%06x",
                      static_cast<unsigned>(name_stamp() & 0xffffffu));
        file = create_new_file(path, exists);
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

// What both systems share, on their names for the same C library services.
namespace {

#if defined(_WIN32)
using file_status = struct _stat64;
int status_of_stream(std::FILE* file, file_status& info) { return _fstat64(_fileno(file), &info); }
int seek_to(std::FILE* file, int64_t offset, int whence) { return _fseeki64(file, offset, whence); }
int64_t stream_offset(std::FILE* file) { return _ftelli64(file); }
#else
using file_status = struct stat;
int status_of_stream(std::FILE* file, file_status& info) { return fstat(fileno(file), &info); }
int seek_to(std::FILE* file, int64_t offset, int whence) { return fseeko(file, static_cast<off_t>(offset), whence); }
int64_t stream_offset(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }
#endif

} // namespace

int stream_kind(std::FILE* file, file_kind& kind)
{
    file_status info;
    if (status_of_stream(file, info) != 0)
        return 0;
    kind = kind_of_mode(info.st_mode);
    return 1;
}

int64_t regular_file_size(std::FILE* file)
{
    file_status info;
    if (status_of_stream(file, info) != 0 || info.st_size < 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

int64_t seek_end_offset(std::FILE* file)
{
    if (seek_to(file, 0, SEEK_END) != 0)
        return -1;
    int64_t size = stream_offset(file);
    if (size < 0 || seek_to(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

int seek_forward(std::FILE* file, uint64_t count)
{
    if (count > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return 0;
    }
    return seek_to(file, static_cast<int64_t>(count), SEEK_CUR) == 0 ? 1 : 0;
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

// ---- The writer's side: start-up, the output's name, writes ----
namespace {

// Whether a name ends in a separator: it names a folder or nothing.
bool ends_in_separator(const char* name)
{
    std::size_t length = std::strlen(name);
    if (length == 0)
        return false;
    char last = name[length - 1];
#if defined(_WIN32)
    return last == '/' || last == '\\';
#else
    return last == '/';
#endif
}

// Writes taken at most at once: what a signed 32-bit count (Windows) holds, in whole pages.
constexpr std::size_t write_chunk = std::size_t{1} << 30;

} // namespace

#if defined(_WIN32)

void open_closed_standard_descriptors() {}

void fail_writes_past_file_size_limit() {}

int find_output(const char* name, output_kind& kind, char*& final)
{
    final = nullptr;
    if (ends_in_separator(name)) {
        auto wide = wide_path(name);
        if (!wide)
            return 0;
        // Windows looks a name up without the separators behind it.
        std::size_t length = std::wcslen(wide.get());
        while (length > 1 && (wide.get()[length - 1] == L'/' || wide.get()[length - 1] == L'\\'))
            wide.get()[--length] = 0;
        struct _stat64 info;
        if (_wstat64(wide.get(), &info) == 0)
            errno = (info.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : ENOTDIR;
        return 0;
    }
    file_kind found = file_kind::regular;
    if (path_kind(name, found) && found != file_kind::regular) {
        if (found == file_kind::directory) {
            errno = EISDIR;
            return 0;
        }
        kind = output_kind::in_place;
        return 1;
    }
    final = _strdup(name);
    if (!final) {
        errno = ENOMEM;
        return 0;
    }
    kind = output_kind::replaced;
    return 1;
}

bool stream_is_file(std::FILE* stream, const char* path)
{
    int fd = _fileno(stream);
    if (fd < 0)
        return false;
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION open_file;
    BY_HANDLE_FILE_INFORMATION named;
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK
        && GetFileInformationByHandle(handle, &open_file) != 0
        && (open_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && file_identity(path, named)
        && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber
        && open_file.nFileIndexHigh == named.nFileIndexHigh && open_file.nFileIndexLow == named.nFileIndexLow;
}

namespace {

int descriptor_of(std::FILE* stream)
{
    return _fileno(stream);
}

// One write of at most write_chunk of the bytes; what the system's write returns.
long long write_some(int fd, const unsigned char* bytes, std::size_t count)
{
    return _write(fd, bytes, static_cast<unsigned>(count < write_chunk ? count : write_chunk));
}

} // namespace

#else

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

namespace {

int descriptor_of(std::FILE* stream)
{
    return fileno(stream);
}

// One write of at most write_chunk of the bytes; what the system's write returns.
long long write_some(int fd, const unsigned char* bytes, std::size_t count)
{
    return write(fd, bytes, count < write_chunk ? count : write_chunk);
}

} // namespace

#endif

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
        long long n = write_some(fd, bytes, count);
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

} // namespace platform

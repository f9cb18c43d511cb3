// The few services that the tool needs beyond standard C++, in one place: the only file that
// includes the operating system's headers.
#include "sound/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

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

// The name of a temporary file made beside a target, X's and all.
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
    auto wide = wide_path(path);
    struct _stat64 info;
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

std::FILE* create_file_beside(const char* target, char*& created)
{
    created = nullptr;
    std::size_t folder = 0;
    char* path = path_beside(target, folder);
    if (!path)
        return nullptr;
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned stamp = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u + GetTickCount() + serial++ * 7919u;
        std::snprintf(path + folder, sizeof temporary_name, ".audiff-decode-%06x", stamp & 0xffffffu);
        auto wide = wide_path(path);
        if (!wide)
            break;
        int fd = -1;
        // Made anew, never opened over a file that exists.
        if (_wsopen_s(&fd, wide.get(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        std::FILE* file = _fdopen(fd, "wb");
        if (!file) {
            int error = errno;
            _close(fd);
            _wremove(wide.get());
            errno = error;
            break;
        }
        created = path;
        return file;
    }
    int error = errno;
    std::free(path);
    errno = error;
    return nullptr;
}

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
    return 1;
}

int remove_file(const char* path)
{
    auto wide = wide_path(path);
    return wide && _wremove(wide.get()) == 0 ? 1 : 0;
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
    return std::fopen(path, "rb");
}

int path_kind(const char* path, file_kind& kind)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return 0;
    kind = kind_of_mode(info.st_mode);
    return 1;
}

std::FILE* create_file_beside(const char* target, char*& created)
{
    created = nullptr;
    std::size_t folder = 0;
    char* path = path_beside(target, folder);
    if (!path)
        return nullptr;
    std::memcpy(path + folder, temporary_name, sizeof temporary_name);
    int fd = mkstemp(path);
    if (fd < 0) {
        int error = errno;
        std::free(path);
        errno = error;
        return nullptr;
    }
    // mkstemp makes the file readable by its owner alone; the output is an ordinary new file.
    mode_t mask = umask(0);
    umask(mask);
    std::FILE* file = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        int error = errno;
        close(fd);
        unlink(path);
        std::free(path);
        errno = error;
        return nullptr;
    }
    created = path;
    return file;
}

int replace_file(const char* from, const char* to)
{
    return std::rename(from, to) == 0 ? 1 : 0;
}

int remove_file(const char* path)
{
    return unlink(path) == 0 ? 1 : 0;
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

} // namespace platform

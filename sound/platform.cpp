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
#include <windows.h>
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
    return wide ? _wfopen(wide.get(), L"rb") : nullptr;
}

int path_kind(const char* path, file_kind& kind)
{
    auto wide = wide_path(path);
    struct _stat64 info;
    if (!wide || _wstat64(wide.get(), &info) != 0)
        return 0;
    kind = kind_of_mode(info.st_mode);
    return 1;
}

int stream_kind(std::FILE* file, file_kind& kind)
{
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0)
        return 0;
    kind = kind_of_mode(info.st_mode);
    return 1;
}

int64_t regular_file_size(std::FILE* file)
{
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0 || info.st_size < 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

int64_t seek_end_offset(std::FILE* file)
{
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return -1;
    int64_t size = _ftelli64(file);
    if (size < 0 || _fseeki64(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

int seek_forward(std::FILE* file, uint64_t count)
{
    if (count > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return 0;
    }
    return _fseeki64(file, static_cast<int64_t>(count), SEEK_CUR) == 0 ? 1 : 0;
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

int64_t seek_end_offset(std::FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    off_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0)
        return -1;
    return static_cast<int64_t>(size);
}

int seek_forward(std::FILE* file, uint64_t count)
{
    if (count > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return 0;
    }
    return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0 ? 1 : 0;
}

#endif

} // namespace platform

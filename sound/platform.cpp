// The few C library services that the tool needs beyond standard C++, in one place.
#include "sound/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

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

std::FILE* open_input_stream(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

int64_t stream_size(std::FILE* file)
{
    struct stat info;
    // Only regular files and block devices have a size that a seek to the end tells truly;
    // a character device such as /dev/null or /dev/zero reports 0.
    if (fstat(fileno(file), &info) != 0)
        return -1;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return -1;
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    off_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0)
        return -1;
    std::clearerr(file);
    return static_cast<int64_t>(size);
}

int64_t stream_tell(std::FILE* file)
{
    return static_cast<int64_t>(ftello(file));
}

int skip_forward(std::FILE* file, uint32_t offset)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_CUR) == 0 ? 1 : 0;
}

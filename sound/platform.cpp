// The few services that the tool needs beyond standard C++, in one place: the only file that
// includes the operating system's headers.
#include "sound/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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

std::FILE* create_file_beside(const char* target, char*& created)
{
    created = nullptr;
    // The folder's name keeps its last '/', so that "/x" gives "/" and "x" gives "".
    const char* slash = std::strrchr(target, '/');
    std::size_t folder = slash ? static_cast<std::size_t>(slash - target) + 1 : 0;
    static constexpr char name[] = ".audiff-decode-XXXXXX";
    auto path = static_cast<char*>(std::malloc(folder + sizeof name));
    if (!path) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(path, target, folder);
    std::memcpy(path + folder, name, sizeof name);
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

} // namespace platform

// The platform layer's services on Windows. The same services in the same order as posix.cpp,
// under the same headings as platform.h. Paths come in as UTF-8 and go to the system as UTF-16.
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include "platform/allocation.h"
#include "platform/system.h"

namespace platform {

using namespace detail;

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

// Whether path names a folder.
bool is_folder(const wchar_t* path)
{
    struct _stat64 info;
    return _wstat64(path, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

} // namespace

// ---- Files: names, kinds, reads ----
namespace {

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

// The volume and the file number of what path names; false when it cannot be looked at.
bool file_information(const char* path, BY_HANDLE_FILE_INFORMATION& info)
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

bool detail::is_separator(char c)
{
    return c == '/' || c == '\\';
}

int detail::seek_to(std::FILE* file, int64_t offset, int whence)
{
    return _fseeki64(file, offset, whence);
}

int64_t detail::stream_offset(std::FILE* file)
{
    return _ftelli64(file);
}

std::FILE* open_for_reading(const char* path)
{
    if (is_standard_input(path)) {
        if (standard_input_file())
            return open_for_reading(standard_input_file());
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
        if (standard_input_file())
            return path_kind(standard_input_file(), kind);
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

bool same_file(const char* a, const char* b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return file_information(a, first) && file_information(b, second)
        && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh
        && first.nFileIndexLow == second.nFileIndexLow;
}

namespace {

// The identity of the open handle: its volume and file index, its kind from the handle's type.
int handle_identity(HANDLE handle, file_identity& identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) {
        errno = EBADF;
        return 0;
    }
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    DWORD type = GetFileType(handle);
    identity.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? file_kind::directory
        : type == FILE_TYPE_DISK                                            ? file_kind::regular
        : type == FILE_TYPE_CHAR                                            ? file_kind::character_device
        : type == FILE_TYPE_PIPE                                            ? file_kind::fifo
                                                                            : file_kind::other;
    return 1;
}

} // namespace

int path_identity(const char* path, file_identity& identity)
{
    if (is_standard_input(path)) {
        if (standard_input_file())
            return path_identity(standard_input_file(), identity);
        return handle_identity(reinterpret_cast<HANDLE>(_get_osfhandle(0)), identity);
    }
    auto wide = wide_path(path);
    if (!wide)
        return 0;
    HANDLE handle = CreateFileW(wide.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return 0;
    }
    int known = handle_identity(handle, identity);
    CloseHandle(handle);
    return known;
}

int stream_identity(std::FILE* stream, file_identity& identity)
{
    int fd = _fileno(stream);
    if (fd < 0) {
        errno = EBADF;
        return 0;
    }
    return handle_identity(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), identity);
}

void set_binary_mode(std::FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

// ---- Temporary files, which an interruption removes ----
namespace {

bool removal_handlers_installed = false;

// Removes a waiting file; its name is its path in UTF-16. The file was opened with
// FILE_SHARE_DELETE, so it goes while still open.
void delete_name(const void* name)
{
    DeleteFileW(static_cast<const wchar_t*>(name));
}

// Runs in a thread of its own, which the system starts for the event; FALSE passes the event on
// to the system's handler, which ends the program. Once the outputs are done, Ctrl+C and
// Ctrl+Break are taken here (TRUE) and the run ends by itself; the closing of the console ends
// the program whatever the handler answers, and removes what still waits.
BOOL WINAPI remove_on_console_event(DWORD event)
{
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && outputs_are_done())
        return TRUE;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        remove_waiting_files(delete_name);
    return FALSE;
}

} // namespace

// The console's handler has a thread of its own, which waits while a file is being made.
interruptions_held::interruptions_held() {}

interruptions_held::~interruptions_held() {}

std::size_t detail::removal_name(const char* path, void* name, std::size_t room)
{
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (count <= 0)
        return 0;
    std::size_t size = static_cast<std::size_t>(count) * sizeof(wchar_t);
    if (name && room >= size)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, static_cast<wchar_t*>(name), count);
    return size;
}

unsigned long detail::process_number()
{
    return GetCurrentProcessId();
}

void detail::install_removal_handlers()
{
    if (removal_handlers_installed)
        return;
    removal_handlers_installed = true;
    SetConsoleCtrlHandler(remove_on_console_event, TRUE);
}

std::FILE* detail::create_new_file(const char* path, waiting_file& waiting, bool& exists)
{
    exists = false;
    auto wide = wide_path(path);
    if (!wide)
        return nullptr;
    // Made anew, never opened over a file that exists; shared for deletion, so that the handler
    // of an interruption can remove it while it is open. The handler runs on a thread of its
    // own, which waits while the file is being made.
    begin_creating(waiting);
    HANDLE handle = CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD refusal = GetLastError();
    end_creating(waiting, handle != INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE) {
        exists = refusal == ERROR_FILE_EXISTS || refusal == ERROR_ALREADY_EXISTS;
        errno = exists ? EEXIST
            : refusal == ERROR_FILE_NOT_FOUND || refusal == ERROR_PATH_NOT_FOUND || refusal == ERROR_INVALID_NAME
            ? ENOENT
            : refusal == ERROR_DISK_FULL ? ENOSPC
                                         : EACCES;
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!file) {
        int error = errno;
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(handle);
        _wremove(wide.get());
        errno = error;
    }
    return file;
}

char* temporary_folder()
{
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
}

int free_space(const char* folder, uint64_t& bytes)
{
    auto wide = wide_path(folder);
    ULARGE_INTEGER available;
    if (!wide || !GetDiskFreeSpaceExW(wide.get(), &available, nullptr, nullptr))
        return 0;
    bytes = available.QuadPart;
    return 1;
}

// The file keeps what a new file gets: Windows has no permissions of this kind to carry over.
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
    forget_waiting_file(from);
    return 1;
}

int remove_file(const char* path)
{
    auto wide = wide_path(path);
    if (!wide || _wremove(wide.get()) != 0)
        return 0;
    forget_waiting_file(path);
    return 1;
}

// ---- The writer's side: start-up, the output's name, writes ----

void open_closed_standard_descriptors() {}

void fail_writes_past_file_size_limit() {}

void read_creation_mask() {}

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
        && (open_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && file_information(path, named)
        && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber
        && open_file.nFileIndexHigh == named.nFileIndexHigh && open_file.nFileIndexLow == named.nFileIndexLow;
}

char* resolved_path(const char* name)
{
    auto wide = wide_path(name);
    if (!wide)
        return nullptr;
    std::unique_ptr<wchar_t, void (*)(void*)> full(_wfullpath(nullptr, wide.get(), 0), &std::free);
    if (!full) {
        errno = ENOENT;
        return nullptr;
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, full.get(), -1, nullptr, 0, nullptr, nullptr);
    auto resolved = static_cast<char*>(std::malloc(static_cast<std::size_t>(bytes > 0 ? bytes : 1)));
    if (!resolved) {
        errno = ENOMEM;
        return nullptr;
    }
    if (bytes <= 0 || WideCharToMultiByte(CP_UTF8, 0, full.get(), -1, resolved, bytes, nullptr, nullptr) <= 0) {
        std::free(resolved);
        errno = EINVAL;
        return nullptr;
    }
    return resolved;
}

bool same_resolved_path(const char* a, const char* b)
{
    return _stricmp(a, b) == 0;
}

std::FILE* open_in_place(const char* path)
{
    auto wide = wide_path(path);
    if (!wide)
        return nullptr;
    int fd = -1;
    if (_wsopen_s(&fd, wide.get(), _O_WRONLY | _O_CREAT | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        int error = errno;
        _close(fd);
        errno = error;
    }
    return file;
}

int empty_regular_file(std::FILE* stream)
{
    int fd = _fileno(stream);
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK)
        return 1;
    return _chsize_s(fd, 0) == 0;
}

int detail::descriptor_of(std::FILE* stream)
{
    return _fileno(stream);
}

long long detail::write_some(int fd, const unsigned char* bytes, std::size_t count)
{
    return _write(fd, bytes, static_cast<unsigned>(count));
}

void reserve_room(std::FILE*, int64_t) {}

// ---- The command line and the console on Windows ----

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

} // namespace platform

// Runs a program with arguments and captures what it prints and how it ends.
//
// The child runs in a process group of its own; the parent writes its standard input and reads
// its standard output and error through non-blocking pipes under one deadline, then reaps it.
// When the deadline passes first, the whole group is killed and reaped.
//
// On Windows the child runs in a job object of its own, which stands for the process group:
// threads write its standard input and read its standard output and error through anonymous
// pipes while the test waits for the child and the readers under the deadline; when it passes,
// the whole job is terminated.
#include "tests/support/process.h"

#include <cstdio>

namespace {

// The result of a program killed at its time-out: so marked, and told at the end of its standard
// error and on the test's own.
void mark_timed_out(process_result& result, const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout)
{
    result.timed_out = true;
    result.status = process_result::timed_out_status;
    std::string command = program;
    for (const std::string& a : args)
        command += " " + a;
    std::string message = "run_program: " + command + ": still running after its time-out of "
        + std::to_string(timeout.count()) + " ms, killed\n";
    result.err += message;
    std::fputs(message.c_str(), stderr);
}

} // namespace

#if defined(_WIN32)

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>
#include <windows.h>
#include <psapi.h>

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("run_program: ") + what + ": Windows error "
                             + std::to_string(GetLastError()));
}

// A handle that closes itself.
class handle {
public:
    handle() = default;
    explicit handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    handle(handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    handle& operator=(handle&& other) noexcept
    {
        reset(std::exchange(other.h_, nullptr));
        return *this;
    }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    ~handle() { reset(); }

    HANDLE get() const { return h_; }
    void reset(HANDLE h = nullptr)
    {
        if (h_)
            CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (n <= 0)
        fail("MultiByteToWideChar");
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), n);
    return out;
}

// Appends one argument so that the C runtime of the child splits it back out whole: in quotes
// when it holds blanks or quotes, with the backslashes before a quote doubled.
void append_argument(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty())
        line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        for (; it != arg.end() && *it == L'\\'; ++it)
            ++backslashes;
        if (it == arg.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        line += *it;
    }
    line += L'"';
}

struct pipe_ends {
    handle read;
    handle write;
};

// A pipe whose one end the child inherits: the read end for its input, else the write end.
pipe_ends make_pipe(bool child_reads)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, &inheritable, 0))
        fail("CreatePipe");
    pipe_ends ends{handle(r), handle(w)};
    if (!SetHandleInformation(child_reads ? w : r, HANDLE_FLAG_INHERIT, 0))
        fail("SetHandleInformation");
    return ends;
}

// Reads the pipe to its end: until every holder of its write end has closed it.
void read_all(handle pipe, std::string& text)
{
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
}

// Writes the input, then closes the pipe; stops early when the child closes its end.
void write_all(handle pipe, const std::string& input)
{
    for (std::size_t written = 0; written < input.size();) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input.size() - written, 1 << 16));
        if (!WriteFile(pipe.get(), input.data() + written, chunk, &n, nullptr))
            return;
        written += n;
    }
}

DWORD milliseconds_left(clock_type::time_point deadline)
{
    auto left = std::chrono::ceil<milliseconds>(deadline - clock_type::now()).count();
    return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, INFINITE - 1));
}

} // namespace

process_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const run_options& options)
{
    const clock_type::time_point deadline = clock_type::now() + options.timeout;
    pipe_ends in = make_pipe(true);
    pipe_ends out = make_pipe(false);
    pipe_ends err = make_pipe(false);
    handle out_file;
    if (!options.stdout_path.empty()) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        out_file = handle(CreateFileW(wide(options.stdout_path).c_str(),
                                      options.stdout_kept ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                                      options.stdout_kept ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        if (!out_file.get())
            fail("CreateFileW");
    }

    // The job ends the child and what it starts at the time-out, and when the test itself ends.
    handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.get())
        fail("CreateJobObjectW");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (options.address_space_limit > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = static_cast<SIZE_T>(options.address_space_limit);
    }
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        fail("SetInformationJobObject");

    std::wstring command_line;
    append_argument(command_line, wide(program));
    for (const std::string& a : args)
        append_argument(command_line, wide(a));
    const std::wstring directory = wide(options.directory);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read.get();
    startup.hStdOutput = out_file.get() ? out_file.get() : out.write.get();
    startup.hStdError = err.write.get();
    PROCESS_INFORMATION created{};
    // Under Wine on a loaded machine a start now and then fails with an internal error (1359)
    // and works when tried again: a few tries, a little apart, before the run is a failure.
    for (int tries = 1;; ++tries) {
        std::wstring line = command_line; // CreateProcessW may write into the one it is given
        if (CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr,
                           directory.empty() ? nullptr : directory.c_str(), &startup, &created))
            break;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            process_result missing;
            missing.status = 127; // as a shell reports a command that it cannot find
            return missing;
        }
        if (tries == 5)
            fail("CreateProcessW");
        Sleep(static_cast<DWORD>(100 * tries));
    }
    handle process(created.hProcess);
    handle thread(created.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        TerminateProcess(process.get(), 1);
        fail("AssignProcessToJobObject");
    }
    ResumeThread(thread.get());
    // Only the child holds its ends now, so that the pipes end when it and its own children do.
    in.read.reset();
    out.write.reset();
    err.write.reset();
    out_file.reset();

    process_result result;
    std::packaged_task<void()> read_out([&result, pipe = std::move(out.read)]() mutable {
        read_all(std::move(pipe), result.out);
    });
    std::packaged_task<void()> read_err([&result, pipe = std::move(err.read)]() mutable {
        read_all(std::move(pipe), result.err);
    });
    std::future<void> out_done = read_out.get_future();
    std::future<void> err_done = read_err.get_future();
    std::thread out_reader(std::move(read_out));
    std::thread err_reader(std::move(read_err));
    std::thread writer;
    if (options.input.empty())
        in.write.reset();
    else
        writer = std::thread(write_all, std::move(in.write), std::cref(options.input));

    const bool ended = WaitForSingleObject(process.get(), milliseconds_left(deadline)) == WAIT_OBJECT_0
        && out_done.wait_until(deadline) == std::future_status::ready
        && err_done.wait_until(deadline) == std::future_status::ready;
    if (!ended) {
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
    }
    out_reader.join();
    err_reader.join();
    if (writer.joinable())
        writer.join();

    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(process.get(), &memory, sizeof memory))
        result.max_rss_kib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    if (!ended) {
        mark_timed_out(result, program, args, options.timeout);
    } else {
        DWORD code = 0;
        if (!GetExitCodeProcess(process.get(), &code))
            fail("GetExitCodeProcess");
        result.status = static_cast<int>(code);
    }
    return result;
}

#else // POSIX

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("run_program: ") + what + ": " + std::strerror(errno));
}

// A file descriptor that closes itself.
class descriptor {
public:
    descriptor() = default;
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    descriptor& operator=(descriptor&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() { reset(); }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct pipe_ends {
    descriptor read;
    descriptor write;
};

// Both ends close on exec; the child's copies on 0, 1 and 2 do not.
pipe_ends make_pipe()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe2");
    return {descriptor(fds[0]), descriptor(fds[1])};
}

void make_non_blocking(const descriptor& fd)
{
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        fail("fcntl");
}

// The three pipes as the child sees them.
struct child_ends {
    int in, out, err;
};

// The child between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void exec_child(const char* program, char* const argv[], const run_options& options,
                             child_ends ends, pid_t parent)
{
    setpgid(0, 0);
#ifdef __linux__
    // Not to outlive a test that is itself killed, e.g. by CTest's time-out.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(126);
#else
    (void)parent;
#endif
    std::signal(SIGPIPE, SIG_DFL); // the parent ignores it, and ignored signals survive exec
    if (options.stdin_path.empty()) {
        dup2(ends.in, 0);
    } else {
        int fd = ::open(options.stdin_path.c_str(), O_RDONLY);
        if (fd < 0)
            _exit(126);
        dup2(fd, 0);
    }
    if (options.stdout_path.empty()) {
        dup2(ends.out, 1);
    } else {
        int fd = ::open(options.stdout_path.c_str(), options.stdout_kept ? O_RDWR | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC,
                        0644);
        if (fd < 0)
            _exit(126);
        dup2(fd, 1);
    }
    dup2(ends.err, 2);
    for (int fd : options.closed)
        ::close(fd);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
        _exit(126);
    if (options.address_space_limit > 0) {
        rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                     static_cast<rlim_t>(options.address_space_limit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (options.file_size_limit > 0) {
        rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(program, argv);
    _exit(127);
}

// Milliseconds left until the deadline for poll, 0 when it has passed.
int milliseconds_left(clock_type::time_point deadline)
{
    auto left = std::chrono::ceil<milliseconds>(deadline - clock_type::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Reads what is there into text; closes the pipe at its end or on an error.
void drain(descriptor& fd, std::string& text)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            fd.reset();
        return;
    }
}

// Writes the input to the child's standard input and reads its standard output and error until
// all three are closed. False when the deadline passed first.
bool exchange(descriptor& in, descriptor& out, descriptor& err, const std::string& input,
              process_result& result, clock_type::time_point deadline)
{
    std::size_t written = 0;
    if (input.empty())
        in.reset();
    while (out.open() || err.open() || in.open()) {
        pollfd fds[3] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {in.get(), POLLOUT, 0}};
        int timeout = milliseconds_left(deadline);
        if (timeout == 0)
            return false;
        int ready = poll(fds, 3, timeout); // closed pipes are -1, which poll passes over
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        if (fds[0].revents)
            drain(out, result.out);
        if (fds[1].revents)
            drain(err, result.err);
        if (fds[2].revents & (POLLHUP | POLLERR)) {
            in.reset(); // the child does not read its input (to the end)
        } else if (fds[2].revents) {
            ssize_t n = ::write(in.get(), input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            else if (errno != EINTR && errno != EAGAIN)
                in.reset();
            if (written == input.size())
                in.reset();
        }
    }
    return true;
}

// Reaps the child, or false when it is still running at the deadline.
bool reap_by(pid_t pid, clock_type::time_point deadline, int& wstatus, rusage& usage)
{
    milliseconds pause(1);
    for (;;) {
        pid_t reaped = wait4(pid, &wstatus, WNOHANG, &usage);
        if (reaped == pid)
            return true;
        if (reaped < 0 && errno != EINTR)
            fail("wait4");
        if (clock_type::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, milliseconds(50));
    }
}

// Kills the child's process group (and the child, should it not have made the group yet) and
// reaps the child.
void kill_and_reap(pid_t pid, int& wstatus, rusage& usage)
{
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
}

} // namespace

bool feed_fifo(int fd, const void* data, std::size_t size, std::chrono::milliseconds patience)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t written = 0; written < size;) {
        ssize_t n = write(fd, bytes + written, size - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd ready = {fd, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && poll(&ready, 1, static_cast<int>(patience.count())) == 0)
            return false;
    }
    return true;
}

process_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const run_options& options)
{
    const clock_type::time_point deadline = clock_type::now() + options.timeout;
    pipe_ends in = make_pipe();
    pipe_ends out = make_pipe();
    pipe_ends err = make_pipe();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Writing to a child that no longer reads must fail with EPIPE, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        exec_child(program.c_str(), argv.data(), options, {in.read.get(), out.write.get(), err.write.get()}, parent);
    setpgid(pid, pid); // also here, so that the group exists before any kill; one of the two fails harmlessly
    in.read.reset();
    out.write.reset();
    err.write.reset();

    process_result result;
    int wstatus = 0;
    rusage usage{};
    bool ended = false;
    try {
        if (options.started)
            options.started(static_cast<long>(pid));
        make_non_blocking(in.write);
        make_non_blocking(out.read);
        make_non_blocking(err.read);
        ended = exchange(in.write, out.read, err.read, options.input, result, deadline)
            && reap_by(pid, deadline, wstatus, usage);
    } catch (...) {
        kill_and_reap(pid, wstatus, usage);
        throw;
    }
    if (!ended)
        kill_and_reap(pid, wstatus, usage);
    result.max_rss_kib = usage.ru_maxrss;
    if (!ended) {
        mark_timed_out(result, program, args, options.timeout);
    } else if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.status = 128 + WTERMSIG(wstatus);
    }
    return result;
}

#endif

std::string text_lines(std::string text)
{
#if defined(_WIN32)
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            lines += text[++i];
        else if (text[i] == '\n')
            lines += "\\n";
        else
            lines += text[i];
    }
    return lines;
#else
    return text;
#endif
}

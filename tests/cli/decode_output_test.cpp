// End-to-end: where audiff-decode writes (standard output under its other names, descriptors and
// devices in place, links written through, folders refused before the input is read), and how a
// run ends that a signal, a file-size limit, a closed standard stream or an interrupted write
// meets.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/temporary_prefixes.h"
#include "output/safe_output.h"
#include "sound/messages.h"
#include "tests/support/acm_stream.h"
#include "tests/support/decode_cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace decode_cli_support;

namespace {

class decode_output : public ::testing::Test {
protected:
    temp_dir dir;
    // A raw input and the WAV file that it gives.
    const bytes samples = pcm16({1, -2, 300, -32768, 32767});
    const bytes expected = concat(expected_header(5, 1, 44100), samples);
};

#if !defined(_WIN32)

// Whether a listing holds a temporary file of the writer.
bool holds_temporary(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (name.rfind(decode_temporary_prefix, 0) == 0)
            return true;
    return false;
}

// Runs audiff-decode with args through sh, with the descriptor 3 open for writing on path, as
// after 3>path.
process_result decode_with_descriptor_3(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"-c", "out=$1; shift; exec \"$@\" 3>\"$out\"", "sh", path};
    std::vector<std::string> tool = decode_command();
    words.insert(words.end(), tool.begin(), tool.end());
    words.insert(words.end(), args.begin(), args.end());
    return run_program("/bin/sh", words);
}

// Whether strace runs here and can trace a program (a container may forbid it).
bool strace_works()
{
#ifdef AUDIFF_EMULATOR
    return false; // it would trace the emulator
#else
    if (access("/usr/bin/strace", X_OK) != 0)
        return false;
    return run_program("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}).status == 0;
#endif
}

// Runs audiff-decode under strace, which makes the write calls that inject names fail: all of
// them, or with a path only those to that file, counted apart from the writes of a sanitized
// build's runtime.
process_result decode_with_injected(const std::string& inject, const std::vector<std::string>& args,
                                    const run_options& options = {}, const std::string& path = {})
{
    // The leak checker of a sanitized build cannot run under a tracer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::string no_leak_check = "ASAN_OPTIONS=" + (sanitizer ? std::string(sanitizer) + ":" : "") + "detect_leaks=0";
    std::vector<std::string> words = {"-f", "-o", "/dev/null", "-E", no_leak_check, "-e", "trace=write"};
    if (!path.empty()) {
        words.push_back("-P");
        words.push_back(path);
    }
    words.push_back("-e");
    words.push_back("inject=write:" + inject);
    words.push_back(AUDIFF_DECODE_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    return with_text_lines(run_program("/usr/bin/strace", words, options));
}

#endif

// "-" and the names of the program's own standard output are standard output, written directly:
// never replaced by a file of that name, nor (as /dev/fd/1 was) looked for as a folder's entry.
TEST_F(decode_output, names_of_standard_output_are_written_directly)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no names for the descriptors of a program";
#else
    std::string input = dir.write("in.raw", samples);
    // Written through the descriptor, the file gets the bytes under its other name too; a file
    // put in place of its name would not.
    std::string captured = dir.write("captured.wav", {});
    std::string alias = dir.path("alias.wav");
    std::filesystem::create_hard_link(captured, alias);
    std::filesystem::create_symlink("/dev/fd/1", dir.path("link"));
    run_options to_file;
    to_file.stdout_path = captured;
    std::vector<std::string> names = {dir.path("link"), "-", "/dev/fd/1", "/dev/stdout"};
    if (std::filesystem::exists("/proc/self/fd"))
        names.push_back("/proc/self/fd/1");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        process_result r = decode({"-16", input, name}, to_file);
        // The link in the test's folder comes first: a writer that replaced it by a file would
        // stop the test here, before it could put a file in place of /dev/stdout (as root).
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(std::filesystem::is_symlink(dir.path("link")));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(alias), expected);
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"alias.wav", "captured.wav", "in.raw", "link"}));
        // Through a pipe, as standard output is by default.
        r = decode({"-16", input, name});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(as_bytes(r.out), expected);
    }
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
#endif
}

// An existing target that is no regular file is written as it is, with no temporary file: the
// descriptor 3 (here open on a regular file), standard error's pipe, a FIFO.
TEST_F(decode_output, descriptors_and_fifos_are_written_in_place)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no names for the descriptors of a program, and no FIFOs";
#else
    std::string input = dir.write("in.raw", samples);
    std::string opened = dir.write("opened.wav", bytes(100, 'x'));
    std::filesystem::create_hard_link(opened, dir.path("alias.wav")); // gets the bytes only when written in place
    process_result r = decode_with_descriptor_3(opened, {"-16", input, "/dev/fd/3"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.path("alias.wav")), expected);
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"alias.wav", "in.raw", "opened.wav"}));

    r = decode({"-16", input, "/dev/fd/2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(as_bytes(r.err), expected);

    // A FIFO that the test holds open for reading (and writing, so that the open does not wait).
    std::string fifo = dir.path("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    r = decode({"-16", input, fifo});
    EXPECT_EQ(r.status, 0) << r.err;
    bytes got(expected.size() + 1);
    ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    ASSERT_EQ(n, static_cast<ssize_t>(expected.size()));
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"alias.wav", "in.raw", "opened.wav", "out.fifo"}));
#endif
}

// A symbolic link to a regular file, or to a name that is no file yet, is written through: the
// file behind the last link is replaced, from a temporary file beside it, and every link stays.
TEST_F(decode_output, links_are_written_through)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a symbolic link needs a privilege on Windows; Wine makes none";
#else
    std::string input = dir.write("in.raw", samples);
    std::filesystem::create_directory(dir.path("a"));
    std::filesystem::create_directory(dir.path("b"));
    dir.write("b/target.wav", {'o', 'l', 'd'});
    struct link_case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // name, text
        std::string output;                                       // the name given
        std::string written;                                      // the file that gets the WAV
    };
    const link_case cases[] = {
        {"a relative link beside its target", {{"b/near.wav", "target.wav"}}, "b/near.wav", "b/target.wav"},
        {"a link to a link in another folder",
         {{"a/first.wav", "../a/second.wav"}, {"a/second.wav", "../b/target.wav"}},
         "a/first.wav",
         "b/target.wav"},
        {"an absolute link", {{"a/absolute.wav", dir.path("b/target.wav")}}, "a/absolute.wav", "b/target.wav"},
        {"a link to a name that is no file yet", {{"a/dangling.wav", "../b/new.wav"}}, "a/dangling.wav", "b/new.wav"},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : c.links)
            std::filesystem::create_symlink(text, dir.path(name));
        std::vector<std::string> folder_a = listing(dir.path("a"));
        process_result r = decode({"-16", input, dir.path(c.output)});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        for (const auto& [name, text] : c.links) {
            ASSERT_TRUE(std::filesystem::is_symlink(dir.path(name))) << name;
            EXPECT_EQ(std::filesystem::read_symlink(dir.path(name)).string(), text);
        }
        EXPECT_EQ(read_file(dir.path(c.written)), expected);
        EXPECT_EQ(listing(dir.path("a")), folder_a);
        EXPECT_FALSE(holds_temporary(listing(dir.path("b"))));
        for (const auto& link : c.links)
            std::filesystem::remove(dir.path(link.first));
        write_file(dir.path("b/target.wav"), {'o', 'l', 'd'});
    }
    // A loop of links is no output.
    std::filesystem::create_symlink("loop2", dir.path("a/loop1"));
    std::filesystem::create_symlink("loop1", dir.path("a/loop2"));
    process_result r = decode({"-16", input, dir.path("a/loop1")});
    EXPECT_EQ(r.err, "Error: Too many levels of symbolic links: '" + dir.path("a/loop1") + "'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(listing(dir.path("a")), (std::vector<std::string>{"loop1", "loop2"}));
#endif
}

// A folder, or a name that ends in a separator, is refused with the system's reason before the
// input is opened: here the input is missing, and its error would come first otherwise.
TEST_F(decode_output, folders_are_refused_before_the_input_is_opened)
{
    std::string missing = dir.path("missing.raw");
    std::string file = dir.write("file.raw", samples);
    std::string folder = dir.path("folder");
    std::filesystem::create_directory(folder);
    struct folder_case {
        std::string output;
        const char* reason;
    };
    std::vector<folder_case> cases = {
        {folder, "Is a directory"},
        {folder + "/", "Is a directory"},
        {folder + "/.", "Is a directory"},
        {file + "/", "Not a directory"},
        {dir.path("none/"), "No such file or directory"},
    };
#if !defined(_WIN32) // a symbolic link needs a privilege on Windows; Wine makes none
    std::filesystem::create_directory_symlink("folder", dir.path("to-folder"));
    cases.push_back({dir.path("to-folder"), "Is a directory"});
    cases.push_back({dir.path("to-folder/"), "Is a directory"});
#endif
    const std::vector<std::string> before = listing(dir.dir());
    for (const folder_case& c : cases) {
        process_result r = decode({"-16", missing, c.output});
        EXPECT_EQ(r.err, "Error: " + std::string(c.reason) + ": '" + c.output + "'\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(listing(dir.dir()), before);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

// Standard output open on the input file (as after 1<>input) is refused, under "-" and under
// the names of standard output, as a file named as the output is; on another file it is written.
TEST_F(decode_output, standard_output_open_on_the_input_is_refused)
{
    std::string input = dir.write("in.raw", samples);
    std::string hard = dir.path("hard.raw");
    std::filesystem::create_hard_link(input, hard);
    struct same_case {
        std::string output_file; // what standard output is open on
        std::string output;      // the output's name
        std::string subject;
    };
    std::vector<same_case> cases = {
        {input, "-", "standard output"},
        {hard, "-", "standard output"},
    };
#if !defined(_WIN32)
    cases.push_back({input, "/dev/stdout", "/dev/stdout"});
    cases.push_back({input, "/dev/fd/1", "/dev/fd/1"});
#endif
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.output + " on " + c.output_file);
        run_options on_input;
        on_input.stdout_path = c.output_file;
        on_input.stdout_kept = true;
        process_result r = decode({"-16", input, c.output}, on_input);
        EXPECT_EQ(r.err, "Error: The output would overwrite the input: '" + c.subject + "'\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(input), samples);
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"hard.raw", "in.raw"}));
    }
#if !defined(_WIN32)
    // Standard input open on the target, as after <target: the input would be replaced.
    run_options from_target;
    from_target.stdin_path = input;
    process_result from = decode({"-16", "-", hard}, from_target);
    EXPECT_EQ(from.err, "Error: The output would overwrite the input: '" + hard + "'\n");
    EXPECT_EQ(from.status, 1);
    EXPECT_EQ(read_file(input), samples);
#endif
    run_options elsewhere;
    elsewhere.stdout_path = dir.write("other.wav", {});
    elsewhere.stdout_kept = true;
    process_result r = decode({"-16", input, "-"}, elsewhere);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.path("other.wav")), expected);
    // Only a regular file can be the input: the null device as both is no overwriting.
    run_options to_null;
    to_null.stdout_path = null_device;
    r = decode({"-16", null_device, "-"}, to_null);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// SIGINT, SIGTERM or SIGHUP while the output is being written removes the temporary file, and
// the run ends as the signal ends it. The input is an ACM stream through a FIFO that the test
// feeds, and holds open, so that the tool is blocked in the middle of the output, whose
// temporary file exists, when the signal comes.
TEST_F(decode_output, a_signal_removes_the_temporary_file)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no signals of this kind (its console events are sent to a console)";
#else
    // About 1 MiB of blocks, more than the tool reads ahead and a FIFO holds together, of a
    // stream that declares twice as many samples.
    acm_stream acm(3, 16, 2 * 4096 * 128, 1, 22050);
    splitmix64 rng(17);
    for (int b = 0; b < 4096; ++b) {
        std::vector<int32_t> values(128);
        for (int32_t& v : values)
            v = rng.between(-30000, 30000);
        acm.add(values);
    }
    const bytes stream = acm.writer.data();
    ASSERT_GT(stream.size(), std::size_t{1} << 20);
    std::string fifo = dir.path("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string old = dir.write("old.wav", {'o', 'l', 'd'});
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        // Open for reading too, so that neither this open nor the tool's waits for the other.
        int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        bool temporary_seen = false;
        run_options fed;
        fed.timeout = std::chrono::seconds(20);
        fed.started = [&](long pid) {
            if (!feed_fifo(writer, stream.data(), stream.size(), std::chrono::seconds(10)))
                throw std::runtime_error("feed: the reader took no more of the stream");
            temporary_seen = holds_temporary(listing(dir.dir()));
            kill(static_cast<pid_t>(pid), signal_number);
        };
        process_result r = decode({"-acm", fifo, old}, fed);
        close(writer);
        EXPECT_TRUE(temporary_seen);
        EXPECT_EQ(r.status, 128 + signal_number);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"in.fifo", "old.wav"}));
        EXPECT_EQ(read_file(old), (bytes{'o', 'l', 'd'}));
    }
#endif
}

// A file-size limit (ulimit -f) makes the write fail: "File too large", the temporary file
// removed, status 1; standard output keeps what was written.
TEST_F(decode_output, a_file_size_limit_is_a_write_error)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no limit on file sizes";
#else
    std::string input = dir.write("in.raw", many_samples(50000));
    std::string old = dir.write("old.wav", {'o', 'l', 'd'});
    run_options limited;
    limited.file_size_limit = 4096;
    for (const std::string& output : {dir.path("new.wav"), old}) {
        process_result r = decode({"-16", input, output}, limited);
        EXPECT_EQ(r.err, "Error: File too large: '" + output + "'\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"in.raw", "old.wav"}));
        EXPECT_EQ(read_file(old), (bytes{'o', 'l', 'd'}));
    }
    limited.stdout_path = dir.path("captured.wav");
    process_result r = decode({"-16", input, "-"}, limited);
    EXPECT_EQ(r.err, "Error: File too large: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
    // The front of the file, up to the limit.
    bytes front = read_file(limited.stdout_path);
    ASSERT_EQ(front.size(), 4096u);
    EXPECT_EQ(bytes(front.begin(), front.begin() + 44), expected_header(50000, 1, 44100));
#endif
}

// Standard descriptors that are closed at the start take no file: the warning of a short input
// does not land in the output, which is whole; standard output that is closed fails the run.
TEST_F(decode_output, closed_standard_streams_take_no_file)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a Windows program cannot be started with a standard descriptor closed";
#else
    // A WAV file that declares 6 samples and holds 3: a warning, and 3 zeros behind them.
    std::string cut = dir.write("cut.wav", wav_bytes(pcm16({5, 6, 7}), {.data_size = 12}));
    std::string out = dir.path("out.wav");
    const bytes whole = concat(expected_header(6, 1, 8000), pcm16({5, 6, 7, 0, 0, 0}));
    for (const std::vector<int>& closed :
         {std::vector<int>{2}, std::vector<int>{1, 2}, std::vector<int>{0, 1, 2}, std::vector<int>{0}}) {
        SCOPED_TRACE(testing::PrintToString(closed));
        run_options options;
        options.closed = closed;
        process_result r = decode({cut, out}, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(out), whole);
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"cut.wav", "out.wav"}));
        std::filesystem::remove(out);
    }
    run_options no_output;
    no_output.closed = {1};
    process_result r = decode({cut, "-"}, no_output);
    EXPECT_EQ(r.err, warning(messages::ends_early, cut) + "Error: Bad file descriptor: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
    r = decode({"--version"}, no_output);
    EXPECT_EQ(r.err, "Error: Bad file descriptor: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(listing(dir.dir()), std::vector<std::string>{"cut.wav"});
#endif
}

// A write that a signal interrupts (EINTR) is made again; EAGAIN is a failure. strace makes the
// write calls fail.
TEST_F(decode_output, interrupted_writes_are_made_again)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no strace";
#else
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed, cannot trace here, or would trace the emulator";
    // Several buffers' worth, so that several writes are interrupted.
    constexpr std::size_t count = 3 * safe_output::buffer_size / 2;
    const bytes raw = many_samples(count);
    std::string input = dir.write("in.raw", raw);
    const bytes wav = concat(expected_header(count, 1, 44100), raw);
    std::string out = dir.path("out.wav");
    // Every other write call, from the first: each one made again succeeds.
    process_result r = decode_with_injected("error=EINTR:when=1+2", {"-16", input, out});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(out), wav);
    std::filesystem::remove(out);
    run_options to_file;
    to_file.stdout_path = dir.path("captured.wav");
    r = decode_with_injected("error=EINTR:when=1+2", {"-16", input, "-"}, to_file, to_file.stdout_path);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(to_file.stdout_path), wav);

    // The second write to standard output: the first buffer stays written.
    r = decode_with_injected("error=EAGAIN:when=2", {"-16", input, "-"}, to_file, to_file.stdout_path);
    EXPECT_EQ(r.err, "Error: Resource temporarily unavailable: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(to_file.stdout_path), bytes(wav.begin(), wav.begin() + safe_output::buffer_size));
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"captured.wav", "in.raw"}));
#endif
}

} // namespace

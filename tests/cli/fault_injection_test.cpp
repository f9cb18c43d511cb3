// End-to-end: the built programs on real files whose reads the system fails, one read at a time,
// through strace's fault injection. Each case first lists the reads of the failing file in a run
// without faults, then fails each of them in turn. EIO and EAGAIN must stop the run as a read
// error does, while the file is detected and opened as well as part-way through its samples;
// EINTR must be asked again and change nothing. Skipped where strace is missing or cannot trace.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/acm_stream.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

using cli_text::banner;
using cli_text::cannot_open;

// The failures injected, with the text that the system gives for each.
struct injected_error {
    const char* name;
    const char* text;
};
const injected_error read_errors[] = {
    {"EIO", "Input/output error"},
    {"EAGAIN", "Resource temporarily unavailable"}, // a descriptor that would block: no end
};

// The full path of a program on the PATH, or "" when there is none; unused where nothing is traced.
[[maybe_unused]] std::string find_on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t colon = folders.find(':', at);
        if (colon == std::string::npos)
            colon = folders.size();
        std::filesystem::path candidate = std::filesystem::path(folders.substr(at, colon - at)) / name;
        std::error_code failed;
        if (colon > at && std::filesystem::is_regular_file(candidate, failed))
            return candidate.string();
        at = colon + 1;
    }
    return "";
}

// The words that start a program under strace, with options before the program; under the
// sanitizers without the leak checker, which refuses to run under a tracer.
std::vector<std::string> under_strace(const std::string& strace, const std::vector<std::string>& options)
{
    std::vector<std::string> words;
#if defined(AUDIFF_SANITIZED)
    words = {"ASAN_OPTIONS=detect_leaks=0"};
#endif
    words.push_back(strace);
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

process_result run_traced(const std::string& strace, const std::vector<std::string>& options,
                          const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> words = under_strace(strace, options);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", words);
}

// Runs the program with the nth read of path (from 1; reads of other files do not count) failing
// with the named errno, the command of the tests' own fault injection.
process_result run_failing_read(const std::string& strace, const std::string& path, const char* error, std::size_t n,
                                const std::string& program, const std::vector<std::string>& args)
{
    std::string inject = std::string("inject=read:error=") + error + ":when=" + std::to_string(n);
    return run_traced(strace, {"-f", "-qq", "-o", "/dev/null", "-P", path, "-e", inject}, program, args);
}

struct file_read {
    int64_t offset; // in the file, where the read started
    int64_t size;   // bytes that it gave
};

// The reads of path (an absolute path, as strace names what it opens) in a run of the program
// without faults, in order; each opening of the file starts again at offset 0. The list is empty
// when strace fails.
std::vector<file_read> reads_of(const std::string& strace, const temp_dir& dir, const std::string& path,
                                const std::string& program, const std::vector<std::string>& args)
{
    const std::string log = dir.path("strace.log");
    process_result r = run_traced(strace, {"-qq", "-s", "0", "-o", log, "-P", path, "-e", "trace=openat,read"}, program, args);
    std::vector<file_read> reads;
    if (r.status < 0 || r.status > 1)
        return reads;
    bytes text = read_file(log);
    std::filesystem::remove(log);
    std::string lines(text.begin(), text.end());
    int64_t offset = 0;
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        std::string line = lines.substr(at, end - at);
        at = end == std::string::npos ? lines.size() : end + 1;
        // "read(3, ""..., 12)   = 12": the result stands behind the last "= ".
        std::size_t result = line.rfind("= ");
        if (result == std::string::npos)
            continue;
        long long value = std::strtoll(line.c_str() + result + 2, nullptr, 10);
        if (line.rfind("openat(", 0) == 0 && value >= 0)
            offset = 0;
        if (line.rfind("read(", 0) == 0 && value >= 0) {
            reads.push_back({offset, value});
            offset += value;
        }
    }
    return reads;
}

class fault_injection : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(_WIN32)
        GTEST_SKIP() << "no strace on Windows";
#elif defined(AUDIFF_EMULATOR)
        GTEST_SKIP() << "strace would trace the emulator, whose own reads come between the tool's";
#else
        strace = find_on_path("strace");
        if (strace.empty())
            GTEST_SKIP() << "no strace on the PATH (apt-get install strace)";
        process_result probe =
            run_traced(strace, {"-f", "-qq", "-o", "/dev/null"}, AUDIFF_BINARY, {"-16", null_device, "-16", null_device});
        if (probe.status != 0 || probe.out.compare(0, banner.size(), banner) != 0)
            GTEST_SKIP() << "strace cannot trace here (no ptrace permission?): " << probe.err;
#endif
    }

    // The reads of path in a run without faults, with a check that the fixture gives what the
    // case is about: reads while the file is opened, and more than one read of its samples.
    std::vector<file_read> checked_reads(const std::string& path, int64_t header_bytes, const std::string& program,
                                         const std::vector<std::string>& args)
    {
        std::vector<file_read> reads = reads_of(strace, dir, path, program, args);
        std::size_t opening = 0;
        for (const file_read& read : reads)
            opening += read.offset < header_bytes ? 1 : 0;
        EXPECT_GE(opening, 1u) << path;
        EXPECT_GE(reads.size() - opening, 2u) << path;
        return reads;
    }

    std::string strace;
    temp_dir dir;
    splitmix64 rng{20261222};
};

// A WAV file of 200000 samples: 4 header reads, then its samples in several reads.
bytes long_wav()
{
    return wav_bytes(many_samples(200000));
}
constexpr int64_t wav_header_bytes = 44;

// An ACM file of 600 blocks of 128 values (3 levels, 16 rows), larger than its reader's read-ahead.
constexpr int32_t acm_samples = 600 * 128;
bytes long_acm(splitmix64& rng)
{
    acm_stream stream(3, 16, acm_samples);
    stream.add_random(rng, 600);
    return stream.writer.data();
}
constexpr int64_t acm_header_bytes = 14;

// A run of audiff with the reads of one file failing.
struct comparison_case {
    const char* name;
    std::vector<std::string> args;
    std::string failing;   // the file whose reads fail
    int64_t header_bytes;  // a read that starts before this offset belongs to opening the file
    std::string compared;  // what standard output holds when a read of samples fails
};

std::vector<comparison_case> comparison_cases(const temp_dir& dir, splitmix64& rng)
{
    std::string wav = dir.write("long.wav", long_wav());
    std::string acm = dir.write("long.acm", long_acm(rng));
    std::string raw = dir.write("short.raw", pcm16({1, 2, 3}));
    auto compared = [&](const std::string& info1, const std::string& info2) {
        return banner + info1 + info2 + "Comparing...\n" + cli_text::sizes_differ;
    };
    const std::string wav_info = info_line(wav, "WAV", 200000);
    const std::string acm_info = info_line(acm, "ACM", acm_samples);
    const std::string raw_info = info_line(raw, "RAW16", 3);
    return {
        {"WAV, first, under detection", {wav, raw}, wav, wav_header_bytes, compared(wav_info, raw_info)},
        {"WAV, second, under -wav", {raw, "-wav", wav}, wav, wav_header_bytes, compared(raw_info, wav_info)},
        {"ACM, second, under detection", {raw, acm}, acm, acm_header_bytes, compared(raw_info, acm_info)},
        {"ACM, first, under -acm", {"-acm", acm, raw}, acm, acm_header_bytes, compared(acm_info, raw_info)},
    };
}

// A failed read while the file is detected and opened stops the run before the information
// lines, with the system's text and "Cannot open input file."; one of the samples stops it without
// a report. Never is the file taken for another format, nor a failed read for its end.
TEST_F(fault_injection, a_failed_read_of_a_file_stops_audiff_wherever_it_comes)
{
    for (const comparison_case& c : comparison_cases(dir, rng)) {
        SCOPED_TRACE(c.name);
        std::vector<file_read> reads = checked_reads(c.failing, c.header_bytes, AUDIFF_BINARY, c.args);
        for (std::size_t n = 1; n <= reads.size(); ++n) {
            const bool opening = reads[n - 1].offset < c.header_bytes;
            for (const injected_error& e : read_errors) {
                SCOPED_TRACE(testing::Message() << e.name << " at read " << n << " of " << reads.size() << ", offset "
                                                << reads[n - 1].offset);
                process_result r = as_text(run_failing_read(strace, c.failing, e.name, n, AUDIFF_BINARY, c.args));
                const std::string error = std::string("Error: ") + e.text + ": '" + c.failing + "'\n";
                EXPECT_EQ(r.out, opening ? banner : c.compared);
                EXPECT_EQ(r.err, opening ? error + cannot_open : error);
                EXPECT_EQ(r.status, 1);
            }
        }
    }
}

// With --diff, a failed read anywhere in either file leaves no difference file and no temporary
// file; a file of the target's name stays as it was.
TEST_F(fault_injection, a_failed_read_leaves_no_difference_file)
{
    const std::string target = dir.path("old.wav");
    const bytes old = {'o', 'l', 'd'};
    for (const comparison_case& c : comparison_cases(dir, rng)) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--diff=" + target);
        write_file(target, old);
        const std::vector<std::string> before = listing(dir.dir());
        std::vector<file_read> reads = checked_reads(c.failing, c.header_bytes, AUDIFF_BINARY, args);
        write_file(target, old);
        for (std::size_t n = 1; n <= reads.size(); ++n) {
            for (const injected_error& e : read_errors) {
                SCOPED_TRACE(testing::Message() << e.name << " at read " << n << " of " << reads.size());
                process_result r = as_text(run_failing_read(strace, c.failing, e.name, n, AUDIFF_BINARY, args));
                EXPECT_NE(r.err.find(std::string("Error: ") + e.text + ": '" + c.failing + "'\n"), std::string::npos)
                    << r.err;
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(read_file(target), old);
                EXPECT_EQ(listing(dir.dir()), before);
            }
        }
    }
}

// A read that a signal interrupts is asked again: the run is the run without it.
TEST_F(fault_injection, an_interrupted_read_is_read_again)
{
    for (const comparison_case& c : comparison_cases(dir, rng)) {
        SCOPED_TRACE(c.name);
        process_result clean = run_audiff(c.args);
        ASSERT_EQ(clean.status, 0);
        std::vector<file_read> reads = checked_reads(c.failing, c.header_bytes, AUDIFF_BINARY, c.args);
        for (std::size_t n = 1; n <= reads.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "EINTR at read " << n << " of " << reads.size());
            process_result r = as_text(run_failing_read(strace, c.failing, "EINTR", n, AUDIFF_BINARY, c.args));
            EXPECT_EQ(r.out, clean.out);
            EXPECT_EQ(r.err, clean.err);
            EXPECT_EQ(r.status, 0);
        }
    }
}

// audiff-decode opens its input before it writes: a failed read anywhere leaves the target as it
// was and no temporary file beside it; an interrupted read writes the same file as a run without.
TEST_F(fault_injection, a_failed_read_leaves_the_target_of_audiff_decode_untouched)
{
    const std::string wav = dir.write("in.wav", long_wav());
    const std::string acm = dir.write("in.acm", long_acm(rng));
    const std::string target = dir.path("old.wav");
    const bytes old = {'o', 'l', 'd'};
    struct decode_case {
        const char* name;
        std::vector<std::string> args;
        std::string failing;
        int64_t header_bytes;
    };
    const decode_case cases[] = {
        {"WAV under detection", {wav, target}, wav, wav_header_bytes},
        {"ACM under detection", {acm, target}, acm, acm_header_bytes},
        {"ACM under -acm", {"-acm", acm, target}, acm, acm_header_bytes},
    };
    for (const decode_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(target, old);
        process_result clean = run_program(AUDIFF_DECODE_BINARY, c.args);
        ASSERT_EQ(clean.status, 0) << clean.err;
        const bytes decoded = read_file(target);
        std::vector<file_read> reads = checked_reads(c.failing, c.header_bytes, AUDIFF_DECODE_BINARY, c.args);
        write_file(target, old);
        const std::vector<std::string> before = listing(dir.dir());
        for (std::size_t n = 1; n <= reads.size(); ++n) {
            for (const injected_error& e : read_errors) {
                SCOPED_TRACE(testing::Message() << e.name << " at read " << n << " of " << reads.size());
                process_result r = run_failing_read(strace, c.failing, e.name, n, AUDIFF_DECODE_BINARY, c.args);
                EXPECT_EQ(r.err, std::string("Error: ") + e.text + ": '" + c.failing + "'\n");
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(read_file(target), old);
                EXPECT_EQ(listing(dir.dir()), before);
            }
            SCOPED_TRACE(testing::Message() << "EINTR at read " << n << " of " << reads.size());
            process_result r = run_failing_read(strace, c.failing, "EINTR", n, AUDIFF_DECODE_BINARY, c.args);
            EXPECT_EQ(r.err, clean.err);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(read_file(target), decoded);
            write_file(target, old);
        }
    }
}

// The picture of --plot is written only after a whole comparison: a failed read anywhere leaves
// its target as it was and no temporary file beside it.
TEST_F(fault_injection, a_failed_read_leaves_the_target_of_plot_untouched)
{
    const std::string target = dir.path("old.svg");
    const bytes old = {'o', 'l', 'd'};
    for (comparison_case c : comparison_cases(dir, rng)) {
        SCOPED_TRACE(c.name);
        c.args.insert(c.args.begin(), "--plot=" + target);
        write_file(target, old);
        std::vector<file_read> reads = checked_reads(c.failing, c.header_bytes, AUDIFF_BINARY, c.args);
        write_file(target, old);
        const std::vector<std::string> before = listing(dir.dir());
        for (std::size_t n = 1; n <= reads.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "EIO at read " << n << " of " << reads.size());
            process_result r = run_failing_read(strace, c.failing, "EIO", n, AUDIFF_BINARY, c.args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(read_file(target), old);
            EXPECT_EQ(listing(dir.dir()), before);
        }
    }
}

// At the end of a comparison of a piped standard input with --diff and --plot, three temporary
// files wait at once: the copy of standard input, in TMPDIR, the picture's file, written whole,
// and the difference's file, which takes its name first. SIGTERM that comes while the program is
// at that first rename, which strace holds back (it fails it, so that nothing takes its name),
// removes all three, and the run ends as SIGTERM ends it, with neither output there.
TEST_F(fault_injection, a_signal_at_the_first_rename_removes_every_temporary_file)
{
    const std::string tmp = dir.path("tmp");
    std::filesystem::create_directory(tmp);
    const std::string second = dir.write("second.raw", pcm16({3, 2, 1}));
    std::vector<std::string> words = {"TMPDIR=" + tmp};
    std::vector<std::string> traced =
        under_strace(strace, {"-f", "-qq", "-o", "/dev/null", "-e",
                              "inject=/^rename(at2?)?$:error=EIO:signal=SIGTERM:when=1"});
    words.insert(words.end(), traced.begin(), traced.end());
    words.insert(words.end(), {AUDIFF_BINARY, "--diff=" + dir.path("D.wav"), "--plot=" + dir.path("P.svg"), "-", second});
    run_options piped;
    const bytes first = pcm16({1, 2, 3});
    piped.input.assign(first.begin(), first.end());
    process_result r = run_program("/usr/bin/env", words, piped);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"second.raw", "tmp"}));
    EXPECT_EQ(listing(tmp), std::vector<std::string>{});
}

// Neither under the sanitizers, whose shadow memory does not fit under the limit, nor under an
// emulator, which ignores it, nor under Wine, which ignores a job's memory limit.
#if !defined(AUDIFF_SANITIZED) && !defined(AUDIFF_EMULATOR) && !defined(_WIN32)
// An ACM file whose header is valid but whose block does not fit in memory is refused for want of
// memory, under detection as under -acm, before anything is written.
TEST(allocation_failure, an_acm_block_too_large_for_memory_leaves_the_target_untouched)
{
    temp_dir dir;
    // 4095 rows of 32768 values: a block buffer of 512 MiB, above the limit set for the program.
    acm_stream_writer writer(15, 4095);
    writer.header(1);
    const std::string huge = dir.write("huge.acm", writer.data());
    const std::string target = dir.path("old.wav");
    const bytes old = {'o', 'l', 'd'};
    write_file(target, old);
    const std::vector<std::string> before = listing(dir.dir());
    run_options limited;
    limited.address_space_limit = 256L << 20;
    for (const std::vector<std::string>& args : {std::vector<std::string>{huge, target},
                                                 std::vector<std::string>{"-acm", huge, target}}) {
        SCOPED_TRACE(args[0]);
        process_result r = run_program(AUDIFF_DECODE_BINARY, args, limited);
        EXPECT_EQ(r.err, "Error: Cannot allocate memory: '" + huge + "'\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(target), old);
        EXPECT_EQ(listing(dir.dir()), before);
    }
}
#endif

} // namespace

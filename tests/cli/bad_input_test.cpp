// End-to-end: hostile and broken inputs, each with the exact answer of the built tool.
//
// AUDIFF_WRAPPER, when set, runs every case under a checker (tests/support/cli.h), e.g.
//   AUDIFF_WRAPPER="valgrind --error-exitcode=1 -q" ctest -L bad_input
// The checker's own reports land on standard error and its status in the exit status, so any
// report fails the case.
//
// Cases that cli_tests already holds are not repeated here: a directory under every type,
// /dev/null under detection and -8, a pipe under detection, -8, -16 and -wav, a write error on
// standard output after a report and after the usage, and a sparse raw file of 4.5 GiB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/support/acm_writer.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

using cli_text::banner;
using cli_text::cannot_open;

bool under_checker()
{
    const char* wrapper = std::getenv("AUDIFF_WRAPPER");
    return wrapper && *wrapper;
}

std::string error_line(const char* message, const std::string& path)
{
    return std::string("Error: ") + message + ": '" + path + "'\n";
}

// The warning of a file read as raw samples under detection whose name says format.
std::string name_says_raw(const char* format, const std::string& path)
{
    return std::string("Warning: The name says ") + format + ", but the file is read as raw samples: '" + path + "'\n";
}

std::string ends_early(const std::string& path)
{
    return "Warning: The file ends before its declared length: '" + path + "'\n";
}

// The 14-byte header alone, of one channel at 22050 Hz.
bytes acm_header(uint32_t count, int levels, int subblocks)
{
    acm_stream_writer writer(levels, subblocks);
    writer.header(static_cast<int32_t>(count));
    return writer.bits.data();
}

// Two blocks of 2 rows by 4 columns, power 15 and step 1, so that each index is its value. The
// second block is written with fill code bad_code in column bad_column, or whole when bad_code
// is 0. The sample count covers both blocks.
constexpr int acm_levels = 2;
constexpr int acm_subblocks = 2;
bytes two_acm_blocks(int bad_code, int bad_column)
{
    acm_stream_writer writer(acm_levels, acm_subblocks);
    writer.header(16);
    writer.block(15, 1, {3000, -200, 45, 7, -2600, 310, -4, 0});
    if (bad_code >= 0) {
        std::vector<int> codes(static_cast<std::size_t>(bad_column), acm_auto_code);
        if (bad_code > 0)
            codes.push_back(bad_code);
        writer.block(15, 1, {-1000, 20, 3, -60, 700, -5, 0, 9}, codes);
    }
    return writer.data();
}

struct bad_case {
    std::string name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    run_options options = {};
};

void check(const bad_case& c)
{
    SCOPED_TRACE(c.name);
    process_result r = run_audiff(c.args, c.options);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

class bad_input : public ::testing::Test {
protected:
    temp_dir dir;
};

TEST_F(bad_input, devices_and_pipes)
{
    std::string one = dir.write("one.raw", pcm16({1}));
    bytes acm = two_acm_blocks(0, 0);
    std::string acm_path = dir.write("two.acm", acm);
#if !defined(_WIN32) // Windows has no file name for standard input, and no /dev/full
    run_options piped_text;
    piped_text.input = std::string(100000, 'x');
    run_options piped_acm;
    piped_acm.input.assign(acm.begin(), acm.end());
    run_options full;
    full.stdout_path = "/dev/full";
    const figures acm_with_itself = {3129, 3129, 0, "0", "     0.000"};
#endif

    const std::string& null = null_device;
    const bad_case cases[] = {
        {"the null device under -16", {"-16", null, "-16", null},
         report(info_line(null, "RAW16", 0), info_line(null, "RAW16", 0), false, {0, 0, 0, "nan", "       nan"}),
         "", 0},
        {"the null device under -wav", {"-wav", null, one}, banner, error_line("Not a WAV file", null) + cannot_open, 1},
        {"the null device under -acm", {"-acm", null, one}, banner, error_line("Not an ACM file", null) + cannot_open, 1},
#if !defined(_WIN32)
        // A stream is all that the ACM reader needs: it reads its header and blocks in order.
        {"text through a pipe under -acm", {"-acm", "/dev/stdin", one}, banner,
         error_line("Not an ACM file", "/dev/stdin") + cannot_open, 1, piped_text},
        {"ACM through a pipe under -acm", {"-acm", "/dev/stdin", acm_path},
         report(info_line("/dev/stdin", "ACM", 16), info_line(acm_path, "ACM", 16), false, acm_with_itself), "", 0, piped_acm},
        {"ACM through a pipe under detection", {"/dev/stdin", acm_path},
         report(info_line("/dev/stdin", "ACM", 16), info_line(acm_path, "ACM", 16), false, acm_with_itself), "", 0, piped_acm},
        {"failed open with standard output on /dev/full", {dir.path("missing"), one}, "",
         error_line("No such file or directory", dir.path("missing")) + cannot_open
             + error_line("No space left on device", "standard output"),
         1, full},
#endif
    };
    for (const bad_case& c : cases)
        check(c);
}

TEST_F(bad_input, lying_wav_headers)
{
    const bytes five_bytes = {1, 0, 2, 0, 3};
    std::string plus_one16 = dir.write("plus_one16.wav", wav_bytes(five_bytes, {.data_size = 6}));
    std::string plus_one8 = dir.write("plus_one8.wav", wav_bytes({129, 130}, {.bits_per_sample = 8, .data_size = 3}));
    std::string huge16 = dir.write("huge16.wav", wav_bytes(pcm16({1000, -1000}), {.data_size = 0xffffffff}));
    std::string huge8 = dir.write("huge8.wav", wav_bytes({129}, {.bits_per_sample = 8, .data_size = 0xffffffff}));
    std::string fact_2g = dir.write("fact_2g.wav", wav_bytes(pcm16({5, -5}), {.with_fact = true, .fact_size = 0x80000000}));
    std::string fact_4g = dir.write("fact_4g.wav", wav_bytes(pcm16({5, -5}), {.with_fact = true, .fact_size = 0xffffffff}));
    std::string fmt_4g = dir.write("fmt_4g.wav", wav_bytes(pcm16({5, -5}), {.fmt_size = 0xffffffff}));
    std::string riff11 = dir.write("riff11.wav", {'R', 'I', 'F', 'F', 3, 0, 0, 0, 'W', 'A', 'V'});
    std::string bits24 = dir.write("bits24.wav", wav_bytes({128, 129, 127}, {.bits_per_sample = 24}));
    std::string fmt14 = dir.write("fmt14.wav", wav_bytes({128, 129, 127}, {.fmt_size = 14}));
    bytes with_tail = wav_bytes(pcm16({5, -5}));
    with_tail.insert(with_tail.end(), {9, 9, 9, 9, 9});
    std::string data_shorter = dir.write("data_shorter.wav", with_tail);
    std::string odd_byte = dir.write("odd_byte.raw", {5, 0, 0xfb, 0xff, 7});

    // A "fact" chunk of 2^31 bytes that the file really holds, as a hole, with the data behind it.
    bytes head = wav_bytes({}, {.with_fact = true, .fact_size = 0x80000000});
    head.erase(head.end() - 8, head.end()); // up to the end of the fact chunk's header
    bytes tail;
    put_id(tail, "data");
    put_le32(tail, 4);
    bytes samples = pcm16({5, -5});
    tail.insert(tail.end(), samples.begin(), samples.end());
    std::string sparse_fact = dir.path("sparse_fact.wav");
    write_sparse_file(sparse_fact, head, static_cast<int64_t>(head.size()) + 0x80000000LL + static_cast<int64_t>(tail.size()), tail);

    std::string two = dir.write("two.raw", pcm16({5, -5}));
    std::string one_two = dir.write("one_two.raw", pcm16({1, 2}));
    std::string first_two = dir.write("first_two.raw", pcm16({256, 512, 0}));
    std::string near = dir.write("near.raw", pcm16({1000, -999}));
    std::string near8 = dir.write("near8.raw", pcm16({255}));

    auto unsupported = [](const std::string& path) { return error_line("Unsupported WAV format", path); };
    const bad_case cases[] = {
        // The same three bytes as one 24-bit sample, 0x7f8180 = 8356224, at its exact value
        // 8356224 / 256 = 32641.5, against 255; 32386.5^2 = 1048885382.25.
        {"24-bit data", {bits24, near8},
         cli_text::banner + info_line(bits24, "WAV", 1) + info_line(near8, "RAW16", 1) + "Comparing...\n"
             + "Max. abs. value in the 1st file: 32641.5\nMax. abs. value in the 2nd file: 255\n"
             + "Max. error: 32386.5\nMean square error: 1.04889e+09\nRoot mean square error: 32386.500000\n",
         "", 0},
        // A fmt of 14 bytes has no bits per sample; its block align of 2 for one channel gives
        // 16 bits: the word 0x8180, -32384, against 255; 32639^2 = 1065304321.
        {"fmt of 14 bytes", {"-wav", fmt14, near8},
         report(info_line(fmt14, "WAV", 1), info_line(near8, "RAW16", 1), false, {32384, 255, 32639, "1.0653e+09", " 32639.000"}),
         "", 0},
        // Whole files of every kind give no warning: bytes behind the data chunk, an odd last byte.
        {"data chunk shorter than the file", {data_shorter, "-16", odd_byte},
         report(info_line(data_shorter, "WAV", 2), info_line(odd_byte, "RAW16", 2), false, {5, 5, 0, "0", "     0.000"}), "", 0},
        // The data chunk claims one byte more than the file holds: the partial last word and the
        // missing byte are not delivered, and the divisor is the claimed length.
        {"16-bit data one byte short", {plus_one16, one_two},
         report(info_line(plus_one16, "WAV", 3), info_line(one_two, "RAW16", 2), true, {2, 2, 0, "0", "     0.000"}),
         ends_early(plus_one16), 0},
        {"8-bit data one byte short", {plus_one8, first_two},
         report(info_line(plus_one8, "WAV", 3), info_line(first_two, "RAW16", 3), false, {512, 512, 0, "0", "     0.000"}),
         ends_early(plus_one8), 0},
        // A data size of 2^32 - 1 is what a writer leaves that cannot seek back: the data runs to
        // the end of the file, without a warning. 1000 against 1000 and -1000 against -999: 1 / 2.
        {"16-bit data size 2^32 - 1", {huge16, near},
         report(info_line(huge16, "WAV", 2), info_line(near, "RAW16", 2), false, {1000, 1000, 1, "0.5", "     0.707"}), "", 0},
        {"8-bit data size 2^32 - 1", {huge8, near8},
         report(info_line(huge8, "WAV", 1), info_line(near8, "RAW16", 1), false, {256, 255, 1, "1", "     1.000"}), "", 0},
        // A "fact" chunk that runs past the end of the file leaves no data chunk to find.
        {"fact size 2^31 under -wav", {"-wav", fact_2g, two}, banner, unsupported(fact_2g) + cannot_open, 1},
        // Under detection too: a RIFF/WAVE file is no raw file.
        {"fact size 2^32 - 1 under detection", {fact_4g, two}, banner, unsupported(fact_4g) + cannot_open, 1},
        {"fact size 2^31 held by the file", {"-wav", sparse_fact, two},
         report(info_line(sparse_fact, "WAV", 2), info_line(two, "RAW16", 2), false, {5, 5, 0, "0", "     0.000"}), "", 0},
        {"fmt size 2^32 - 1 under -wav", {"-wav", fmt_4g, two}, banner, unsupported(fmt_4g) + cannot_open, 1},
        {"RIFF file of 11 bytes under -wav", {"-wav", riff11, two}, banner,
         error_line("Not a WAV file", riff11) + cannot_open, 1},
        {"RIFF file of 11 bytes under detection", {riff11, two},
         report(info_line(riff11, "RAW16", 5), info_line(two, "RAW16", 2), true,
                {18770, 5, 18765, "1.91148e+08", " 13825.612"}),
         name_says_raw("WAV", riff11), 0},
    };
    for (const bad_case& c : cases)
        check(c);
}

TEST_F(bad_input, broken_acm_files)
{
    std::string one = dir.write("one.raw", pcm16({1}));
    std::string zero = dir.write("zero.raw", pcm16({0}));
    bytes header13 = acm_header(1, 2, 2);
    header13.pop_back();
    std::string short_header = dir.write("short.acm", header13);
    std::string count_minus1 = dir.write("minus1.acm", acm_header(0xffffffff, 2, 2));
    std::string no_rows = dir.write("no_rows.acm", acm_header(1, 2, 0));
    // A header alone of the widest rows: the block decodes from zero bits. The block of the
    // largest shape is the next test's.
    std::string wide = dir.write("wide.acm", acm_header(1, 15, 16));

    auto unsupported = [](const std::string& path) { return error_line("Unsupported ACM format", path); };
    const bad_case cases[] = {
        {"header of 13 bytes under -acm", {"-acm", short_header, one}, banner,
         error_line("Not an ACM file", short_header) + cannot_open, 1},
        {"header of 13 bytes under detection", {short_header, "-16", short_header},
         report(info_line(short_header, "RAW16", 6), info_line(short_header, "RAW16", 6), false, {22050, 22050, 0, "0", "     0.000"}),
         name_says_raw("ACM", short_header), 0},
        {"count -1 under -acm", {"-acm", count_minus1, one}, banner, unsupported(count_minus1) + cannot_open, 1},
        {"count -1 under detection", {count_minus1, one},
         report(info_line(count_minus1, "RAW16", 7), info_line(one, "RAW16", 1), true, {22050, 1, 22050, "8.4889e+07", "  9213.521"}),
         name_says_raw("ACM", count_minus1), 0},
        {"subblocks 0 with a count of 1 under -acm", {"-acm", no_rows, one}, banner, unsupported(no_rows) + cannot_open, 1},
        {"levels 15, subblocks 16, count 1", {"-acm", wide, zero},
         report(info_line(wide, "ACM", 1), info_line(zero, "RAW16", 1), false, {0, 0, 0, "0", "     0.000"}),
         ends_early(wide), 0},
    };
    for (const bad_case& c : cases)
        check(c);
}

// The largest block shape holds 4095 * 32768 values of 4 bytes: a buffer of 512 MiB, which the
// run asks for and should not need more than; a header alone decodes it from zero bits. Of a
// last block only the rows that hold samples are written, here the first of them: the pages of
// the rest are never touched, and the peak stays far below the buffer. The one test of that
// shape (labelled slow, and left out of cross builds, whose emulators take minutes for it).
TEST_F(bad_input, the_largest_block_costs_its_buffer_and_little_more)
{
    std::string largest = dir.write("largest.acm", acm_header(1, 15, 4095));
    std::string zero = dir.write("zero.raw", pcm16({0}));
    process_result r = run_audiff({"-acm", largest, zero});
    EXPECT_EQ(r.out, report(info_line(largest, "ACM", 1), info_line(zero, "RAW16", 1), false, {0, 0, 0, "0", "     0.000"}));
    EXPECT_EQ(r.err, ends_early(largest));
    EXPECT_EQ(r.status, 0);
    if (under_checker())
        GTEST_SKIP() << "a checker's own memory would be measured";
#if defined(_WIN32)
    if (r.max_rss_kib == 0)
        GTEST_SKIP() << "the system tells no peak memory of a program that has ended (Wine)";
#endif
#if defined(__SANITIZE_ADDRESS__)
    const long allowed_kib = 512L * 1024 / 8 + 128 * 1024; // the shadow of the block, the runtime
#else
    const long allowed_kib = 32 * 1024;
#endif
    EXPECT_LE(r.max_rss_kib, allowed_kib);
    std::printf("peak resident memory: %ld KiB\n", r.max_rss_kib);
}

// An invalid fill code in any column of the second block: the block is dropped, the reader
// starts a new block right behind the code, and as the stream ends there that block decodes
// from zero bits, as it does in the file that ends after its first block. The samples are the
// same, but the failed refill ends the first pass early: its zero padding enters the figures and
// the last 8 samples are set against the other file's padding in the next pass. The warnings come
// as the passes meet them: the invalid code in the first, both ends in the second.
TEST_F(bad_input, an_invalid_fill_code_in_any_column_drops_its_block)
{
    std::string first_only = dir.write("first_only.acm", two_acm_blocks(-1, 0));
    for (int code : {1, 2, 25, 28, 30, 31}) {
        for (int column = 0; column < 1 << acm_levels; ++column) {
            std::string bad = dir.write("bad.acm", two_acm_blocks(code, column));
            check({"code " + std::to_string(code) + " in column " + std::to_string(column), {bad, first_only},
                   report(info_line(bad, "ACM", 16), info_line(first_only, "ACM", 16), false, {3129, 3129, 1656, "668775", "   817.787"}),
                   "Warning: Invalid fill code in the stream: '" + bad + "'\n" + ends_early(first_only) + ends_early(bad), 0});
        }
    }
}

// Two blocks with invalid fill codes give one warning, and the stream that ends after them
// another: the first block, then two dropped ones, then zero bits.
TEST_F(bad_input, two_invalid_fill_codes_give_one_warning)
{
    acm_stream_writer writer(acm_levels, acm_subblocks);
    writer.header(24);
    writer.block(15, 1, {3000, -200, 45, 7, -2600, 310, -4, 0});
    writer.block(15, 1, {-1000, 20, 3, -60, 700, -5, 0, 9}, {1});
    writer.block(15, 1, {5, 5, 5, 5, 5, 5, 5, 5}, {acm_auto_code, acm_auto_code, 25});
    std::string bad = dir.write("two_bad.acm", writer.data());
    check({"two invalid codes", {bad, "-acm", bad},
           report(info_line(bad, "ACM", 24), info_line(bad, "ACM", 24), false, {3129, 3129, 0, "0", "     0.000"}),
           "Warning: Invalid fill code in the stream: '" + bad + "'\n" + "Warning: Invalid fill code in the stream: '" + bad
               + "'\n" + ends_early(bad) + ends_early(bad),
           0});
}

// A stream cut inside a block reads as if zero bytes followed the cut.
TEST_F(bad_input, a_stream_cut_inside_a_block_goes_on_with_zero_bits)
{
    const bytes whole = two_acm_blocks(0, 0);
    struct cut_case {
        std::size_t bytes_kept;
        long max_abs;
    };
    // Inside the first block's header, right behind the first block, inside the second block,
    // and one byte before the end.
    const std::size_t first_block_end = two_acm_blocks(-1, 0).size();
    const cut_case cuts[] = {{14 + 2, 0}, {first_block_end, 3129}, {whole.size() - 9, 3129}, {whole.size() - 1, 3129}};
    for (const cut_case& c : cuts) {
        bytes cut_short(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.bytes_kept));
        bytes zero_filled = cut_short;
        zero_filled.resize(whole.size() + 8, 0);
        std::string a = dir.write("cut.acm", cut_short);
        std::string b = dir.write("zero_filled.acm", zero_filled);
        check({"cut after " + std::to_string(c.bytes_kept) + " bytes", {a, b},
               report(info_line(a, "ACM", 16), info_line(b, "ACM", 16), false, {c.max_abs, c.max_abs, 0, "0", "     0.000"}),
               ends_early(a), 0});
    }
}

// Named FIFOs are POSIX's: Windows has no FIFO among the files of its file systems.
#if !defined(_WIN32)
// A writer of content into a named FIFO, in a child process that waits for a reader; it is ended
// when the object goes, whether or not a reader came.
class fifo_writer {
public:
    fifo_writer(const std::string& path, const bytes& content)
    {
        pid = fork();
        if (pid == 0) {
            std::signal(SIGPIPE, SIG_DFL);
            int fd = ::open(path.c_str(), O_WRONLY);
            for (std::size_t done = 0; fd >= 0 && done < content.size();) {
                ssize_t n = ::write(fd, content.data() + done, content.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            _exit(0);
        }
    }
    ~fifo_writer()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    fifo_writer(const fifo_writer&) = delete;
    fifo_writer& operator=(const fifo_writer&) = delete;

private:
    pid_t pid = -1;
};

// A named FIFO with a writer is read once, as ACM, under detection and -acm, and refused unopened
// by the readers that need a size; no case waits for a writer that never comes.
TEST_F(bad_input, a_named_fifo_with_a_writer_never_hangs)
{
    bytes acm = two_acm_blocks(0, 0);
    std::string acm_path = dir.write("two.acm", acm);
    bytes wav = wav_bytes(pcm16({1, 2, 3}));
    std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const figures acm_with_itself = {3129, 3129, 0, "0", "     0.000"};
    const std::string acm_report =
        report(info_line(fifo, "ACM", 16), info_line(acm_path, "ACM", 16), false, acm_with_itself);
    const std::string no_size = error_line("Cannot tell the size of the file", fifo) + cannot_open;

    struct fifo_case {
        std::string name;
        bytes content;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    const fifo_case cases[] = {
        {"ACM under detection", acm, {fifo, acm_path}, acm_report, "", 0},
        {"ACM under -acm", acm, {"-acm", fifo, acm_path}, acm_report, "", 0},
        {"WAV under detection", wav, {fifo, acm_path}, banner, no_size, 1},
        {"WAV under -wav", wav, {"-wav", fifo, acm_path}, banner, no_size, 1},
        {"WAV under -16", wav, {"-16", fifo, acm_path}, banner, no_size, 1},
        {"WAV under -8", wav, {"-8", fifo, acm_path}, banner, no_size, 1},
    };
    for (const fifo_case& c : cases) {
        fifo_writer writer(fifo, c.content);
        check({c.name, c.args, c.out, c.err, c.status});
    }
}
#endif

#if !defined(_WIN32) // no Unix socket among the files of Windows
// A bound Unix socket cannot be opened by name for reading: every option, and detection, refuses
// it for its size, as the other inputs without one, and none waits on it.
TEST_F(bad_input, a_socket_is_refused_for_its_size_under_every_type)
{
    std::string socket_path = dir.path("socket");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    std::string one = dir.write("one.raw", pcm16({1}));
    const std::string no_size = error_line("Cannot tell the size of the file", socket_path) + cannot_open;
    for (const char* option : {"", "-8", "-16", "-wav", "-acm"}) {
        std::vector<std::string> args = {socket_path, one};
        if (*option)
            args.insert(args.begin(), option);
        check({std::string("socket first under ") + (*option ? option : "detection"), args, banner, no_size, 1});
        args = {one, socket_path};
        if (*option)
            args.insert(args.begin() + 1, option);
        check({std::string("socket second under ") + (*option ? option : "detection"), args, banner, no_size, 1});
    }
    close(fd);
}
#endif

// Under every address-space limit at which the tool starts, it either compares or fails with a
// diagnostic and status 1: an allocation that fails never aborts it.
TEST_F(bad_input, a_tight_address_space_limit_never_aborts)
{
    if (under_checker())
        GTEST_SKIP() << "a checker needs far more address space than the tool";
#if defined(AUDIFF_SANITIZED)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a lowered address-space limit";
#endif
#if defined(AUDIFF_EMULATOR)
    GTEST_SKIP() << "qemu-user ignores a limit on the address space set by the test";
#endif
#if defined(_WIN32)
    GTEST_SKIP() << "Wine does not hold a program to the memory limit of its job";
#endif
    const std::string wav = std::string(AUDIFF_SOURCE_DIR) + "/samples/tone16.wav";
    const std::string acm = std::string(AUDIFF_SOURCE_DIR) + "/samples/tone.acm";
    const std::vector<std::string> args = {wav, acm};
    process_result unlimited = run_audiff(args);
    ASSERT_EQ(unlimited.status, 0);
    int compared = 0;
    int failed = 0;
    for (long kib = 1024; kib <= 16 * 1024; kib += 16) {
        SCOPED_TRACE(testing::Message() << "limit " << kib << " KiB");
        run_options limited;
        limited.address_space_limit = kib * 1024;
        process_result r = run_audiff(args, limited);
        if (r.status == 127 && r.out.empty())
            continue; // the loader could not map the program: it never started
        if (r.status == 0) {
            EXPECT_EQ(r.out, unlimited.out);
            EXPECT_EQ(r.err, "");
            ++compared;
            continue;
        }
        ASSERT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out.substr(0, banner.size()), banner);
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.err.back(), '\n');
        ++failed;
    }
    // The sweep spans limits under which the tool fails and limits under which it compares.
    EXPECT_GT(compared, 0);
    EXPECT_GT(failed, 0);
}

} // namespace

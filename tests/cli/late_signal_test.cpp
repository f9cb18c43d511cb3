// End-to-end: a signal that comes once the outputs are whole and in place ends nothing; the run
// ends as a finished run, with its own status and nothing left. A run without outputs still ends
// as the signal ends it, as Ctrl+C is meant to. strace sends SIGTERM as the first input is
// closed for the last time, which both programs do only after the last output's rename.
// Skipped where strace is missing or cannot trace, and under an emulator, which it would trace.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

#if !defined(_WIN32) && !defined(AUDIFF_EMULATOR)

// Whether strace runs here and can trace a program (a container may forbid it).
bool strace_works()
{
    return access("/usr/bin/strace", X_OK) == 0
        && run_program("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}).status == 0;
}

// Runs the program under strace, with the calls that options name traced to log (or nowhere) and
// TMPDIR set to tmp; the leak checker of a sanitized build, which cannot run under a tracer, off.
process_result run_traced(const std::vector<std::string>& options, const std::string& log, const std::string& tmp,
                          const std::vector<std::string>& program, const std::string& input)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    std::string no_leak_check = "ASAN_OPTIONS=" + (sanitizer ? std::string(sanitizer) + ":" : "") + "detect_leaks=0";
    std::vector<std::string> words = {"-f", "-qq", "-o", log, "-E", no_leak_check, "-E", "TMPDIR=" + tmp};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), program.begin(), program.end());
    run_options piped;
    piped.input = input;
    return run_program("/usr/bin/strace", words, piped);
}

// The number of lines of the file that hold text.
int lines_holding(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

struct late_case {
    const char* name;
    bool decoder;
    std::vector<std::string> args; // with @a for the first input, @b for the second, @o for the output
    bool piped;                    // standard input holds the second file's bytes
    int status;                    // how the run ends with the signal
};

TEST(late_signal, after_the_last_rename_ends_the_run_as_a_finished_run)
{
    if (!strace_works())
        GTEST_SKIP() << "strace is not installed or cannot trace here";
    temp_dir dir;
    const bytes first = many_samples(20000);
    bytes second = first;
    second[100] ^= 1;
    std::string a = dir.write("a.raw", first);
    std::string b = dir.write("b.raw", second);
    std::string out = dir.path("out");
    std::string tmp = dir.path("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const late_case cases[] = {
        {"--diff", false, {"--quiet", "--diff=@o", "-16", "@a", "-16", "@b"}, false, 3},
        {"--plot", false, {"--quiet", "--plot=@o", "-16", "@a", "-16", "@b"}, false, 3},
        {"both", false, {"--quiet", "--plot=@o.svg", "--diff=@o", "-16", "@a", "-16", "@b"}, false, 3},
        {"--diff, piped", false, {"--quiet", "--diff=@o", "-16", "@a", "-16", "-"}, true, 3},
        {"audiff-decode", true, {"-16", "@a", "@o"}, false, 0},
        {"no outputs", false, {"--quiet", "-16", "@a", "-16", "@b"}, false, 128 + SIGTERM},
        {"no outputs, piped", false, {"--quiet", "-16", "@a", "-16", "-"}, true, 128 + SIGTERM},
    };
    for (const late_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> program = {c.decoder ? AUDIFF_DECODE_BINARY : AUDIFF_BINARY};
        for (std::string arg : c.args) {
            for (const auto& [mark, path] : {std::pair{"@a", a}, std::pair{"@b", b}, std::pair{"@o", out}})
                if (std::size_t at = arg.find(mark); at != std::string::npos)
                    arg.replace(at, 2, path);
            program.push_back(arg);
        }
        std::string input = c.piped ? std::string(second.begin(), second.end()) : "";
        // A run without the signal: the closes of the first input, and what the outputs hold.
        std::string log = dir.path("closes.log");
        process_result plain = run_traced({"-P", a, "-e", "trace=close"}, log, tmp, program, input);
        int closes = lines_holding(log, "close(");
        std::remove(log.c_str());
        ASSERT_GE(closes, 1);
        bool outputs = c.status != 128 + SIGTERM;
        bytes written = outputs ? read_file(out) : bytes{};
        std::remove(out.c_str());
        std::remove((out + ".svg").c_str());

        process_result r = run_traced({"-P", a, "-e", "trace=close", "-e",
                                       "inject=close:signal=SIGTERM:when=" + std::to_string(closes)},
                                      "/dev/null", tmp, program, input);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, plain.err);
        if (outputs) {
            EXPECT_EQ(read_file(out), written);
        }
        std::vector<std::string> left = listing(dir.dir());
        std::remove(out.c_str());
        std::remove((out + ".svg").c_str());
        std::vector<std::string> expected = {"a.raw", "b.raw"};
        if (outputs)
            expected.push_back("out");
        if (c.args[1].find(".svg") != std::string::npos)
            expected.push_back("out.svg");
        expected.push_back("tmp");
        EXPECT_EQ(left, expected);
        EXPECT_TRUE(listing(tmp).empty());
    }
}

#endif

} // namespace

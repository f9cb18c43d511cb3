// End-to-end: the output guard of both programs where a name alone cannot tell what a target
// is. A descriptor's name (/dev/fd/3) stands for an input only once the inputs are open; standard
// output may be open on the file that standard input reads (< a.wav 1<>a.wav); /dev/stdin may be
// the pipe that "-" reads; two names of --diff and --plot may stand for one file that does not
// exist yet; and the file that standard output writes is standard output. Each is refused before
// a byte is written, and no input changes. The shell makes the redirections: POSIX only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/decode_cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

using decode_cli_support::decode_command;

#if !defined(_WIN32)

const std::string overwrite = "Error: The output would overwrite the input: '";

class output_guard : public ::testing::Test {
protected:
    temp_dir dir;
    const bytes wav = read_file(AUDIFF_SOURCE_DIR "/samples/tone16.wav");
    const bytes acm = read_file(AUDIFF_SOURCE_DIR "/samples/tone.acm");
    // The inputs, and a copy of the first to compare with.
    const std::string a = dir.write("a.wav", wav);
    const std::string b = dir.write("b.acm", acm);
    const std::string ref = dir.write("ref.wav", wav);
    const std::vector<std::string> inputs = {"a.wav", "b.acm", "ref.wav"};

    // Runs the words of a program and args through sh in the folder, with the redirections after
    // them.
    process_result shell(std::vector<std::string> words, const std::vector<std::string>& args,
                         const std::string& redirections, const run_options& given = {}) const
    {
        words.insert(words.end(), args.begin(), args.end());
        words.insert(words.begin(), {"-c", "exec \"$@\" " + redirections, "sh"});
        run_options options = given;
        options.directory = dir.dir();
        return as_text(run_program("/bin/sh", words, options));
    }

    void expect_inputs_whole() const
    {
        EXPECT_EQ(read_file(a), wav);
        EXPECT_EQ(read_file(b), acm);
        EXPECT_EQ(read_file(ref), wav);
    }
};

// The words of a command line, for a trace.
std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The inputs are opened as descriptors 3 and 4, after the names were chosen: a target named after
// one of them is the input itself, found out when it is opened, before it is emptied.
TEST_F(output_guard, a_descriptor_that_became_an_input_is_refused_when_opened)
{
    // A checker or an emulator holds descriptors of its own, which the inputs' numbers follow.
    if (audiff_command().size() != 1 || decode_command().size() != 1)
        GTEST_SKIP() << "the descriptors' numbers are the tool's own only when it runs alone";
    struct descriptor_case {
        bool decode;
        std::vector<std::string> args;
        std::string target;
    };
    std::vector<descriptor_case> cases = {
        {false, {"--diff=/dev/fd/3", "a.wav", "b.acm"}, "/dev/fd/3"},
        {false, {"--diff=/dev/fd/4", "a.wav", "b.acm"}, "/dev/fd/4"},
        {false, {"--quiet", "--plot=/dev/fd/3", "a.wav", "b.acm"}, "/dev/fd/3"},
        {true, {"b.acm", "/dev/fd/3"}, "/dev/fd/3"},
    };
    if (std::filesystem::exists("/proc/self/fd")) {
        cases.push_back({false, {"--plot=/proc/self/fd/4", "a.wav", "b.acm"}, "/proc/self/fd/4"});
        cases.push_back({true, {"-16", "a.wav", "/proc/self/fd/3"}, "/proc/self/fd/3"});
    }
    for (const descriptor_case& c : cases) {
        SCOPED_TRACE(c.target + (c.decode ? " of audiff-decode" : ""));
        // Descriptors that the test inherited are closed: the inputs take the lowest free ones.
        process_result r = shell(c.decode ? decode_command() : audiff_command(), c.args, "3<&- 4<&-");
        EXPECT_EQ(r.err, overwrite + c.target + "'\n");
        EXPECT_EQ(r.status, 1);
        expect_inputs_whole();
        EXPECT_EQ(listing(dir.dir()), inputs);
    }
}

// A descriptor open on a file of its own is written in place: emptied first, so that nothing of
// the longer file that it held is left behind the new bytes.
TEST_F(output_guard, a_descriptor_on_another_file_is_emptied_and_written)
{
    std::string plain = dir.path("plain.wav");
    ASSERT_EQ(run_audiff({"--quiet", "--diff=" + plain, a, b}).status, 3);
    bytes expected = read_file(plain);
    std::string old = dir.write("old.wav", bytes(expected.size() + 1000, 'x'));
    process_result r = shell(audiff_command(), {"--quiet", "--diff=/dev/fd/7", a, b}, "7<>old.wav");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(read_file(old), expected);

    std::string decoded = dir.write("decoded.wav", bytes(3 * acm.size(), 'x'));
    std::string decoded_plain = dir.path("decoded_plain.wav");
    ASSERT_EQ(run_command(decode_command(), {b, decoded_plain}).status, 0);
    r = shell(decode_command(), {"b.acm", "/dev/fd/7"}, "7<>decoded.wav");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(decoded), read_file(decoded_plain));
}

// Standard output open on the file that standard input reads, and "-" an input: the output would
// destroy that input as it is read.
TEST_F(output_guard, standard_output_on_the_file_of_standard_input_is_refused)
{
    struct sharing_case {
        bool decode;
        std::vector<std::string> args;
        std::string file; // what both standard input and standard output are open on
    };
    const sharing_case cases[] = {
        {false, {"--quiet", "--plot=-", "-", "b.acm"}, "a.wav"},
        {false, {"--quiet", "--diff=-", "-", "ref.wav"}, "a.wav"},
        {false, {"--quiet", "--diff=-", "b.acm", "-"}, "a.wav"},
        {true, {"-", "-"}, "b.acm"},
    };
    for (const sharing_case& c : cases) {
        SCOPED_TRACE(joined(c.args) + (c.decode ? " of audiff-decode" : ""));
        process_result r = shell(c.decode ? decode_command() : audiff_command(), c.args,
                                 "< " + c.file + " 1<>" + c.file);
        EXPECT_EQ(r.err, overwrite + "standard output'\n");
        EXPECT_EQ(r.status, 1);
        expect_inputs_whole();
        EXPECT_EQ(listing(dir.dir()), inputs);
    }
}

// Two names of one file for --diff and --plot, when no file has the name yet: the same name
// through ./, a dangling link and the name it points to, either way round. Nothing is made.
TEST_F(output_guard, two_names_of_one_file_to_be_are_the_same_file)
{
    std::filesystem::create_directory(dir.path("sub"));
    std::filesystem::create_symlink("x.wav", dir.path("dangling.wav"));
    std::filesystem::create_symlink("../x.wav", dir.path("sub/up.wav"));
    std::filesystem::create_symlink(dir.path("x.wav"), dir.path("sub/absolute.wav"));
    const std::vector<std::string> before = listing(dir.dir());
    const std::pair<std::string, std::string> cases[] = {
        {"x.wav", "./x.wav"},
        {"x.wav", "sub/../x.wav"},
        {"dangling.wav", "x.wav"},
        {"x.wav", "dangling.wav"},
        {"sub/up.wav", "dangling.wav"},
        {"sub/absolute.wav", "./x.wav"},
    };
    for (const auto& [diff, plot] : cases) {
        SCOPED_TRACE(diff + " and " + plot);
        process_result r = shell(audiff_command(), {"--diff=" + diff, "--plot=" + plot, "a.wav", "b.acm"}, "");
        EXPECT_EQ(r.err, "Error: --diff and --plot name the same file: '" + plot + "'\n");
        EXPECT_EQ(r.out, cli_text::banner);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(listing(dir.dir()), before);
        EXPECT_EQ(listing(dir.path("sub")), (std::vector<std::string>{"absolute.wav", "up.wav"}));
    }
    // Two files of their own are both written.
    process_result r = shell(audiff_command(), {"--diff=x.wav", "--plot=sub/x.wav", "a.wav", "b.acm"}, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path("x.wav")));
    EXPECT_TRUE(std::filesystem::exists(dir.path("sub/x.wav")));
}

// With --quiet, one output on standard output and the other named after the file that standard
// output writes are two outputs on standard output.
TEST_F(output_guard, the_file_of_standard_output_is_standard_output)
{
    const std::vector<std::string> cases[] = {
        {"--quiet", "--diff=-", "--plot=out.txt", "a.wav", "b.acm"},
        {"--quiet", "--plot=-", "--diff=./out.txt", "a.wav", "b.acm"},
        {"--quiet", "--plot=/dev/stdout", "--diff=out.txt", "a.wav", "b.acm"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(joined(args));
        process_result r = shell(audiff_command(), args, "> out.txt");
        EXPECT_EQ(r.err, "Error: --diff and --plot cannot both write standard output\n");
        EXPECT_EQ(r.status, 2);
        // The usage, and neither output.
        const bytes written = read_file(dir.path("out.txt"));
        EXPECT_EQ(std::string(written.begin(), written.end()).rfind("Usage: AUDIFF", 0), 0u);
        std::vector<std::string> expected = inputs;
        expected.insert(expected.begin() + 2, "out.txt");
        EXPECT_EQ(listing(dir.dir()), expected);
        std::filesystem::remove(dir.path("out.txt"));
    }
}

// /dev/stdin as the target while "-" reads a pipe: the output would go into the pipe that
// standard input reads, which no one empties (a large output hung; a picture was lost). It is
// refused before standard input is read.
TEST_F(output_guard, the_pipe_of_standard_input_is_no_target)
{
    if (!std::filesystem::exists("/dev/stdin"))
        GTEST_SKIP() << "no /dev/stdin here";
    struct pipe_case {
        std::vector<std::string> args;
        std::string input;
    };
    const bytes large = many_samples(1 << 20);
    const pipe_case cases[] = {
        {{"--diff=/dev/stdin", "-", "a.wav"}, std::string(large.begin(), large.end())},
        {{"--plot=/dev/stdin", "-", "b.acm"}, std::string(wav.begin(), wav.end())},
        {{"--quiet", "--plot=/dev/stdin", "-", "b.acm"}, std::string(wav.begin(), wav.end())},
    };
    for (const pipe_case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        run_options piped;
        piped.input = c.input;
        piped.directory = dir.dir();
        process_result r = run_audiff(c.args, piped);
        EXPECT_EQ(r.err, overwrite + "/dev/stdin'\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.args[0] == "--quiet" ? "" : cli_text::banner);
        expect_inputs_whole();
        EXPECT_EQ(listing(dir.dir()), inputs);
    }
    // audiff-decode's input "-" from a pipe, and its output the same pipe.
    run_options piped;
    piped.input = std::string(wav.begin(), wav.end());
    process_result r = run_command(decode_command(), {"-", "/dev/stdin"}, piped);
    EXPECT_EQ(r.err, overwrite + "/dev/stdin'\n");
    EXPECT_EQ(r.status, 1);
}

#else

TEST(output_guard, needs_a_posix_shell)
{
    GTEST_SKIP() << "the redirections of these cases need a POSIX shell";
}

#endif

} // namespace

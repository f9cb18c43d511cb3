// End-to-end: audiff-decode's failures, which must leave nothing behind, the files it refuses to
// write, its memory and its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "tests/support/decode_cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

using namespace decode_cli_support;

namespace {

// Each test writes its inputs into its own temporary folder, runs the built decoder through
// decode() and compares the exit status and the exact text of its error output. Most also take the
// folder's listing, which shows a stray temporary file as well as an unwanted output, so all
// inputs have to be in place before the listing that serves as the reference. The statuses tell
// the outcomes apart: 0 for success, 1 for a run that failed, 2 for a command line that was
// rejected.
class decode_failure : public ::testing::Test {
protected:
    temp_dir dir;
};

// Every failure exits with 1 and a diagnostic, and leaves no file behind: neither a temporary
// file nor a new or changed file under the name given.
TEST_F(decode_failure, failures_leave_nothing_behind)
{
    std::string input = dir.write("in.raw", pcm16({1, 2, 3}));
    // These three bytes are a marker: an output opened for writing before the input was found good
    // would already be cut or replaced when read back below.
    std::string old = dir.write("old.wav", {'o', 'l', 'd'});
    std::string missing = dir.path("missing.raw");
    std::filesystem::create_directory(dir.path("folder"));
    struct failure_case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const failure_case cases[] = {
        {"a missing input", {missing, dir.path("new.wav")},
         "Error: No such file or directory: '" + missing + "'\n"},
        {"a missing input over an old output", {"-16", missing, old},
         "Error: No such file or directory: '" + missing + "'\n"},
        {"an input that is no WAV under -wav", {"-wav", input, old}, "Error: Not a WAV file: '" + input + "'\n"},
        {"an output in a missing folder", {input, dir.path("none/out.wav")},
         "Error: No such file or directory: '" + dir.path("none/out.wav") + "'\n"},
        {"an output that is a folder", {input, dir.path("folder")},
         "Error: Is a directory: '" + dir.path("folder") + "'\n"},
    };
    // Taken after the last input is made and before the first run. The same listing serves each
    // case, so a file left behind by one case fails the later ones too.
    const std::vector<std::string> before = listing(dir.dir());
    for (const failure_case& c : cases) {
        process_result r = decode(c.args);
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(listing(dir.dir()), before) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path("folder"))) << c.name;
        // The parentheses around the braced list keep its commas from splitting the macro's
        // arguments.
        EXPECT_EQ(read_file(old), (bytes{'o', 'l', 'd'})) << c.name;
    }

#if !defined(_WIN32) // Windows has no device that is always full, and no permissions of chmod's kind
    // Standard output that cannot be written.
    run_options full;
    // On Linux this device can be opened but fails each write with ENOSPC, so the error shows only
    // when data is written out. A decoder that ignored the results of its writes would exit with 0
    // here.
    full.stdout_path = "/dev/full";
    process_result r = decode({input, "-"}, full);
    EXPECT_EQ(r.err, "Error: No space left on device: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
    // A device named as the output is written in place, and fails as standard output does.
    r = decode({input, "/dev/full"});
    EXPECT_EQ(r.err, "Error: No space left on device: '/dev/full'\n");
    EXPECT_EQ(r.status, 1);
    r = decode({"--help"}, full);
    EXPECT_EQ(r.err, "Error: No space left on device: 'standard output'\n");
    EXPECT_EQ(r.status, 1);

    // A folder that refuses new files; root may write anywhere.
    if (geteuid() != 0) {
        std::string locked = dir.path("locked");
        std::filesystem::create_directory(locked);
        // Read and execute without write: the folder can still be entered and listed, which
        // is_empty needs below, but no entry can be created in it.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        r = decode({input, locked + "/out.wav"});
        EXPECT_EQ(r.err, "Error: Permission denied: '" + locked + "/out.wav'\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(std::filesystem::is_empty(locked));
        // Removing a file left inside would need the write permission back. The checks above are
        // EXPECT and not ASSERT, so a mismatch does not return before this line.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    }
#endif
}

// What the output name stands for decides how it is written: a regular file is replaced, a link is
// followed to its target, and a device stays a device.
TEST_F(decode_failure, replaces_an_existing_output_and_writes_devices_in_place)
{
    std::string input = dir.write("in.raw", pcm16({7, 8}));
    // Longer than the new file, which takes 44 bytes of header and 4 of samples. Writing over the
    // old bytes without cutting the rest would leave 952 of them behind and fail the comparison.
    std::string out = dir.write("out.wav", bytes(1000, 'x'));
    process_result r = decode({input, out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(out), concat(expected_header(2, 1, 44100), pcm16({7, 8})));
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"in.raw", "out.wav"}));
    // The permissions of any new file, not those of a temporary one.
    EXPECT_EQ(std::filesystem::status(out).permissions(), std::filesystem::status(input).permissions());
#if !defined(_WIN32) // a symbolic link needs a privilege on Windows; Wine makes none
    // A symbolic link is written through: its target is replaced, and the link stays.
    std::string other = dir.write("other.wav", {'x'});
    std::string link = dir.path("link.wav");
    std::filesystem::create_symlink(other, link);
    r = decode({input, link});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The earlier run turned the same input into out, so equal bytes mean the link's target
    // received the whole conversion.
    EXPECT_EQ(read_file(other), read_file(out));
#endif
    r = decode({input, null_device});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
#if !defined(_WIN32)
    // Renaming a finished file over the device's name would leave a regular file there, which this
    // would show.
    EXPECT_TRUE(std::filesystem::is_character_file(null_device));
#endif
}

// The refusal has to go by the file and not by the spelling of its name: each case reaches the
// same content by another pair of names.
TEST_F(decode_failure, refuses_to_write_over_its_input)
{
    const bytes content = pcm16({1, 2, 3});
    std::string input = dir.write("in.raw", content);
    std::string hard = dir.path("hard.raw");
    std::string soft = dir.path("soft.raw");
    // A hard link is a second name of equal rank, so resolving paths cannot reveal it; only the
    // identity of the file can.
    std::filesystem::create_hard_link(input, hard);
#if defined(_WIN32) // a symbolic link needs a privilege on Windows; Wine makes none
    const bool with_link = false;
#else
    const bool with_link = true;
    std::filesystem::create_symlink(input, soft);
#endif
    run_options inside;
    // The relative names of the last case resolve to the input only when the program runs in this
    // folder.
    inside.directory = dir.dir();
    struct same_case {
        std::vector<std::string> args;
        // The output as typed on the command line, which the message quotes, and not the path it
        // resolves to.
        std::string output;
        run_options options;
    };
    const same_case cases[] = {
        {{input, input}, input, {}},
        {{"-16", input, input}, input, {}},
        {{input, hard}, hard, {}},
        {{soft, input}, input, {}},
        {{input, soft}, soft, {}},
        {{"in.raw", "./in.raw"}, "./in.raw", inside},
    };
    for (const same_case& c : cases) {
        // Without the link, soft names no file, and these cases would no longer be about writing
        // over the input.
        if (!with_link && (c.args[0] == soft || c.args[1] == soft))
            continue;
        process_result r = decode(c.args, c.options);
        EXPECT_EQ(r.err, "Error: The output would overwrite the input: '" + c.output + "'\n") << c.output;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(input), content);
        EXPECT_EQ(listing(dir.dir()), with_link ? (std::vector<std::string>{"hard.raw", "in.raw", "soft.raw"})
                                                : (std::vector<std::string>{"hard.raw", "in.raw"}));
    }
}

// An input longer than even the RF64 form can hold (its size in a signed 64-bit count) is refused
// before anything is written: RF64 inputs whose ds64 chunk claims 2^63 - 1 bytes of 8-bit samples
// and 2^63 - 2 bytes of 16-bit ones, 2^62 - 1 samples, 40 more than fit.
TEST_F(decode_failure, refuses_an_input_longer_than_a_wav_file_holds)
{
    auto claiming = [](uint16_t bits, uint64_t data_bytes) {
        bytes content = rf64_of(wav_bytes({1, 2}, {.bits_per_sample = bits}));
        for (int i = 0; i < 8; ++i)
            content[28 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(data_bytes >> (8 * i));
        return content;
    };
    std::string rf64_8 = dir.write("long8.wav", claiming(8, INT64_MAX));
    std::string rf64_16 = dir.write("long16.wav", claiming(16, uint64_t{INT64_MAX} - 1));
    const std::vector<std::vector<std::string>> inputs = {{rf64_8}, {"-wav", rf64_16}};
    const std::vector<std::string> before = listing(dir.dir());
    for (const std::vector<std::string>& input : inputs) {
        for (const char* output : {"out.wav", "-"}) {
            std::vector<std::string> args = input;
            args.push_back(*output == '-' ? std::string("-") : dir.path(output));
            process_result r = decode(args);
            EXPECT_EQ(r.err, "Error: The input holds more samples than a WAV file can: '" + input.back() + "'\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(listing(dir.dir()), before);
        }
    }
}

// Memory does not grow with the input: 32 Mi samples cost what 32 Ki samples cost, give or take
// a few buffers.
TEST_F(decode_failure, memory_stays_constant_whatever_the_length)
{
    long peak_kib[2] = {};
    // Sizes in bytes: at 2 bytes a sample, 2^16 bytes are 32 Ki samples and 2^26 bytes are 32 Mi.
    const int64_t sizes[2] = {int64_t(1) << 16, int64_t(1) << 26};
    for (int i = 0; i < 2; ++i) {
        std::string path = dir.path("zeros" + std::to_string(i) + ".raw");
        write_sparse_file(path, {}, sizes[i], {});
        process_result r = decode({"-16", path, null_device});
        ASSERT_EQ(r.status, 0) << r.err;
        peak_kib[i] = r.max_rss_kib;
#if defined(_WIN32)
        // Zero means that no figure was obtained. Without the skip, 0 <= 0 + 2048 would pass with
        // nothing measured.
        if (peak_kib[i] == 0)
            GTEST_SKIP() << "the system tells no peak memory of a program that has ended (Wine)";
#endif
    }
    // The long input is 65536 KiB, so holding even a tenth of it in memory would exceed the 2048
    // KiB allowed for noise.
    EXPECT_LE(peak_kib[1], peak_kib[0] + 2048) << peak_kib[0] << " KiB for the short input";
}

TEST_F(decode_failure, help_version_and_rejected_command_lines)
{
    std::string in = dir.write("in.raw", pcm16({1}));
    std::string out = dir.path("out.wav");
    process_result help = decode({"--help"});
    EXPECT_EQ(help.out, usage_line + help_text);
    // It fits a terminal of 80 columns.
    for (const std::string& line : split_lines(help.out))
        EXPECT_LT(line.size(), 80u) << line;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.status, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{in, out, "--help"}, {"--rate", "5", "--help", "-x"}, {in, out, "extra", "--help"},
          {"--rate=0", "--help"}}) {
        process_result r = decode(args);
        EXPECT_EQ(r.out, help.out);
        EXPECT_EQ(r.status, 0);
    }
    process_result version = decode({"--version"});
    EXPECT_EQ(version.out, version_text);
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.status, 0);

    struct rejected_case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::string missing = "Error: Missing file name\n";
    const rejected_case cases[] = {
        {{}, missing},
        {{in}, missing},
        {{"-wav"}, missing},
        {{"-acm", in}, missing},
        {{"--rate", "8000", in}, missing},
        {{"-x", in, out}, "Error: Unknown option: '-x'\n"},
        {{"--Help"}, "Error: Unknown option: '--Help'\n"},
        {{"--rates=1", in, out}, "Error: Unknown option: '--rates=1'\n"},
        {{in, "-wav", out}, "Error: Unknown option: '-wav'\n"},
        {{in, out, "-16"}, "Error: Unknown option: '-16'\n"},
        {{in, out, "--rate"}, "Error: A value is needed: '--rate'\n"},
        {{in, out, "--channels"}, "Error: A value is needed: '--channels'\n"},
        {{"--rate", "0", in, out}, "Error: Invalid sample rate: '0'\n"},
        {{"--rate=4294967296", in, out}, "Error: Invalid sample rate: '4294967296'\n"},
        {{"--rate", "-5", in, out}, "Error: Invalid sample rate: '-5'\n"},
        {{"--rate", "8k", in, out}, "Error: Invalid sample rate: '8k'\n"},
        {{"--rate=", in, out}, "Error: Invalid sample rate: ''\n"},
        {{"--channels", "32768", in, out}, "Error: Invalid channel count: '32768'\n"},
        {{"--channels=0", in, out}, "Error: Invalid channel count: '0'\n"},
        {{"--channels", "99999999999999999999", in, out}, "Error: Invalid channel count: '99999999999999999999'\n"},
        {{in, out, "extra"}, "Error: Extra operand: 'extra'\n"},
    };
    for (const rejected_case& c : cases) {
        process_result r = decode(c.args);
        EXPECT_EQ(r.out, "") << c.line;
        EXPECT_EQ(r.err, c.line + usage_line + try_help);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(listing(dir.dir()), std::vector<std::string>{"in.raw"});
    }
}

// The places where a name may begin with '-', and option words in any letter case.
TEST_F(decode_failure, names_beginning_with_minus_and_option_words_in_any_case)
{
    // The name must reach the program with its leading '-', so it is given relative to the folder;
    // a full path would hide it.
    dir.write("-in.raw", pcm16({3}));
    run_options inside;
    inside.directory = dir.dir();
    const bytes expected = concat(expected_header(1, 1, 44100), pcm16({3}));
    const std::vector<std::vector<std::string>> cases = {
        {"-16", "-in.raw", "out.wav"},
        {"--", "-in.raw", "out.wav"},
        {"-Acm", "-in.raw", "out.wav"}, // no ACM file: refused, as audiff refuses it
        {"--rate", "44100", "--", "-in.raw", "out.wav"},
    };
    for (const std::vector<std::string>& args : cases) {
        process_result r = decode(args, inside);
        // The message is about the file and not about an unknown option, which shows that '-Acm'
        // was read as '-acm'. No output exists after this case, so the checks below do not apply.
        if (args[0] == "-Acm") {
            EXPECT_EQ(r.err, "Error: Not an ACM file: '-in.raw'\n");
            EXPECT_EQ(r.status, 1);
            continue;
        }
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(dir.path("out.wav")), expected);
        // Otherwise a later case that wrote nothing could pass on this output.
        std::filesystem::remove(dir.path("out.wav"));
    }
    // '--' ends the options but does not turn '-' into a file name: as the output it still means
    // standard output.
    process_result r = decode({"--", "-in.raw", "-"}, inside);
    EXPECT_EQ(as_bytes(r.out), expected);
}

} // namespace

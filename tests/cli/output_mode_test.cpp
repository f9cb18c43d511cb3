// End-to-end: the permissions of what the programs write. A target that --diff, --plot or
// audiff-decode replaces keeps its permissions and owner; a new one gets 0666 less the umask;
// the copy of standard input is its owner's alone while it exists; and a file-size limit fails
// that copy as a write, with nothing left. Windows has neither such permissions nor the limit.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/temporary_prefixes.h"
#include "tests/support/cli.h"
#include "tests/support/decode_cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

using decode_cli_support::decode_command;

#if !defined(_WIN32)

// One way to write a file: the program's words and its arguments, the target last.
struct writing_run {
    const char* name;
    bool decoder;
    std::vector<std::string> options; // before the target
    const char* option;               // the target's option ("--diff="), or "" for a last name
};

// audiff's two outputs and audiff-decode's, each of the same input pair.
std::vector<writing_run> writing_runs()
{
    return {
        {"--diff", false, {"--quiet"}, "--diff="},
        {"--plot", false, {"--quiet"}, "--plot="},
        {"audiff-decode", true, {"-16"}, ""},
    };
}

// The run's command words and arguments for target, the inputs a and b.
std::vector<std::string> words_of(const writing_run& run, const std::string& a, const std::string& b,
                                  const std::string& target)
{
    std::vector<std::string> words = run.decoder ? decode_command() : audiff_command();
    words.insert(words.end(), run.options.begin(), run.options.end());
    if (run.decoder) {
        words.push_back(a);
        words.push_back(target);
    } else {
        words.push_back(std::string(run.option) + target);
        words.push_back("-16");
        words.push_back(a);
        words.push_back("-16");
        words.push_back(b);
    }
    return words;
}

// Runs the words through sh, with the umask set first.
process_result run_under_umask(const char* mask, const std::vector<std::string>& words)
{
    std::vector<std::string> args = {"-c", std::string("umask ") + mask + " && exec \"$@\"", "sh"};
    args.insert(args.end(), words.begin(), words.end());
    run_options slowed;
    slowed.timeout *= 10;
    return run_program("/bin/sh", args, slowed);
}

struct stat_result {
    int mode = -1;
    long uid = -1;
    long gid = -1;
};

stat_result look_at(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return {};
    return {static_cast<int>(info.st_mode & 07777), static_cast<long>(info.st_uid), static_cast<long>(info.st_gid)};
}

class output_mode : public ::testing::Test {
protected:
    temp_dir dir;
    const bytes samples = many_samples(5000);
    const std::string a = dir.write("a.raw", samples);
    const std::string b = dir.write("b.raw", samples);
};

// A target of 0600, of another user where the test may make one (as root), is replaced by the
// output with the same permissions, owner and group.
TEST_F(output_mode, a_replaced_target_keeps_its_permissions_and_owner)
{
    bool privileged = geteuid() == 0;
    for (const writing_run& run : writing_runs()) {
        SCOPED_TRACE(run.name);
        std::string target = dir.write("old.out", {'o', 'l', 'd'});
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        if (privileged) {
            ASSERT_EQ(chown(target.c_str(), 65534, 65533), 0);
        }
        stat_result before = look_at(target);
        process_result r = run_under_umask("022", words_of(run, a, b, target));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(read_file(target), (bytes{'o', 'l', 'd'}));
        stat_result after = look_at(target);
        EXPECT_EQ(after.mode, 0600);
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"a.raw", "b.raw", "old.out"}));
        std::remove(target.c_str());
    }
}

// Where no file was, the output gets what any new file gets: 0666 less the umask.
TEST_F(output_mode, a_new_target_gets_the_permissions_of_a_new_file)
{
    const struct {
        const char* mask;
        int mode;
    } masks[] = {{"022", 0644}, {"027", 0640}, {"002", 0664}, {"077", 0600}};
    for (const writing_run& run : writing_runs()) {
        for (const auto& mask : masks) {
            SCOPED_TRACE(std::string(run.name) + " umask " + mask.mask);
            std::string target = dir.path("new.out");
            process_result r = run_under_umask(mask.mask, words_of(run, a, b, target));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(look_at(target).mode, mask.mode);
            std::remove(target.c_str());
        }
    }
}

// The copy of a standard input that cannot seek lies in the shared temporary folder while the
// run lasts: nobody but its owner may read it. The input is a FIFO that the test feeds, so that
// the copy exists, part-way, while the test looks at it; then the run ends and the copy goes.
TEST_F(output_mode, the_copy_of_standard_input_is_its_owners_alone)
{
    const bytes stream = many_samples(512 * 1024);
    std::string other = dir.write("same.raw", stream);
    std::string fifo = dir.path("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string folder = dir.path("tmp");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // Open for reading too, so that neither this open nor the tool's waits for the other; not
    // inherited by the tool, which must meet the end of its input once the test closes it.
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::vector<std::string> copies;
    int copy_mode = -1;
    run_options fed;
    fed.stdin_path = fifo;
    fed.started = [&](long) {
        // More than a FIFO holds: the tool has made its copy and read into it.
        bool fed_whole = feed_fifo(writer, stream.data(), stream.size() / 2, std::chrono::seconds(10));
        copies = listing(folder);
        if (copies.size() == 1)
            copy_mode = look_at(folder + "/" + copies[0]).mode;
        fed_whole = fed_whole
            && feed_fifo(writer, stream.data() + stream.size() / 2, stream.size() - stream.size() / 2,
                         std::chrono::seconds(10));
        close(writer);
        if (!fed_whole)
            throw std::runtime_error("feed: the reader took no more of the stream");
    };
    std::vector<std::string> words = {"TMPDIR=" + folder};
    std::vector<std::string> tool = audiff_command();
    words.insert(words.end(), tool.begin(), tool.end());
    process_result r = run_command(words, {"--quiet", "-16", "-", "-16", other}, fed);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].rfind(audiff_temporary_prefix, 0), 0u) << copies[0];
    EXPECT_EQ(copy_mode, 0600);
    EXPECT_TRUE(listing(folder).empty());
}

// A limit on file sizes (ulimit -f) below the size of a piped standard input: the copy's write
// fails, which is told against standard input, and the copy goes.
TEST_F(output_mode, a_file_size_limit_fails_the_copy_of_standard_input)
{
    std::string folder = dir.path("tmp");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    std::vector<std::string> words = {"TMPDIR=" + folder};
    std::vector<std::string> tool = audiff_command();
    words.insert(words.end(), tool.begin(), tool.end());
    run_options limited;
    limited.file_size_limit = 100 * 512;
    const bytes piped = many_samples(200000);
    limited.input.assign(piped.begin(), piped.end());
    for (const char* first : {"-", a.c_str()}) {
        SCOPED_TRACE(first);
        std::string second = first == std::string("-") ? b : "-";
        process_result r = as_text(run_command(words, {"--quiet", "-16", first, "-16", second}, limited));
        EXPECT_EQ(r.err, "Error: File too large: 'standard input'\n" + cli_text::cannot_open);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(listing(folder).empty());
    }
}

#endif

} // namespace

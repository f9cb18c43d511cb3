// End-to-end: a --diff or --plot target that is a symbolic link to a name that is no file yet. It
// is written through, as audiff-decode writes its output: the file that the link names is made,
// with the bytes that a plain target gets, and the link stays; a link into a folder that does not
// exist fails with the system's reason and leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

TEST(output_link, a_dangling_link_is_written_through_and_stays)
{
#if defined(_WIN32)
    GTEST_SKIP() << "a symbolic link needs a privilege on Windows; Wine makes none";
#else
    temp_dir dir;
    std::string a = dir.write("a.raw", pcm16({0, 10, -20, 5}));
    std::string b = dir.write("b.raw", pcm16({0, 13, -20, 5}));
    std::filesystem::create_directory(dir.path("out"));
    std::filesystem::create_directory(dir.path("links"));
    struct link_case {
        const char* option;
        std::vector<std::pair<std::string, std::string>> links; // name in links/, text
        std::string target;                                      // the name given, in links/
        std::string written;                                     // the file made, in out/
    };
    const link_case cases[] = {
        {"--diff=", {{"d.wav", "../out/d.wav"}}, "d.wav", "d.wav"},
        {"--plot=", {{"p.svg", "../out/p.svg"}}, "p.svg", "p.svg"},
        {"--diff=", {{"absolute.wav", dir.path("out/absolute.wav")}}, "absolute.wav", "absolute.wav"},
        {"--plot=", {{"first.svg", "second.svg"}, {"second.svg", "../out/chain.svg"}}, "first.svg", "chain.svg"},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.option + c.target);
        // What a plain target gets.
        std::string plain = dir.path(std::string("plain") + (c.option[2] == 'd' ? ".wav" : ".svg"));
        ASSERT_EQ(run_audiff({c.option + plain, a, b}).status, 0);
        bytes expected = read_file(plain);
        std::filesystem::remove(file_path(plain));

        for (const auto& [name, text] : c.links)
            std::filesystem::create_symlink(text, dir.path("links/" + name));
        std::vector<std::string> links = listing(dir.path("links"));
        process_result r = run_audiff({c.option + dir.path("links/" + c.target), a, b});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, report(info_line(a, "RAW16", 4), info_line(b, "RAW16", 4), false,
                                {20, 20, 3, "2.25", "     1.500"}));
        EXPECT_EQ(listing(dir.path("links")), links);
        for (const auto& [name, text] : c.links) {
            ASSERT_TRUE(std::filesystem::is_symlink(dir.path("links/" + name))) << name;
            EXPECT_EQ(std::filesystem::read_symlink(dir.path("links/" + name)).string(), text);
        }
        // The named file alone is made: no temporary file is left beside it.
        EXPECT_EQ(listing(dir.path("out")), std::vector<std::string>{c.written});
        EXPECT_EQ(read_file(dir.path("out/" + c.written)), expected);
        for (const auto& link : c.links)
            std::filesystem::remove(dir.path("links/" + link.first));
        std::filesystem::remove(dir.path("out/" + c.written));
    }

    // A link into a folder that does not exist: the system's reason, and nothing is made.
    std::filesystem::create_symlink("../missing/x.wav", dir.path("links/lost"));
    for (const char* option : {"--diff=", "--plot="}) {
        SCOPED_TRACE(option);
        std::string target = dir.path("links/lost");
        process_result r = run_audiff({option + target, a, b});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: No such file or directory: '" + target + "'\n");
        EXPECT_TRUE(std::filesystem::is_symlink(target));
        EXPECT_EQ(listing(dir.path("links")), std::vector<std::string>{"lost"});
        EXPECT_TRUE(std::filesystem::is_empty(dir.path("out")));
        EXPECT_FALSE(std::filesystem::exists(dir.path("missing")));
    }
#endif
}

} // namespace

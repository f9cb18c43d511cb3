// The safe destination in process: the guard's answers and what it says for each, bytes queued
// in line and made in place coming out whole and in order over many buffers, and a file that
// exists under its name only once it is finished.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "output/safe_output.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/random.h"

namespace {

// Closes a stream that stands for the program's standard output in a case.
struct stream_closer {
    std::FILE* stream;
    ~stream_closer()
    {
        if (stream)
            std::fclose(stream);
    }
};

// Chooses target with no input and opens it; whether both succeeded.
bool open_target(safe_output& output, const std::string& target)
{
    return output.guard(target.c_str(), {}, stdout, false) == output_choice::chosen && output.open() == 1;
}

const char* answer_name(output_choice answer)
{
    switch (answer) {
    case output_choice::chosen:
        return "chosen";
    case output_choice::refused:
        return "refused";
    case output_choice::rejected:
        break;
    }
    return "rejected";
}

} // namespace

// Each answer of the guard, and its order: a target that is no output is refused first, standard
// output that the report needs is rejected before the inputs are looked at, and only a refusal
// says why. Standard output here is a stream open on a file of the folder, or the test's own.
TEST(safe_output, the_guard_chooses_rejects_and_refuses)
{
    temp_dir dir;
    std::string a = dir.write("a.raw", {1, 0});
    std::string b = dir.write("b.raw", {2, 0});
    std::filesystem::create_hard_link(b, dir.path("hard.raw"));
    std::filesystem::create_directory(dir.path("folder"));
    const std::string overwrite = "Error: The output would overwrite the input: ";
    struct guard_case {
        const char* name;
        std::string target;
        std::string standard_output; // the file that standard output writes; empty: the test's own
        bool report_needs_standard_output;
        output_choice answer;
        std::string said;
        bool writes_standard_output;
    };
    const guard_case cases[] = {
        {"a new file", dir.path("new.wav"), "", true, output_choice::chosen, "", false},
        {"standard output, free", "-", "", false, output_choice::chosen, "", true},
        {"standard output, taken", "-", "", true, output_choice::rejected, "", true},
        {"the file that standard output writes, taken", dir.path("report.txt"), dir.path("report.txt"), true,
         output_choice::rejected, "", false},
        {"the file that standard output writes, free", dir.path("report.txt"), dir.path("report.txt"), false,
         output_choice::chosen, "", false},
        {"a folder", dir.path("folder"), "", true, output_choice::refused,
         "Error: Is a directory: '" + dir.path("folder") + "'\n", false},
        {"the first input", a, "", false, output_choice::refused, overwrite + "'" + a + "'\n", false},
        {"another name of the second input", dir.path("hard.raw"), "", false, output_choice::refused,
         overwrite + "'" + dir.path("hard.raw") + "'\n", false},
        {"standard output open on an input", "-", a, false, output_choice::refused,
         overwrite + "'standard output'\n", true},
        {"standard output open on an input, taken: rejected before the inputs", "-", a, true,
         output_choice::rejected, "", true},
    };
    for (const guard_case& c : cases) {
        SCOPED_TRACE(c.name);
        stream_closer standard_output{c.standard_output.empty() ? nullptr
                                                                : std::fopen(c.standard_output.c_str(), "ab")};
        ASSERT_TRUE(c.standard_output.empty() || standard_output.stream);
        diagnostics_capture capture;
        safe_output output;
        output_choice answer = output.guard(c.target.c_str(), {a.c_str(), b.c_str()},
                                            standard_output.stream ? standard_output.stream : stdout,
                                            c.report_needs_standard_output);
        EXPECT_STREQ(answer_name(answer), answer_name(c.answer));
        EXPECT_EQ(capture.take(), c.said);
        EXPECT_EQ(output.writes_standard_output(), c.writes_standard_output);
        EXPECT_EQ(output.name(), c.target);
    }
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"a.raw", "b.raw", "folder", "hard.raw", "report.txt"}));
}

// Pieces of every size queued by copy and made in place, in line and on the writer's thread,
// over several buffers of either size: the file holds them all in order.
TEST(safe_output, pieces_come_out_whole_and_in_order_over_many_buffers)
{
    temp_dir dir;
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "in the background" : "in line");
        std::string target = dir.path("out.bin");
        const std::size_t total = 3 * safe_output::background_buffer_size + safe_output::buffer_size / 3;
        splitmix64 rng(background ? 7 : 8);
        bytes expected(total);
        for (unsigned char& byte : expected)
            byte = static_cast<unsigned char>(rng.next());
        {
            safe_output output;
            ASSERT_TRUE(open_target(output, target));
            if (background)
                output.write_in_background();
            for (std::size_t at = 0; at < total;) {
                std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(rng.between(1, 70000)), total - at);
                if (rng.next() % 2 == 0) {
                    ASSERT_EQ(output.write_bytes(expected.data() + at, piece), 1);
                } else {
                    // At least a few bytes in a room, as a sample or a frame needs; the rest later.
                    std::size_t available = 0;
                    unsigned char* room = output.room(piece < 4 ? piece : 4, available);
                    ASSERT_NE(room, nullptr);
                    ASSERT_GE(available, piece < 4 ? piece : 4);
                    piece = std::min(piece, available);
                    std::copy(expected.begin() + static_cast<std::ptrdiff_t>(at),
                              expected.begin() + static_cast<std::ptrdiff_t>(at + piece), room);
                    output.add(piece);
                }
                at += piece;
            }
            ASSERT_EQ(output.finish(), 1);
        }
        bytes written = read_file(target);
        ASSERT_EQ(written.size(), expected.size());
        std::size_t first_wrong = 0;
        while (first_wrong < written.size() && written[first_wrong] == expected[first_wrong])
            ++first_wrong;
        EXPECT_EQ(first_wrong, written.size()) << "the first wrong byte";
        EXPECT_EQ(listing(dir.dir()), std::vector<std::string>{"out.bin"});
    }
}

// The target's folder is removed with the temporary file in it before the output is finished:
// the rename fails, and that is a failure with the target's name.
TEST(safe_output, a_folder_removed_before_the_rename_fails_the_output)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows removes no folder that holds an open file";
#endif
    temp_dir dir;
    std::string folder = dir.path("sub");
    std::filesystem::create_directory(folder);
    std::string target = folder + "/out.wav";
    diagnostics_capture capture;
    {
        safe_output output;
        ASSERT_TRUE(open_target(output, target));
        EXPECT_EQ(listing(folder).size(), 1u); // the temporary file, under another name
        EXPECT_EQ(listing(folder)[0].find("out.wav"), std::string::npos);
        const unsigned char header[44] = {};
        ASSERT_EQ(output.write_bytes(header, sizeof header), 1);
        std::filesystem::remove_all(folder);
        EXPECT_EQ(output.finish(), 0);
    }
    EXPECT_EQ(capture.take(), "Error: No such file or directory: '" + target + "'\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

// An output abandoned without finish removes its temporary file.
TEST(safe_output, an_unfinished_output_leaves_nothing)
{
    temp_dir dir;
    std::string target = dir.path("out.wav");
    {
        safe_output output;
        ASSERT_TRUE(open_target(output, target));
        const unsigned char some[3] = {1, 2, 3};
        ASSERT_EQ(output.write_bytes(some, 3), 1);
        EXPECT_EQ(listing(dir.dir()).size(), 1u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

// The file that the rename would replace is looked at again before the rename: a name that had no
// file when it was chosen and has become another name of an input since is not replaced, and the
// input stays under both its names.
TEST(safe_output, a_target_that_became_an_input_is_not_replaced)
{
    temp_dir dir;
    const bytes samples = {1, 0, 2, 0};
    std::string a = dir.write("a.raw", samples);
    std::string target = dir.path("new.wav");
    diagnostics_capture capture;
    {
        safe_output output;
        ASSERT_EQ(output.guard(target.c_str(), {a.c_str()}, stdout, false), output_choice::chosen);
        ASSERT_EQ(output.open(), 1);
        const unsigned char header[44] = {};
        ASSERT_EQ(output.write_bytes(header, sizeof header), 1);
        std::filesystem::create_hard_link(file_path(a), file_path(target));
        EXPECT_EQ(output.finish(), 0);
    }
    EXPECT_EQ(capture.take(), "Error: The output would overwrite the input: '" + target + "'\n");
    EXPECT_EQ(read_file(a), samples);
    EXPECT_EQ(read_file(target), samples);
    EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"a.raw", "new.wav"}));
}

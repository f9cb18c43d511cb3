// The temporary file made beside a target: a new file of a name of its own each time, in the
// target's folder, named after the program that makes it, never one that was there, and removed
// when a signal ends the program while it waits.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/temporary_prefixes.h"
#include "tests/support/fixtures.h"

TEST(create_file_beside, makes_a_new_file_of_its_own_name_beside_the_target_each_time)
{
    for (const char* prefix : {audiff_temporary_prefix, decode_temporary_prefix}) {
        SCOPED_TRACE(prefix);
        platform::set_temporary_prefix(prefix);
        temp_dir dir;
        std::string target = dir.path("out.wav");
        std::vector<std::string> made;
        for (int i = 0; i < 3; ++i) {
            char* created = nullptr;
            std::FILE* file = platform::create_file_beside(target.c_str(), created);
            ASSERT_NE(file, nullptr);
            std::unique_ptr<char, void (*)(void*)> owned(created, &std::free);
            std::string path = created;
            // The folder, the prefix, six hexadecimal digits.
            const std::string start = dir.dir() + "/" + prefix;
            EXPECT_EQ(path.rfind(start, 0), 0u) << path;
            EXPECT_EQ(path.size(), start.size() + 6) << path;
            EXPECT_EQ(path.find_first_not_of("0123456789abcdef", start.size()), std::string::npos) << path;
            EXPECT_EQ(std::fputc(i, file), i);
            EXPECT_EQ(std::fclose(file), 0);
            made.push_back(path);
        }
        // Each is a file of its own with the byte written to it: none was opened over another.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(read_file(made[static_cast<std::size_t>(i)]), bytes(1, static_cast<unsigned char>(i)));
        EXPECT_EQ(listing(dir.dir()).size(), 3u);
        for (const std::string& path : made)
            EXPECT_EQ(platform::remove_file(path.c_str()), 1);
    }
}

#if !defined(_WIN32)
// A temporary file made beside target and closed, or the end of the process with status 2.
std::unique_ptr<char, void (*)(void*)> closed_file_beside(const std::string& target)
{
    char* created = nullptr;
    std::FILE* file = platform::create_file_beside(target.c_str(), created);
    if (!file)
        std::_Exit(2);
    std::fclose(file);
    return std::unique_ptr<char, void (*)(void*)>(created, &std::free);
}

// Makes ten temporary files beside target that wait, and between them one that takes the name
// kept and one that is removed, whose places the later ones take; then raises SIGTERM. Ends with
// status 3 when a name cannot be given or a file removed, 0 when the signal leaves it running.
void wait_with_many_files_for_sigterm(const std::string& target, const std::string& kept)
{
    std::vector<std::unique_ptr<char, void (*)(void*)>> waiting;
    for (int i = 0; i < 5; ++i)
        waiting.push_back(closed_file_beside(target));
    if (!platform::replace_file(closed_file_beside(target).get(), kept.c_str())
        || !platform::remove_file(closed_file_beside(target).get()))
        std::_Exit(3);
    for (int i = 0; i < 5; ++i)
        waiting.push_back(closed_file_beside(target));
    std::raise(SIGTERM);
    std::_Exit(0);
}

// Many temporary files wait at once when SIGTERM comes, more than any fixed set of places would
// hold: every waiting file goes, the file that took its name stays, and the process ends as
// SIGTERM ends it. Windows has no such signal.
TEST(create_file_beside, a_signal_removes_every_waiting_file)
{
    temp_dir dir;
    EXPECT_EXIT(wait_with_many_files_for_sigterm(dir.path("out.wav"), dir.path("kept.wav")),
                testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(listing(dir.dir()), std::vector<std::string>{"kept.wav"});
}
#endif

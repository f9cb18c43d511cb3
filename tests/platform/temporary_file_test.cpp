// The temporary file made beside a target: a new file of a name of its own each time, in the
// target's folder, named after the program that makes it, never one that was there.
#include "platform/platform.h"

#include <gtest/gtest.h>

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

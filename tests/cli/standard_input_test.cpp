// The copy of a standard input that cannot seek: all of it within the room it is given, and
// ENOSPC, with the copy whole up to the room, when the input holds more.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/standard_input.h"

namespace {

std::vector<unsigned char> contents(std::FILE* file)
{
    std::rewind(file);
    std::vector<unsigned char> bytes;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

struct room_case {
    std::size_t input;
    uint64_t room;
    int error;
};

TEST(standard_input_copy, stops_at_its_room_with_no_space_left)
{
    // Around the copy's reads of 64 KiB: empty, one byte, a read's worth and more.
    const room_case cases[] = {
        {0, 0, 0},
        {0, 10, 0},
        {1, 0, ENOSPC},
        {1, 1, 0},
        {65536, 65536, 0},
        {65536, 65535, ENOSPC},
        {65537, 65536, ENOSPC},
        {200000, 200000, 0},
        {200000, 199999, ENOSPC},
        {200000, 70000, ENOSPC},
        {200000, UINT64_MAX, 0},
    };
    for (const room_case& c : cases) {
        std::FILE* in = std::tmpfile();
        std::FILE* out = std::tmpfile();
        ASSERT_TRUE(in && out);
        std::vector<unsigned char> input(c.input);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<unsigned char>(i * 7 + i / 251);
        // An empty input writes nothing: fwrite takes no null pointer, even for no bytes.
        if (!input.empty()) {
            ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), in), input.size());
        }
        std::rewind(in);
        EXPECT_EQ(copy_input(in, out, c.room), c.error) << c.input << " bytes, room " << c.room;
        std::fflush(out);
        std::vector<unsigned char> copied = contents(out);
        std::size_t whole = c.room < c.input ? static_cast<std::size_t>(c.room) : c.input;
        EXPECT_EQ(copied, std::vector<unsigned char>(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(whole)))
            << c.input << " bytes, room " << c.room;
        std::fclose(in);
        std::fclose(out);
    }
}

} // namespace
